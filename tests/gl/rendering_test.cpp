// Rendering through WGL: independent contexts, one surface per window
// whatever DC selects it, and what SwapBuffers puts in the front image.
#include "gl/fixture.h"

namespace gl_test {
namespace {

constexpr std::uint32_t kRed = 0xffff0000u, kGreen = 0xff00ff00u, kBlue = 0xff0000ffu;

using RenderTest = GlTest;

TEST_F(RenderTest, ContextsShareNoTextureNames) {
  HWND a = nullptr, b = nullptr;
  HGLRC rc_a = gl_window(a), rc_b = gl_window(b);
  ASSERT_TRUE(rc_a && rc_b);
  HDC dc_a = GetDC(a), dc_b = GetDC(b);

  ASSERT_TRUE(wglMakeCurrent(dc_a, rc_a));
  GLuint in_a = 0;
  glGenTextures(1, &in_a);
  glBindTexture(GL_TEXTURE_2D, in_a);
  EXPECT_EQ(in_a, 1u);
  EXPECT_TRUE(glIsTexture(in_a));

  ASSERT_TRUE(wglMakeCurrent(dc_b, rc_b));
  EXPECT_FALSE(glIsTexture(in_a)) << "a texture of the first context is visible in the second";
  GLuint in_b = 0;
  glGenTextures(1, &in_b);
  EXPECT_EQ(in_b, 1u) << "the second context's names do not start afresh";

  ReleaseDC(a, dc_a);
  ReleaseDC(b, dc_b);
}

TEST_F(RenderTest, EveryDcOfAWindowSelectsOneSurfaceThatFollowsTheClientSize) {
  HWND hwnd = nullptr;
  HGLRC rc = gl_window(hwnd, 200, 150);
  ASSERT_NE(rc, nullptr);
  clear(hwnd, rc, 1, 0, 0);  // through GetDC

  HDC whole = GetWindowDC(hwnd);
  ASSERT_TRUE(wglMakeCurrent(whole, rc));
  EXPECT_EQ(wglGetCurrentDC(), whole);
  GLuint pixel = 0;
  glReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &pixel);
  EXPECT_EQ(pixel | 0xff000000u, kRed) << "GetWindowDC selected another surface than GetDC";
  ReleaseDC(hwnd, whole);

  PAINTSTRUCT ps{};
  HDC paint = BeginPaint(hwnd, &ps);
  ASSERT_TRUE(wglMakeCurrent(paint, rc));
  ASSERT_TRUE(SwapBuffers(paint));
  EndPaint(hwnd, &ps);
  SIZE client = client_size(hwnd);
  EXPECT_EQ(front(hwnd).width, client.cx);
  EXPECT_EQ(front(hwnd).height, client.cy);
  EXPECT_TRUE(all_pixels(hwnd, kRed));

  ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 0, 0, 320, 260, SWP_NOMOVE | SWP_NOZORDER));
  clear(hwnd, rc, 0, 1, 0);
  ASSERT_TRUE(swap(hwnd));
  client = client_size(hwnd);
  ASSERT_GT(client.cx, 200);
  EXPECT_EQ(front(hwnd).width, client.cx);
  EXPECT_EQ(front(hwnd).height, client.cy);
  EXPECT_TRUE(all_pixels(hwnd, kGreen)) << "the surface did not grow with the client area";
}

