// WGL on EGL: OpenGL rendering contexts for windows, in the platform's
// manner, without a window system underneath. Every window with a pixel
// format renders into a pbuffer of its own; SwapBuffers copies that into the
// window's front image, which the backend shows.
//
// Implemented (the platform's semantics, for any program):
//  [x] ChoosePixelFormat, SetPixelFormat, GetPixelFormat, DescribePixelFormat
//      over the EGL configs desktop OpenGL renders to pbuffers with
//      (pixel_format.cpp). SetPixelFormat works once per window; calling it
//      again with the same format succeeds, with another fails. A window
//      renders into its format's own config: what DescribePixelFormat says
//      is what the context has. Without alpha bits, GL_ALPHA_BITS is 0 and
//      destination alpha reads as 1 in blending. 32 colour bits (RGBA in
//      four parts) are met with 8 bits of alpha, as the platform's drivers
//      meet them.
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
//      surface and nothing more, and tells the backend. The frame is read
//      within SwapBuffers, where the program's commands stand: whatever it
//      draws after the swap (the next frame begun, a picking pass, a loop
//      that never lets go of its context) is not shown until the next swap.
//      The back buffer keeps its contents across the swap, as a copying
//      swap keeps them. A window nothing was drawn into since its last swap
//      keeps its front image and its serial.
//  [x] The layer's own GL work in a program's context (the read-back, the
//      clear of new buffers) sets aside and puts back what it depends on:
//      read and draw framebuffer bindings, the pixel-pack buffer, the
//      window's read and draw buffers, pixel store and pixel transfer,
//      clear values, colour, depth and stencil masks, scissor and
//      rasterizer discard. It leaves no GL error behind.
//  [x] The backend shows the frames also while the program swaps in a loop
//      of its own without pumping messages: each as it is swapped, from the
//      second on, at most once a refresh (qt/desktop_backend.cpp).
//  [x] Memory: surfaces and front images follow the client size and go back
//      to the system when they shrink or go. Where they cannot be had,
//      wglMakeCurrent and SwapBuffers fail with ERROR_NOT_ENOUGH_MEMORY, the
//      window keeps its last frame and draws again once memory is there; no
//      call lets an exception out.
//  [x] Failure: without a usable EGL display or a fitting config the calls
//      fail as on the platform (0, FALSE, null) and nothing crashes.
//
// Known limits (where it still differs):
//  [ ] One thread: the current context is the process's, not per thread.
//  [ ] No wglShareLists, wglGetProcAddress, layer planes, multisample or
//      floating-point formats, accumulation or auxiliary buffers.
//  [ ] Each presented frame costs one read-back of the client area, and
//      SwapBuffers waits for the driver to finish the frame: with Mesa's
//      software driver every copy out of a surface being drawn (into a
//      pixel-pack buffer, or a blit into another buffer) waits on the
//      calling thread, and a second buffer to swap with would lose the back
//      buffer's contents. The next window's frame is drawn only after.
//  [ ] A format without alpha reads back about three times slower than one
//      with it (the driver fills each pixel's alpha); the 32-bit formats
//      have alpha and read back as they are stored.
//  [ ] Conditional rendering the program left active also holds back the
//      clear of a new surface.
//  [ ] A surface remade after a resize holds black until the next frame.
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
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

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

