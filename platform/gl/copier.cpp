// The copier: frames read out of surfaces the GUI thread has let go of.
#include "gl/copier.h"

#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "window/backend.h"

namespace lumette::gl {
namespace {

// Sets every pixel's alpha to 0xff, eight at a time (which the compiler
// turns into vector operations).
void make_opaque(std::uint32_t* pixels, std::size_t count) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8)
    for (std::size_t k = 0; k < 8; ++k) pixels[i + k] |= 0xff000000u;
  for (; i < count; ++i) pixels[i] |= 0xff000000u;
}

}  // namespace

void copy_pixels(int width, int height, std::uint32_t* pixels, bool pack_invert, bool alpha_to_fill) {
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (count == 0) return;
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
  if (pack_invert) glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
  // BGRA bytes on a little-endian machine are the 0xAARRGGBB words the
  // front image holds; from an 8-8-8-8 surface the driver copies them as
  // they are stored.
  glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  glPopClientAttrib();
  if (!pack_invert) {
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
      std::swap_ranges(pixels + std::size_t(top) * width, pixels + std::size_t(top + 1) * width,
                       pixels + std::size_t(bottom) * width);
  }
  if (alpha_to_fill) make_opaque(pixels, count);
}

// ---------------------------------------------------------------- one frame

FrameCopy::FrameCopy(ClientSurface& surface, std::uint32_t* pixels)
    : surface_(&surface),
      pixels_(pixels),
      width_(surface.width),
      height_(surface.height),
      alpha_to_fill_(surface.alpha_to_fill),
      display_(surface.display->handle()),
      config_(surface.config),
      egl_surface_(surface.egl->handle()),
      fence_(eglCreateSync(display_, EGL_SYNC_FENCE, nullptr)) {}

FrameCopy::~FrameCopy() {
  if (fence_ != EGL_NO_SYNC) eglDestroySync(display_, fence_);
}

bool FrameCopy::unread() const {
  return stage_ == Stage::unread;
}

// The surface is still bound on this thread, to the current context, and
// the application has drawn nothing into it since SwapBuffers: every change
// of what is current hands an unread frame over first.
void FrameCopy::read_here() {
  const auto* current = from_handle<GlContext>(state().context);
  copy_pixels(width_, height_, pixels_, current && current->pack_invert, alpha_to_fill_);
  stage_ = Stage::done;
}

void FrameCopy::wait() {
  if (!copier_) {
    if (stage_ == Stage::unread || stage_ == Stage::handed) read_here();
    return;
  }
  std::unique_lock<std::mutex> lock(copier_->mutex_);
  copier_->changed_.wait(lock, [this] { return stage_ == Stage::done; });
}

void FrameCopy::abandon() {
  if (!copier_) {
    stage_ = Stage::done;
    return;
  }
  std::unique_lock<std::mutex> lock(copier_->mutex_);
  if (stage_ == Stage::queued) stage_ = Stage::done;  // the copier skips it
  copier_->changed_.wait(lock, [this] { return stage_ == Stage::done; });
}

void FrameCopy::copy(std::vector<CopierReader>& readers) {
  if (fence_ != EGL_NO_SYNC) {
    // The GUI thread's context flushed the frame; this waits for the
    // driver's threads to have drawn it.
    eglClientWaitSync(display_, fence_, 0, EGL_FOREVER);
  }
  bool pack_invert = false;
  if (copier_->bind_reader(readers, config_, egl_surface_, pack_invert) == EGL_NO_CONTEXT) {
    failed_ = true;
    return;
  }
  copy_pixels(width_, height_, pixels_, pack_invert, alpha_to_fill_);
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// ---------------------------------------------------------------- the threads

namespace {

// How many threads the copier runs on this machine: a quarter of its
// processors, at least one and at most four.
unsigned copier_threads() {
  return std::clamp(std::thread::hardware_concurrency() / 4, 1u, 4u);
}

}  // namespace

Copier* Copier::get(const std::shared_ptr<Display>& display) {
  State& s = state();
  if (s.copier && s.copier->display_ == display) return s.copier->broken_ ? nullptr : s.copier.get();
  if (s.copier_failed || !display) return nullptr;
  shut_down();
  try {
    s.copier.reset(new Copier(display));
  } catch (...) {
    s.copier.reset();
    s.copier_failed = true;  // no thread to be had: every frame is read on the GUI thread
  }
  return s.copier.get();
}

void Copier::shut_down() {
  state().copier.reset();
}

// Throws when not even one thread can be started; runs on those that could.
Copier::Copier(std::shared_ptr<Display> display) : display_(std::move(display)) {
  const unsigned wanted = state().copier_threads ? state().copier_threads : copier_threads();
  threads_.reserve(wanted);
  for (unsigned i = 0; i < wanted; ++i) {
    try {
      threads_.emplace_back([this] { run(); });
    } catch (...) {
      if (threads_.empty()) throw;
      break;
    }
  }
}

Copier::~Copier() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void Copier::queue(const std::shared_ptr<FrameCopy>& frame) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    frame->copier_ = this;
    frame->stage_ = FrameCopy::Stage::queued;
    waiting_.push_back(frame);
  }
  changed_.notify_all();
}

