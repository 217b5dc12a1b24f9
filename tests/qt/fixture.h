// The Qt backend in-process on Qt's offscreen platform: a frame with a menu
// bar, an MDI client and children, driven through the real Qt widgets.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <ostream>
#include <string>
#include <vector>

#include "qt/desktop.h"
#include "qt/session.h"
#include "win32.h"
#include "window/core.h"

// Readable failure messages for the Qt values the tests compare.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
// GoogleTest finds these printers by argument-dependent lookup, so they stand in the global
// namespace beside Qt's types.
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
inline void PrintTo(const QSize& z, std::ostream* os) {
  *os << z.width() << " x " << z.height();
}
inline void PrintTo(const QPoint& p, std::ostream* os) {
  *os << "(" << p.x() << ", " << p.y() << ")";
}

// What QTest uses to run a key through Qt's shortcut map (exported by QtGui).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace lumette::testqt {

// One message as the observer saw it. Pointers in lParam may be dead by the time a test reads the
// record, so only plain values should be taken from it.
struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  UINT pos_flags;  // WM_WINDOWPOSCHANGED: the WINDOWPOS flags
};

// A static inside an inline function is one object for the whole program, so every source file
// that includes this header shares the same record.
inline std::vector<Seen>& seen() {
  static std::vector<Seen> s;
  return s;
}

inline void observe(HWND h, UINT m, WPARAM w, LPARAM l) {
  UINT flags = 0;
  // The WINDOWPOS belongs to the sender and is only good during the message, so its flags are
  // copied now.
  if (m == WM_WINDOWPOSCHANGED && l) flags = reinterpret_cast<const WINDOWPOS*>(l)->flags;
  seen().push_back(Seen{h, m, w, l, flags});
}

inline int count(HWND h, UINT m) {
  int n = 0;
  for (const Seen& s : seen()) n += s.hwnd == h && s.message == m;
  return n;
}

// Searches from the newest record back. The pointer goes into the vector, so it must not be used
// after another message is recorded or watch() clears the list.
inline const Seen* last(HWND h, UINT m) {
  for (auto it = seen().rbegin(); it != seen().rend(); ++it)
    if (it->hwnd == h && it->message == m) return &*it;
  return nullptr;
}

// One Qt session for the whole program: QApplication is made once.
class QtSession : public ::testing::Environment {
 public:
  void SetUp() override {
    // QApplication keeps references to argc and argv for its whole life, so they are static rather
    // than locals of SetUp.
    static int argc = 1;
    static char name[] = "test_qt";
    static char* argv[] = {name, nullptr};
    std::string why;
    // Qt's offscreen platform unless told otherwise, also when the program
    // runs outside ctest, which sets it.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(qt::start(argc, argv, why)) << why;
  }
  void TearDown() override { qt::stop(); }
};
// Initializing this variable registers the environment before the tests run. Being inline, it is
// one variable however many files include the header, so Qt is started once; GoogleTest owns and
// deletes the object.
inline ::testing::Environment* const session = ::testing::AddGlobalTestEnvironment(new QtSession);

enum : UINT { IDM_ONE = 11, IDM_TWO = 12, IDM_FIRST_CHILD = 50000 };

class QtBackendTest : public ::testing::Test {
 public:
  // Static because FrameProc fills it during WM_CREATE, before CreateWindowExW has returned the
  // frame's handle to SetUp.
  static inline HWND client = nullptr;
  static inline bool refuse_close = false;  // the children's procedure keeps WM_CLOSE

