// The user's actions on MDI children, through the Qt widgets, reach the core
// once each; the core's own placement is not echoed back.
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>
#include <QWindow>
#include <cmath>

#include "fixture.h"

namespace lumette::testqt {
namespace {

// Both rectangles start out in screen coordinates, so mapping the client's own (0, 0) to the
// screen and subtracting it gives coordinates inside the MDI client, the ones a subwindow's
// geometry() uses. With the client at screen (100, 80), a left edge of 110 becomes 10.
RECT window_rect_in_client(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  POINT o{0, 0};
  ClientToScreen(QtBackendTest::client, &o);
  return RECT{r.left - o.x, r.top - o.y, r.right - o.x, r.bottom - o.y};
}

// RECT's right and bottom lie one past the last pixel, while QRect is built from a width and a
// height: {40, 30, 340, 230} becomes QRect(40, 30, 300, 200). QRect::right() would then be 339, so
// compare whole rectangles and not edges.
QRect qrect(const RECT& r) {
  return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

using MdiUser = QtBackendTest;

TEST_F(MdiUser, MoveAndResizeOfASubwindowDeliverOneNotificationEach) {
  HWND a = child(u"A", 10, 10, 300, 200);
  ASSERT_TRUE(sub(a));
  watch();
  // The counts below are read without a pump, so the notification has to be delivered from within
  // move() itself.
  sub(a)->move(40, 30);
  EXPECT_EQ(count(a, WM_WINDOWPOSCHANGED), 1);
  ASSERT_TRUE(last(a, WM_WINDOWPOSCHANGED));
  EXPECT_TRUE(last(a, WM_WINDOWPOSCHANGED)->pos_flags & SWP_NOSIZE) << "a move is not a resize";
  EXPECT_EQ(count(a, WM_SIZE), 0);
  EXPECT_EQ(qrect(window_rect_in_client(a)), QRect(40, 30, 300, 200));

  watch();
  sub(a)->resize(360, 220);
  EXPECT_EQ(count(a, WM_WINDOWPOSCHANGED), 1);
  ASSERT_TRUE(last(a, WM_WINDOWPOSCHANGED));
  EXPECT_FALSE(last(a, WM_WINDOWPOSCHANGED)->pos_flags & SWP_NOSIZE);
  RECT rc;
  GetClientRect(a, &rc);
  EXPECT_EQ(QSize(rc.right, rc.bottom), client_widget(a)->size());
  pump();
  // The lower bound leaves room for further paints; what matters is that the resize invalidated
  // the view and the pump painted it.
  EXPECT_GE(count(a, WM_PAINT), 1) << "CS_HREDRAW | CS_VREDRAW repaint after the user's resize";
}

TEST_F(MdiUser, DraggingTheCaptionMovesTheWindowThroughTheCore) {
  HWND a = child(u"A", 10, 10, 300, 200);
  QMdiSubWindow* s = sub(a);
  const QPoint grab(150, qt::subwindow_margins().top() / 2);  // on the caption
  // An event's button is the one that changed, so a move has none, and buttons are those still
  // down afterwards. That is why the release passes NoButton there although the left button caused
  // it.
  auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(local), QPointF(s->mapToGlobal(local)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(s, &e);
  };
  watch();
  // QMdiSubWindow chooses what a press will drag from the last move made with no button down, so
  // this hover has to come before the press.
  send(QEvent::MouseMove, grab, Qt::NoButton);  // the pointer arrives over the caption
  send(QEvent::MouseButtonPress, grab, Qt::LeftButton);
  send(QEvent::MouseMove, grab + QPoint(30, 20), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, grab + QPoint(30, 20), Qt::NoButton);
  pump();
  // The drag covers (30, 20), so (10, 10) becomes (40, 30) with the size unchanged. The core's
  // rectangle and Qt's are both checked, since either could move without the other.
  EXPECT_EQ(qrect(window_rect_in_client(a)), QRect(40, 30, 300, 200));
  EXPECT_EQ(s->geometry(), QRect(40, 30, 300, 200));
  EXPECT_EQ(count(a, WM_WINDOWPOSCHANGED), 1);
}

TEST_F(MdiUser, TheCoresOwnPlacementIsNotEchoed) {
  HWND a = child(u"A", 10, 10, 300, 200);
  HWND b = child(u"B", 30, 30, 300, 200);
  watch();
  // The change starts in the core here, which then places the Qt widget. A second
  // WM_WINDOWPOSCHANGED would mean that the widget's own move or resize event had been reported
  // back as if the user had made it.
  MoveWindow(a, 50, 60, 250, 150, TRUE);
  EXPECT_EQ(count(a, WM_WINDOWPOSCHANGED), 1);
  EXPECT_EQ(sub(a)->geometry(), QRect(50, 60, 250, 150));

  watch();
  SendMessageW(client, WM_MDITILE, MDITILE_VERTICAL, 0);
  pump();
  EXPECT_EQ(count(a, WM_WINDOWPOSCHANGED), 1);
  EXPECT_EQ(count(b, WM_WINDOWPOSCHANGED), 1);
  for (HWND h : {a, b}) {
    EXPECT_EQ(sub(h)->geometry(), qrect(window_rect_in_client(h)));
    EXPECT_TRUE(area()->viewport()->rect().contains(sub(h)->geometry()));
  }
}

// The views stand side by side, A from x = 0 to 300 and B from 320, so neither covers the other. B
// is created last and so starts out active, which makes the activation of A a real change.
TEST_F(MdiUser, ClickingASubwindowActivatesIt) {
  HWND a = child(u"A", 0, 0, 300, 200);
  HWND b = child(u"B", 320, 0, 300, 200);
  ASSERT_EQ(active(), b);
  EXPECT_EQ(area()->currentSubWindow(), sub(b));
  watch();
  QWidget* target = client_widget(a);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(target->mapToGlobal(QPoint(20, 20))),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 20),
                      QPointF(target->mapToGlobal(QPoint(20, 20))), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(target, &release);
  EXPECT_EQ(active(), b) << "the click waits in the queue, in its turn after input before it";
  pump();
  EXPECT_EQ(active(), a);
  EXPECT_EQ(area()->currentSubWindow(), sub(a));
  // And reaches the view as the platform's button messages, in client
  // coordinates of the screen's pixels.
  const int at = static_cast<int>(std::lround(20 * target->devicePixelRatioF()));
  ASSERT_EQ(count(a, WM_LBUTTONDOWN), 1);
  EXPECT_EQ(last(a, WM_LBUTTONDOWN)->wParam, WPARAM(MK_LBUTTON));
  // The point is packed with x in the low word and y in the high word, after scaling from Qt's
  // logical units: at a pixel ratio of 1.5, 20 becomes 30.
  EXPECT_EQ(last(a, WM_LBUTTONDOWN)->lParam, MAKELPARAM(at, at));
  ASSERT_EQ(count(a, WM_LBUTTONUP), 1);
  EXPECT_EQ(last(a, WM_LBUTTONUP)->wParam, WPARAM(0));
  EXPECT_EQ(count(a, WM_MDIACTIVATE), 1);
  // One activation change sends WM_MDIACTIVATE to both sides, the child that loses it and the
  // child that gains it.
  EXPECT_EQ(count(b, WM_MDIACTIVATE), 1);
  EXPECT_EQ(GetWindow(client, GW_CHILD), a) << "the active child is on top";
}

TEST_F(MdiUser, QtsActivationOfASubwindowWaitsItsTurnAmongTheKeys) {
  HWND a = child(u"A", 0, 0, 300, 200);
  HWND b = child(u"B", 320, 0, 300, 200);
  HWND c = child(u"C", 0, 220, 300, 200);
  ASSERT_EQ(active(), c);
  // Ctrl+F4 typed before Qt activates A (as a click on its caption makes it
  // do), both waiting while the program is busy.
  lumette::core::KeyState ctrl;
  ctrl.control = true;
  // The modifier state is handed over with the key, as no Control press of its own is queued.
  // TranslateMDISysAccel needs it to tell Ctrl+F4 from a plain F4.
  lumette::core::post_input(c, WM_KEYDOWN, VK_F4, 1, ctrl);
  // C has to be still active when the key is handled. If this activation took effect at once, the
  // key queued before it would close A instead of C.
  area()->setActiveSubWindow(sub(a));
  EXPECT_EQ(active(), c);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
    if (!TranslateMDISysAccel(client, &m)) DispatchMessageW(&m);
  EXPECT_FALSE(IsWindow(c)) << "Ctrl+F4 closes the view active when it was typed";
  EXPECT_TRUE(IsWindow(a));
  EXPECT_TRUE(IsWindow(b));
  EXPECT_EQ(active(), a) << "then A, as Qt asked";
}

TEST_F(MdiUser, QtFollowsTheCoresActiveChild) {
  HWND a = child(u"A");
  HWND b = child(u"B");
  HWND c = child(u"C");
  EXPECT_EQ(area()->currentSubWindow(), sub(c));
  SendMessageW(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a), 0);
  pump();
  EXPECT_EQ(area()->currentSubWindow(), sub(a));
  DestroyWindow(a);
  pump();
  // Which child follows the destroyed one is left open; the test asks only that Qt's current
  // subwindow and the core's active child agree, and that there is one.
  EXPECT_EQ(area()->currentSubWindow(), sub(active()));
  EXPECT_NE(active(), nullptr);
  (void)b;
}

TEST_F(MdiUser, CloseFromTheCaptionAsksTheWindowProcedure) {
  HWND a = child(u"A");
  watch();
  refuse_close = true;
  sub(a)->close();  // what the caption's close button does
  pump();
  ASSERT_TRUE(IsWindow(a)) << "the procedure kept WM_CLOSE: the window stays";
  EXPECT_EQ(count(a, WM_SYSCOMMAND), 1);
  EXPECT_EQ(last(a, WM_SYSCOMMAND)->wParam & 0xFFF0, WPARAM(SC_CLOSE));
  EXPECT_TRUE(sub(a)->isVisible());

  refuse_close = false;
  // A QPointer turns null when its object is deleted, so it can be tested after the pump, where a
  // plain pointer would dangle. It is taken now because the window it is looked up by will be
  // gone.
  QPointer<QMdiSubWindow> s = sub(a);
  s->close();
  pump();
  EXPECT_FALSE(IsWindow(a));
  EXPECT_TRUE(s.isNull()) << "the subwindow goes with its window";
  EXPECT_TRUE(area()->subWindowList().isEmpty());
}

TEST_F(MdiUser, CloseOfTheFramePostsScClose) {
  watch();
  qt::native_of(frame)->frame->close();
  pump();
  EXPECT_EQ(count(frame, WM_SYSCOMMAND), 1);
  EXPECT_FALSE(IsWindow(frame)) << "default processing destroys it";
}

TEST_F(MdiUser, CaptionButtonsMaximiseMinimiseAndRestoreThroughTheCore) {
  HWND a = child(u"A", 10, 10, 300, 200);
  QMdiSubWindow* s = sub(a);
  s->showMaximized();  // what the maximise button does
  pump();
  EXPECT_TRUE(IsZoomed(a));
  EXPECT_FALSE(s->isMaximized()) << "Qt's own maximised mode stays off";
  RECT area_rc;
  GetClientRect(client, &area_rc);
  // The client widget's geometry is relative to the subwindow, so adding the subwindow's position
  // gives a place in the MDI area. The caption and borders lie outside the area: a subwindow at
  // (-4, -24) with its client at (4, 24) puts the client at (0, 0).
  EXPECT_EQ(client_widget(a)->geometry().translated(s->pos()), qrect(area_rc))
      << "the client area fills the MDI client";
  EXPECT_TRUE(bar()->cornerWidget(Qt::TopRightCorner)) << "the child's buttons move into the menu bar";
  EXPECT_EQ(qt::native_of(frame)->frame->windowTitle(), QStringLiteral("Frame - [A]"));

  QToolButton* restore = nullptr;
  for (QToolButton* b : bar()->cornerWidget(Qt::TopRightCorner)->findChildren<QToolButton*>())
    if (b->toolTip() == QStringLiteral("Restore")) restore = b;
  ASSERT_TRUE(restore);
  restore->click();
  pump();
  EXPECT_FALSE(IsZoomed(a));
  EXPECT_EQ(s->geometry(), QRect(10, 10, 300, 200));
  EXPECT_FALSE(bar()->cornerWidget(Qt::TopRightCorner));

  s->showMinimized();
  pump();
  EXPECT_TRUE(IsIconic(a));
  // Where an iconic child is put is not fixed here, only that Qt and the core hold the same
  // rectangle for it.
  EXPECT_EQ(s->geometry(), qrect(window_rect_in_client(a)));
}

// The core works out client rectangles from insets, while Qt lays out the real widgets. If the two
// differed, painting and mouse coordinates would be off by the difference, so each inset is
// compared with the widget's actual geometry.
TEST_F(MdiUser, InsetsAreWhatQtDraws) {
  HWND a = child(u"A", 10, 10, 320, 240);
  QMdiSubWindow* s = sub(a);
  RECT wr, cr;
  GetWindowRect(a, &wr);
  GetClientRect(a, &cr);
  POINT origin{0, 0};
  ClientToScreen(a, &origin);
  const QRect inner = client_widget(a)->geometry();  // in the subwindow
  EXPECT_EQ(inner.topLeft(), QPoint(origin.x - wr.left, origin.y - wr.top));
  EXPECT_EQ(inner.size(), QSize(cr.right, cr.bottom));
  EXPECT_EQ(s->size(), QSize(wr.right - wr.left, wr.bottom - wr.top));
  EXPECT_GT(inner.top(), inner.left()) << "a caption above the client";

  // The frame: its window rect holds the window system's decorations (the
  // offscreen platform's are 2 px) around the widget, whose menu bar stands
  // above its client area, which the MDI client fills.
  QWidget* top = qt::native_of(frame)->frame;
  RECT fr, fc;
  GetWindowRect(frame, &fr);
  GetClientRect(frame, &fc);
  // A top-level widget's geometry() leaves the decorations out, so the margins are added back:
  // with 2 px on each side, a 640 x 480 widget has a window rectangle of 644 x 484.
  EXPECT_EQ(top->geometry().marginsAdded(top->windowHandle()->frameMargins()),
            QRect(fr.left, fr.top, fr.right - fr.left, fr.bottom - fr.top));
  EXPECT_EQ(top->width(), fc.right);
  // QRect::bottom() is the last row inside the rectangle, hence the 1: a bar 22 high at y = 0 has
  // its bottom at 21, and the client starts at 22.
  EXPECT_EQ(bar()->geometry().bottom() + 1, client_widget(frame)->geometry().top());
  EXPECT_EQ(client_widget(frame)->size(), QSize(fc.right, fc.bottom));
  EXPECT_EQ(bar()->height(), bar()->sizeHint().height());
  RECT mc;
  GetClientRect(client, &mc);
  EXPECT_EQ(area()->viewport()->size(), QSize(mc.right, mc.bottom));
}

TEST_F(MdiUser, TheFramesResizeReachesTheMdiClient) {
  QWidget* top = qt::native_of(frame)->frame;
  watch();
  top->resize(640, 480);
  pump();
  EXPECT_EQ(count(frame, WM_WINDOWPOSCHANGED), 1);
  RECT fc, mc;
  GetClientRect(frame, &fc);
  GetClientRect(client, &mc);
  // resize() sets the widget's size without decorations, so the client is that size less the menu
  // bar, which takes height but no width.
  EXPECT_EQ(QSize(fc.right, fc.bottom), QSize(640, 480 - bar()->height()));
  EXPECT_EQ(QSize(mc.right, mc.bottom), QSize(fc.right, fc.bottom)) << "DefFrameProcW sizes the MDI client";
  EXPECT_EQ(area()->size(), QSize(mc.right, mc.bottom));
}

TEST_F(MdiUser, TheFramesMaximisedPlaceIsTheWindowSystems) {
  QWidget* top = qt::native_of(frame)->frame;
  auto rect_of = [](HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    return qrect(r);
  };
  // The window system's rect of it, decorations included.
  auto outer = [top] { return top->geometry().marginsAdded(top->windowHandle()->frameMargins()); };
  // This is the place both directions must come back to. After each restore it is compared with
  // Qt's rectangle and with the core's, so a drift of the size of the decorations would show in
  // one of them.
  const QRect normal = outer();
  // The window manager maximises it (the offscreen platform fills the screen).
  top->showMaximized();
  pump();
  EXPECT_TRUE(IsZoomed(frame));
  EXPECT_EQ(rect_of(frame), outer());
  EXPECT_GE(bar()->mapToGlobal(QPoint(0, 0)).y(), 0) << "the menu bar stays on the screen";
  top->showNormal();
  pump();
  EXPECT_FALSE(IsZoomed(frame));
  EXPECT_EQ(outer(), normal);
  EXPECT_EQ(rect_of(frame), normal);

  // The program maximises it.
  ShowWindow(frame, SW_MAXIMIZE);
  pump();
  EXPECT_TRUE(top->isMaximized());
  EXPECT_EQ(rect_of(frame), outer());
  RECT fc, mc;
  GetClientRect(frame, &fc);
  GetClientRect(client, &mc);
  EXPECT_EQ(QSize(mc.right, mc.bottom), QSize(fc.right, fc.bottom));
  ShowWindow(frame, SW_RESTORE);
  pump();
  EXPECT_EQ(rect_of(frame), normal);
  EXPECT_EQ(outer(), normal);
}

// A procedure that destroys its window while Qt is still inside that
// window's own move handler: the widget must outlive the handler.
LRESULT CALLBACK SelfDestroyingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // After DestroyWindow the handle is dead, so the message is answered here and not passed on to
  // DefMDIChildProcW.
  if (m == WM_WINDOWPOSCHANGED) {
    DestroyWindow(h);
    return 0;
  }
  return DefMDIChildProcW(h, m, w, l);
}

