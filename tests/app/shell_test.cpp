// Start-up, the message loop, the frame's menu bar and its commands.
#include <algorithm>
#include <functional>

#include "app/app_support.h"
#include "shellapi/drop.h"
#include "window/core.h"

using namespace app_test;
namespace lt = lumette::testing;

namespace {

using ShellTest = AppTest;

std::u16string MenuText(HMENU menu, int position) {
  WCHAR text[128] = {};
  GetMenuStringW(menu, position, text, 128, MF_BYPOSITION);
  return text;
}

struct ItemCase {
  UINT id;  // 0 with an empty text: a separator
  const char16_t* text;
};
struct PopupCase {
  const char16_t* text;
  std::vector<ItemCase> items;
};

TEST_F(ShellTest, MenuBarHoldsTheThreePopupsAndTheirItems) {
  const std::vector<PopupCase> expected = {
      {u"&File", {{101, u"&Load Bitmap"}, {0, u""}, {105, u"E&xit"}}},
      {u"&Timers", {{201, u"&Start Timer"}, {202, u"Stop &Timer"}}},
      {u"&Windows", {{301, u"&New OpenGL window"}, {0, u""}, {27, u"&Tile"}, {26, u"&Cascade"}}},
  };
  HMENU bar = GetMenu(frame);
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(GetMenuItemCount(bar), 3);
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE(::testing::Message() << "popup " << p);
    EXPECT_EQ(MenuText(bar, p), expected[p].text);
    EXPECT_TRUE(GetMenuState(bar, p, MF_BYPOSITION) & MF_POPUP);
    HMENU popup = GetSubMenu(bar, p);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(GetMenuItemCount(popup), static_cast<int>(expected[p].items.size()));
    for (int i = 0; i < GetMenuItemCount(popup); ++i) {
      SCOPED_TRACE(::testing::Message() << "item " << i);
      const ItemCase& item = expected[p].items[i];
      const bool separator = (GetMenuState(popup, i, MF_BYPOSITION) & MF_SEPARATOR) != 0;
      EXPECT_EQ(separator, item.id == 0);
      if (!separator) {
        EXPECT_EQ(GetMenuItemID(popup, i), item.id);
        EXPECT_EQ(MenuText(popup, i), item.text);
        // A plain item: neither greyed, disabled nor checked.
        EXPECT_EQ(GetMenuState(popup, i, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED), 0u);
      }
    }
  }
}

TEST_F(ShellTest, FrameStandsFiftyPixelsInFromTheDesktop) {
  RECT desktop, r;
  GetClientRect(GetDesktopWindow(), &desktop);
  GetWindowRect(frame, &r);
  EXPECT_EQ(r.left, desktop.left + 50);
  EXPECT_EQ(r.top, desktop.top + 50);
  EXPECT_EQ(r.right, desktop.right - 50);
  EXPECT_EQ(r.bottom, desktop.bottom - 50);
  EXPECT_TRUE(IsWindowVisible(frame));
  WCHAR caption[64];
  GetWindowTextW(frame, caption, 64);
  EXPECT_EQ(std::u16string(caption), u"Lumette Example");
  // The client fills the frame's client area.
  RECT client, area;
  GetClientRect(frame, &client);
  GetClientRect(g_hwndMDIClient, &area);
  EXPECT_EQ(area.right, client.right);
  EXPECT_EQ(area.bottom, client.bottom);
}

// What the desktop and the platform read off the program's windows: the
// class each was made from and the styles it was made with.
struct MadeCase {
  const char* what;
  const char16_t* class_name;
  UINT class_style;
  bool own_class;  // registered by the program, with an icon, cursor and brush
  bool instance;   // the class names the module's instance
  const char16_t* caption;
  DWORD style;     // exactly these: the MDI client adds WS_CLIPSIBLINGS to its children
  DWORD ex_style;  // exactly these: a window that takes drops has WS_EX_ACCEPTFILES
};

