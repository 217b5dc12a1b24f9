// Context lifetimes: what is current after deleting, after a window goes,
// with stale handles, and when OpenGL is switched off.
#include <EGL/egl.h>

#include <cstdlib>
#include <memory>

#include "gl/fixture.h"

namespace gl_test {
namespace {

using ContextTest = GlTest;

// gl_window also records rc in contexts_, so TearDown passes the same handle to wglDeleteContext
// again and ignores the refusal.
TEST_F(ContextTest, DeletingTheCurrentContextLeavesNoneCurrent) {
  HWND hwnd = nullptr;
  HGLRC rc = gl_window(hwnd);
  ASSERT_NE(rc, nullptr);
  HDC dc = GetDC(hwnd);
  ASSERT_TRUE(wglMakeCurrent(dc, rc));
  EXPECT_EQ(wglGetCurrentContext(), rc);
  EXPECT_EQ(wglGetCurrentDC(), dc);

  ASSERT_TRUE(wglDeleteContext(rc));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(wglGetCurrentDC(), nullptr);
  // EGL is asked directly, because WGL could report nothing current while the EGL context stayed
  // bound to this thread.
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  EXPECT_FALSE(wglDeleteContext(rc)) << "a deleted context was deleted again";
  EXPECT_FALSE(wglMakeCurrent(dc, rc)) << "a deleted context was made current";
  ReleaseDC(hwnd, dc);
}

TEST_F(ContextTest, DeletingEveryContextLeavesNoEglContextAlive) {
  const std::size_t before = lumette::testing::live_egl_contexts();
  std::vector<HWND> windows(3);
  std::vector<HGLRC> made;
  made.reserve(std::size(windows));
  for (HWND& hwnd : windows) made.push_back(gl_window(hwnd));
  EXPECT_EQ(lumette::testing::live_egl_contexts(), before + 3);
  EXPECT_EQ(lumette::testing::live_gl_contexts(), 3u);
  clear(windows[1], made[1], 1, 1, 1);  // one of them current
  // With made[1] current, the loop covers three cases: deleting made[0] while another is current,
  // made[1] while itself current, and made[2] with none current.
  for (HGLRC rc : made) EXPECT_TRUE(wglDeleteContext(rc));
  EXPECT_EQ(lumette::testing::live_gl_contexts(), 0u);
  // Zero, not `before`: an EGL context alive at the start must be gone too.
  EXPECT_EQ(lumette::testing::live_egl_contexts(), 0u);
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
}

TEST_F(ContextTest, AWindowDestroyedUnderItsCurrentContextLeavesTheContextUsable) {
  HWND gone = nullptr, kept = nullptr;
  HGLRC rc = gl_window(gone);
  HGLRC rc_kept = gl_window(kept);
  ASSERT_TRUE(rc && rc_kept);
  // clear releases the DC but leaves rc current, so the window is destroyed under it.
  clear(gone, rc, 1, 0, 0);
  ASSERT_TRUE(DestroyWindow(gone));
  glClear(GL_COLOR_BUFFER_BIT);  // draws nowhere, and must not crash

  // The context still works on a window that has the same format.
  clear(kept, rc, 0, 1, 0);
  ASSERT_TRUE(swap(kept));
  // Green was cleared with alpha 0; the ff on top shows that the front image is made opaque.
  EXPECT_TRUE(all_pixels(kept, 0xff00ff00u));
  EXPECT_TRUE(wglDeleteContext(rc));
}

TEST_F(ContextTest, LumetteGlNoneFailsEveryCallWithoutCrashing) {
  ASSERT_EQ(lumette::testing::live_egl_contexts(), 0u);
  // The destructor restores OpenGL even when a failed ASSERT leaves the test early.
  struct Variable {
    Variable() {
      ::setenv("LUMETTE_GL", "none", 1);
      lumette::testing::reopen_gl();
    }
    ~Variable() {
      ::unsetenv("LUMETTE_GL");
      lumette::testing::reopen_gl();
    }
  };
  auto variable = std::make_unique<Variable>();

  // Not gl_window, whose own checks expect a pixel format and a context.
  HWND hwnd = window();
  ASSERT_NE(hwnd, nullptr);
  HDC dc = GetDC(hwnd);
  const PIXELFORMATDESCRIPTOR pfd = view_request();
  EXPECT_EQ(ChoosePixelFormat(dc, &pfd), 0);
  // With a null descriptor this call returns the highest format index, so 0 means no formats.
  EXPECT_EQ(DescribePixelFormat(dc, 1, 0, nullptr), 0);
  EXPECT_FALSE(SetPixelFormat(dc, 1, &pfd));
  EXPECT_EQ(GetPixelFormat(dc), 0);
  EXPECT_EQ(wglCreateContext(dc), nullptr);
  // Releasing the current context still succeeds, even with nothing to release.
  EXPECT_TRUE(wglMakeCurrent(dc, nullptr));
  EXPECT_FALSE(SwapBuffers(dc));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  ReleaseDC(hwnd, dc);
  DestroyWindow(hwnd);

  variable.reset();
  HWND again = nullptr;
  EXPECT_NE(gl_window(again), nullptr) << "OpenGL did not come back without the variable";
}

}  // namespace
}  // namespace gl_test
