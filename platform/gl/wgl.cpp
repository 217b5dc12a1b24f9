// WGL on EGL: OpenGL rendering contexts for windows, in the platform's
// manner, without a window system underneath. Every window with a pixel
// format renders into a pbuffer of its own; SwapBuffers copies that into the
// window's front image, which the backend shows.
//
// Implemented:
//  [x] ChoosePixelFormat, SetPixelFormat, GetPixelFormat, DescribePixelFormat
//      over the EGL configs desktop OpenGL renders to pbuffers with
//      (pixel_format.cpp). SetPixelFormat works once per window; calling it
//      again with the same format succeeds, with another fails.
//  [x] wglCreateContext: a new context sharing nothing with any other, so
//      texture names are per context; desktop OpenGL, compatibility profile,
//      so fixed-function 1.1 and GLU work as they stand.
//  [x] wglMakeCurrent: any device context of a window (GetDC, GetWindowDC,
//      BeginPaint) selects that window's one client surface, the size of its
//      client area; after the size changed it is remade on the next
//      wglMakeCurrent. A null context releases. A failure leaves no context
//      current, as on the platform.
//  [x] wglDeleteContext releases the context first when it is current.
//  [x] wglGetCurrentContext, wglGetCurrentDC.
//  [x] SwapBuffers reads the surface back into the front image (0xffRRGGBB,
//      top row first, drawn 1:1 at the client's top-left) and tells the
//      backend. A window nothing was drawn into since its last swap, or one
//      whose new frame equals the shown one, keeps its front image and its
//      serial.
//  [x] Failure: without a usable EGL display or a fitting config the calls
//      fail as on the platform (0, FALSE, null) and nothing crashes.
//
// Known limits:
//  [ ] One thread: the current context is the process's, not per thread.
//  [ ] No wglShareLists, wglGetProcAddress, layer planes, multisample or
//      floating-point formats, accumulation or auxiliary buffers.
//  [ ] Each presented frame costs one read-back of the client area.
//  [ ] A surface remade after a resize holds nothing until the next frame.
//  [ ] The backend must take front.pixels afresh whenever it draws: the
//      buffer is exchanged with the read-back buffer on each new frame.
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

#include <algorithm>
#include <cstring>

#include "gl/egl.h"
#include "testing.h"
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

bool has_gl_extension(const char* name) {
  const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!list) return false;
  const std::size_t length = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
    if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
  }
  return false;
}

EGLContext create_egl_context(const Display& display, EGLConfig config) {
  eglBindAPI(EGL_OPENGL_API);  // per thread; someone else may have bound another API
  if (display.create_context_khr()) {
    const EGLint compatibility[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK_KHR,
                                    EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT_KHR, EGL_NONE};
    EGLContext context = eglCreateContext(display.handle(), config, EGL_NO_CONTEXT, compatibility);
    if (context != EGL_NO_CONTEXT) return context;
  }
  return eglCreateContext(display.handle(), config, EGL_NO_CONTEXT, nullptr);
}

// Gives the surface the window's current client size. When a new pbuffer
// cannot be had, the old one stays: a smaller picture beats none.
bool fit_to_client(ClientSurface& surface, const Window& w) {
  const int width = w.client_width(), height = w.client_height();
  if (width == surface.width && height == surface.height) return false;
  auto fresh = make_pbuffer(surface.display, surface.config, width, height);
  if (!fresh) return false;
  surface.egl.swap(fresh);  // the old pbuffer goes when it is no longer current
  surface.width = width;
  surface.height = height;
  return true;
}

// Reads the surface bound for reading into surface.back, top row first.
void read_back(ClientSurface& surface, bool pack_invert) {
  const int width = surface.width, height = surface.height;
  surface.back.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  if (surface.back.empty()) return;
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
  if (pack_invert) glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
  // BGRA bytes on a little-endian machine are the 0xAARRGGBB words the
  // front image holds.
  glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, surface.back.data());
  glPopClientAttrib();
  if (!pack_invert) {
    auto* rows = surface.back.data();
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
      std::swap_ranges(rows + std::size_t(top) * width, rows + std::size_t(top + 1) * width,
                       rows + std::size_t(bottom) * width);
  }
  if (!surface.opaque)
    for (std::uint32_t& pixel : surface.back) pixel |= 0xff000000u;
}