// The program's state that the layer's own GL work in its context depends
// on, held while that work runs and put back as it was after: bindings of
// framebuffers and pixel-pack buffers, the window's read and draw buffers,
// pixel store and transfer, clear values, masks, scissor and rasterizer
// discard. Saved by hand, not on the attribute stacks, which the program
// may have filled.
class ProgramState {
 public:
  enum Work { read, clear };
  ProgramState(const GlContext& context, Work work) : context_(context), work_(work) {
    if (context.framebuffers) {
      glGetIntegerv(work == read ? GL_READ_FRAMEBUFFER_BINDING : GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer_);
      if (framebuffer_) glBindFramebuffer(work == read ? GL_READ_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER, 0);
    }
    glGetIntegerv(work == read ? GL_READ_BUFFER : GL_DRAW_BUFFER, &buffer_);
    const GLint window_buffer = work == read ? context.window_read_buffer : context.window_draw_buffer;
    if (window_buffer && buffer_ != window_buffer)
      (work == read ? glReadBuffer : glDrawBuffer)(GLenum(window_buffer));
    if (work == read) {
      if (context.pack_buffers) {
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buffer_);
        if (pack_buffer_) glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
      }
      for (std::size_t i = 0; i < std::size(kTransfer); ++i) {
        glGetFloatv(kTransfer[i].name, &transfer_[i]);
        if (transfer_[i] != kTransfer[i].identity) glPixelTransferf(kTransfer[i].name, kTransfer[i].identity);
      }
      glGetBooleanv(GL_MAP_COLOR, &map_color_);
      if (map_color_) glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
      for (std::size_t i = 0; i < std::size(kPack); ++i) glGetIntegerv(kPack[i], &pack_[i]);
      if (context.pack_invert) glGetIntegerv(GL_PACK_INVERT_MESA, &invert_);
    } else {
      scissor_ = glIsEnabled(GL_SCISSOR_TEST);
      discard_ = context.framebuffers && glIsEnabled(GL_RASTERIZER_DISCARD);
      glGetBooleanv(GL_COLOR_WRITEMASK, colour_mask_);
      glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask_);
      glGetIntegerv(GL_STENCIL_WRITEMASK, &stencil_mask_);
      glGetIntegerv(GL_STENCIL_BACK_WRITEMASK, &stencil_back_mask_);
      glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_colour_);
      glGetDoublev(GL_DEPTH_CLEAR_VALUE, &clear_depth_);
      glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &clear_stencil_);
      if (scissor_) glDisable(GL_SCISSOR_TEST);
      if (discard_) glDisable(GL_RASTERIZER_DISCARD);
      colour_mask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glDepthMask(GL_TRUE);
      glStencilMask(~0u);
    }
  }
  ~ProgramState() {
    if (work_ == read) {
      // copy_pixels set the pixel store; it goes back to the program's.
      for (std::size_t i = 0; i < std::size(kPack); ++i) glPixelStorei(kPack[i], pack_[i]);
      if (context_.pack_invert) glPixelStorei(GL_PACK_INVERT_MESA, invert_);
      if (map_color_) glPixelTransferi(GL_MAP_COLOR, GL_TRUE);
      for (std::size_t i = 0; i < std::size(kTransfer); ++i)
        if (transfer_[i] != kTransfer[i].identity) glPixelTransferf(kTransfer[i].name, transfer_[i]);
      if (pack_buffer_) glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(pack_buffer_));
    } else {
      glClearColor(clear_colour_[0], clear_colour_[1], clear_colour_[2], clear_colour_[3]);
      glClearDepth(clear_depth_);
      glClearStencil(clear_stencil_);
      glStencilMaskSeparate(GL_FRONT, GLuint(stencil_mask_));
      glStencilMaskSeparate(GL_BACK, GLuint(stencil_back_mask_));
      glDepthMask(depth_mask_);
      colour_mask(colour_mask_[0], colour_mask_[1], colour_mask_[2], colour_mask_[3]);
      if (discard_) glEnable(GL_RASTERIZER_DISCARD);
      if (scissor_) glEnable(GL_SCISSOR_TEST);
    }
    const GLint window_buffer = work_ == read ? context_.window_read_buffer : context_.window_draw_buffer;
    if (window_buffer && buffer_ != window_buffer)
      (work_ == read ? glReadBuffer : glDrawBuffer)(GLenum(buffer_));
    if (framebuffer_)
      glBindFramebuffer(work_ == read ? GL_READ_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER, GLuint(framebuffer_));
  }
  ProgramState(const ProgramState&) = delete;
  ProgramState& operator=(const ProgramState&) = delete;

 private:
  struct Transfer {
    GLenum name;
    GLfloat identity;
  };
  static constexpr Transfer kTransfer[] = {
      {GL_RED_SCALE, 1}, {GL_GREEN_SCALE, 1}, {GL_BLUE_SCALE, 1}, {GL_ALPHA_SCALE, 1},
      {GL_RED_BIAS, 0},  {GL_GREEN_BIAS, 0},  {GL_BLUE_BIAS, 0},  {GL_ALPHA_BIAS, 0},
  };
  static constexpr GLenum kPack[] = {GL_PACK_ALIGNMENT,    GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS,
                                     GL_PACK_SKIP_PIXELS,  GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST,
                                     GL_PACK_IMAGE_HEIGHT, GL_PACK_SKIP_IMAGES};

  // The first draw buffer's mask alone: the clear goes to the window's one
  // colour buffer.
  void colour_mask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) const {
    if (context_.indexed_masks)
      glColorMaski(0, r, g, b, a);
    else
      glColorMask(r, g, b, a);
  }

  const GlContext& context_;
  Work work_;
  GLint framebuffer_ = 0, buffer_ = 0, pack_buffer_ = 0;
  GLfloat transfer_[std::size(kTransfer)] = {};
  GLboolean map_color_ = GL_FALSE;
  GLint pack_[std::size(kPack)] = {}, invert_ = 0;
  GLboolean scissor_ = GL_FALSE, discard_ = GL_FALSE, colour_mask_[4] = {}, depth_mask_ = GL_TRUE;
  GLint stencil_mask_ = 0, stencil_back_mask_ = 0, clear_stencil_ = 0;
  GLfloat clear_colour_[4] = {};
  GLdouble clear_depth_ = 1.0;
};

