// WGL on EGL: OpenGL rendering contexts for windows, in the platform's
// manner, without a window system underneath. Every window with a pixel
// format renders into a pbuffer of its own; SwapBuffers copies that into the
// window's front image, which the backend shows.
//
// Implemented:
//  [x] ChoosePixelFormat, SetPixelFormat, GetPixelFormat, DescribePixelFormat
//      over the EGL configs desktop OpenGL renders to pbuffers with
//      (pixel_format.cpp). SetPixelFormat works once per window; calling it
//      again with the same format succeeds, with another fails. A format
//      without alpha renders into its 8-8-8-8 twin, which reads back
//      without a conversion; DescribePixelFormat reports the format itself.
//  [x] wglCreateContext: a new context sharing nothing with any other, so
//      texture names are per context; desktop OpenGL, compatibility profile,
//      so fixed-function 1.1 and GLU work as they stand.
//  [x] wglMakeCurrent: any device context of a window (GetDC, GetWindowDC,
//      BeginPaint) selects that window's one client surface, the size of its
//      client area: made on the first wglMakeCurrent, remade on the next one
//      after the size changed, and cleared (black, depth 1, stencil 0) once
//      each time it is made. A null context releases. A failure leaves no
//      context current, as on the platform.
//  [x] wglDeleteContext releases the context first when it is current.
//  [x] wglGetCurrentContext, wglGetCurrentDC.
//  [x] SwapBuffers presents the frame in the front image (0xffRRGGBB, top
//      row first, drawn 1:1 at the client's top-left), the size of the
//      surface and nothing more, and tells the backend. The pixels are read
//      straight into it off the GUI thread once the surface is let go of,
//      or on it where they are needed first (copier.h); FrontImage::settle
//      waits for them. A window nothing was drawn into since its last swap
//      keeps its front image and its serial.
//  [x] Memory: surfaces and front images follow the client size and go back
//      to the system when they shrink or go. Where they cannot be had,
//      wglMakeCurrent and SwapBuffers fail with ERROR_NOT_ENOUGH_MEMORY, the
//      window keeps its last frame and draws again once memory is there; no
//      call lets an exception out.
//  [x] Failure: without a usable EGL display or a fitting config the calls
//      fail as on the platform (0, FALSE, null) and nothing crashes.
//
// Known limits:
//  [ ] One thread: the current context is the process's, not per thread.
//  [ ] No wglShareLists, wglGetProcAddress, layer planes, multisample or
//      floating-point formats, accumulation or auxiliary buffers.
//  [ ] Each presented frame costs one read-back of the client area.
//  [ ] A frame is read when its surface is let go of or shown, not within
//      SwapBuffers: drawing into a surface that stays current after its
//      swap, with no message loop in between, replaces that frame (a WGL
//      program that makes its context current before it draws, as every
//      handler here does, never sees this).
//  [ ] A surface remade after a resize holds black until the next frame.
//  [ ] A format without alpha has eight bits of it inside the context all
//      the same (GL_ALPHA_BITS says 8; blending with the destination's alpha
//      sees what was written, not 1).
//  [ ] The one clear of a new surface goes to the framebuffer bound at the
//      time: the window's, for an application of OpenGL 1.1.
//  [ ] The backend must take front.pixels afresh whenever it draws: the
//      buffer is replaced when the surface's size changes.
//
// Environment:
//  LUMETTE_GL=none  behave as if there were no OpenGL: ChoosePixelFormat
//                   gives 0, SetPixelFormat FALSE, wglCreateContext null.
//                   For tests, and for a driver that misbehaves: the program
//                   then runs without drawing.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "gl/copier.h"
#include "gl/egl.h"
#include "window/backend.h"

