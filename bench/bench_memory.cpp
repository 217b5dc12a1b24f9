// Resident memory a picture costs once it is on a cube: a view window (the
// program's own, on the null backend with real OpenGL) loads a 4096 x 4096
// 24-bit bitmap through ReplaceViewTexture; VmRSS after the load less VmRSS
// before it, against the texture's own size (4096 x 4096 x 3 bytes). The
// loader's buffer and the bitmap are gone by then, so the goal is at most
// 1.1 x. Also gives the peak during the load, and, as a reference from the
// same run, what the same texture costs when uploaded straight from memory
// with glTexImage2D in the same context: the OpenGL driver's own storage
// for it, which the loader cannot go below. Prints one JSON object.
//
//   bench_memory [--size PIXELS]
#include <GL/gl.h>
#include <GL/glext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "shell/frame.h"
#include "testing.h"
#include "texture/texture.h"
#include "tools/bmp_writer/bmp_writer.h"
#include "view/view.h"
#include "win32.h"
#include "window/window.h"

namespace {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
long long StatusBytes(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + key.size()) * 1024;
  return -1;
}

// Starts the peak (VmHWM) again from the present resident size.
bool ResetPeak() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

bool WritePicture(const std::string& path, int size) {
  bmp_writer::Layout bmp;
  bmp.width = bmp.height = size;
  for (std::size_t i = 54; i < 54 + bmp_writer::stride(size, 24) * size; ++i)
    bmp.data.push_back(static_cast<unsigned char>(i * 7 + (i >> 12)));
  bmp.image_size = 0;
  return bmp_writer::save(path, bmp_writer::write(bmp));
}

std::string JsonSafe(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) out += c;
  return out;
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int size = 4096;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::string(argv[i]) == "--size") size = std::atoi(argv[i + 1]);
  if (size < 16) return 1;

  char dir_pattern[] = "/tmp/lumette-bench-XXXXXX";
  if (!mkdtemp(dir_pattern)) return 1;
  const std::string big = std::string(dir_pattern) + "/big.bmp",
                    small = std::string(dir_pattern) + "/small.bmp";
  if (!WritePicture(big, size) || !WritePicture(small, 64)) return 1;
  const std::u16string wide_big(big.begin(), big.end()), wide_small(small.begin(), small.end());

  lumette::testing::use_null_backend();
  PostQuitMessage(0);
  WinMain(NULL, NULL, NULL, SW_SHOWDEFAULT);
  HWND view = g_hwndMDIClient ? CreateViewWindow() : NULL;
  if (!view || !GetViewRecord(view) || !GetViewRecord(view)->hRC) {
    std::fprintf(stderr, "bench_memory: no view window with an OpenGL context\n");
    return 1;
  }
  // Warm up: a first small picture, painted, so that what follows is the
  // big picture's cost and not the first use of the paths it takes.
  ReplaceViewTexture(view, wide_small.c_str());
  Pump();
  // Its frame in the front image, as the desktop shows it: read lazily,
  // it would land in what follows.
  lumette::window_of(view)->front.settle();

  const long long before = StatusBytes("VmRSS");
  const bool peak_known = ResetPeak();
  ReplaceViewTexture(view, wide_big.c_str());
  const long long after_load = StatusBytes("VmRSS");
  const long long peak = StatusBytes("VmHWM");
  const bool textured = GetViewRecord(view)->texture != 0;
  Pump();  // the first paint with it
  const long long after_paint = StatusBytes("VmRSS");

  // The reference: the same rows uploaded directly, no file, no loader.
  long long driver = -1;
  std::string renderer;
  {
    const std::size_t stride = (std::size_t(size) * 3 + 3) & ~std::size_t{3};
    std::vector<unsigned char> rows(stride * size, 0x5a);
    HDC dc = GetDC(view);
    if (wglMakeCurrent(dc, GetViewRecord(view)->hRC)) {
      for (GLenum what : {GL_RENDERER, GL_VERSION})
        if (const GLubyte* text = glGetString(what))
          renderer +=
              (renderer.empty() ? "" : ", OpenGL ") + std::string(reinterpret_cast<const char*>(text));
      GLuint name = 0;
      glGenTextures(1, &name);
      glBindTexture(GL_TEXTURE_2D, name);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      const long long rows_in = StatusBytes("VmRSS");
      glTexImage2D(GL_TEXTURE_2D, 0, 3, size, size, 0, GL_BGR_EXT, GL_UNSIGNED_BYTE, rows.data());
      glFinish();
      driver = StatusBytes("VmRSS") - rows_in;
      glDeleteTextures(1, &name);
    }
    ReleaseDC(view, dc);
  }

  const double texture = double(size) * size * 3;
  std::printf(
      "{\"size\": %d, \"textured\": %s, \"texture_bytes\": %.0f, \"added_bytes\": %lld, "
      "\"added_after_paint_bytes\": %lld, \"peak_added_bytes\": %lld, \"driver_bytes\": %lld, "
      "\"ratio\": %.3f, \"ratio_to_driver\": %.3f, \"renderer\": \"%s\"}\n",
      size, textured ? "true" : "false", texture, after_load - before, after_paint - before,
      peak_known ? peak - before : -1, driver, double(after_load - before) / texture,
      driver > 0 ? double(after_load - before) / double(driver) : 0.0, JsonSafe(renderer).c_str());

  lumette::testing::reset_platform();
  unlink(big.c_str());
  unlink(small.c_str());
  rmdir(dir_pattern);
  return textured ? 0 : 1;
}