TEST_F(MdiUser, AWindowDestroyedFromItsOwnMoveIsDeletedSafely) {
  HWND a = child(u"A", 10, 10, 300, 200);
  HWND b = child(u"B", 40, 40, 300, 200);
  QPointer<QMdiSubWindow> s = sub(a);
  // The procedure is swapped only once the window exists, as a WM_WINDOWPOSCHANGED during creation
  // would destroy it too early.
  window_of(a)->proc = SelfDestroyingProc;
  s->move(60, 50);  // Qt's move handler reports, the procedure destroys
  EXPECT_FALSE(IsWindow(a));
  // The handle dies at once but the widget lives on, hidden, until the loop runs. Deleting it
  // right away would free the object whose move handler is still on the stack.
  EXPECT_FALSE(s.isNull()) << "not deleted under its own handler";
  EXPECT_FALSE(s->isVisible());
  pump();
  EXPECT_TRUE(s.isNull()) << "deleted once Qt's handler returned";
  EXPECT_EQ(area()->subWindowList().size(), 1);
  EXPECT_EQ(area()->currentSubWindow(), sub(b));
}

TEST_F(MdiUser, DropsReachTheWindowUnderThePointer) {
  HWND a = child(u"A", 10, 10, 300, 200);
  DragAcceptFiles(frame, TRUE);
  DragAcceptFiles(a, TRUE);
  // The enter event goes first, as in a real drag, where a widget has to accept it before it is
  // offered the drop. The mime data is local and must outlive both calls, as the events only point
  // to it.
  auto drop_on = [](QWidget* w, QPoint at) {
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), QByteArrayLiteral("file:///tmp/x.bmp\r\n"));
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drop);
  };
  // A covers (10, 10) to (310, 210) of the area, so (600, 400) is clear of it. The MDI client
  // never called DragAcceptFiles, so that drop has to climb to the frame, which did.
  struct Case {
    QWidget* widget;
    QPoint at;
    HWND expected;
    const char* name;
  } cases[] = {
      {client_widget(a), QPoint(20, 20), a, "the child's client area"},
      {sub(a), QPoint(100, 5), a, "the child's caption"},
      {area()->viewport(), QPoint(600, 400), frame, "the empty MDI area reaches the frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drop_on(c.widget, c.at);
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_DROPFILES, WM_DROPFILES, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, c.expected);
    // Each drop brings a handle of its own in wParam, and the receiver has to release it.
    DragFinish(reinterpret_cast<HDROP>(msg.wParam));
  }
}

}  // namespace
}  // namespace lumette::testqt
