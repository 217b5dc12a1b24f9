// At a device-pixel ratio of 2 (ctest runs these again with
// QT_SCALE_FACTOR=2; without it they skip) the window model is in device
// pixels: rects are Qt's logical ones doubled, and a window's front image
// reaches the screen one pixel to each device pixel.
#include <QImage>
#include <QPixmap>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fixture.h"
#include "window/backend.h"

namespace lumette::testqt {
namespace {

using Scale = QtBackendTest;

// True in the run with QT_SCALE_FACTOR=2, which must then have taken hold.
bool scaled() {
  const char* factor = std::getenv("QT_SCALE_FACTOR");
  if (!factor || std::string(factor) != "2") return false;
  EXPECT_EQ(qt::device_ratio(), 2.0);
  return true;
}

QRect qrect(const RECT& r) {
  return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

QRect times(const QRect& r, int k) {
  return QRect(r.x() * k, r.y() * k, r.width() * k, r.height() * k);
}

TEST_F(Scale, WindowRectsAreInDevicePixels) {
  if (!scaled()) GTEST_SKIP() << "runs with QT_SCALE_FACTOR=2";
  RECT desktop;
  GetClientRect(GetDesktopWindow(), &desktop);
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  EXPECT_EQ(QSize(desktop.right, desktop.bottom), screen * 2);

  HWND view = child(u"View", 10, 20, 300, 200);
  QWidget* top = qt::native_of(frame)->frame;
  RECT fr, vr, vc;
  GetWindowRect(frame, &fr);
  EXPECT_EQ(qrect(fr), times(top->geometry().marginsAdded(top->windowHandle()->frameMargins()), 2));
  GetWindowRect(view, &vr);
  EXPECT_EQ(vr.right - vr.left, 300);
  EXPECT_EQ(sub(view)->size(), QSize(150, 100)) << "Qt's logical pixels are half as many";
  GetClientRect(view, &vc);
  EXPECT_EQ(QSize(vc.right, vc.bottom), client_widget(view)->size() * 2);

  // The user's resize, in logical pixels, reaches the model doubled.
  sub(view)->resize(160, 110);
  pump();
  GetWindowRect(view, &vr);
  EXPECT_EQ(QSize(vr.right - vr.left, vr.bottom - vr.top), QSize(320, 220));
}

TEST_F(Scale, TheFrontImageShowsOnePixelToEachDevicePixel) {
  if (!scaled()) GTEST_SKIP() << "runs with QT_SCALE_FACTOR=2";
  HWND view = child(u"View", 0, 0, 300, 200);
  RECT rc;
  GetClientRect(view, &rc);
  // A pattern that any scaling or smoothing would spoil: every pixel
  // differs from its four neighbours.
  Window* w = window_of(view);
  w->front.width = rc.right;
  w->front.height = rc.bottom;
  w->front.pixels.resize(static_cast<std::size_t>(rc.right) * rc.bottom);
  auto colour = [](int x, int y) -> std::uint32_t {
    return 0xff000000u | ((x & 1) ? 0xff0000u : 0) | ((y & 1) ? 0x00ff00u : 0) |
           (((x / 2 + y) & 1) ? 0xffu : 0);
  };
  for (int y = 0; y < rc.bottom; ++y)
    for (int x = 0; x < rc.right; ++x)
      w->front.pixels[static_cast<std::size_t>(y) * rc.right + x] = colour(x, y);
  backend().front_image_changed(*w);
  pump();
  const QImage shot = client_widget(view)->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shot.size(), QSize(rc.right, rc.bottom));
  int wrong = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) wrong += shot.pixel(x, y) != colour(x, y);
  EXPECT_EQ(wrong, 0) << "pixels not shown as the image has them";
}

}  // namespace
}  // namespace lumette::testqt
