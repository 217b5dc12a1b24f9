/*
 * Drives an MDI frame, its client window and its children through the platform calls, and checks
 * activation, the window list in the menu, arranging, teardown, keyboard input and painting. The
 * fixture builds a frame with a menu and a client for each test, and the window procedures of
 * frame and children log to seen(), which the tests count in. Messages sent with SendMessageW act
 * at once, while input posted through the core waits until a loop such as run_loop() takes it.
 * Tests that count a single step therefore clear seen() just before that step.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "fixture.h"
#include "window/null_backend.h"

using namespace core_test;

namespace {

// A global because the frame's window procedure gets no pointer to the fixture; SetUp assigns it
// once the client exists.
HWND g_client;

LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  seen().push_back({hwnd, message, wParam, lParam});
  // Puts a quit message in the queue when the frame goes, which the teardown test reads at its
  // end.
  if (message == WM_DESTROY) PostQuitMessage(0);
  // The default frame procedure needs the client's handle to size it and to act on the window
  // list's commands.
  return DefFrameProcW(hwnd, g_client, message, wParam, lParam);
}

class MdiTest : public CoreTest {
 protected:
  HWND frame = nullptr;
  HMENU window_menu = nullptr;

  // The order matters: the base class resets the platform and registers the child class, the
  // client needs the frame as its parent, and the window menu must exist before the client is told
  // of it.
  void SetUp() override {
    CoreTest::SetUp();
    register_class(u"Frame", FrameProc);
    frame = CreateWindowExW(0, u"Frame", u"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
    HMENU bar = CreateMenu();
    window_menu = CreatePopupMenu();
    AppendMenuW(window_menu, MF_STRING, 101, u"&Load");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(window_menu), u"&File");
    SetMenu(frame, bar);
    // The client adds its window list to this menu and numbers the children from 50000.
    CLIENTCREATESTRUCT ccs{window_menu, 50000};
    g_client = CreateWindowExW(0, u"mdiclient", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0,
                               frame, reinterpret_cast<HMENU>(1), GetModuleHandleW(nullptr), &ccs);
    ASSERT_NE(g_client, nullptr);
    RECT fc;
    GetClientRect(frame, &fc);
    // The client was made with no size, after the frame had got its own. Sending the size again
    // lets DefFrameProcW stretch the client over the frame's client area.
    SendMessageW(frame, WM_SIZE, 0, MAKELPARAM(fc.right, fc.bottom));
  }

  // Position and size are left to the client. A new child becomes the active one.
  HWND child(const char16_t* caption = u"Child") {
    return CreateWindowExW(
        WS_EX_MDICHILD, u"RecorderChild", caption, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, g_client, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  HWND active() { return reinterpret_cast<HWND>(SendMessageW(g_client, WM_MDIGETACTIVE, 0, 0)); }
  // Counts by position: 0 is the "&Load" item, 1 the separator, and the window list starts at 2.
  std::u16string item_text(int pos) {
    WCHAR buf[64];
    GetMenuStringW(window_menu, pos, buf, 64, MF_BYPOSITION);
    return buf;
  }
};

}  // namespace

TEST_F(MdiTest, ActivationFollowsCreationAndRequests) {
  EXPECT_EQ(active(), nullptr);
  HWND a = child();
  EXPECT_EQ(active(), a);
  HWND b = child();
  EXPECT_EQ(active(), b);
  SendMessageW(g_client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a), 0);
  EXPECT_EQ(active(), a);
  EXPECT_EQ(GetWindow(g_client, GW_CHILD), a) << "the active child is on top";
  // Moves on from the active child. With two children that leads from a to b.
  SendMessageW(g_client, WM_MDINEXT, 0, 0);
  EXPECT_EQ(active(), b);
  DestroyWindow(b);
  EXPECT_EQ(active(), a) << "closing the active child activates the next";
  DestroyWindow(a);
  EXPECT_EQ(active(), nullptr);
}

TEST_F(MdiTest, WindowListFollowsChildrenAndActivates) {
  EXPECT_EQ(GetMenuItemCount(window_menu), 1);
  HWND a = child(u"Lumette Client");
  HWND b = child(u"Lumette Client");
  ASSERT_EQ(GetMenuItemCount(window_menu), 4);  // item, separator, two entries
  EXPECT_EQ(GetMenuState(window_menu, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
  // An entry's identifier is 50000 plus the child's place in order of creation, so a has 50000 and
  // b has 50001.
  EXPECT_EQ(GetMenuItemID(window_menu, 2), 50000u);
  EXPECT_EQ(GetMenuItemID(window_menu, 3), 50001u);
  EXPECT_EQ(item_text(2), u"&1 Lumette Client");
  EXPECT_EQ(GetMenuState(window_menu, 3, MF_BYPOSITION) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  // Choosing an entry, as the frame's default processing does with WM_COMMAND.
  SendMessageW(frame, WM_COMMAND, 50000, 0);
  EXPECT_EQ(active(), a);
  EXPECT_EQ(GetMenuState(window_menu, 2, MF_BYPOSITION) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  DestroyWindow(a);
  ASSERT_EQ(GetMenuItemCount(window_menu), 3);
  // Closing a moved b from 50001 to 50000, so an identifier must not be remembered across a change
  // of children.
  EXPECT_EQ(GetMenuItemID(window_menu, 2), 50000u) << "identifiers are renumbered";
  SendMessageW(frame, WM_COMMAND, 50000, 0);
  EXPECT_EQ(active(), b);
  DestroyWindow(b);
  // The separator goes away with the last entry.
  EXPECT_EQ(GetMenuItemCount(window_menu), 1);
}

TEST_F(MdiTest, PastNineChildrenMoreWindowsOffersThemAll) {
  std::vector<HWND> kids;
  kids.reserve(9);
  for (int i = 0; i < 9; ++i) kids.push_back(child(u"View"));
  EXPECT_EQ(GetMenuItemCount(window_menu), 11) << "item, separator, nine entries: nothing more yet";
  int asked = 0;
  lumette::WindowListRequest shown;
  int answer = -1;
  lumette::testing::set_window_list_handler(
      [&](const lumette::WindowListRequest& r, std::function<void(int)> done) {
        ++asked;
        shown = r;
        // Answers at once, from inside the command. The variable is captured by reference, so each
        // case below can set its own answer beforehand.
        done(answer);
      });
  // 50009 is the tenth identifier, 50000 + 9. It means "More Windows" only while there are more
  // than nine children.
  SendMessageW(frame, WM_COMMAND, 50009, 0);
  EXPECT_EQ(asked, 0) << "no tenth entry with nine children";

  kids.push_back(child(u"Tenth"));
  // The item, the separator, nine entries and "More Windows". The tenth child has no entry of its
  // own.
  ASSERT_EQ(GetMenuItemCount(window_menu), 12);
  EXPECT_EQ(GetMenuItemID(window_menu, 10), 50008u);
  EXPECT_EQ(GetMenuItemID(window_menu, 11), 50009u);
  EXPECT_EQ(item_text(11), u"&More Windows...");
  // The active child is the tenth, and the item that stands in for it carries no check mark.
  EXPECT_EQ(GetMenuState(window_menu, 11, MF_BYPOSITION) & MF_CHECKED, 0u);

  struct Case {
    const char* name;
    int answer;     // the dialog's: a place in the list, or -1
    HWND iconic;    // minimised before the dialog opens
    HWND expected;  // active afterwards
  };
  // Minimised while it is not active, so the tenth child stays active for the first case.
  ShowWindow(kids[3], SW_MINIMIZE);
  // The cases run in order and build on one another: the active child goes from the tenth to the
  // first, then the fourth, then back to the tenth.
  const Case cases[] = {
      {"cancelled", -1, nullptr, kids[9]},
      {"the first", 0, nullptr, kids[0]},
      {"an iconic one is restored", 3, kids[3], kids[3]},
      {"the tenth, past the menu", 9, nullptr, kids[9]},
  };
  for (const Case& c : cases) {
    answer = c.answer;
    // Read before the command, since the dialog must preselect the child active at that moment. In
    // the second case that is place 9, in the third place 0.
    const HWND before = active();
    SendMessageW(frame, WM_COMMAND, 50009, 0);
    EXPECT_EQ(shown.title, u"Select Window") << c.name;
    ASSERT_EQ(shown.captions.size(), 10u) << c.name;
    EXPECT_EQ(shown.captions[9], u"Tenth") << c.name;
    EXPECT_EQ(shown.selected, std::find(kids.begin(), kids.end(), before) - kids.begin())
        << c.name << ": the active one";
    EXPECT_EQ(active(), c.expected) << c.name;
    if (c.iconic) {
      EXPECT_FALSE(IsIconic(c.iconic)) << c.name;
    }
  }
  // The handler refers to locals of this test and must not outlive them.
  lumette::testing::set_window_list_handler(nullptr);
  SendMessageW(frame, WM_COMMAND, 50009, 0);  // no dialog to be had: nothing happens
  EXPECT_EQ(active(), kids[9]);
}

TEST_F(MdiTest, TileAndCascadeKeepChildrenInsideTheClient) {
  std::vector<HWND> kids;
  for (int n = 1; n <= 5; ++n) {
    kids.push_back(child());
    // Both arrangements run for each number of children from one to five, tiling always before
    // cascading.
    for (UINT arrange : {static_cast<UINT>(WM_MDITILE), static_cast<UINT>(WM_MDICASCADE)}) {
      SendMessageW(g_client, arrange, MDITILE_VERTICAL, 0);
      RECT area;
      GetWindowRect(g_client, &area);
      RECT client_area;
      GetClientRect(g_client, &client_area);
      // The children's rects are in screen coordinates while the client rect starts at 0,0, so the
      // client's origin is added to each limit.
      POINT origin{0, 0};
      ClientToScreen(g_client, &origin);
      long covered = 0;
      for (HWND k : kids) {
        RECT r;
        GetWindowRect(k, &r);
        EXPECT_GE(r.left, origin.x);
        EXPECT_GE(r.top, origin.y);
        EXPECT_LE(r.right, origin.x + client_area.right);
        EXPECT_LE(r.bottom, origin.y + client_area.bottom);
        EXPECT_GT(r.right - r.left, 0);
        covered += static_cast<long>(r.right - r.left) * (r.bottom - r.top);
      }
      // Cascaded children overlap, so their areas would add up to no useful number.
      if (arrange == WM_MDITILE) {  // tiles fill the client exactly, without overlap
        EXPECT_EQ(covered, static_cast<long>(client_area.right) * client_area.bottom) << n << " children";
      }
    }
  }
  // Two children tile side by side.
  DestroyWindow(kids[4]);
  DestroyWindow(kids[3]);
  // Leaves the first two children, which the vertical arrangement must put at one height with
  // different left edges.
  DestroyWindow(kids[2]);
  SendMessageW(g_client, WM_MDITILE, MDITILE_VERTICAL, 0);
  RECT r0, r1;
  GetWindowRect(kids[0], &r0);
  GetWindowRect(kids[1], &r1);
  EXPECT_EQ(r0.top, r1.top);
  EXPECT_NE(r0.left, r1.left);
}

// SC_CLOSE turns into WM_CLOSE, whose default processing destroys the child. The counts of one
// would catch a path that closes or destroys twice.
TEST_F(MdiTest, CloseFromSystemCommandGoesThroughTheClient) {
  HWND a = child();
  SendMessageW(a, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(a));
  EXPECT_EQ(count(WM_CLOSE, a), 1);
  EXPECT_EQ(count(WM_DESTROY, a), 1);
}

// A timer, a property and a device context are left on the children on purpose: destroying the
// frame alone must leave no window, menu or device context alive.
TEST_F(MdiTest, DestroyingTheFrameTakesEverythingWithIt) {
  HWND a = child();
  HWND b = child();
  SetTimer(a, 1, 100, nullptr);
  SetPropW(b, u"p", &b);
  HDC leaked = GetDC(a);
  (void)leaked;
  DestroyWindow(frame);
  EXPECT_EQ(count(WM_DESTROY, frame), 1);
  EXPECT_EQ(count(WM_DESTROY, g_client), 0) << "the client runs the system's procedure, not recorded";
  EXPECT_EQ(count(WM_DESTROY, a), 1);
  EXPECT_EQ(count(WM_DESTROY, b), 1);
  // The frame hears of its destruction before its children.
  std::size_t frame_at = 0, child_at = 0;
  // The log is in order of arrival, so the places of the two messages show which window heard
  // first. Both are known to be there from the counts above.
  for (std::size_t i = 0; i < seen().size(); ++i) {
    if (seen()[i].message == WM_DESTROY && seen()[i].hwnd == frame) frame_at = i;
    if (seen()[i].message == WM_DESTROY && seen()[i].hwnd == a) child_at = i;
  }
  EXPECT_LT(frame_at, child_at);
  EXPECT_EQ(lumette::testing::live_windows(), 0u);
  EXPECT_EQ(lumette::testing::live_menus(), 0u);
  EXPECT_EQ(lumette::testing::live_dcs(), 0u);
  MSG m;
  // GetMessageW returns 0 only for the quit message, which FrameProc posted on WM_DESTROY.
  EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0)) << "the frame posted its quit message";
}

// Both keys are posted to b, yet Ctrl+F6 activates a and the following Ctrl+F4 closes a.
// TranslateMDISysAccel acts on the client's active child, not on the window named in the message.
TEST_F(MdiTest, CtrlF4AndCtrlF6ReachTheActiveChild) {
  HWND a = child();
  HWND b = child();
  lumette::core::KeyState ctrl;
  ctrl.control = true;
  lumette::core::post_input(b, WM_KEYDOWN, VK_F6, 0, ctrl);
  lumette::core::post_input(b, WM_KEYDOWN, VK_F4, 0, ctrl);
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(TranslateMDISysAccel(g_client, &m));
  EXPECT_EQ(active(), a);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(TranslateMDISysAccel(g_client, &m));
  EXPECT_FALSE(IsWindow(a));
  lumette::core::post_input(b, WM_KEYDOWN, VK_F4, 0, {});
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(TranslateMDISysAccel(g_client, &m)) << "F4 without Ctrl is not an MDI key";
  EXPECT_TRUE(IsWindow(b));
}

// ---------------------------------------------------------------- the keyboard

namespace {

// One key stroke as the backend posts it: down, then up, to `to`, with the
// key-data bits (Alt down: bit 29; up: bits 30 and 31).
void stroke(HWND to, WPARAM vk, lumette::core::KeyState keys, bool down = true, bool up = true) {
  // Keys typed with Alt, Alt itself and F10 arrive as system keys.
  const bool sys = keys.alt || vk == VK_F10 || vk == VK_MENU;
  const LPARAM alt = keys.alt || vk == VK_MENU ? LPARAM(1) << 29 : 0;
  // The 1 in the key data is the repeat count.
  if (down) lumette::core::post_input(to, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, 1 | alt, keys);
  // The state is this function's own copy. The message kind and the Alt bit were worked out above,
  // so the release is still WM_SYSKEYUP with bit 29; only the posted state says that Alt is up.
  if (vk == VK_MENU) keys.alt = false;  // the state after its own release
  if (up) lumette::core::post_input(to, sys ? WM_SYSKEYUP : WM_KEYUP, vk, 1 | alt | LPARAM(3) << 30, keys);
}

// The application's loop until nothing is left.
void run_loop() {
  MSG m;
  // A key that TranslateMDISysAccel takes must not be dispatched as well, or the child would see
  // it a second time as ordinary input.
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
    if (!TranslateMDISysAccel(g_client, &m)) {
      // Comes before the dispatch, so the character is queued right behind its key.
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
}

// Ctrl+F4 as the backend posts it while the program is busy: every key
// addressed to the window that had the focus when it was typed.
void post_ctrl_f4(HWND typed_into) {
  lumette::core::KeyState ctrl;
  ctrl.control = true;
  lumette::core::post_input(typed_into, WM_KEYDOWN, VK_CONTROL, 0, ctrl);
  lumette::core::post_input(typed_into, WM_KEYDOWN, VK_F4, 0, ctrl);
  // The key data is a repeat count of 1 with bits 30 and 31 set, the mark of a release.
  lumette::core::post_input(typed_into, WM_KEYUP, VK_F4, LPARAM(0xC0000001), ctrl);
  // The empty state is the one after Ctrl has come up.
  lumette::core::post_input(typed_into, WM_KEYUP, VK_CONTROL, LPARAM(0xC0000001), {});
}

}  // namespace

// All three strokes are addressed to the last view, which the first of them closes. Each later
// stroke must go to the view that has the focus by then, so views 4, 3 and 2 close in turn.
TEST_F(MdiTest, KeysTypedAheadGoToTheFocusOfTheirTurn) {
  std::vector<HWND> views;
  views.reserve(5);
  for (int i = 0; i < 5; ++i) views.push_back(child());
  ASSERT_EQ(active(), views[4]);
  ASSERT_EQ(GetFocus(), views[4]);
  for (int i = 0; i < 3; ++i) post_ctrl_f4(views[4]);
  // Drops the messages of creation, so that only what the loop delivers is counted.
  seen().clear();
  run_loop();
  EXPECT_TRUE(IsWindow(views[0]));
  EXPECT_TRUE(IsWindow(views[1]));
  for (int i = 2; i < 5; ++i) EXPECT_FALSE(IsWindow(views[i])) << "view " << i << " was to close";
  EXPECT_EQ(active(), views[1]);
  // The last keys, Ctrl's release among them, reach the view left active.
  EXPECT_EQ(count(WM_KEYUP, views[1]), 2);
}

TEST_F(MdiTest, AClickActivatesInItsTurnAmongTheKeys) {
  HWND a = child(u"A");
  HWND b = child(u"B");
  HWND c = child(u"C");
  ASSERT_EQ(active(), c);
  // Ctrl+F4, a click on A, Ctrl+F4, all while the program was busy.
  post_ctrl_f4(c);
  // After C closes, B would be next in line. The click makes A active before the second Ctrl+F4 is
  // taken, so A closes and B stays.
  lumette::core::post_input(a, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20), {});
  lumette::core::post_input(a, WM_LBUTTONUP, 0, MAKELPARAM(20, 20), {});
  post_ctrl_f4(c);
  EXPECT_EQ(active(), c) << "nothing happens before the loop takes the input";
  seen().clear();
  run_loop();
  EXPECT_FALSE(IsWindow(c));
  EXPECT_FALSE(IsWindow(a)) << "the second Ctrl+F4 closes the view clicked after the first";
  EXPECT_TRUE(IsWindow(b));
  // Keys follow the focus, but a mouse message stays with the window it was posted to.
  EXPECT_EQ(count(WM_LBUTTONDOWN, a), 1) << "the click is delivered to the window clicked";
}

TEST_F(MdiTest, AQueuedActivationWaitsForItsTurn) {
  HWND a = child(u"A");
  HWND b = child(u"B");
  post_ctrl_f4(b);
  lumette::core::post_activation(a, {});  // a click on A's caption after the keys
  MSG m;
  while (PeekMessageW(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&m);
  // That loop takes nothing but WM_PAINT, so it must neither carry out the activation nor let it
  // overtake the keys.
  EXPECT_EQ(active(), b) << "a loop for paints alone leaves the activation waiting";
  run_loop();
  // Had the activation come first, A would have been active when the keys were taken and would
  // have closed instead.
  EXPECT_FALSE(IsWindow(b)) << "Ctrl+F4 still goes to B, active when it is taken";
  EXPECT_TRUE(IsWindow(a));
  EXPECT_EQ(active(), a);
}

TEST_F(MdiTest, ALoneAltOrF10AsksForTheMenuBarAndAltMinusForTheChildsSystemMenu) {
  // A second, inactive child, so that the system menu cases show that the active one is chosen.
  child();
  HWND b = child();
  // The null backend opens no menu; it lists the requests, which are compared with each case's
  // expectation.
  auto& backend = lumette::null_backend();
  lumette::core::KeyState none, alt, shift;
  alt.alt = true;
  shift.shift = true;
  using Menus = std::vector<std::pair<HWND, char16_t>>;
  struct Case {
    const char* name;
    std::function<void()> keys;
    // The frame asked and the letter that picks a menu, or 0 for the bar alone.
    Menus menus;
    std::vector<HWND> system_menus;
  } cases[] = {
      {"a lone Alt", [&] { stroke(b, VK_MENU, alt); }, {{frame, 0}}, {}},
      {"Alt held down, repeating",
       [&] {
         stroke(b, VK_MENU, alt, true, false);
         // An automatic repeat: bit 30 says the key was already down, bit 29 that Alt is held. It
         // must not spoil the lone Alt.
         lumette::core::post_input(b, WM_SYSKEYDOWN, VK_MENU, 1 | LPARAM(1) << 29 | LPARAM(1) << 30, alt);
         stroke(b, VK_MENU, alt, false, true);
       },
       {{frame, 0}},
       {}},
      {"F10", [&] { stroke(b, VK_F10, none); }, {{frame, 0}}, {}},
      {"Shift+F10 is not the menu key", [&] { stroke(b, VK_F10, shift); }, {}, {}},
      {"Alt and a letter: that menu, no lone Alt",
       [&] {
         stroke(b, VK_MENU, alt, true, false);
         // The letter asks for its menu, in lower case. The release of Alt after it must not add a
         // request for the bar.
         stroke(b, 'F', alt);
         stroke(b, VK_MENU, alt, false, true);
       },
       {{frame, u'f'}},
       {}},
      {"Alt and a key between: no lone Alt",
       [&] {
         stroke(b, VK_MENU, alt, true, false);
         // An arrow picks no menu, yet it counts as a key in between, so the release of Alt asks
         // for nothing.
         stroke(b, VK_LEFT, alt);
         stroke(b, VK_MENU, alt, false, true);
       },
       {},
       {}},
      {"Alt+-: the active child's system menu",
       [&] {
         stroke(b, VK_MENU, alt, true, false);
         stroke(b, VK_OEM_MINUS, alt);
         stroke(b, VK_MENU, alt, false, true);
       },
       {},
       {b}},
      {"Alt+- on the keypad",
       [&] {
         stroke(b, VK_MENU, alt, true, false);
         stroke(b, VK_SUBTRACT, alt);
         stroke(b, VK_MENU, alt, false, true);
       },
       {},
       {b}},
      {"a lone Alt with the focus on the client", [&] { stroke(g_client, VK_MENU, alt); }, {{frame, 0}}, {}},
  };
  for (const Case& c : cases) {
    backend.keyboard_menus.clear();
    backend.system_menus.clear();
    // Only posts the strokes; the requests arise when run_loop() takes them.
    c.keys();
    run_loop();
    EXPECT_EQ(backend.keyboard_menus, c.menus) << c.name;
    EXPECT_EQ(backend.system_menus, c.system_menus) << c.name;
  }
  // The backend outlives this test, so the lists are left empty for the next.
  backend.keyboard_menus.clear();
  backend.system_menus.clear();
}

TEST_F(MdiTest, TranslateMessagePostsTheCharacterNextForItsWindow) {
  HWND a = child();
  lumette::core::KeyState none, shift, alt, ctrl;
  shift.shift = true;
  alt.alt = true;
  ctrl.control = true;
  struct Case {
    WPARAM vk;
    lumette::core::KeyState keys;
    UINT message;
    // The expected character. Ctrl and a letter give the letter's place in the alphabet: Ctrl+C
    // gives 3.
    WPARAM ch;
  } cases[] = {
      {'A', none, WM_CHAR, u'a'},          {'A', shift, WM_CHAR, u'A'},           {'1', shift, WM_CHAR, u'!'},
      {VK_OEM_MINUS, none, WM_CHAR, u'-'}, {VK_OEM_MINUS, alt, WM_SYSCHAR, u'-'}, {'C', ctrl, WM_CHAR, 3},
      {VK_RETURN, none, WM_CHAR, u'\r'},
  };
  for (const Case& c : cases) {
    // Down and up are both queued before the first is taken. The character posted by
    // TranslateMessage must still come out before the waiting release.
    stroke(a, c.vk, c.keys);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    TranslateMessage(&m);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, c.message) << "key " << c.vk;
    EXPECT_EQ(m.wParam, c.ch) << "key " << c.vk;
    EXPECT_EQ(m.hwnd, a);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(m.message == WM_KEYUP || m.message == WM_SYSKEYUP) << "then the key's release";
  }
  // F10 and the arrows make no character.
  for (WPARAM vk : {WPARAM(VK_F10), WPARAM(VK_LEFT)}) {
    // No release is posted, so the range from WM_KEYDOWN to WM_SYSCHAR below can find only a
    // character, and there must be none.
    stroke(a, vk, none, true, false);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    TranslateMessage(&m);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_KEYDOWN, WM_SYSCHAR, PM_REMOVE)) << "key " << vk;
  }
}

TEST_F(MdiTest, MoveAndSizeFromTheKeyboard) {
  HWND a = child();
  SetWindowPos(a, nullptr, 40, 40, 300, 200, SWP_NOZORDER);
  RECT start;
  GetWindowRect(a, &start);
  lumette::core::KeyState none;
  // Keys already on their way when the command comes, as from the menu.
  auto command = [&](WPARAM which, std::initializer_list<WPARAM> keys) {
    // The keys are queued first because the command runs a loop of its own and does not return
    // until Enter or Esc ends it.
    for (WPARAM vk : keys) stroke(a, vk, none);
    SendMessageW(a, WM_SYSCOMMAND, which, 0);
    RECT r;
    GetWindowRect(a, &r);
    // How far each edge has moved from start. start is captured by reference and not updated by
    // the moves, so the results of successive commands add up.
    return RECT{r.left - start.left, r.top - start.top, r.right - start.right, r.bottom - start.bottom};
  };
  auto same = [](RECT a, RECT b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  seen().clear();
  // Each arrow a step of 8 pixels; Enter keeps the place.
  EXPECT_TRUE(same(command(SC_MOVE, {VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN}), RECT{16, 8, 16, 8}));
  // One move must announce its beginning and its end once each, however many arrows it took.
  EXPECT_EQ(count(WM_ENTERSIZEMOVE, a), 1);
  EXPECT_EQ(count(WM_EXITSIZEMOVE, a), 1);
  // Esc puts it back where the move began.
  EXPECT_TRUE(same(command(SC_MOVE, {VK_LEFT, VK_UP, VK_ESCAPE}), RECT{16, 8, 16, 8}));
  // Sizing: the first arrow of a direction picks that edge, the next ones move it.
  EXPECT_TRUE(
      same(command(SC_SIZE, {VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_DOWN, VK_UP, VK_RETURN}), RECT{16, 8, 32, 0}));
  // The first Left only picks the left edge and the second moves it by 8, from 16 to 8. Up does
  // the same for the top, from 8 to 0. The right and bottom edges keep the values of the command
  // before.
  EXPECT_TRUE(same(command(SC_SIZE, {VK_LEFT, VK_LEFT, VK_UP, VK_UP, VK_RETURN}), RECT{8, 0, 32, 0}));
  EXPECT_TRUE(same(command(SC_SIZE, {VK_LEFT, VK_RIGHT, VK_ESCAPE}), RECT{8, 0, 32, 0}));
  // The caption stays within reach: far up and left, its middle stops at the client's corner.
  RECT far =
      command(SC_MOVE, {VK_UP, VK_UP, VK_UP, VK_UP, VK_UP, VK_UP, VK_UP, VK_UP, VK_UP, VK_UP, VK_RETURN});
  RECT r, client;
  GetWindowRect(a, &r);
  GetWindowRect(g_client, &client);
  EXPECT_LE(r.top, client.top) << "it went up";
  // Ten steps would lift the child 80 pixels from its place at 40, so the limit must stop it. With
  // a border of 4 and a caption of 23, the caption's middle is 4 + 11 pixels below the top, which
  // may thus lie at most 15 above the client.
  EXPECT_GE(r.top + 23 / 2, client.top - 4) << "but its caption's middle stays inside";
  (void)far;

  // Messages that are not keys are handled while it runs.
  stroke(a, VK_RIGHT, none);
  // Queued between the arrow and Enter, so the move's own loop has to dispatch it to the frame.
  PostMessageW(frame, WM_USER + 7, 0, 0);
  stroke(a, VK_RETURN, none);
  seen().clear();
  SendMessageW(a, WM_SYSCOMMAND, SC_MOVE, 0);
  EXPECT_EQ(count(WM_USER + 7, frame), 1);
  EXPECT_EQ(count(WM_KEYDOWN, a), 0) << "the keys were the move's";

  // Maximised, neither; minimised, no size. The keys stay where they are.
  for (int show : {SW_MAXIMIZE, SW_MINIMIZE}) {
    ShowWindow(a, show);
    // A maximised child refuses both commands. For a minimised one sizing is tried twice, since
    // moving it is allowed.
    for (WPARAM which : {WPARAM(SC_SIZE), WPARAM(show == SW_MAXIMIZE ? SC_MOVE : SC_SIZE)}) {
      GetWindowRect(a, &start);
      stroke(a, VK_RIGHT, none);
      SendMessageW(a, WM_SYSCOMMAND, which, 0);
      GetWindowRect(a, &r);
      EXPECT_TRUE(same(r, start)) << "show " << show;
      MSG m;
      // The arrow is still in the queue, so the command returned without starting a loop.
      EXPECT_TRUE(PeekMessageW(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) << "show " << show;
      // Clears the release that is left, so the next round starts with an empty queue.
      run_loop();
    }
    ShowWindow(a, SW_RESTORE);
  }
  // A minimised child moves.
  ShowWindow(a, SW_MINIMIZE);
  // The displacement is measured from here, so start is read again in the minimised state.
  GetWindowRect(a, &start);
  EXPECT_TRUE(same(command(SC_MOVE, {VK_RIGHT, VK_RETURN}), RECT{8, 0, 8, 0}));
}

// A maximised child hides its siblings: they tick but do not paint, and
// what restoring or closing it uncovers paints at once. A minimised child
// paints nothing until it is restored.
TEST_F(MdiTest, ChildrenUnderAMaximisedOrMinimisedOneDoNotPaint) {
  std::vector<HWND> kids;
  kids.reserve(4);
  for (int i = 0; i < 4; ++i) kids.push_back(child());
  HWND top = kids.back();
  ShowWindow(top, SW_MAXIMIZE);
  // Uses up the paints left from creation and maximising before anything is counted.
  pump();
  for (HWND k : kids) SetTimer(k, 1, 100, nullptr);
  seen().clear();
  // Each round moves the clock by one timer period and empties the queue. Invalidating after each
  // tick asks for a paint, which the same inner loop delivers if the window is visible; ten rounds
  // thus give ten paints.
  auto run = [&](int ticks) {
    for (int i = 0; i < ticks; ++i) {
      lumette::testing::advance_clock(100);
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&m);
        if (m.message == WM_TIMER) InvalidateRect(m.hwnd, nullptr, TRUE);
      }
    }
  };
  run(10);
  // Being hidden stops the paints, not the timers.
  for (HWND k : kids) EXPECT_EQ(count(WM_TIMER, k), 10);
  EXPECT_EQ(count(WM_PAINT, top), 10);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(count(WM_PAINT, kids[i]), 0) << "child " << i << " is hidden";

  // Restored, the others show again and paint before the next tick.
  ShowWindow(top, SW_RESTORE);
  seen().clear();
  pump();
  for (HWND k : kids) EXPECT_EQ(count(WM_PAINT, k), 1);

  // Maximised again, then closed: the next child takes its place,
  // maximised, and paints at once; the others show when it is restored.
  ShowWindow(top, SW_MAXIMIZE);
  // Leaves the hidden children with invalid areas, which must wait until those children show.
  run(2);
  seen().clear();
  DestroyWindow(top);
  pump();
  ASSERT_TRUE(IsZoomed(kids[2]));
  EXPECT_EQ(count(WM_PAINT, kids[2]), 1);
  // The maximised state passed to the third child, so the first two are still covered.
  EXPECT_EQ(count(WM_PAINT, kids[0]) + count(WM_PAINT, kids[1]), 0);
  ShowWindow(kids[2], SW_RESTORE);
  pump();
  // Several ticks invalidated these two while they were hidden, but the areas merge into a single
  // paint each.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(count(WM_PAINT, kids[i]), 1) << "child " << i;

  // Minimised: nothing to paint, the ticks go on; restored: painted at once.
  ShowWindow(kids[0], SW_MINIMIZE);
  pump();
  seen().clear();
  // With no visible region there is nothing to paint, however often the child is invalidated.
  EXPECT_TRUE(lumette::core::visible_region(kids[0]).empty());
  run(3);
  EXPECT_EQ(count(WM_TIMER, kids[0]), 3);
  EXPECT_EQ(count(WM_PAINT, kids[0]), 0);
  ShowWindow(kids[0], SW_RESTORE);
  seen().clear();
  pump();
  // One paint makes up for the three ticks that passed while the child was minimised.
  EXPECT_EQ(count(WM_PAINT, kids[0]), 1);
}