// Reads a surface that is not current: through the context that drew into
// it last, or a passing one when that is gone; then restores what was.
bool read_back_not_current(ClientSurface& surface) {
  State& s = state();
  EGLDisplay display = surface.display->handle();
  GlContext* reader = from_handle<GlContext>(surface.last_context);
  std::unique_ptr<EglContext> passing;
  EGLContext context = EGL_NO_CONTEXT;
  if (reader && reader->display == surface.display) {
    context = reader->egl->handle();
  } else {
    EGLContext made = create_egl_context(*surface.display, surface.config);
    if (made == EGL_NO_CONTEXT) return false;
    passing = std::make_unique<EglContext>(surface.display, made);
    context = made;
  }
  if (!eglMakeCurrent(display, surface.egl->handle(), surface.egl->handle(), context)) return false;
  read_back(surface, has_gl_extension("GL_MESA_pack_invert"));

  auto* current = from_handle<GlContext>(s.context);
  if (current && s.surface)
    eglMakeCurrent(s.context_display, s.surface->egl->handle(), s.surface->egl->handle(),
                   current->egl->handle());
  else if (current)
    eglMakeCurrent(s.context_display, EGL_NO_SURFACE, EGL_NO_SURFACE, current->egl->handle());
  else
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  return true;
}

// The read-back becomes the front image unless it shows the same picture.
void present(Window& w, ClientSurface& surface) {
  FrontImage& front = w.front;
  if (front.width == surface.width && front.height == surface.height &&
      (surface.back.empty() || std::memcmp(front.pixels.data(), surface.back.data(),
                                           surface.back.size() * sizeof(std::uint32_t)) == 0))
    return;
  front.pixels.swap(surface.back);
  front.width = surface.width;
  front.height = surface.height;
  ++front.serial;
  backend().front_image_changed(w);
}

}  // namespace
}  // namespace lumette::gl

using namespace lumette;

HGLRC wglCreateContext(HDC dc) {
  gl::ClientSurface* surface = gl::surface_of(gl::window_of_dc(dc));
  if (!surface) {
    SetLastError(dc_of(dc) ? ERROR_INVALID_PIXEL_FORMAT : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  EGLContext made = gl::create_egl_context(*surface->display, surface->config);
  if (made == EGL_NO_CONTEXT) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return nullptr;
  }
  auto context = std::make_unique<gl::GlContext>();
  context->display = surface->display;
  context->pixel_format = surface->pixel_format;
  context->egl = std::make_unique<gl::EglContext>(surface->display, made);
  gl::GlContext* raw = context.get();
  raw->handle = make_handle<HGLRC>(std::move(context));
  return raw->handle;
}

BOOL wglDeleteContext(HGLRC rc) {
  std::unique_ptr<Object> context =
      handle_table().remove(reinterpret_cast<std::uintptr_t>(rc), gl::GlContext::kind_of);
  if (!context) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  context.reset();  // the destructor releases it first when it is current
  // The driver frees a context's buffers to the C heap, which keeps them;
  // hand them back, or closing views never gives memory back to the system.
  malloc_trim(0);
  return TRUE;
}

BOOL wglMakeCurrent(HDC dc, HGLRC rc) {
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
  const bool remade = gl::fit_to_client(*surface, *w);
  if (remade || s.context != rc || s.surface != surface) {
    EGLSurface egl = surface->egl->handle();
    if (!eglMakeCurrent(surface->display->handle(), egl, egl, context->egl->handle())) {
      gl::release_current();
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
  if (!context->extensions_known) {
    context->extensions_known = true;
    context->pack_invert = gl::has_gl_extension("GL_MESA_pack_invert");
  }
  return TRUE;
}

HGLRC wglGetCurrentContext() {
  return gl::state().context;
}

HDC wglGetCurrentDC() {
  return gl::state().dc;
}

BOOL SwapBuffers(HDC dc) {
  Window* w = gl::window_of_dc(dc);
  gl::ClientSurface* surface = gl::surface_of(w);
  if (!surface) {
    SetLastError(dc_of(dc) ? ERROR_INVALID_PIXEL_FORMAT : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  gl::State& s = gl::state();
  auto* current = from_handle<gl::GlContext>(s.context);
  if (current && s.surface == surface) {
    // Current: GL calls may have reached it at any time since the last swap.
    gl::read_back(*surface, current->pack_invert);
  } else if (!surface->maybe_drawn) {
    return TRUE;  // nothing drawn since the last swap
  } else if (!gl::read_back_not_current(*surface)) {
    return FALSE;
  }
  surface->maybe_drawn = false;
  gl::present(*w, *surface);
  return TRUE;
}

namespace lumette::testing {

std::size_t live_egl_contexts() {
  return gl::EglContext::live();
}

void reopen_gl() {
  gl::release_current();
  gl::State& s = gl::state();
  s.display.reset();
  s.tried = false;
}

}  // namespace lumette::testing
