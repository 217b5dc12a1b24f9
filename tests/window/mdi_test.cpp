#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "fixture.h"

using namespace core_test;

namespace {

HWND g_client;

LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  seen().push_back({hwnd, message, wParam, lParam});
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefFrameProcW(hwnd, g_client, message, wParam, lParam);
}

class MdiTest : public CoreTest {
 protected:
  HWND frame = nullptr;
  HMENU window_menu = nullptr;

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
    CLIENTCREATESTRUCT ccs{window_menu, 50000};
    g_client = CreateWindowExW(0, u"mdiclient", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0,
                               frame, reinterpret_cast<HMENU>(1), GetModuleHandleW(nullptr), &ccs);
    ASSERT_NE(g_client, nullptr);
    RECT fc;
    GetClientRect(frame, &fc);
    SendMessageW(frame, WM_SIZE, 0, MAKELPARAM(fc.right, fc.bottom));
  }

  HWND child(const char16_t* caption = u"Child") {
    return CreateWindowExW(
        WS_EX_MDICHILD, u"RecorderChild", caption, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, g_client, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  HWND active() { return reinterpret_cast<HWND>(SendMessageW(g_client, WM_MDIGETACTIVE, 0, 0)); }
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
  EXPECT_EQ(GetMenuItemID(window_menu, 2), 50000u) << "identifiers are renumbered";
  SendMessageW(frame, WM_COMMAND, 50000, 0);
  EXPECT_EQ(active(), b);
  DestroyWindow(b);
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
        done(answer);
      });
  SendMessageW(frame, WM_COMMAND, 50009, 0);
  EXPECT_EQ(asked, 0) << "no tenth entry with nine children";

  kids.push_back(child(u"Tenth"));
  ASSERT_EQ(GetMenuItemCount(window_menu), 12);
  EXPECT_EQ(GetMenuItemID(window_menu, 10), 50008u);
  EXPECT_EQ(GetMenuItemID(window_menu, 11), 50009u);
  EXPECT_EQ(item_text(11), u"&More Windows...");
  EXPECT_EQ(GetMenuState(window_menu, 11, MF_BYPOSITION) & MF_CHECKED, 0u);

  struct Case {
    const char* name;
    int answer;     // the dialog's: a place in the list, or -1
    HWND iconic;    // minimised before the dialog opens
    HWND expected;  // active afterwards
  };
  ShowWindow(kids[3], SW_MINIMIZE);
  const Case cases[] = {
      {"cancelled", -1, nullptr, kids[9]},
      {"the first", 0, nullptr, kids[0]},
      {"an iconic one is restored", 3, kids[3], kids[3]},
      {"the tenth, past the menu", 9, nullptr, kids[9]},
  };
  for (const Case& c : cases) {
    answer = c.answer;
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
  lumette::testing::set_window_list_handler(nullptr);
  SendMessageW(frame, WM_COMMAND, 50009, 0);  // no dialog to be had: nothing happens
  EXPECT_EQ(active(), kids[9]);
}

TEST_F(MdiTest, TileAndCascadeKeepChildrenInsideTheClient) {
  std::vector<HWND> kids;
  for (int n = 1; n <= 5; ++n) {
    kids.push_back(child());
    for (UINT arrange : {static_cast<UINT>(WM_MDITILE), static_cast<UINT>(WM_MDICASCADE)}) {
      SendMessageW(g_client, arrange, MDITILE_VERTICAL, 0);
      RECT area;
      GetWindowRect(g_client, &area);
      RECT client_area;
      GetClientRect(g_client, &client_area);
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
      if (arrange == WM_MDITILE) {  // tiles fill the client exactly, without overlap
        EXPECT_EQ(covered, static_cast<long>(client_area.right) * client_area.bottom) << n << " children";
      }
    }
  }
  // Two children tile side by side.
  DestroyWindow(kids[4]);
  DestroyWindow(kids[3]);
  DestroyWindow(kids[2]);
  SendMessageW(g_client, WM_MDITILE, MDITILE_VERTICAL, 0);
  RECT r0, r1;
  GetWindowRect(kids[0], &r0);
  GetWindowRect(kids[1], &r1);
  EXPECT_EQ(r0.top, r1.top);
  EXPECT_NE(r0.left, r1.left);
}

TEST_F(MdiTest, CloseFromSystemCommandGoesThroughTheClient) {
  HWND a = child();
  SendMessageW(a, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(a));
  EXPECT_EQ(count(WM_CLOSE, a), 1);
  EXPECT_EQ(count(WM_DESTROY, a), 1);
}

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
  for (std::size_t i = 0; i < seen().size(); ++i) {
    if (seen()[i].message == WM_DESTROY && seen()[i].hwnd == frame) frame_at = i;
    if (seen()[i].message == WM_DESTROY && seen()[i].hwnd == a) child_at = i;
  }
  EXPECT_LT(frame_at, child_at);
  EXPECT_EQ(lumette::testing::live_windows(), 0u);
  EXPECT_EQ(lumette::testing::live_menus(), 0u);
  EXPECT_EQ(lumette::testing::live_dcs(), 0u);
  MSG m;
  EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0)) << "the frame posted its quit message";
}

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
