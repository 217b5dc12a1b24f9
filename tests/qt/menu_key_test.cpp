// The menu bar mirrors the model; the window list is rebuilt when its menu
// shows; keys arrive as key messages and reach TranslateMDISysAccel.
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

#include "fixture.h"

namespace lumette::testqt {
namespace {

using MenuAndKeys = QtBackendTest;

// Separators become "--", so one list comparison checks the entries, their order and where the
// groups divide. They also count in indexes: the second command of "&One", "--", "&Two" is action
// 2.
QStringList texts(QMenu* m) {
  QStringList out;
  for (QAction* a : m->actions()) out << (a->isSeparator() ? QStringLiteral("--") : a->text());
  return out;
}

// popup() returns at once, where exec() would hold the test until the menu closed. Showing a menu
// emits aboutToShow, the moment at which a menu can refresh its entries.
void show_menu(QMenu* m) {
  m->popup(QPoint(0, 0));
  QApplication::processEvents();
}

TEST_F(MenuAndKeys, TheMenuBarMirrorsTheModel) {
  ASSERT_TRUE(bar());
  QStringList top;
  for (QAction* a : bar()->actions()) top << a->text();
  EXPECT_EQ(top, (QStringList{"&File", "&Other"}));
  QMenu* file = popup("&File");
  ASSERT_TRUE(file);
  EXPECT_EQ(texts(file), (QStringList{"&One", "--", "&Two"}));
  EXPECT_TRUE(file->actions()[0]->isEnabled());
  EXPECT_FALSE(file->actions()[2]->isEnabled()) << "MF_GRAYED";

  watch();
  file->actions()[0]->trigger();
  pump();
  ASSERT_TRUE(last(frame, WM_COMMAND));
  EXPECT_EQ(LOWORD(last(frame, WM_COMMAND)->wParam), IDM_ONE);
}

// Three fixed entries and a separator come before the window list, so its first child is action 4,
// and mid(4) or mid(3) picks out the list without or with its separator.
TEST_F(MenuAndKeys, TheWindowListIsRebuiltWhenItsMenuShows) {
  HWND a = child(u"Alpha");
  HWND b = child(u"Beta");
  QMenu* file = popup("&File");
  ASSERT_TRUE(file);
  show_menu(file);
  EXPECT_EQ(texts(file), (QStringList{"&One", "--", "&Two", "--", "&1 Alpha", "&2 Beta"}));
  EXPECT_FALSE(file->actions()[4]->isChecked());
  EXPECT_TRUE(file->actions()[5]->isChecked()) << "the active child is checked";
  file->hide();

  // A child made and a caption changed after the menu was last shown.
  HWND c = child(u"Gamma");
  // The list was already built with the old caption, so the new text can only appear if showing
  // the menu reads the captions again.
  SetWindowTextW(a, u"Alpha 2");
  show_menu(file);
  EXPECT_EQ(texts(file).mid(4), (QStringList{"&1 Alpha 2", "&2 Beta", "&3 Gamma"}));
  EXPECT_TRUE(file->actions()[6]->isChecked());

  watch();
  file->actions()[4]->trigger();  // choose Alpha
  file->hide();
  pump();
  EXPECT_EQ(active(), a);
  EXPECT_EQ(area()->currentSubWindow(), sub(a));
  // The list's commands are numbered from IDM_FIRST_CHILD in the order shown, so the first entry,
  // Alpha, carries exactly that value.
  EXPECT_EQ(LOWORD(last(frame, WM_COMMAND)->wParam), IDM_FIRST_CHILD);

  DestroyWindow(b);
  DestroyWindow(c);
  show_menu(file);
  EXPECT_EQ(texts(file).mid(3), (QStringList{"--", "&1 Alpha 2"}));
  file->hide();
}

TEST_F(MenuAndKeys, AnOpenWindowListFollowsChangesMadeWhileItIsOpen) {
  HWND a = child(u"Alpha");
  QMenu* file = popup("&File");
  show_menu(file);
  ASSERT_TRUE(file->isVisible());
  ASSERT_EQ(texts(file).mid(3), (QStringList{"--", "&1 Alpha"}));
  // A view made while the menu is open (as when a dialog's result and the
  // click that opened the menu arrive together).
  HWND b = CreateWindowExW(WS_EX_MDICHILD, u"TestChild", u"Beta", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, client, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  MSG msg;
  // PM_NOREMOVE gives pending work a chance to run yet leaves the queue as it was, so the open
  // menu can be looked at between changes.
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the loop turns once
  EXPECT_EQ(texts(file).mid(3), (QStringList{"--", "&1 Alpha", "&2 Beta"}));
  EXPECT_TRUE(file->actions()[5]->isChecked());

  DestroyWindow(a);
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  // With Alpha gone, Beta moves up from 2 to 1, and its command becomes IDM_FIRST_CHILD as well.
  // An entry keeping its old number would choose the wrong child or none.
  ASSERT_EQ(texts(file).mid(3), (QStringList{"--", "&1 Beta"}));
  watch();
  file->actions()[4]->trigger();  // the entry now names Beta, not a dead window
  file->hide();
  pump();
  EXPECT_EQ(active(), b);
  EXPECT_EQ(LOWORD(last(frame, WM_COMMAND)->wParam), IDM_FIRST_CHILD);
}

TEST_F(MenuAndKeys, ControlF4AndControlF6ReachTranslateMdiSysAccel) {
  HWND a = child(u"A");
  HWND b = child(u"B");
  HWND c = child(u"C");
  ASSERT_EQ(active(), c);
  watch();
  key(client_widget(c), Qt::Key_F6, Qt::ControlModifier);
  pump();
  EXPECT_NE(active(), c) << "Ctrl+F6 activates the next child";
  // The last match is kept. It points into the recorded messages, so it is read before the next
  // key adds to them.
  const Seen* down = nullptr;
  for (const Seen& s : seen())
    if (s.message == WM_SYSCOMMAND) down = &s;
  ASSERT_TRUE(down);
  EXPECT_EQ(down->wParam, WPARAM(SC_NEXTWINDOW));

  // Ctrl+F6 decides which child is active now, so it is asked for rather than assumed. Closing it
  // leaves two of the three views for the Ctrl+Tab step.
  HWND now = active();
  key(client_widget(now), Qt::Key_F4, Qt::ControlModifier);
  pump();
  EXPECT_FALSE(IsWindow(now)) << "Ctrl+F4 closes the active child";
  EXPECT_EQ(area()->subWindowList().size(), 2);

  HWND before = active();
  key(client_widget(before), Qt::Key_Tab, Qt::ControlModifier);
  pump();
  EXPECT_NE(active(), before) << "Ctrl+Tab goes through the core, not QMdiArea";
  EXPECT_EQ(area()->currentSubWindow(), sub(active()));
  (void)a;
  (void)b;
}

TEST_F(MenuAndKeys, KeysArriveWithVirtualKeyCodesAndState) {
  HWND a = child(u"A");
  // Qt names a key by the character it gives, while a virtual key code names the key itself:
  // Shift+1 arrives as Key_Exclam and has to become '1'. With Alt down the message is of the
  // WM_SYSKEY kind.
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    UINT message;
    WPARAM vk;
    const char* name;
  } cases[] = {
      {Qt::Key_A, Qt::NoModifier, WM_KEYDOWN, 'A', "letter"},
      {Qt::Key_Exclam, Qt::ShiftModifier, WM_KEYDOWN, '1', "shifted digit"},
      {Qt::Key_F4, Qt::AltModifier, WM_SYSKEYDOWN, VK_F4, "Alt+F4"},
      {Qt::Key_Left, Qt::NoModifier, WM_KEYDOWN, VK_LEFT, "arrow"},
      {Qt::Key_Return, Qt::NoModifier, WM_KEYDOWN, VK_RETURN, "return"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen().clear();
    QKeyEvent press(QEvent::KeyPress, c.key, c.mods);
    QApplication::sendEvent(client_widget(a), &press);
    MSG msg{};
    // The message is taken from the queue but not dispatched, so Alt+F4 can be examined without
    // closing anything.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, a) << "keys go to the focus window";
    EXPECT_EQ(msg.message, c.message);
    EXPECT_EQ(msg.wParam, c.vk);
    EXPECT_EQ(msg.lParam & 0xFFFF, 1) << "repeat count";
    // The high bit of GetKeyState means the key is down, as of the message just removed. It is
    // therefore read after PeekMessageW and before the release is sent.
    EXPECT_EQ((GetKeyState(VK_SHIFT) & 0x8000) != 0, (c.mods & Qt::ShiftModifier) != 0);
    EXPECT_EQ((GetKeyState(VK_MENU) & 0x8000) != 0, (c.mods & Qt::AltModifier) != 0);
    QKeyEvent release(QEvent::KeyRelease, c.key, c.mods);
    QApplication::sendEvent(client_widget(a), &release);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, c.message == WM_KEYDOWN ? UINT(WM_KEYUP) : UINT(WM_SYSKEYUP));
    EXPECT_TRUE(msg.lParam & (LPARAM(1) << 31)) << "transition bit of a release";
  }
}

TEST_F(MenuAndKeys, AltWithAMnemonicOpensItsMenu) {
  HWND a = child(u"A");
  QWidget* focus = client_widget(a);
  focus->setFocus();
  key(focus, Qt::Key_O, Qt::AltModifier);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activePopupWidget(), popup("&Other"));
  // An open popup would keep taking the keys, so it is closed before the queue is drained.
  if (QWidget* p = QApplication::activePopupWidget()) p->close();
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    EXPECT_NE(msg.wParam, WPARAM('O')) << "the mnemonic is not also a key message";
}

TEST_F(MenuAndKeys, AWindowListEntryRestoresAnIconicChild) {
  // B is created second and takes the activation, and A is then minimised, so choosing A's entry
  // has to do two things: restore it and make it active.
  HWND a = child(u"A");
  child(u"B");
  ShowWindow(a, SW_MINIMIZE);
  pump();
  ASSERT_TRUE(IsIconic(a));
  QMenu* file = popup("&File");
  show_menu(file);
  file->actions()[4]->trigger();
  file->hide();
  pump();
  EXPECT_FALSE(IsIconic(a));
  EXPECT_EQ(active(), a);
}

}  // namespace
}  // namespace lumette::testqt

