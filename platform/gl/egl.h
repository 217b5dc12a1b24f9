// EGL underneath WGL: the process-wide display, the pixel formats it offers,
// RAII owners for contexts and surfaces, and the one struct that says which
// context is current. Used only inside platform/gl/.
#pragma once

#include <EGL/egl.h>
#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "win32.h"
#include "window/window.h"

namespace lumette::gl {

// What a pixel format stands for: one EGL config and its sizes, which are
// what DescribePixelFormat reports and what the context has.
struct PixelFormat {
  EGLConfig config = nullptr;
  int red = 0, green = 0, blue = 0, alpha = 0;
  int depth = 0, stencil = 0;
};

// An initialised EGL display with the desktop OpenGL API bound. Shared by
// every context and surface made on it, so it is let go of only after the
// last of them is gone (the EGL display stays initialised: egl.cpp).
class Display {
 public:
  // The display the process uses: Mesa's surfaceless platform where there
  // is one, else the default display. Null when neither initialises, when
  // desktop OpenGL is missing, or when LUMETTE_GL=none.
  static std::shared_ptr<Display> open();
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  EGLDisplay handle() const { return display_; }
  // Pixel formats, index 0 being pixel format 1.
  const std::vector<PixelFormat>& formats() const { return formats_; }
  bool surfaceless_context() const { return surfaceless_context_; }
  bool create_context_khr() const { return create_context_khr_; }

 private:
  explicit Display(EGLDisplay display) : display_(display) {}
  void collect_formats();

  EGLDisplay display_;
  std::vector<PixelFormat> formats_;
  bool surfaceless_context_ = false;
  bool create_context_khr_ = false;
};

// Owns one EGL context. Destroying it first releases it if it is current.
class EglContext {
 public:
  EglContext(std::shared_ptr<Display> display, EGLContext context);
  ~EglContext();
  EglContext(const EglContext&) = delete;
  EglContext& operator=(const EglContext&) = delete;

  EGLContext handle() const { return context_; }
  // Live EGL contexts in the process (for tests: nothing may leak).
  static std::size_t live();

 private:
  std::shared_ptr<Display> display_;
  EGLContext context_;
};

// Owns one pbuffer surface.
class EglSurface {
 public:
  EglSurface(std::shared_ptr<Display> display, EGLSurface surface);
  ~EglSurface();
  EglSurface(const EglSurface&) = delete;
  EglSurface& operator=(const EglSurface&) = delete;

  EGLSurface handle() const { return surface_; }

 private:
  std::shared_ptr<Display> display_;
  EGLSurface surface_;
};

// A rendering context handle's object.
struct GlContext : Object {
  static constexpr ObjectKind kind_of = ObjectKind::gl_context;
  ~GlContext() override;

  HGLRC handle = nullptr;
  std::shared_ptr<Display> display;
  int pixel_format = 0;
  std::unique_ptr<EglContext> egl;
  // Known after the context was first current.
  bool extensions_known = false;
  bool pack_invert = false;    // GL_MESA_pack_invert: read rows top first
  bool framebuffers = false;   // framebuffer objects: read and draw bindings
  bool pack_buffers = false;   // pixel-pack buffers
  bool indexed_masks = false;  // glColorMaski (OpenGL 3.0)
  // The window's read and draw buffers as a new context has them.
  GLint window_read_buffer = 0, window_draw_buffer = 0;
};

// The client surface of a window with a pixel format: a pbuffer the size of
// the client area, made when a context is first made current on it and
// remade when that size changed. SwapBuffers reads it straight into the
// window's front image.
struct ClientSurface : WindowAttachment {
  ClientSurface();
  ~ClientSurface() override;
  ClientSurface(const ClientSurface&) = delete;
  ClientSurface& operator=(const ClientSurface&) = delete;

  std::shared_ptr<Display> display;
  int pixel_format = 0;
  EGLConfig config = nullptr;
  bool alpha_to_fill = false;       // the config stores alpha: reads need it made opaque
  std::unique_ptr<EglSurface> egl;  // null until made, or when memory ran short
  int width = 0, height = 0;
  bool fresh = false;    // made and not yet cleared
  bool starved = false;  // the last try to make it found no memory for it
  // A context was current on it since the last swap, so it may hold a frame
  // the front image does not show yet.
  bool maybe_drawn = false;
  HGLRC last_context = nullptr;  // the last context made current on it
};

// Everything the WGL calls share, reached through state().
struct State {
  bool tried = false;  // open() has run
  std::shared_ptr<Display> display;

  // The thread's current context, as wglMakeCurrent left it.
  HGLRC context = nullptr;
  EGLDisplay context_display = EGL_NO_DISPLAY;
  HDC dc = nullptr;
  ClientSurface* surface = nullptr;  // null: none, or its window is gone

  std::size_t surfaces = 0;  // client surfaces alive
  State();
  ~State();
};

State& state();
// The display, opened on first use; null when OpenGL is unavailable.
Display* display();
// Makes nothing current and forgets the current context.
void release_current();

// For the tests' library. EGL contexts alive behind the rendering context
// handles.
std::size_t live_egl_contexts();
// Lets go of the display; the next GL call opens it again and reads
// LUMETTE_GL anew. Call with no window or context alive.
void reopen();
// What the last ChoosePixelFormat call asked for, as it was given.
const PIXELFORMATDESCRIPTOR& last_pixel_format_request();

// Whether the current context has an OpenGL extension.
bool has_gl_extension(const char* name);
// A new context of desktop OpenGL, compatibility profile where the display
// can say so, sharing nothing; EGL_NO_CONTEXT when none can be made.
EGLContext create_egl_context(const Display& display, EGLConfig config);

// Creates a pbuffer of the given size (at least 1 x 1) for a config.
std::unique_ptr<EglSurface> make_pbuffer(const std::shared_ptr<Display>& display, EGLConfig config, int width,
                                         int height);

// Runs the body of a call of the platform's interface: an exception (an
// allocation that failed) ends in the call's failure result, with
// ERROR_NOT_ENOUGH_MEMORY, instead of crossing into the application.
template <typename Result, typename Body>
Result guarded(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return failure;
  }
}

}  // namespace lumette::gl