// What a context can do, and the window's read and draw buffers as it
// starts with them: learnt the first time it is current.
void learn(GlContext& context) {
  if (context.extensions_known) return;
  context.extensions_known = true;
  context.pack_invert = has_gl_extension("GL_MESA_pack_invert");
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const int major = version ? std::atoi(version) : 0;
  context.framebuffers = major >= 3 || has_gl_extension("GL_ARB_framebuffer_object");
  context.pack_buffers = major >= 3 || has_gl_extension("GL_ARB_pixel_buffer_object");
  context.indexed_masks = major >= 3;
  glGetIntegerv(GL_READ_BUFFER, &context.window_read_buffer);
  glGetIntegerv(GL_DRAW_BUFFER, &context.window_draw_buffer);
}

// A pbuffer just made holds whatever its memory held, perhaps another
// window's pixels: it is cleared once, black, depth 1, stencil 0, before the
// application can see it. The program's state is left as it was.
void clear_new_buffers(const GlContext& context) {
  const ProgramState program(context, ProgramState::clear);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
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

// Sets every pixel's alpha to 0xff, eight at a time (which the compiler
// turns into vector operations).
void make_opaque(std::uint32_t* pixels, std::size_t count) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8)
    for (std::size_t k = 0; k < 8; ++k) pixels[i + k] |= 0xff000000u;
  for (; i < count; ++i) pixels[i] |= 0xff000000u;
}

// Copies the framebuffer bound for reading into `pixels`, top row first,
// opaque. Sets the pixel store it needs; ProgramState puts it back.
void copy_pixels(int width, int height, std::uint32_t* pixels, bool pack_invert, bool alpha_to_fill) {
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (count == 0) return;
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
  if (pack_invert) glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
  // BGRA bytes on a little-endian machine are the 0xAARRGGBB words the
  // front image holds; from an 8-8-8-8 surface the driver copies them as
  // they are stored (from an 8-8-8-0 one it sets each alpha to 0xff).
  glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  if (!pack_invert) {
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
      std::swap_ranges(pixels + std::size_t(top) * width, pixels + std::size_t(top + 1) * width,
                       pixels + std::size_t(bottom) * width);
  }
  if (alpha_to_fill) make_opaque(pixels, count);
}

// Reads the window's buffer into the front image, through `context`,
// current on it here (the program's, or a passing one).
void read_here(const ClientSurface& surface, FrontImage& front, const GlContext& context) {
  const ProgramState program(context, ProgramState::read);
  copy_pixels(surface.width, surface.height, front.pixels.data(), context.pack_invert, surface.alpha_to_fill);
}

// A frame of the surface current with `context`, read now, where the
// program's commands stand: nothing it draws after the swap can reach it.
bool present_current(const ClientSurface& surface, FrontImage& front, const GlContext& context) {
  if (!size_front(surface, front)) return false;
  read_here(surface, front, context);
  return true;
}

// Reads a surface that is not current: through the context that drew into
// it last, or a passing one when that is gone; then restores what was.
bool read_back_not_current(const ClientSurface& surface, FrontImage& front) {
  State& s = state();
  if (!surface.egl) return false;
  EGLDisplay display = surface.display->handle();
  GlContext* reader = from_handle<GlContext>(surface.last_context);
  GlContext passing;
  if (!reader || reader->display != surface.display) {
    EGLContext made = create_egl_context(*surface.display, surface.config);
    if (made == EGL_NO_CONTEXT) return false;
    try {
      passing.egl = std::make_unique<EglContext>(surface.display, made);
    } catch (...) {
      eglDestroyContext(display, made);
      throw;
    }
    passing.display = surface.display;
    reader = &passing;
  }
  if (!eglMakeCurrent(display, surface.egl->handle(), surface.egl->handle(), reader->egl->handle()))
    return false;
  learn(*reader);
  const bool read = size_front(surface, front);
  if (read) read_here(surface, front, *reader);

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
    const gl::Fit fit = gl::fit_to_client(*surface, *w);
    if (fit == gl::Fit::failed) {
      // Nothing current, as after any failure: the application's drawing
      // goes nowhere until the memory is there again.
      gl::release_current();
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    if (fit == gl::Fit::remade || s.context != rc || s.surface != surface) {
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
    gl::learn(*context);
    if (surface->fresh) {
      gl::clear_new_buffers(*context);
      surface->fresh = false;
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
    bool read = false;
    if (surface->starved) {
      read = false;  // no surface to read, for want of memory
    } else if (current && s.surface == surface) {
      // Current: GL calls may have reached it at any time since the last swap.
      read = gl::present_current(*surface, w->front, *current);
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
  gl::State& s = gl::state();
  s.display.reset();
  s.tried = false;
}

}  // namespace lumette::gl