TEST_F(ShellTest, TheWindowsAreMadeFromTheirClassesWithTheirStyles) {
  HWND view = OpenView();
  const std::vector<std::pair<HWND, MadeCase>> cases = {
      {frame,
       {"frame", u"Windows Tessel", 0, true, true, u"Lumette Example", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
        WS_EX_ACCEPTFILES}},
      {g_hwndMDIClient,
       {"MDI client", u"mdiclient", 0, false, false, u"",
        WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL, 0}},
      {view,
       {"view", u"Lumette_Child", CS_HREDRAW | CS_VREDRAW, true, false, u"Lumette Client",
        WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS, WS_EX_MDICHILD | WS_EX_ACCEPTFILES}},
  };
  for (const auto& [hwnd, c] : cases) {
    SCOPED_TRACE(c.what);
    const lumette::Window* w = lumette::window_of(hwnd);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->cls->name, c.class_name);
    EXPECT_EQ(w->style, c.style) << std::hex << "0x" << w->style << " instead of 0x" << c.style;
    EXPECT_EQ(w->ex_style, c.ex_style);
    WCHAR caption[64] = {};
    GetWindowTextW(hwnd, caption, 64);
    EXPECT_EQ(std::u16string(caption), c.caption);
    if (!c.own_class) continue;
    EXPECT_EQ(w->cls->style, c.class_style);
    EXPECT_EQ(w->cls->icon, LoadIconW(NULL, IDI_APPLICATION));
    EXPECT_EQ(w->cls->cursor, LoadCursorW(NULL, IDC_ARROW));
    EXPECT_EQ(w->cls->background, GetStockObject(NULL_BRUSH)) << "the class would paint a background";
    EXPECT_EQ(w->cls->instance, c.instance ? GetModuleHandleW(NULL) : nullptr);
  }
  // The client lists the views at the foot of the File popup, from 50000.
  const lumette::MdiClientState* mdi = lumette::window_of(g_hwndMDIClient)->mdi.get();
  ASSERT_NE(mdi, nullptr);
  EXPECT_EQ(mdi->window_menu, GetSubMenu(GetMenu(frame), 0));
  EXPECT_EQ(mdi->first_child_id, 50000u);
  // The view's record hangs off it by the name the other parts look for.
  EXPECT_EQ(GetPropW(view, u"OurDataStructure"), Record(view));
}

// The identifiers of the File popup's items below its own three (Load
// Bitmap, the separator, Exit): the window list's entries, and the separator
// that the list puts above them (0).
std::vector<UINT> WindowList(HWND frame) {
  std::vector<UINT> ids;
  HMENU file = GetSubMenu(GetMenu(frame), 0);
  for (int i = 3; i < GetMenuItemCount(file); ++i)
    if (GetMenuItemID(file, i) != 0) ids.push_back(GetMenuItemID(file, i));
  return ids;
}

TEST_F(ShellTest, NewWindowOpensAnEmptyViewListedInTheFileMenu) {
  Command(IDM_NEW_WINDOW);
  ASSERT_EQ(ViewCount(), 1u);
  HWND first = ActiveView();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Record(first)->texture, 0u);
  EXPECT_EQ(WindowList(frame).size(), 1u);

  // A new view leaves those already open where they are.
  MoveWindow(first, 7, 9, 210, 160, TRUE);
  const RECT before = lumette::window_of(first)->rect;
  Command(IDM_NEW_WINDOW);
  HWND second = ActiveView();
  EXPECT_NE(second, first);
  const RECT after = lumette::window_of(first)->rect;
  EXPECT_TRUE(after.left == before.left && after.top == before.top && after.right == before.right &&
              after.bottom == before.bottom)
      << "a new view moved the first one";
  const std::vector<UINT> list = WindowList(frame);
  // The window list counts up from 50000.
  ASSERT_EQ(list, (std::vector<UINT>{50000, 50001}));

  // Choosing the first entry goes through default frame processing.
  Command(list[0]);
  EXPECT_EQ(ActiveView(), first);
}

TEST_F(ShellTest, TimerCommandsActOnTheActiveViewOnly) {
  Command(IDM_START_TIMER);  // no view: nothing to do
  Command(IDM_STOP_TIMER);
  HWND a = OpenView();
  HWND b = OpenView();
  ASSERT_EQ(ActiveView(), b);
  Command(IDM_STOP_TIMER);  // no timer runs: nothing changes
  Command(IDM_START_TIMER);
  Command(IDM_START_TIMER);  // the same timer again: still one tick a period
  Ticks(4);
  EXPECT_EQ(Record(b)->xrot, 4.0f);
  EXPECT_EQ(Record(a)->xrot, 0.0f);

  Activate(a);
  Command(IDM_START_TIMER);
  Ticks(2);
  Command(IDM_STOP_TIMER);
  Ticks(3);
  EXPECT_EQ(Record(a)->xrot, 2.0f);
  EXPECT_EQ(Record(b)->xrot, 9.0f);
  EXPECT_EQ(Record(b)->yrot, 9.0f);
}

std::vector<RECT> ViewRects(const std::vector<HWND>& views) {
  std::vector<RECT> out;
  out.reserve(views.size());
  for (HWND v : views) out.push_back(lumette::window_of(v)->rect);
  return out;
}

bool Inside(const RECT& r, const RECT& area) {
  return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}