void Copier::surface_gone() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++purges_;
  }
  changed_.notify_all();
}

EGLContext Copier::bind_reader(std::vector<CopierReader>& readers, EGLConfig config, EGLSurface surface,
                               bool& pack_invert) {
  CopierReader* reader = nullptr;
  for (CopierReader& r : readers)
    if (r.config == config) reader = &r;
  if (!reader) {
    EGLContext context = create_egl_context(*display_, config);
    if (context == EGL_NO_CONTEXT) return EGL_NO_CONTEXT;
    try {
      readers.push_back(CopierReader{config, context, -1});
    } catch (...) {
      eglDestroyContext(display_->handle(), context);
      return EGL_NO_CONTEXT;
    }
    reader = &readers.back();
  }
  if (!eglMakeCurrent(display_->handle(), surface, surface, reader->context)) return EGL_NO_CONTEXT;
  if (reader->pack_invert < 0) reader->pack_invert = has_gl_extension("GL_MESA_pack_invert");
  pack_invert = reader->pack_invert > 0;
  return reader->context;
}

// One copier thread: its own contexts, one per config, touched by it alone.
void Copier::run() {
  eglBindAPI(EGL_OPENGL_API);
  std::vector<CopierReader> readers;
  std::uint64_t purged = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    purged = purges_;
  }
  for (;;) {
    std::shared_ptr<FrameCopy> frame;
    bool purge = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || purges_ != purged || !waiting_.empty(); });
      purge = purges_ != purged;
      purged = purges_;
    }
    if (purge && display_->surfaceless_context()) {
      // Mesa lets a context go of the buffers of surfaces destroyed since
      // it was last made current, when it is made current.
      for (const CopierReader& r : readers) {
        eglMakeCurrent(display_->handle(), EGL_NO_SURFACE, EGL_NO_SURFACE, r.context);
        eglMakeCurrent(display_->handle(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      }
    }
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (waiting_.empty()) {
        if (stopping_) break;
        continue;
      }
      frame = std::move(waiting_.front());
      waiting_.pop_front();
      if (frame->stage_ != FrameCopy::Stage::queued) continue;  // abandoned
      frame->stage_ = FrameCopy::Stage::copying;
    }
    frame->copy(readers);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      frame->stage_ = FrameCopy::Stage::done;
      // A copy that failed leaves its frame unshown; the frames after it
      // are read on the GUI thread.
      if (frame->failed_) broken_ = true;
    }
    changed_.notify_all();
    backend().frame_arrived();
  }
  for (const CopierReader& r : readers) eglDestroyContext(display_->handle(), r.context);
  eglReleaseThread();
}

// ---------------------------------------------------------------- handing over

void hand_over(ClientSurface* leaving, Copier*& copier) {
  copier = nullptr;
  if (!leaving || !leaving->copy || !leaving->copy->unread()) return;
  copier = Copier::get(leaving->display);
  if (!copier) {
    leaving->copy->read_here();
    return;
  }
  leaving->copy->stage_ = FrameCopy::Stage::handed;
}

void queue_handed(ClientSurface* left, Copier* copier) {
  if (copier && left && left->copy) copier->queue(left->copy);
}

}  // namespace lumette::gl

void lumette::gl::set_copier_threads(unsigned count) {
  gl::state().copier_threads = count;
}