namespace lumette::testqt {
namespace {

using KeyboardMenus = QtBackendTest;

TEST_F(KeyboardMenus, F10AndALoneAltPutTheMenuBarInKeyboardModeAndOutAgain) {
  HWND a = child(u"A");
  QWidget* focus = client_widget(a);
  for (int k : {int(Qt::Key_F10), int(Qt::Key_Alt)}) {
    SCOPED_TRACE(k);
    // Each round starts with the keyboard in the view, so that the bar's focus below comes from
    // this key and not from the round before.
    focus->setFocus();
    QApplication::processEvents();
    const Qt::KeyboardModifiers mods = k == Qt::Key_Alt ? Qt::AltModifier : Qt::NoModifier;
    key(focus, k, mods);
    pump();
    EXPECT_TRUE(bar()->hasFocus()) << "the menu bar takes the keyboard";
    EXPECT_EQ(bar()->activeAction(), bar()->actions().value(0)) << "its first title is marked";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no menu opens yet";
    // The same key once more leaves it, the view keeping the keyboard.
    key(bar(), k, mods);
    // This second press went to the bar, which held the keyboard, and not to the view, so the bar
    // itself has to handle the way out.
    pump();
    EXPECT_FALSE(bar()->hasFocus());
  }
}

}  // namespace
}  // namespace lumette::testqt

