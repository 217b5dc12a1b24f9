// What the application's tests share: the program started in-process on the
// null backend, a pump for its messages, pictures written as BMP files, a temporary
// folder and read-backs of what a view shows and holds.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "shell/frame.h"
#include "testing.h"
#include "texture/texture.h"
#include "tools/bmp_writer/bmp_writer.h"
#include "view/view.h"
#include "win32.h"
#include "window/window.h"

namespace app_test {

inline std::u16string Wide(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

// Colours as 0xRRGGBB.
constexpr std::uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff, kYellow = 0xffff00;
constexpr std::uint32_t kBlack = 0x000000, kWhite = 0xffffff;

// Writes a BMP of `bits` (8: palette, 24, 32) bits a pixel; `top_first`
// holds the picture's rows from the top, 0xRRGGBB.
inline void WriteBmp(const std::string& path, int width, int height,
                     const std::vector<std::uint32_t>& top_first, int bits = 24) {
  ASSERT_TRUE(bmp_writer::save(path, bmp_writer::picture(width, height, top_first, bits))) << path;
}

// The 2 x 2 test picture: one colour a quadrant.
inline const std::vector<std::uint32_t> kQuadrants = {kBlue, kYellow,  // top row: left, right
                                                      kRed, kGreen};   // bottom row

// Dispatches everything that is ready, the way the program's loop does.
inline void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) continue;
    if (!TranslateMDISysAccel(g_hwndMDIClient, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/lumette-app-XXXXXX";
    path_ = mkdtemp(pattern) ? pattern : "";
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The program, started in-process: WinMain runs with a quit message already
// waiting, so it registers the classes, creates the frame and its client,
// and returns from its loop at once, leaving the frame for the test to drive.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    saved_cwd_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
    lumette::testing::use_null_backend();
    lumette::testing::reset_platform();
    windows_before_ = lumette::testing::live_windows();
    PostQuitMessage(0);
    ASSERT_EQ(WinMain(nullptr, nullptr, nullptr, SW_SHOWDEFAULT), 0);
    ASSERT_NE(g_hwndMDIClient, nullptr);
    frame = GetParent(g_hwndMDIClient);
    ASSERT_NE(frame, nullptr);
    Pump();
  }
  void TearDown() override {
    lumette::testing::set_file_dialog_handler({});
    lumette::testing::reset_platform();
    g_hwndMDIClient = NULL;
    if (chdir(saved_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << saved_cwd_;
  }

  static void Pump() { PumpMessages(); }
  // Lets `ms` milliseconds pass, one at a time, dispatching what each one
  // makes ready: fine enough to tell a timer of 99 ms from one of 100.
  static void Milliseconds(int ms) {
    for (int i = 0; i < ms; ++i) {
      lumette::testing::advance_clock(1);
      Pump();
    }
  }
  // Lets `count` tenths of a second pass: a running view timer ticks ten
  // times a second, so once in each.
  static void Ticks(int count) { Milliseconds(count * 100); }
  void Command(UINT id) {
    SendMessageW(frame, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    Pump();
  }
  static HWND ActiveView() {
    return reinterpret_cast<HWND>(SendMessageW(g_hwndMDIClient, WM_MDIGETACTIVE, 0, 0));
  }
  static void Activate(HWND view) {
    SendMessageW(g_hwndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(view), 0);
    Pump();
  }
  // A view whose client area is 300 x 300 (the outer size is larger by the
  // caption and borders).
  static HWND OpenView() {
    HWND view = CreateViewWindow();
    EXPECT_NE(view, nullptr);
    if (!view) return view;
    RECT outer, client;
    GetWindowRect(view, &outer);
    GetClientRect(view, &client);
    const int extra_w = (outer.right - outer.left) - client.right;
    const int extra_h = (outer.bottom - outer.top) - client.bottom;
    MoveWindow(view, 0, 0, 300 + extra_w, 300 + extra_h, TRUE);
    Pump();
    return view;
  }
  static OurDataStructure* Record(HWND view) { return GetViewRecord(view); }
  std::size_t ViewCount() const { return lumette::testing::live_windows() - windows_before_ - 2; }

  HWND frame = nullptr;

 private:
  std::string saved_cwd_;
  std::size_t windows_before_ = 0;
};

// The view's front image at (x, y) counted from the client area's lower
// left corner, as 0xRRGGBB.
inline std::uint32_t FrontPixel(HWND view, int x, int y) {
  lumette::FrontImage& img = lumette::window_of(view)->front;
  img.settle();
  if (x < 0 || y < 0 || x >= img.width || y >= img.height) return 0xdeadbeef;
  return img.pixels[static_cast<std::size_t>(img.height - 1 - y) * img.width + x] & 0xffffff;
}

// Makes the view's context current on its window for a read-back.
class InViewContext {
 public:
  explicit InViewContext(HWND view) : view_(view), dc_(GetDC(view)) {
    ok_ = wglMakeCurrent(dc_, GetViewRecord(view)->hRC) != FALSE;
  }
  ~InViewContext() { ReleaseDC(view_, dc_); }
  bool ok() const { return ok_; }

 private:
  HWND view_;
  HDC dc_;
  bool ok_ = false;
};

// Texels of a texture in the view's context, bottom row first, 0xRRGGBB.
struct Texels {
  int width = 0, height = 0;
  std::vector<std::uint32_t> rgb;
};
inline Texels ReadTexture(HWND view, UINT texture) {
  Texels t;
  InViewContext in(view);
  if (!in.ok() || !glIsTexture(texture)) return t;
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  if (bound != static_cast<GLint>(texture)) return t;  // not a 2D texture
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &t.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &t.height);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(t.width) * t.height * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, bytes.data());
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3)
    t.rgb.push_back((std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2]);
  return t;
}
// Whether `texture` names a texture in the view's own context.
inline bool IsTextureIn(HWND view, UINT texture) {
  InViewContext in(view);
  return in.ok() && texture != 0 && glIsTexture(texture) == GL_TRUE;
}

// The picture rows, bottom row first, as glGetTexImage gives them.
inline std::vector<std::uint32_t> BottomFirst(int width, int height,
                                              const std::vector<std::uint32_t>& top_first) {
  std::vector<std::uint32_t> out;
  for (int row = height - 1; row >= 0; --row) {
    const auto begin = top_first.begin() + static_cast<std::ptrdiff_t>(row) * width;
    out.insert(out.end(), begin, begin + width);
  }
  return out;
}

}  // namespace app_test