namespace lumette::gl {
namespace {

ClientSurface* surface_of(Window* w) {
  return w ? static_cast<ClientSurface*>(w->gl_surface.get()) : nullptr;
}

Window* window_of_dc(HDC dc) {
  DeviceContext* d = dc_of(dc);
  return d ? window_of(d->window) : nullptr;
}

// What the driver takes for a surface's colour and depth-stencil buffers:
// it lays them out in whole tiles of 64 x 64 pixels. With a margin.
std::size_t surface_bytes(int width, int height) {
  const auto tiles = [](int pixels) { return (std::size_t(std::max(pixels, 1)) + 63) / 64; };
  return tiles(width) * tiles(height) * 64 * 64 * 2 * 8 + (std::size_t{1} << 20);
}

// Whether `bytes` more memory can be had now. Mesa's software rasterizer
// does not survive a buffer it cannot allocate (it draws through a null
// pointer), so a surface is asked of it only once this says yes. The
// mapping is never touched, so it costs no memory, and goes back at once.
bool memory_available(std::size_t bytes) {
  void* probe = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED) return false;
  munmap(probe, bytes);
  return true;
}

enum class Fit { same, remade, failed };

// Gives the surface the window's current client size. A surface that
// cannot be had at that size is let go of: it matches the window no more,
// and its memory is better given back while memory is short.
Fit fit_to_client(ClientSurface& surface, const Window& w) {
  const int width = w.client_width(), height = w.client_height();
  if (surface.egl && width == surface.width && height == surface.height) return Fit::same;
  std::unique_ptr<EglSurface> made;
  if (memory_available(surface_bytes(width, height)))
    made = make_pbuffer(surface.display, surface.config, width, height);
  if (!made) {
    surface.egl.reset();  // a current one goes when it is released
    surface.width = surface.height = 0;
    surface.starved = true;
    return Fit::failed;
  }
  surface.egl.swap(made);  // the old pbuffer goes when it is no longer current
  surface.width = width;
  surface.height = height;
  surface.fresh = true;
  surface.starved = false;
  return Fit::remade;
}

// A pbuffer just made holds whatever its memory held, perhaps another
// window's pixels: it is cleared once, black, depth 1, stencil 0, before the
// application can see it. The context's own state is left as it was.
void clear_new_buffers() {
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_SCISSOR_BIT);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(~0u);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glPopAttrib();
}

// Gives the front image the surface's size, for a frame about to be read
// into it. False, with the front image as it was, when an image of that
// size cannot be had.
bool size_front(const ClientSurface& surface, FrontImage& front) {
  if (!front.pixels.resize(static_cast<std::size_t>(surface.width) *
                           static_cast<std::size_t>(surface.height)))
    return false;
  front.width = surface.width;
  front.height = surface.height;
  return true;
}

// Waits until the surface's newest frame is in its front image.
void land_copy(ClientSurface& surface) {
  if (!surface.copy) return;
  surface.copy->wait();
  surface.copy.reset();
}

// A frame of the current surface: marked with a fence and left for the
// copier (copier.h), or read here where it cannot be marked.
bool begin_copy(ClientSurface& surface, FrontImage& front) {
  if (!size_front(surface, front)) return false;
  auto copy = std::make_shared<FrameCopy>(surface, front.pixels.data());
  if (!copy->fenced()) {
    copy->read_here();
    return true;
  }
  glFlush();  // the driver starts drawing it now
  surface.copy = copy;
  front.in_flight = std::move(copy);
  return true;
}

// Reads a surface that is not current: through the context that drew into
// it last, or a passing one when that is gone; then restores what was.
bool read_back_not_current(const ClientSurface& surface, FrontImage& front) {
  State& s = state();
  if (!surface.egl) return false;
  EGLDisplay display = surface.display->handle();
  GlContext* reader = from_handle<GlContext>(surface.last_context);
  std::unique_ptr<EglContext> passing;
  EGLContext context = EGL_NO_CONTEXT;
  if (reader && reader->display == surface.display) {
    context = reader->egl->handle();
  } else {
    EGLContext made = create_egl_context(*surface.display, surface.config);
    if (made == EGL_NO_CONTEXT) return false;
    try {
      passing = std::make_unique<EglContext>(surface.display, made);
    } catch (...) {
      eglDestroyContext(display, made);
      throw;
    }
    context = made;
  }
  if (!eglMakeCurrent(display, surface.egl->handle(), surface.egl->handle(), context)) return false;
  const bool read = size_front(surface, front);
  if (read)
    copy_pixels(surface.width, surface.height, front.pixels.data(), has_gl_extension("GL_MESA_pack_invert"),
                surface.alpha_to_fill);

  auto* current = from_handle<GlContext>(s.context);
  if (current && s.surface && s.surface->egl)
    eglMakeCurrent(s.context_display, s.surface->egl->handle(), s.surface->egl->handle(),
                   current->egl->handle());
  else if (current)
    eglMakeCurrent(s.context_display, EGL_NO_SURFACE, EGL_NO_SURFACE, current->egl->handle());
  else
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  return read;
}

// The front image holds a new frame: the backend shows it.
void present(Window& w) {
  ++w.front.serial;
  backend().front_image_changed(w);
}

}  // namespace
}  // namespace lumette::gl

using namespace lumette;

HGLRC wglCreateContext(HDC dc) {
  return gl::guarded<HGLRC>(nullptr, [&]() -> HGLRC {
    gl::ClientSurface* surface = gl::surface_of(gl::window_of_dc(dc));
    if (!surface) {
      SetLastError(dc_of(dc) ? ERROR_INVALID_PIXEL_FORMAT : ERROR_INVALID_HANDLE);
      return nullptr;
    }
    auto context = std::make_unique<gl::GlContext>();
    EGLContext made = gl::create_egl_context(*surface->display, surface->config);
    if (made == EGL_NO_CONTEXT) {
      SetLastError(ERROR_INVALID_PIXEL_FORMAT);
      return nullptr;
    }
    try {
      context->egl = std::make_unique<gl::EglContext>(surface->display, made);
    } catch (...) {
      eglDestroyContext(surface->display->handle(), made);
      throw;
    }
    context->display = surface->display;
    context->pixel_format = surface->pixel_format;
    gl::GlContext* raw = context.get();
    raw->handle = make_handle<HGLRC>(std::move(context));
    return raw->handle;
  });
}

