// GetMessageW waits in Qt's dispatcher: it sleeps until the next timer or
// an event, and the front image is what the client widget shows.
#include <GL/gl.h>

#include <QImage>
#include <QScreen>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "fixture.h"
#include "gl/fixture.h"

namespace lumette::testqt {
namespace {

using Loop = QtBackendTest;

TEST_F(Loop, WaitingForATimerBlocksInsteadOfSpinning) {
  HWND a = child(u"A");
  pump();
  SetTimer(a, 7, 120, nullptr);
  const auto waits_before = qt::backend_state().waits;
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, UINT(WM_TIMER));
  EXPECT_EQ(msg.wParam, WPARAM(7));
  // One wait ends at the deadline; a spinning loop would count hundreds.
  EXPECT_LE(qt::backend_state().waits - waits_before, 3u);
  KillTimer(a, 7);
}

TEST_F(Loop, AnEventEndsAWaitWithNoTimer) {
  HWND a = child(u"A");
  pump();
  const auto waits_before = qt::backend_state().waits;
  // A Qt event that posts a message, as the user's input does.
  QTimer::singleShot(80, [a] { PostMessageW(a, WM_USER + 5, 0, 0); });
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, UINT(WM_USER + 5));
  EXPECT_LE(qt::backend_state().waits - waits_before, 3u);
}

TEST_F(Loop, TheClientWidgetShowsTheFrontImageOneToOne) {
  HWND a = child(u"A", 0, 0, 200, 160);
  Window* w = window_of(a);
  ASSERT_TRUE(w);
  // A 40 x 30 frame of one colour with a marked top-left pixel.
  w->front.width = 40;
  w->front.height = 30;
  ASSERT_TRUE(w->front.pixels.assign(std::size_t{40} * 30, 0xff2060a0u));
  w->front.pixels[0] = 0xffff0000u;
  ++w->front.serial;
  backend().front_image_changed(*w);
  watch();
  const QImage shot = client_widget(a)->grab().toImage();
  EXPECT_EQ(shot.pixel(0, 0), 0xffff0000u);
  EXPECT_EQ(shot.pixel(39, 29), 0xff2060a0u);
  EXPECT_EQ(shot.pixel(39, 0), 0xff2060a0u) << "top row first";
  EXPECT_EQ(shot.pixel(100, 100), 0xffffffffu) << "the rest is filled with the class brush";
  pump();
  EXPECT_EQ(count(a, WM_PAINT), 0) << "Qt's painting makes no WM_PAINT";
}

// Keeps every thread of Qt's global pool busy until it goes: meanwhile work
// handed to the pool waits, as it waits for ever where no thread could be
// started. A watchdog frees the pool after a while, so that a paint caught
// waiting fails the test instead of hanging it.
class BusyPool {
 public:
  BusyPool() : pool_(QThreadPool::globalInstance()), threads_(pool_->maxThreadCount()) {
    for (int i = 0; i < threads_; ++i)
      pool_->start([this] {
        started_.release();
        free_.acquire();
      });
    started_.acquire(threads_);
    watchdog_ = std::thread([this] {
      for (int i = 0; i < 200 && !done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!done_) {
        waited_ = true;
        free_.release(threads_);
      }
    });
  }
  ~BusyPool() { waited(); }
  // Whether something had to wait for the pool's threads. Frees them.
  bool waited() {
    done_ = true;
    if (watchdog_.joinable()) {
      watchdog_.join();
      if (!waited_) free_.release(threads_);
      pool_->waitForDone();
    }
    return waited_;
  }

 private:
  QThreadPool* pool_;
  int threads_;
  QSemaphore started_, free_;
  std::atomic<bool> done_{false}, waited_{false};
  std::thread watchdog_;
};

TEST_F(Loop, AFrontImageUnderAnotherWindowIsShownWithoutQtsThreadPool) {
  HWND under = child(u"Under", 0, 0, 600, 420);
  HWND over = child(u"Over", 150, 120, 240, 160);
  ASSERT_TRUE(under && over);
  Window* w = window_of(under);
  ASSERT_TRUE(w);
  const QSize size = client_widget(under)->size();
  w->front.width = size.width();
  w->front.height = size.height();
  ASSERT_TRUE(w->front.pixels.assign(std::size_t(size.width()) * size.height(), 0xff2060a0u));
  ++w->front.serial;
  pump();
  BusyPool pool;
  // Painted now, into the frame's backing store: the part under the other
  // window is left out, so the region to paint has several rectangles.
  backend().front_image_changed(*w);
  client_widget(under)->repaint();
  EXPECT_FALSE(pool.waited()) << "showing the front image waited for Qt's thread pool";
  const QImage shot = qt::native_of(frame)->frame->grab().toImage();
  const QPoint corner = client_widget(under)->mapTo(qt::native_of(frame)->frame, QPoint(2, 2));
  EXPECT_EQ(shot.pixel(corner), 0xff2060a0u);
}