TEST_F(ShellTest, TileAndCascadeArrangeTheViewsInsideTheClient) {
  std::vector<HWND> views = {OpenView(), OpenView(), OpenView()};
  for (HWND v : views) MoveWindow(v, 5, 5, 200, 150, TRUE);
  RECT area;
  GetClientRect(g_hwndMDIClient, &area);

  Command(IDM_TILE);
  std::vector<RECT> tiled = ViewRects(views);
  int covered = 0;
  for (std::size_t i = 0; i < tiled.size(); ++i) {
    EXPECT_TRUE(Inside(tiled[i], area)) << "view " << i;
    covered += (tiled[i].right - tiled[i].left) * (tiled[i].bottom - tiled[i].top);
    for (std::size_t j = 0; j < i; ++j) {
      const bool apart = tiled[i].left >= tiled[j].right || tiled[j].left >= tiled[i].right ||
                         tiled[i].top >= tiled[j].bottom || tiled[j].top >= tiled[i].bottom;
      EXPECT_TRUE(apart) << "views " << j << " and " << i << " overlap";
    }
  }
  EXPECT_EQ(covered, area.right * area.bottom) << "tiled views should fill the client";
  // Tiled vertically: in columns side by side, so of three views one stands
  // alone in its column, the client's whole height, and none spans its width.
  const auto full_height = [&](const RECT& r) { return r.top == 0 && r.bottom == area.bottom; };
  const auto full_width = [&](const RECT& r) { return r.left == 0 && r.right == area.right; };
  EXPECT_EQ(std::count_if(tiled.begin(), tiled.end(), full_height), 1);
  EXPECT_EQ(std::count_if(tiled.begin(), tiled.end(), full_width), 0);

  Command(IDM_CASCADE);
  std::vector<RECT> cascaded = ViewRects(views);
  for (std::size_t i = 0; i < cascaded.size(); ++i) EXPECT_TRUE(Inside(cascaded[i], area)) << "view " << i;
  std::vector<POINT> corners;
  corners.reserve(cascaded.size());
  for (const RECT& r : cascaded) corners.push_back({r.left, r.top});
  std::sort(corners.begin(), corners.end(), [](POINT a, POINT b) { return a.x < b.x; });
  for (std::size_t i = 1; i < corners.size(); ++i) {
    EXPECT_GT(corners[i].x, corners[i - 1].x);
    EXPECT_GT(corners[i].y, corners[i - 1].y) << "cascaded views step down and right together";
  }
}

// The whole program through WinMain's own loop, driven by what a user would
// do: input posted to the frame as soon as it exists.
std::function<void(HWND)> g_on_frame_created;
int g_views_destroyed = 0, g_textures_destroyed = 0, g_ticks = 0;
void WatchForTheFrame(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message == WM_DESTROY && GetViewRecord(hwnd)) {
    ++g_views_destroyed;
    if (GetViewRecord(hwnd)->texture) ++g_textures_destroyed;
  }
  // The view's timer runs, so a loop that never ends ticks for ever: end it
  // after a thousand ticks, and fail.
  if (message == WM_TIMER && ++g_ticks == 1000) PostQuitMessage(0);
  WCHAR name[64] = {};
  if (message != WM_CREATE || !GetClassNameW(hwnd, name, 64) || std::u16string(name) != u"Windows Tessel")
    return;
  if (g_on_frame_created) g_on_frame_created(hwnd);
}

struct EndCase {
  const char* name;
  UINT message;
  WPARAM wParam;
};

TEST(WinMainTest, ExitAndClosingEndTheLoopWithZeroAndReleaseEverything) {
  for (const EndCase c :
       {EndCase{"Exit", WM_COMMAND, IDM_EXIT}, EndCase{"caption close", WM_SYSCOMMAND, SC_CLOSE}}) {
    SCOPED_TRACE(c.name);
    lt::use_null_backend();
    lt::reset_platform();
    TempDir dir;
    WriteBmp(dir / "a.bmp", 2, 2, kQuadrants);
    // Two views, one opened by a dropped picture, a running timer, then the end.
    g_views_destroyed = g_textures_destroyed = g_ticks = 0;
    g_on_frame_created = [&](HWND frame) {
      PostMessageW(frame, WM_COMMAND, IDM_NEW_WINDOW, 0);
      lumette::post_drop(frame, {dir / "a.bmp"}, POINT{10, 10}, {});
      PostMessageW(frame, WM_COMMAND, IDM_START_TIMER, 0);
      PostMessageW(frame, c.message, c.wParam, 0);
    };
    lumette::core::set_message_observer(WatchForTheFrame);
    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, SW_SHOWDEFAULT), 0);
    lumette::core::set_message_observer(nullptr);
    g_on_frame_created = nullptr;
    EXPECT_LT(g_ticks, 1000) << "the loop did not end";
    EXPECT_EQ(g_views_destroyed, 2);
    EXPECT_EQ(g_textures_destroyed, 1) << "the dropped picture's view should have held it to the end";
    EXPECT_EQ(lt::live_windows(), 0u);
    EXPECT_EQ(lt::live_gl_contexts(), 0u);
    EXPECT_EQ(lt::live_dcs(), 0u);
    EXPECT_EQ(lt::live_menus(), 0u);
    EXPECT_EQ(lt::live_drops(), 0u);
    lt::reset_platform();
  }
}

LRESULT CALLBACK RefusingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) return -1;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST(WinMainTest, ReturnsOneWhenTheFrameCannotBeCreated) {
  lt::use_null_backend();
  lt::reset_platform();
  // The frame's class name already stands for a class whose windows refuse
  // to be created.
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = RefusingProc;
  wc.lpszClassName = u"Windows Tessel";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, SW_SHOWDEFAULT), 1);
  EXPECT_EQ(lt::live_windows(), 0u);
  lt::reset_platform();
}

}  // namespace