  static LRESULT CALLBACK FrameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_CREATE) {
      HMENU bar = CreateMenu();
      HMENU file = CreatePopupMenu();
      AppendMenuW(file, MF_STRING, IDM_ONE, u"&One");
      AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(file, MF_STRING | MF_GRAYED, IDM_TWO, u"&Two");
      AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
      HMENU other = CreatePopupMenu();
      AppendMenuW(other, MF_STRING, 21, u"&Alpha");
      AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(other), u"&Other");
      SetMenu(h, bar);
      // The File popup doubles as the MDI window menu: entries for the children are added to it,
      // with ids counting up from 50000, so 50000 for the first and 50001 for the second.
      CLIENTCREATESTRUCT ccs{file, IDM_FIRST_CHILD};
      // Created with no size; the default frame procedure fits the MDI client into the frame when
      // it handles WM_SIZE.
      client = CreateWindowExW(0, u"mdiclient", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0,
                               h, reinterpret_cast<HMENU>(1), GetModuleHandleW(nullptr), &ccs);
      return 0;
    }
    // Messages that come before WM_CREATE, such as WM_NCCREATE, pass through here with client
    // still null.
    return DefFrameProcW(h, client, m, w, l);
  }

  static LRESULT CALLBACK ChildProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // Returning 0 without the default procedure leaves the child open, since it is the default
    // handling that destroys it.
    if (m == WM_CLOSE && refuse_close) return 0;
    return DefMDIChildProcW(h, m, w, l);
  }

  void SetUp() override {
    refuse_close = false;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = u"TestFrame";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    RegisterClassExW(&wc);
    // The same structure serves for the second class: only the fields set below change, and the
    // size and the rest carry over.
    wc.lpfnWndProc = ChildProc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpszClassName = u"TestChild";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassExW(&wc);
    frame = CreateWindowExW(0, u"TestFrame", u"Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 700, 500,
                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(frame);
    // Holds only if WM_CREATE ran and the MDI client was made in it; TearDown sets client back to
    // null, so a handle from an earlier test cannot pass for a new one.
    ASSERT_TRUE(client);
    qt::native_of(frame)->frame->activateWindow();
    pump();
  }

  void TearDown() override {
    // The observer goes first, so that nothing the reset sends ends up in seen().
    lumette::core::set_message_observer(nullptr);
    lumette::core::reset();
    client = nullptr;
    pump();
  }

  HWND child(const char16_t* title, int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT,
             int cy = CW_USEDEFAULT) {
    HWND h = CreateWindowExW(WS_EX_MDICHILD, u"TestChild", title, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                             x, y, cx, cy, client, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Lets the creation settle, so the Qt side can be examined as soon as the handle is returned.
    pump();
    return h;
  }

  // The application's loop, until nothing is left to do.
  static void pump() {
    MSG msg;
    // PeekMessageW does not wait, so the loop ends when the queue is empty; the guard stops it
    // after 10000 messages if handling them keeps producing more.
    for (int guard = 0; guard < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++guard) {
      // Dropped, so that a test which closes the frame can go on pumping.
      if (msg.message == WM_QUIT) continue;
      // MDI keys such as Ctrl+F6 are offered here first; one that is taken must not be dispatched
      // as well.
      if (!TranslateMDISysAccel(client, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    // Qt's own events come last. Messages they post stay queued until the next pump().
    QApplication::processEvents();
  }

  // Starts a fresh record, so count() and last() cover only what follows this call.
  static void watch() {
    seen().clear();
    lumette::core::set_message_observer(observe);
  }

  static QMdiSubWindow* sub(HWND h) { return qt::native_of(h) ? qt::native_of(h)->sub.data() : nullptr; }
  static QWidget* client_widget(HWND h) {
    return qt::native_of(h) ? qt::native_of(h)->client.data() : nullptr;
  }
  // Unlike sub() and client_widget(), this does not check for null: the MDI client must be alive.
  static QMdiArea* area() { return qt::native_of(client)->area; }
  QMenuBar* bar() const { return qt::native_of(frame)->frame->menu_bar(); }
  static HWND active() { return reinterpret_cast<HWND>(SendMessageW(client, WM_MDIGETACTIVE, 0, 0)); }

  QMenu* popup(const QString& title) const {
    // The title must match the action's text exactly, including any "&" in it.
    for (QAction* a : bar()->actions())
      if (a->menu() && a->text() == title) return a->menu();
    return nullptr;
  }

  // A key as the window system delivers it: shortcuts first, then the
  // focus widget.
  static void key(QWidget* target, int k, Qt::KeyboardModifiers mods) {
    // A key that a shortcut takes gives true and is not sent as a press; the release follows in
    // both cases.
    if (!qt_sendShortcutOverrideEvent(target, 0, k, mods, QString(), false, 1)) {
      QKeyEvent press(QEvent::KeyPress, k, mods);
      QApplication::sendEvent(target, &press);
    }
    QKeyEvent release(QEvent::KeyRelease, k, mods);
    QApplication::sendEvent(target, &release);
  }

  HWND frame = nullptr;
};

}  // namespace lumette::testqt
