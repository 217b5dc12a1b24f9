// Frames on their way from a window's surface into its front image.
//
// Reading a frame back waits for the driver's threads to finish drawing it
// and then copies it; done where SwapBuffers is called, that keeps the GUI
// thread idle while the driver draws and the driver idle while the GUI
// thread reads, view after view. Instead SwapBuffers marks the frame with a
// fence and leaves it in the surface ("unread"). When the GUI thread lets
// go of the surface (makes another current, or none), one of the layer's
// own threads reads it there with a context of its own, while the GUI
// thread goes on with the next window. Reading is a copy bound by memory
// more than by the processor: a few threads (a quarter of the processors,
// one to four) share the frames, so that many views' frames are read as
// fast as they are drawn. A surface the GUI thread keeps bound
// is read on the GUI thread the moment its pixels are needed: before
// anything is drawn into it again, or when the backend shows it.
//
// The application's calls run on the GUI thread in their own order, as
// before; only the layer's read-back moves. Where no thread can be started
// every frame is read on the GUI thread, and nothing ever waits for a
// thread that is not running.
#pragma once

#include <EGL/egl.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "gl/egl.h"

namespace lumette::gl {

class Copier;

// One copier thread's context for surfaces of a config, and whether it
// reads rows top first (-1: not asked yet).
struct CopierReader {
  EGLConfig config;
  EGLContext context;
  int pack_invert;
};

// One frame of one surface, from SwapBuffers until it is in the front image.
class FrameCopy final : public FrameInFlight {
 public:
  // With the surface's context current: marks the frame drawn so far with
  // a fence, for the copier to wait on; fenced() says whether it could.
  FrameCopy(ClientSurface& surface, std::uint32_t* pixels);
  ~FrameCopy() override;
  bool fenced() const { return fence_ != EGL_NO_SYNC; }
  // Reads it now, on the GUI thread, the surface being current here.
  void read_here();

  // Waits until the pixels are in; reads them here when nobody else will.
  void wait() override;
  bool arrived() override { return stage_ == Stage::done; }
  bool coming() override { return stage_ != Stage::done && stage_ != Stage::unread; }
  // The surface goes: a frame not read yet is dropped, one being read is
  // waited for.
  void abandon();
  bool unread() const;

 private:
  friend class Copier;
  friend void hand_over(ClientSurface* leaving, Copier*& copier);
  enum class Stage { unread, handed, queued, copying, done };

  void copy(std::vector<CopierReader>& readers);  // on a copier thread

  ClientSurface* surface_;  // valid until done: the surface waits for it
  std::uint32_t* pixels_;
  int width_, height_;
  bool alpha_to_fill_;
  EGLDisplay display_;
  EGLConfig config_;
  EGLSurface egl_surface_;
  EGLSync fence_;
  Copier* copier_ = nullptr;
  // Written by the GUI thread until the frame is queued, then under
  // copier_->mutex_.
  std::atomic<Stage> stage_{Stage::unread};
  bool failed_ = false;
};

// The threads that read surfaces let go of.
class Copier {
 public:
  // The process's copier, started on first use; null where no thread could
  // be started (then it is not tried again), or once a copy failed.
  static Copier* get(const std::shared_ptr<Display>& display);
  // Stops and joins its threads, after every frame handed to it was read.
  static void shut_down();
  ~Copier();

  void queue(const std::shared_ptr<FrameCopy>& frame);
  // A surface went: the thread's contexts let go of what they kept of it.
  void surface_gone();

 private:
  friend class FrameCopy;
  explicit Copier(std::shared_ptr<Display> display);
  void run();
  // A thread's context for surfaces of a config, current on `surface`.
  EGLContext bind_reader(std::vector<CopierReader>& readers, EGLConfig config, EGLSurface surface,
                         bool& pack_invert);

  std::shared_ptr<Display> display_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<FrameCopy>> waiting_;
  bool stopping_ = false;
  std::uint64_t purges_ = 0;  // calls of surface_gone(); each thread purges when it sees a new one
  std::atomic<bool> broken_{false};
  std::vector<std::thread> threads_;
};

// Called by the GUI thread around every change of what is current: before
// it lets go of `leaving` (null: nothing was current), and after, with the
// copier the first call chose (null: none). An unread frame of that surface
// is read there and then where no copier runs, else handed to the copier
// once the surface is free.
void hand_over(ClientSurface* leaving, Copier*& copier);
void queue_handed(ClientSurface* left, Copier* copier);

// Copies a surface bound for reading on this thread into `pixels`, top row
// first, opaque.
void copy_pixels(int width, int height, std::uint32_t* pixels, bool pack_invert, bool alpha_to_fill);

}  // namespace lumette::gl
