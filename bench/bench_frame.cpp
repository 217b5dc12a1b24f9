// One view-window frame (clear, the textured 24-vertex cube, present)
// through the layer's WGL, drawn by the program's own view code, against the
// same frame on bare EGL read back the fastest way the driver offers (an
// 8-8-8-8 pbuffer, BGRA rows top first), at two client sizes. Prints the
// ratio of the two; the layer's goal is to stay within 1.10 of bare EGL.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "testing.h"
#include "view/cube.h"
#include "view/view.h"
#include "win32.h"

namespace {

constexpr GLenum kBgrExt = 0x80E0;

struct Size {
  int width, height;
};

// A 64 x 64 picture as the view's texture, in the current context.
GLuint make_texture() {
  std::vector<unsigned char> texels(std::size_t{64} * 64 * 3);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      unsigned char* t = &texels[static_cast<std::size_t>(y * 64 + x) * 3];
      t[0] = static_cast<unsigned char>(x * 4);
      t[1] = static_cast<unsigned char>(y * 4);
      t[2] = ((x / 8 + y / 8) & 1) ? 255 : 0;
    }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, 3, 64, 64, 0, kBgrExt, GL_UNSIGNED_BYTE, texels.data());
  return texture;
}

// On bare EGL, the state and projection a view window's context gets from
// CreateViewContext and ResizeView.
void set_up_bare_scene(Size size) {
  SetCubeState();
  glViewport(0, 0, size.width, size.height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, double(float(size.width) / float(size.height)), double(0.1f), 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void LayerFrame(benchmark::State& state) {
  const Size size{int(state.range(0)), int(state.range(1))};
  lumette::testing::use_null_backend(true);
  static bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = u"BenchFrame";
    return RegisterClassExW(&wc) != 0;
  }();
  if (!registered) return state.SkipWithError("no window class");
  // A popup has no frame: its client area is the whole window.
  HWND hwnd = CreateWindowExW(0, u"BenchFrame", u"", WS_POPUP | WS_VISIBLE, 0, 0, size.width, size.height,
                              nullptr, nullptr, nullptr, nullptr);
  // The program's own view code: its pixel format and context, its
  // projection, its scene.
  OurDataStructure record{};
  record.hRC = CreateViewContext(hwnd);
  HDC dc = GetDC(hwnd);
  if (!record.hRC || !wglMakeCurrent(dc, record.hRC)) {
    ReleaseDC(hwnd, dc);
    DestroyWindow(hwnd);
    return state.SkipWithError("no OpenGL through the layer");
  }
  SetPropW(hwnd, szRecordProperty, &record);
  ResizeView(hwnd);
  wglMakeCurrent(dc, record.hRC);
  record.texture = make_texture();
  for (auto _ : state) {
    record.xrot += 1.0f;
    record.yrot += 1.0f;
    DrawScene(&record, dc);  // selects the view's context first, as every paint does
    SwapBuffers(dc);
  }
  wglMakeCurrent(dc, record.hRC);
  glDeleteTextures(1, &record.texture);
  RemovePropW(hwnd, szRecordProperty);
  wglDeleteContext(record.hRC);
  ReleaseDC(hwnd, dc);
  DestroyWindow(hwnd);
}

void BareEglFrame(benchmark::State& state) {
  const Size size{int(state.range(0)), int(state.range(1))};
  auto get_platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  EGLDisplay display = get_platform_display
                           ? get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                           : eglGetDisplay(EGL_DEFAULT_DISPLAY);
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor) || !eglBindAPI(EGL_OPENGL_API))
    return state.SkipWithError("no EGL display");
  const EGLint config_attributes[] = {EGL_RED_SIZE,
                                      8,
                                      EGL_GREEN_SIZE,
                                      8,
                                      EGL_BLUE_SIZE,
                                      8,
                                      EGL_ALPHA_SIZE,
                                      8,
                                      EGL_DEPTH_SIZE,
                                      24,
                                      EGL_STENCIL_SIZE,
                                      8,
                                      EGL_SURFACE_TYPE,
                                      EGL_PBUFFER_BIT,
                                      EGL_RENDERABLE_TYPE,
                                      EGL_OPENGL_BIT,
                                      EGL_NONE};
  // EGL sorts deeper colour first; take the plain 8-8-8-8 config, whose
  // BGRA pixels the driver copies as they are stored, not a 10-bit one.
  EGLConfig configs[256];
  EGLint found = 0;
  EGLConfig config = nullptr;
  eglChooseConfig(display, config_attributes, configs, 256, &found);
  for (EGLint i = 0; i < found && !config; ++i) {
    EGLint red = 0, alpha = 0, samples = 0;
    eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &red);
    eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &alpha);
    eglGetConfigAttrib(display, configs[i], EGL_SAMPLES, &samples);
    if (red == 8 && alpha == 8 && samples == 0) config = configs[i];
  }
  if (!config) return state.SkipWithError("no EGL config");
  const EGLint surface_attributes[] = {EGL_WIDTH, size.width, EGL_HEIGHT, size.height, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(display, config, surface_attributes);
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
  if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT ||
      !eglMakeCurrent(display, surface, surface, context))
    return state.SkipWithError("no EGL context");
  set_up_bare_scene(size);
  const GLuint texture = make_texture();
  std::vector<std::uint32_t> pixels(std::size_t(size.width) * size.height);
  // Rows top first, as a window shows them, where the driver can.
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (extensions && std::strstr(extensions, "GL_MESA_pack_invert")) glPixelStorei(0x8758, GL_TRUE);
  float angle = 0;
  for (auto _ : state) {
    angle += 1.0f;
    DrawCube(texture, angle, angle);
    glReadPixels(0, 0, size.width, size.height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
  glDeleteTextures(1, &texture);
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display, context);
  eglDestroySurface(display, surface);
  // The display is the process's: the layer uses it too, so it stays up.
}

BENCHMARK(LayerFrame)
    ->Args({256, 256})
    ->Args({1024, 768})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5);
BENCHMARK(BareEglFrame)
    ->Args({256, 256})
    ->Args({1024, 768})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5);

// Keeps each benchmark's median time per frame (or its only run's) so that
// main() can print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> frame_time;  // "LayerFrame/256/256" -> time
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.function_name + "/" + run.run_name.args;
      if ((run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") ||
          (run.run_type == Run::RT_Iteration && run.repetitions <= 1))
        frame_time[name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* size : {"256/256", "1024/768"}) {
    const std::string suffix = std::string("/") + size;
    const auto layer = reporter.frame_time.find("LayerFrame" + suffix);
    const auto bare = reporter.frame_time.find("BareEglFrame" + suffix);
    if (layer == reporter.frame_time.end() || bare == reporter.frame_time.end() || bare->second <= 0)
      continue;
    std::printf("frame %s: layer / bare EGL = %.3f (goal: within 1.10)\n", size,
                layer->second / bare->second);
  }
  benchmark::Shutdown();
  return 0;
}
