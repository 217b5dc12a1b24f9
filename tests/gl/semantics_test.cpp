// Small programs written against WGL, as a developer porting one would
// write them, each checked by the pixels its window shows: the frame fixed
// at SwapBuffers whatever is drawn after it, the program's own GL state
// left as it set it, and destination alpha as the pixel format says.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>

#include "gl/fixture.h"

namespace gl_test {
namespace {

constexpr std::uint32_t kRed = 0xffff0000u, kGreen = 0xff00ff00u, kBlue = 0xff0000ffu, kWhite = 0xffffffffu;

using SemanticsTest = GlTest;

// A framebuffer object of the program's own, with a colour texture of
// 64 x 64 cleared to one colour.
struct ProgramFbo {
  GLuint fbo = 0, texture = 0;
  explicit ProgramFbo(float r, float g, float b) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  // Its pixel (0, 0), read as the program reads it, 0xffRRGGBB.
  std::uint32_t pixel() const {
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    std::uint32_t p = 0;
    glReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &p);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    return p | 0xff000000u;
  }
};

GLint integer(GLenum name) {
  GLint value = -1;
  glGetIntegerv(name, &value);
  return value;
}

void clear_to(float r, float g, float b) {
  glClearColor(r, g, b, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// One program: it runs with its window's context current on `dc` and
// leaves it current; `shown` is what the window must show once it is done.
// The fields stand in the order the table reads best, not the tightest one.
struct Program {  // NOLINT(clang-analyzer-optin.performance.Padding)
  const char* name;
  BYTE color_bits;
  std::function<void(HWND hwnd, HDC dc, HGLRC rc)> run;
  std::uint32_t shown;
};

TEST_F(SemanticsTest, EachProgramsWindowShowsTheFrameItSwapped) {
  const Program programs[] = {
      {"clear and swap in a loop without release, each frame shown as swapped", 32,
       [](HWND hwnd, HDC dc, HGLRC) {
         const std::uint32_t colours[] = {kRed, kGreen, kBlue, kWhite};
         for (std::uint32_t c : colours) {
           clear_to((c >> 16) & 0xff ? 1.f : 0.f, (c >> 8) & 0xff ? 1.f : 0.f, c & 0xff ? 1.f : 0.f);
           ASSERT_TRUE(SwapBuffers(dc));
           // The next frame begins at once: black just after its clear.
           clear_to(0, 0, 0);
           glFinish();
           EXPECT_TRUE(all_pixels(hwnd, c)) << "what the window showed right after a swap";
         }
       },
       kWhite},
      {"swap, then a picking pass drawn and never swapped", 32,
       [](HWND, HDC dc, HGLRC) {
         clear_to(0, 0, 1);
         ASSERT_TRUE(SwapBuffers(dc));
         glColor3f(1, 0, 0);
         glRectf(-1, -1, 1, 1);
         glFlush();
       },
       kBlue},
      {"a pixel-pack buffer left bound at the swap", 32,
       [](HWND, HDC dc, HGLRC) {
         GLuint pack = 0;
         glGenBuffers(1, &pack);
         glBindBuffer(GL_PIXEL_PACK_BUFFER, pack);
         glBufferData(GL_PIXEL_PACK_BUFFER, 64, nullptr, GL_STREAM_READ);
         clear_to(0, 1, 0);
         ASSERT_TRUE(SwapBuffers(dc));
         clear_to(1, 0, 0);
         EXPECT_EQ(integer(GL_PIXEL_PACK_BUFFER_BINDING), GLint(pack)) << "the program's binding was changed";
       },
       kGreen},
      {"a framebuffer object bound for reading at the swap", 32,
       [](HWND, HDC dc, HGLRC) {
         const ProgramFbo fbo(1, 0, 0);
         clear_to(0, 0, 1);
         glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo.fbo);
         glPixelStorei(GL_PACK_ALIGNMENT, 1);
         ASSERT_TRUE(SwapBuffers(dc));
         EXPECT_EQ(integer(GL_READ_FRAMEBUFFER_BINDING), GLint(fbo.fbo))
             << "the program's binding was changed";
         EXPECT_EQ(integer(GL_PACK_ALIGNMENT), 1);
       },
       kBlue},
      {"a framebuffer object bound for drawing and reading at the swap", 32,
       [](HWND, HDC dc, HGLRC) {
         const ProgramFbo fbo(1, 0, 0);
         clear_to(0, 1, 0);
         glBindFramebuffer(GL_FRAMEBUFFER, fbo.fbo);
         glColor3f(0, 0, 1);
         glRectf(-1, -1, 1, 1);
         ASSERT_TRUE(SwapBuffers(dc));
         clear_to(1, 1, 1);  // into the framebuffer object, after the swap
         EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), GLint(fbo.fbo))
             << "the program's binding was changed";
       },
       kGreen},
      {"a resize while a framebuffer object is bound", 32,
       [](HWND hwnd, HDC, HGLRC rc) {
         const ProgramFbo fbo(1, 0, 0);
         glBindFramebuffer(GL_FRAMEBUFFER, fbo.fbo);
         glEnable(GL_SCISSOR_TEST);
         glScissor(0, 0, 8, 8);
         glClearColor(0, 1, 0, 1);
         ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 0, 0, 240, 180, SWP_NOMOVE | SWP_NOZORDER));
         HDC dc = GetDC(hwnd);
         ASSERT_TRUE(wglMakeCurrent(dc, rc));  // the window's new buffers are made and cleared here
         EXPECT_EQ(fbo.pixel(), kRed) << "the clear of the new buffers reached the program's framebuffer";
         EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), GLint(fbo.fbo));
         EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
         GLfloat clear[4] = {};
         glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
         EXPECT_EQ(clear[1], 1.0f) << "the program's clear colour was changed";
         // The framebuffer object's picture, stretched over the window.
         glDisable(GL_SCISSOR_TEST);
         glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
         const SIZE client = client_size(hwnd);
         glBlitFramebuffer(0, 0, 64, 64, 0, 0, client.cx, client.cy, GL_COLOR_BUFFER_BIT, GL_NEAREST);
         ASSERT_TRUE(SwapBuffers(dc));
         ReleaseDC(hwnd, dc);
       },
       kRed},
      {"destination alpha blended on a format without alpha", 24,
       [](HWND, HDC dc, HGLRC) {
         PIXELFORMATDESCRIPTOR described{};
         ASSERT_NE(DescribePixelFormat(dc, GetPixelFormat(dc), sizeof described, &described), 0);
         ASSERT_EQ(described.cAlphaBits, 0) << "the request was meant to give a format without alpha";
         EXPECT_EQ(integer(GL_ALPHA_BITS), 0) << "the context has alpha bits its format does not";
         glClearColor(0, 0, 0, 0);  // alpha 0 written where there is no alpha to keep it
         glClear(GL_COLOR_BUFFER_BIT);
         glEnable(GL_BLEND);
         glBlendFunc(GL_DST_ALPHA, GL_ZERO);
         glColor3f(1, 1, 1);
         glRectf(-1, -1, 1, 1);
         glDisable(GL_BLEND);
         ASSERT_TRUE(SwapBuffers(dc));
       },
       kWhite},
  };
  for (const Program& program : programs) {
    SCOPED_TRACE(program.name);
    PIXELFORMATDESCRIPTOR pfd = view_request();
    pfd.cColorBits = program.color_bits;
    HWND hwnd = nullptr;
    HGLRC rc = gl_window(hwnd, 160, 120, pfd);
    ASSERT_NE(rc, nullptr);
    HDC dc = GetDC(hwnd);
    ASSERT_TRUE(wglMakeCurrent(dc, rc));
    program.run(hwnd, dc, rc);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "the layer left an error in the program's context";
    EXPECT_TRUE(all_pixels(hwnd, program.shown));
    ReleaseDC(hwnd, dc);
    wglMakeCurrent(nullptr, nullptr);
    ASSERT_TRUE(DestroyWindow(hwnd));
  }
}

}  // namespace
}  // namespace gl_test