TEST_F(RenderTest, SwapBuffersPresentsOnlyWhatWasDrawnSinceTheLastSwap) {
  HWND hwnd = nullptr;
  HGLRC rc = gl_window(hwnd);
  ASSERT_NE(rc, nullptr);
  clear(hwnd, rc, 0, 0, 1);
  ASSERT_TRUE(swap(hwnd));
  const std::uint64_t first = front(hwnd).serial;
  EXPECT_GT(first, 0u);
  EXPECT_EQ(frames(), 1) << "the backend was not told of the frame";
  EXPECT_TRUE(all_pixels(hwnd, kBlue));

  // Still current: GL calls may have drawn without a word to the layer, so
  // the surface is read again; the swap left it as it was: the same picture.
  ASSERT_TRUE(swap(hwnd));
  EXPECT_TRUE(all_pixels(hwnd, kBlue));
  const std::uint64_t second = front(hwnd).serial;
  EXPECT_GT(second, first);
  const int told = frames();
  // Released, nothing drawn: nothing to present.
  wglMakeCurrent(nullptr, nullptr);
  ASSERT_TRUE(swap(hwnd));
  ASSERT_TRUE(swap(hwnd));
  EXPECT_EQ(front(hwnd).serial, second);
  EXPECT_EQ(frames(), told) << "the backend was told of a frame nobody drew";
  EXPECT_TRUE(all_pixels(hwnd, kBlue));

  clear(hwnd, rc, 1, 0, 0);
  ASSERT_TRUE(swap(hwnd));
  EXPECT_GT(front(hwnd).serial, second);
  EXPECT_EQ(frames(), told + 1);
  EXPECT_TRUE(all_pixels(hwnd, kRed));
}

// A frame drawn and then left (another context made current, none current,
// or the context that drew it deleted) is still what SwapBuffers presents.
TEST_F(RenderTest, SwapBuffersPresentsAFrameWhoseContextIsNoLongerCurrent) {
  enum class Then { other_current, none_current, context_deleted };
  for (Then then : {Then::other_current, Then::none_current, Then::context_deleted}) {
    SCOPED_TRACE(static_cast<int>(then));
    HWND drawn = nullptr, other = nullptr;
    HGLRC rc = gl_window(drawn), rc_other = gl_window(other);
    ASSERT_TRUE(rc && rc_other);
    clear(other, rc_other, 0, 0, 1);
    clear(drawn, rc, 0, 1, 0);
    if (then == Then::other_current) clear(other, rc_other, 1, 0, 0);
    if (then == Then::none_current) wglMakeCurrent(nullptr, nullptr);
    if (then == Then::context_deleted) {
      ASSERT_TRUE(wglDeleteContext(rc));
    }

    ASSERT_TRUE(swap(drawn));
    EXPECT_TRUE(all_pixels(drawn, kGreen));
    if (then == Then::other_current) {
      // What was current stays current, on its own surface.
      EXPECT_EQ(wglGetCurrentContext(), rc_other);
      ASSERT_TRUE(swap(other));
      EXPECT_TRUE(all_pixels(other, kRed));
    } else {
      EXPECT_EQ(wglGetCurrentContext(), nullptr);
    }
  }
}

// Windows drawn in turn, each frame swapped and then drawn over: each
// window shows its own last frame swapped, whatever was drawn into it after.
TEST_F(RenderTest, WindowsDrawnInTurnEachShowTheirLastSwappedFrame) {
  struct Frame {
    float r, g, b;
    std::uint32_t xrgb;
  };
  const Frame first[] = {{1, 0, 0, kRed}, {0, 1, 0, kGreen}, {0, 0, 1, kBlue}, {1, 1, 0, 0xffffff00u}};
  const Frame second[] = {
      {0, 1, 1, 0xff00ffffu}, {1, 0, 1, 0xffff00ffu}, {1, 1, 1, 0xffffffffu}, {0, 0, 0, 0xff000000u}};
  HWND windows[4] = {};
  HGLRC contexts[4] = {};
  for (int i = 0; i < 4; ++i) {
    contexts[i] = gl_window(windows[i], 120 + 8 * i, 90);
    ASSERT_NE(contexts[i], nullptr);
  }
  for (const Frame* round : {first, second})
    for (int i = 0; i < 4; ++i) {
      clear(windows[i], contexts[i], round[i].r, round[i].g, round[i].b);
      ASSERT_TRUE(swap(windows[i]));
    }
  // Drawn into after its swap, once made current again: not shown.
  clear(windows[1], contexts[1], 1, 0, 0);
  clear(windows[2], contexts[2], 1, 0, 0);
  wglMakeCurrent(nullptr, nullptr);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(front(windows[i]).width, client_size(windows[i]).cx);
    EXPECT_TRUE(all_pixels(windows[i], second[i].xrgb));
  }
}

