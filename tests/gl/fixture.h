// Shared set-up for the WGL tests: the null backend, a plain window class,
// windows with the view windows' pixel format, and helpers that draw and
// read pixels on real EGL rendering.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "testing.h"
#include "view/pixel_format.h"
#include "win32.h"
#include "window/backend.h"
#include "window/window.h"

namespace gl_test {

// What the view windows ask for.
inline PIXELFORMATDESCRIPTOR view_request() {
  return ViewPixelFormat();
}

// What the window shows: its newest frame's pixels in.
inline const lumette::FrontImage& front(HWND hwnd) {
  lumette::FrontImage& f = lumette::window_of(hwnd)->front;
  f.settle();
  return f;
}

// Forwards to the null backend and counts the frames it is told about.
class CountingBackend : public lumette::Backend {
 public:
  explicit CountingBackend(lumette::Backend& inner) : inner_(inner) {}
  int frames = 0;
  std::int64_t now_ms() override { return inner_.now_ms(); }
  void process_pending() override { inner_.process_pending(); }
  void wait(std::int64_t deadline) override { inner_.wait(deadline); }
  RECT desktop_rect() override { return inner_.desktop_rect(); }
  lumette::Insets nonclient_insets(const lumette::Window& w) override { return inner_.nonclient_insets(w); }
  void front_image_changed(lumette::Window&) override { ++frames; }

 private:
  lumette::Backend& inner_;
};

class GlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lumette::testing::use_null_backend(true);
    lumette::testing::reset_platform();
    counting_ = std::make_unique<CountingBackend>(lumette::backend());
    lumette::set_backend(counting_.get());
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    wc.lpszClassName = u"GlTestWindow";
    ASSERT_NE(RegisterClassExW(&wc), 0);
  }
  void TearDown() override {
    wglMakeCurrent(nullptr, nullptr);
    for (HGLRC rc : contexts_) wglDeleteContext(rc);
    lumette::testing::reset_platform();
    lumette::testing::use_null_backend(true);
    EXPECT_EQ(lumette::testing::live_gl_contexts(), 0u);
    EXPECT_EQ(lumette::testing::live_egl_contexts(), 0u);
  }

  int frames() const { return counting_->frames; }

  // A plain top-level window; no pixel format yet.
  HWND window(int width = 160, int height = 120) {
    return CreateWindowExW(0, u"GlTestWindow", u"gl", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  }

  // A window with the view format and a context of its own, as a view
  // window makes them. The context is released afterwards.
  HGLRC gl_window(HWND& hwnd, int width = 160, int height = 120,
                  const PIXELFORMATDESCRIPTOR& pfd = view_request()) {
    hwnd = window(width, height);
    EXPECT_NE(hwnd, nullptr);
    HDC dc = GetDC(hwnd);
    EXPECT_TRUE(SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd));
    HGLRC rc = wglCreateContext(dc);
    ReleaseDC(hwnd, dc);
    EXPECT_NE(rc, nullptr);
    if (rc) contexts_.push_back(rc);
    return rc;
  }

  // Makes `rc` current on the client DC, clears to a colour, releases the DC.
  static void clear(HWND hwnd, HGLRC rc, float r, float g, float b) {
    HDC dc = GetDC(hwnd);
    ASSERT_TRUE(wglMakeCurrent(dc, rc));
    glClearColor(r, g, b, 0.0f);  // alpha 0: the front image must still be opaque
    glClear(GL_COLOR_BUFFER_BIT);
    ReleaseDC(hwnd, dc);
  }

  static BOOL swap(HWND hwnd) {
    HDC dc = GetDC(hwnd);
    const BOOL ok = SwapBuffers(dc);
    ReleaseDC(hwnd, dc);
    return ok;
  }

  // Every pixel of the front image equals `xrgb`.
  static ::testing::AssertionResult all_pixels(HWND hwnd, std::uint32_t xrgb) {
    const lumette::FrontImage& f = front(hwnd);
    if (f.pixels.size() != std::size_t(f.width) * f.height || f.pixels.empty())
      return ::testing::AssertionFailure()
             << "front image is " << f.width << "x" << f.height << " with " << f.pixels.size() << " pixels";
    for (std::size_t i = 0; i < f.pixels.size(); ++i)
      if (f.pixels[i] != xrgb)
        return ::testing::AssertionFailure() << "pixel (" << i % f.width << ", " << i / f.width << ") is "
                                             << hex(f.pixels[i]) << ", expected " << hex(xrgb);
    return ::testing::AssertionSuccess();
  }

  static std::string hex(std::uint32_t pixel) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", pixel);
    return text;
  }

  static SIZE client_size(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
  }

  std::vector<HGLRC> contexts_;

 private:
  std::unique_ptr<CountingBackend> counting_;
};

}  // namespace gl_test