namespace lumette::testqt {
namespace {

using SystemMenu = QtBackendTest;

// Each state rules out the commands that make no sense in it: a minimised view cannot be sized or
// minimised again, and a maximised one cannot be moved, sized or maximised.
TEST_F(SystemMenu, AltMinusOpensTheActiveViewsMenuWithItsEntriesEnabledAsItsStateAllows) {
  child(u"A");
  HWND b = child(u"B");
  struct Case {
    int show;
    // Restore, Move, Size, Minimize, Maximize, Close, Next
    std::vector<bool> enabled;
  } cases[] = {
      {SW_RESTORE, {false, true, true, true, true, true, true}},
      {SW_MINIMIZE, {true, true, false, false, true, true, true}},
      {SW_MAXIMIZE, {true, false, false, true, false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.show);
    ShowWindow(b, c.show);
    // Minimising can hand the activation to another child, and Alt+- opens the active view's menu,
    // so B is made active again first.
    SendMessageW(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(b), 0);
    pump();
    // No widget may have the focus once the view is minimised; the key then goes to B's client
    // widget.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : client_widget(b);
    key(focus, Qt::Key_Minus, Qt::AltModifier);
    pump();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu) << "Alt+- opened no menu";
    QStringList texts;
    std::vector<bool> enabled;
    // Separators are left out of both lists, so position i in enabled matches column i of the
    // table.
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) {
        texts << a->text();
        enabled.push_back(a->isEnabled());
      }
    EXPECT_EQ(texts, (QStringList{"&Restore", "&Move", "&Size", "Mi&nimize", "Ma&ximize", "&Close\tCtrl+F4",
                                  "Nex&t\tCtrl+F6"}));
    EXPECT_EQ(enabled, c.enabled);
    // Its entries post the system commands to the view.
    watch();
    // The index counts only entries with text, while actions() holds separators too: Next is 6 in
    // texts and 8 in the menu.
    menu->actions()[texts.indexOf("Nex&t\tCtrl+F6") + 2]->trigger();  // two separators before it
    menu->close();
    MSG msg;
    bool posted = false;
    // The messages are drained without being dispatched, so Next is seen but not carried out, and
    // B stays the view under test.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      if (msg.message == WM_SYSCOMMAND && msg.hwnd == b && msg.wParam == SC_NEXTWINDOW) posted = true;
    EXPECT_TRUE(posted) << "Next posts SC_NEXTWINDOW to the view";
    ShowWindow(b, SW_RESTORE);
    pump();
  }
}

}  // namespace
}  // namespace lumette::testqt