BOOL wglDeleteContext(HGLRC rc) {
  std::unique_ptr<Object> context =
      handle_table().remove(reinterpret_cast<std::uintptr_t>(rc), gl::GlContext::kind_of);
  if (!context) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  context.reset();  // the destructor releases it first when it is current
  // The driver frees a context's many small blocks to the C heap, which
  // keeps them; hand them back, or closing views never gives all their
  // memory back to the system.
  malloc_trim(0);
  return TRUE;
}

BOOL wglMakeCurrent(HDC dc, HGLRC rc) {
  return gl::guarded(FALSE, [&]() -> BOOL {
    gl::State& s = gl::state();
    if (!rc) {
      gl::release_current();
      return TRUE;
    }
    auto* context = from_handle<gl::GlContext>(rc);
    Window* w = gl::window_of_dc(dc);
    gl::ClientSurface* surface = gl::surface_of(w);
    if (!context || !surface || context->display != surface->display ||
        context->pixel_format != surface->pixel_format) {
      gl::release_current();
      SetLastError(!context || !dc_of(dc) ? ERROR_INVALID_HANDLE : ERROR_INVALID_PIXEL_FORMAT);
      return FALSE;
    }
    // Its newest frame goes into the front image before anything else can
    // reach the surface.
    gl::land_copy(*surface);
    const gl::Fit fit = gl::fit_to_client(*surface, *w);
    if (fit == gl::Fit::failed) {
      // Nothing current, as after any failure: the application's drawing
      // goes nowhere until the memory is there again.
      gl::release_current();
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    if (fit == gl::Fit::remade || s.context != rc || s.surface != surface) {
      // The surface let go of here goes to the copier with its frame.
      gl::ClientSurface* leaving = s.surface != surface ? s.surface : nullptr;
      gl::Copier* copier = nullptr;
      gl::hand_over(leaving, copier);
      EGLSurface egl = surface->egl->handle();
      const bool bound = eglMakeCurrent(surface->display->handle(), egl, egl, context->egl->handle());
      if (!bound) gl::release_current();
      gl::queue_handed(leaving, copier);
      if (!bound) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
      }
    }
    s.context = rc;
    s.context_display = surface->display->handle();
    s.dc = dc;
    s.surface = surface;
    surface->maybe_drawn = true;
    surface->last_context = rc;
    if (surface->fresh) {
      gl::clear_new_buffers();
      surface->fresh = false;
    }
    if (!context->extensions_known) {
      context->extensions_known = true;
      context->pack_invert = gl::has_gl_extension("GL_MESA_pack_invert");
    }
    return TRUE;
  });
}

HGLRC wglGetCurrentContext() {
  return gl::state().context;
}

HDC wglGetCurrentDC() {
  return gl::state().dc;
}

BOOL SwapBuffers(HDC dc) {
  return gl::guarded(FALSE, [&]() -> BOOL {
    Window* w = gl::window_of_dc(dc);
    gl::ClientSurface* surface = gl::surface_of(w);
    if (!surface) {
      SetLastError(dc_of(dc) ? ERROR_INVALID_PIXEL_FORMAT : ERROR_INVALID_HANDLE);
      return FALSE;
    }
    gl::State& s = gl::state();
    auto* current = from_handle<gl::GlContext>(s.context);
    gl::land_copy(*surface);  // the last frame's pixels are in the front image
    bool read = false;
    if (surface->starved) {
      read = false;  // no surface to read, for want of memory
    } else if (current && s.surface == surface) {
      // Current: GL calls may have reached it at any time since the last swap.
      read = gl::begin_copy(*surface, w->front);
    } else if (!surface->maybe_drawn) {
      return TRUE;  // nothing drawn since the last swap
    } else {
      read = gl::read_back_not_current(*surface, w->front);
    }
    if (!read) {
      // The last frame stays on screen; the next swap tries again.
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    surface->maybe_drawn = false;
    gl::present(*w);
    return TRUE;
  });
}

namespace lumette::gl {

std::size_t live_egl_contexts() {
  return EglContext::live();
}

void reopen() {
  gl::release_current();
  gl::Copier::shut_down();
  gl::State& s = gl::state();
  s.display.reset();
  s.tried = false;
}

}  // namespace lumette::gl
