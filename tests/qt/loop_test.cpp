// GetMessageW waits in Qt's dispatcher: it sleeps until the next timer or
// an event, and the front image is what the client widget shows.
#include <QImage>
#include <QTimer>

#include "fixture.h"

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
  w->front.pixels.assign(40 * 30, 0xff2060a0u);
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
