// Pixel formats: what ChoosePixelFormat picks, what the context then has,
// and SetPixelFormat's once-per-window rule.
#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/fixture.h"

namespace gl_test {
namespace {

using FormatTest = GlTest;

// Pixel formats are checked from three sides: the bits a live context reports, the format
// ChoosePixelFormat returns for a table of requests, and the rules for attaching a format to a
// window. The first test takes a window and context from gl_window, makes the context current and
// compares GL's own figures with DescribePixelFormat. The other two start from view_request() and
// need no current context, since choosing, describing and setting a format work on a DC alone.
// Requested bit counts are minimums, so a format may exceed them, while the description and the
// context must agree exactly.
TEST_F(FormatTest, ViewFormatGivesAtLeastTheRequestedBitsInsideTheContext) {
  HWND hwnd = nullptr;
  HGLRC rc = gl_window(hwnd);
  ASSERT_NE(rc, nullptr);
  HDC dc = GetDC(hwnd);
  ASSERT_TRUE(wglMakeCurrent(dc, rc));
  GLint red = 0, green = 0, blue = 0, depth = 0, stencil = 0, profile = 0;
  glGetIntegerv(GL_RED_BITS, &red);
  glGetIntegerv(GL_GREEN_BITS, &green);
  glGetIntegerv(GL_BLUE_BITS, &blue);
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  EXPECT_GE(red, 8);
  EXPECT_GE(green, 8);
  EXPECT_GE(blue, 8);
  EXPECT_GE(depth, 24);
  EXPECT_GE(stencil, 8);
  EXPECT_TRUE(profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) << "profile mask " << profile;

  // What DescribePixelFormat says of the window's format is what GL has.
  PIXELFORMATDESCRIPTOR described{};
  // The return value is the highest format index, not a plain success flag, so a valid index
  // cannot exceed it; a failed call returns 0.
  EXPECT_GE(DescribePixelFormat(dc, GetPixelFormat(dc), sizeof described, &described), GetPixelFormat(dc));
  EXPECT_EQ(described.cRedBits, red);
  EXPECT_EQ(described.cDepthBits, depth);
  EXPECT_EQ(described.cStencilBits, stencil);
  EXPECT_TRUE(described.dwFlags & PFD_SUPPORT_OPENGL);
  EXPECT_TRUE(described.dwFlags & PFD_DOUBLEBUFFER);
  ReleaseDC(hwnd, dc);
}

TEST_F(FormatTest, ChoosePixelFormatMeetsEveryMinimumOrGivesZero) {
  struct Case {
    const char* name;
    BYTE color, alpha, depth, stencil;
    BYTE type;
    DWORD flags;
    bool found;
  };
  const Case cases[] = {
      {"view windows' request", 32, 0, 24, 8, PFD_TYPE_RGBA, 0, true},
      {"16-bit colour, 16-bit depth", 16, 0, 16, 0, PFD_TYPE_RGBA, 0, true},
      {"alpha asked for", 32, 8, 24, 8, PFD_TYPE_RGBA, 0, true},
      {"no depth at all", 24, 0, 0, 0, PFD_TYPE_RGBA, 0, true},
      {"64-bit depth", 32, 0, 64, 0, PFD_TYPE_RGBA, 0, false},
      {"16-bit stencil", 32, 0, 24, 16, PFD_TYPE_RGBA, 0, false},
      {"colour index", 8, 0, 0, 0, PFD_TYPE_COLORINDEX, 0, false},
      {"GDI drawing", 32, 0, 24, 8, PFD_TYPE_RGBA, PFD_SUPPORT_GDI, false},
  };
  HDC screen = GetDC(nullptr);
  for (const Case& c : cases) {
    // Rebuilt for each case so that no field carries over; the case's flags are then added to
    // those of the view request.
    PIXELFORMATDESCRIPTOR pfd = view_request();
    pfd.cColorBits = c.color;
    pfd.cAlphaBits = c.alpha;
    pfd.cDepthBits = c.depth;
    pfd.cStencilBits = c.stencil;
    pfd.iPixelType = c.type;
    pfd.dwFlags |= c.flags;
    const int format = ChoosePixelFormat(screen, &pfd);
    EXPECT_EQ(format != 0, c.found) << c.name << ": format " << format;
    if (!format) continue;
    PIXELFORMATDESCRIPTOR got{};
    ASSERT_NE(DescribePixelFormat(screen, format, sizeof got, &got), 0) << c.name;
    // Smallest acceptable width of one colour channel: 24 gives 24 / 3 = 8, 32 gives 32 / 4 = 8,
    // and 16 gives 16 / 4 = 4, a bound that both 5-6-5 and 4-4-4-4 layouts meet.
    const int channel = c.color % 3 == 0 ? c.color / 3 : c.color / 4;
    EXPECT_GE(got.cRedBits, channel) << c.name;
    EXPECT_GE(got.cBlueBits, channel) << c.name;
    EXPECT_GE(got.cAlphaBits, c.alpha) << c.name;
    EXPECT_GE(got.cDepthBits, c.depth) << c.name;
    EXPECT_GE(got.cStencilBits, c.stencil) << c.name;
    // No alpha was asked for: none, unless the colour bits come in four
    // parts (32 is RGBA, 8 bits each, as the platform's drivers read it).
    if (!c.alpha) {
      EXPECT_EQ(got.cAlphaBits, c.color == 32 ? 8 : 0) << c.name;
    }
  }
  EXPECT_EQ(ChoosePixelFormat(screen, nullptr), 0);
  ReleaseDC(nullptr, screen);
}

TEST_F(FormatTest, SetPixelFormatHoldsOnceForTheWindowsLife) {
  HWND hwnd = window();
  HDC dc = GetDC(hwnd);
  // A second DC of the same window, used below to show that the format belongs to the window and
  // not to the DC it was set through.
  HDC whole = GetWindowDC(hwnd);
  const PIXELFORMATDESCRIPTOR pfd = view_request();
  const int format = ChoosePixelFormat(dc, &pfd);
  ASSERT_NE(format, 0);
  // With no buffer to fill, the call just returns the highest format index.
  const int count = DescribePixelFormat(dc, format, 0, nullptr);
  ASSERT_GT(count, 1);
  // Any valid index but the chosen one: 2 if that is 1, otherwise 1. Both exist because count is
  // above 1.
  const int other = format == 1 ? 2 : 1;

  EXPECT_EQ(GetPixelFormat(dc), 0);
  // Valid indices run from 1 to count, so count + 1 and 0 lie just outside either end. Neither
  // refusal may use up the window's one choice, which must still succeed below.
  EXPECT_FALSE(SetPixelFormat(dc, count + 1, &pfd)) << "a format that does not exist";
  EXPECT_FALSE(SetPixelFormat(dc, 0, &pfd));
  EXPECT_EQ(GetPixelFormat(dc), 0);

  EXPECT_TRUE(SetPixelFormat(dc, format, &pfd));
  EXPECT_FALSE(SetPixelFormat(whole, other, &pfd)) << "a second, different format";
  EXPECT_TRUE(SetPixelFormat(whole, format, &pfd)) << "the same format again";
  EXPECT_EQ(GetPixelFormat(dc), format);
  EXPECT_EQ(GetPixelFormat(whole), format) << "every DC of the window carries its format";

  HDC screen = GetDC(nullptr);
  EXPECT_FALSE(SetPixelFormat(screen, format, &pfd)) << "the screen has no client surface";
  EXPECT_EQ(wglCreateContext(screen), nullptr);
  ReleaseDC(nullptr, screen);

  // A window without a format has nothing to make a context for.
  HWND plain = window();
  HDC plain_dc = GetDC(plain);
  EXPECT_EQ(wglCreateContext(plain_dc), nullptr);
  EXPECT_FALSE(SwapBuffers(plain_dc));
  ReleaseDC(plain, plain_dc);
  ReleaseDC(hwnd, whole);
  ReleaseDC(hwnd, dc);
}

}  // namespace
}  // namespace gl_test