// A frame on its way into a front image, moved by hand.
struct FakeFrame : FrameInFlight {
  bool in = false, read_elsewhere = false;
  int waits = 0;  // calls that had to wait (or to read) for the pixels
  void wait() override {
    if (!in) ++waits;
    in = true;
  }
  bool arrived() override { return in; }
  bool coming() override { return read_elsewhere && !in; }
};

// A frame still on its way is painted once it is in, and the paint never
// waits for it; a frame nobody else reads is read before the loop sleeps.
TEST_F(Loop, AFrameOnItsWayIsShownOnceItArrives) {
  HWND a = child(u"A", 0, 0, 200, 160);
  Window* w = window_of(a);
  ASSERT_TRUE(w);
  QWidget* shown = client_widget(a);
  w->front.width = 40;
  w->front.height = 30;
  ASSERT_TRUE(w->front.pixels.assign(std::size_t{40} * 30, 0xff2060a0u));
  pump();
  int paints = 0;
  struct PaintCounter : QObject {
    int* paints;
    explicit PaintCounter(int* p) : paints(p) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*paints;
      return false;
    }
  } counter(&paints);
  shown->installEventFilter(&counter);

  for (const bool elsewhere : {true, false}) {
    SCOPED_TRACE(elsewhere ? "read off the GUI thread" : "left in its surface");
    auto frame = std::make_shared<FakeFrame>();
    frame->read_elsewhere = elsewhere;
    w->front.in_flight = frame;
    ++w->front.serial;
    backend().front_image_changed(*w);
    pump();
    EXPECT_EQ(paints, 0) << "painted before its pixels were in";
    EXPECT_EQ(frame->waits, 0) << "waited for a frame on its way";
    if (elsewhere) frame->in = true;  // the copier is done: it wakes the loop
    backend().wait(backend().now_ms() + 20);
    pump();
    EXPECT_GT(paints, 0) << "the frame was never shown";
    EXPECT_EQ(frame->waits, elsewhere ? 0 : 1);
    paints = 0;
  }
  shown->removeEventFilter(&counter);
}

// A program that swaps in a loop of its own, pumping no messages for a
// while, still has its frames put on the screen (here the offscreen
// platform's backing store), each as it is swapped after the first.
TEST_F(Loop, FramesSwappedWithoutPumpingMessagesReachTheScreen) {
  HWND view = child(u"View", 0, 0, 240, 180);
  ASSERT_TRUE(view);
  HDC dc = GetDC(view);
  const PIXELFORMATDESCRIPTOR pfd = gl_test::view_request();
  ASSERT_TRUE(SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd));
  HGLRC rc = wglCreateContext(dc);
  ASSERT_TRUE(rc);
  ASSERT_TRUE(wglMakeCurrent(dc, rc));
  pump();
  QWidget* shown = client_widget(view);
  QWidget* top = shown->window();
  const QPoint middle = shown->mapTo(top, QPoint(shown->width() / 2, shown->height() / 2));
  auto on_screen = [&] {
    return top->screen()->grabWindow(top->winId(), middle.x(), middle.y(), 1, 1).toImage().pixel(0, 0);
  };
  const struct {
    float r, g, b;
    QRgb rgb;
  } frames[] = {
      {1, 0, 0, 0xffff0000u}, {0, 1, 0, 0xff00ff00u}, {0, 0, 1, 0xff0000ffu}, {1, 1, 1, 0xffffffffu}};
  const QRgb before = on_screen();
  for (const auto& f : frames) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));  // the program's own work
    glClearColor(f.r, f.g, f.b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(SwapBuffers(dc));
    if (&f == frames) {
      EXPECT_EQ(on_screen(), before) << "one swap alone is the loop's to show";
      continue;
    }
    EXPECT_EQ(on_screen(), f.rgb) << "a frame swapped outside the message loop did not reach the screen";
  }
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(rc);
  ReleaseDC(view, dc);
}

TEST_F(Loop, APlainChildWindowIsAWidgetAtItsRect) {
  HWND a = child(u"A", 0, 0, 300, 200);
  HWND strip = CreateWindowExW(0, u"TestChild", nullptr, WS_CHILD, 5, 6, 100, 30, a, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(strip);
  QWidget* w = client_widget(strip);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->parentWidget(), client_widget(a)) << "inside its parent's client area";
  EXPECT_EQ(w->geometry(), QRect(5, 6, 100, 30));
  EXPECT_TRUE(w->isHidden()) << "no WS_VISIBLE";
  ShowWindow(strip, SW_SHOW);
  EXPECT_TRUE(w->isVisible());
  MoveWindow(strip, 10, 12, 80, 20, TRUE);
  EXPECT_EQ(w->geometry(), QRect(10, 12, 80, 20));
  DestroyWindow(a);
  pump();
  EXPECT_FALSE(IsWindow(strip)) << "destroyed with its parent";
}

}  // namespace
}  // namespace lumette::testqt