namespace lumette::testqt {
namespace {

// A click on a view's caption icon, or on the icon a maximised view leaves
// in the menu bar, opens its system menu and returns at once: the core's
// loop goes on while the menu is open. (A menu that ran a loop of its own
// would only return when the guard below closes it.)
TEST_F(SystemMenu, ItsIconOpensItWithoutHoldingTheLoop) {
  // The first round clicks the caption icon of the view at its normal size, the second the icon in
  // the menu bar's left corner, which is there only while the view is maximised.
  HWND a = child(u"A");
  for (bool maximised : {false, true}) {
    SCOPED_TRACE(maximised);
    if (maximised) {
      ShowWindow(a, SW_MAXIMIZE);
      pump();
    }
    QWidget* target = sub(a);
    // The icon's rectangle is in the subwindow's own coordinates, the same ones the mouse event
    // needs for its local position.
    QPoint at = static_cast<qt::SubWindow*>(sub(a))->system_menu_icon().center();
    if (maximised) {
      target = bar()->cornerWidget(Qt::TopLeftCorner);
      ASSERT_TRUE(target) << "no icon in the menu bar";
      at = target->rect().center();
    }
    bool held = false;
    QTimer guard;
    guard.setSingleShot(true);
    // The timer can fire only if something runs an event loop inside sendEvent, as it is stopped
    // right after. Closing the popup then ends that inner loop, so the test fails after two
    // seconds instead of hanging.
    QObject::connect(&guard, &QTimer::timeout, [&] {
      held = true;
      if (QWidget* p = QApplication::activePopupWidget()) p->close();
    });
    guard.start(2000);
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    guard.stop();
    EXPECT_FALSE(held) << "the click ran a loop until the menu closed";
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu) << "the click opened no menu";
    // value(0) gives null for an empty menu, so a menu without entries fails the comparison
    // instead of crashing.
    EXPECT_EQ(menu->actions().value(0) ? menu->actions()[0]->text() : QString(), QStringLiteral("&Restore"));
    // Left open, this menu would still be the active popup in the second round and could pass for
    // the one that click should open.
    menu->close();
    QApplication::processEvents();
  }
}

}  // namespace
}  // namespace lumette::testqt