TEST_F(RenderTest, AWindowClosedRightAfterItsSwapGoesCleanly) {
  for (int round = 0; round < 3; ++round) {
    HWND gone = nullptr, other = nullptr;
    HGLRC rc_gone = gl_window(gone, 300, 200), rc_other = gl_window(other);
    ASSERT_TRUE(rc_gone && rc_other);
    clear(gone, rc_gone, 1, 0, 0);
    ASSERT_TRUE(swap(gone));
    clear(other, rc_other, 0, 1, 0);
    ASSERT_TRUE(DestroyWindow(gone));
    ASSERT_TRUE(swap(other));
    EXPECT_TRUE(all_pixels(other, kGreen));
    ASSERT_TRUE(DestroyWindow(other));
  }
}

TEST_F(RenderTest, FrontImageIsOpaqueTopRowFirst) {
  // With and without alpha bits in the surface: the clear leaves alpha 0.
  for (BYTE alpha_bits : {0, 8}) {
    SCOPED_TRACE(alpha_bits);
    PIXELFORMATDESCRIPTOR pfd = view_request();
    pfd.cAlphaBits = alpha_bits;
    HWND hwnd = nullptr;
    HGLRC rc = gl_window(hwnd, 150, 110, pfd);
    ASSERT_NE(rc, nullptr);
    clear(hwnd, rc, 0, 0, 1);
    HDC dc = GetDC(hwnd);
    ASSERT_TRUE(wglMakeCurrent(dc, rc));
    glColor4f(1, 0, 0, 0);
    glRectf(-1, 0, 1, 1);  // the upper half, in a viewport the size of the client
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    ASSERT_TRUE(SwapBuffers(dc));
    // The read-back leaves the context's pixel-store state as it found it.
    GLint alignment = 0, invert = -1;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(0x8758 /* GL_PACK_INVERT_MESA */, &invert);
    glGetError();  // the query above is an error where the extension is missing
    EXPECT_EQ(alignment, 1);
    EXPECT_NE(invert, 1);
    ReleaseDC(hwnd, dc);

    const lumette::FrontImage& f = front(hwnd);
    const SIZE client = client_size(hwnd);
    ASSERT_EQ(f.width, client.cx);
    ASSERT_EQ(f.height, client.cy);
    EXPECT_EQ(f.pixels.front(), kRed) << "top-left";
    EXPECT_EQ(f.pixels[std::size_t(f.width) - 1], kRed) << "top-right";
    EXPECT_EQ(f.pixels[std::size_t(f.height - 1) * f.width], kBlue) << "bottom-left";
    EXPECT_EQ(f.pixels.back(), kBlue) << "bottom-right";
  }
}

TEST_F(RenderTest, ViewportBeyondTheSurfaceShowsItsLowerLeftPart) {
  HWND hwnd = nullptr;
  HGLRC rc = gl_window(hwnd);
  ASSERT_NE(rc, nullptr);
  const SIZE client = client_size(hwnd);
  HDC whole = GetWindowDC(hwnd);
  ASSERT_TRUE(wglMakeCurrent(whole, rc));
  // Twice the client size, anchored at (0, 0): only the lower-left quarter
  // of the viewport lies on the surface.
  glViewport(0, 0, 2 * client.cx, 2 * client.cy);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(0, 1, 0);
  glRectf(-1, -1, 0, 0);
  ReleaseDC(hwnd, whole);
  ASSERT_TRUE(swap(hwnd));
  EXPECT_TRUE(all_pixels(hwnd, kGreen)) << "something beyond the top or right edge was seen";
}

}  // namespace
}  // namespace gl_test
