#include <string>

#include "fixture.h"

using namespace core_test;

namespace {
std::vector<UINT> posChangedFlags(HWND w) {
  std::vector<UINT> out;
  for (const Seen& s : seen())
    if (s.hwnd == w && s.message == WM_WINDOWPOSCHANGED) out.push_back(static_cast<UINT>(s.lParam));
  return out;
}
}  // namespace

TEST_F(CoreTest, MoveWithoutResizeKeepsSizeAndDoesNotRedraw) {
  HWND w = top();
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  seen().clear();
  RECT before;
  GetClientRect(w, &before);
  MoveWindow(w, 30, 40, 400, 300, TRUE);
  auto flags = posChangedFlags(w);
  ASSERT_EQ(flags.size(), 1u);
  EXPECT_TRUE(flags[0] & SWP_NOSIZE);
  EXPECT_FALSE(flags[0] & SWP_NOMOVE);
  EXPECT_EQ(count(WM_SIZE, w), 0);
  EXPECT_EQ(count(WM_MOVE, w), 1);
  EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
}

TEST_F(CoreTest, ResizeReportsSizeAndRedrawsWholeClient) {
  HWND w = top();
  pump();
  seen().clear();
  MoveWindow(w, 10, 10, 300, 200, TRUE);
  auto flags = posChangedFlags(w);
  ASSERT_EQ(flags.size(), 1u);
  EXPECT_FALSE(flags[0] & SWP_NOSIZE);
  ASSERT_EQ(count(WM_SIZE, w), 1);
  RECT client, update;
  GetClientRect(w, &client);
  for (const Seen& s : seen())
    if (s.message == WM_SIZE) {
      EXPECT_EQ(LOWORD(s.lParam), client.right);
      EXPECT_EQ(HIWORD(s.lParam), client.bottom);
    }
  // CS_HREDRAW | CS_VREDRAW: a smaller window still repaints all of itself.
  ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
  EXPECT_EQ(update.right, client.right);
  EXPECT_EQ(update.bottom, client.bottom);
  seen().clear();
  SetWindowPos(w, nullptr, 10, 10, 300, 200, SWP_NOZORDER);  // no change at all
  EXPECT_TRUE(posChangedFlags(w).empty());
}

TEST_F(CoreTest, WindowAndClientRectsAgree) {
  HWND w = top();
  RECT outer, client;
  GetWindowRect(w, &outer);
  GetClientRect(w, &client);
  EXPECT_EQ(outer.right - outer.left, 400);
  EXPECT_EQ(outer.bottom - outer.top, 300);
  EXPECT_LT(client.right, 400);
  EXPECT_LT(client.bottom, 300);
  POINT p{0, 0};
  ClientToScreen(w, &p);
  EXPECT_GT(p.x, outer.left);
  EXPECT_GT(p.y, outer.top);
  RECT desk;
  GetClientRect(GetDesktopWindow(), &desk);
  EXPECT_GT(desk.right, 0);
  EXPECT_GT(desk.bottom, 0);
}

namespace {

// A frame as the application makes it: 50 pixels in from each edge of the
// screen, its menu bar set while it is created.
LRESULT CALLBACK MenuFrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    HMENU bar = CreateMenu();
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), u"&File");
    SetMenu(hwnd, bar);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

struct ScreenCase {
  int screen_w, screen_h;
  RECT expected;  // the frame's window rect
};

}  // namespace

TEST_F(CoreTest, AFrameTooSmallToUseTakesTheLeastUsableSizeOnTheScreen) {
  register_class(u"MenuFrame", MenuFrameProc);
  // The null backend's plain theme: 4-pixel borders, a 23-pixel caption, a
  // 20-pixel menu bar; a frame needs 160 pixels across and 40 of client
  // area below its menu bar.
  const ScreenCase cases[] = {
      {1280, 800, {50, 50, 1230, 750}},  // room: 50 pixels in from each edge
      {100, 800, {0, 50, 160, 750}},     // too narrow: 160 wide, from the left edge
      {800, 100, {50, 9, 750, 100}},     // too low: 91 high, its foot on the screen's
      {200, 200, {40, 50, 200, 150}},    // too narrow: moved left until it fits
  };
  for (const ScreenCase& c : cases) {
    lumette::testing::set_screen_size(c.screen_w, c.screen_h);
    RECT d;
    GetClientRect(GetDesktopWindow(), &d);
    HWND frame = CreateWindowExW(0, u"MenuFrame", u"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, d.left + 50,
                                 d.top + 50, d.right - d.left - 100, d.bottom - d.top - 100, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(frame, nullptr);
    RECT r, client;
    GetWindowRect(frame, &r);
    GetClientRect(frame, &client);
    const std::string where = std::to_string(c.screen_w) + " x " + std::to_string(c.screen_h);
    EXPECT_EQ(r.left, c.expected.left) << where;
    EXPECT_EQ(r.top, c.expected.top) << where;
    EXPECT_EQ(r.right, c.expected.right) << where;
    EXPECT_EQ(r.bottom, c.expected.bottom) << where;
    EXPECT_GE(client.bottom, 40) << where << ": a client area to use";
    DestroyWindow(frame);
  }
}

TEST_F(CoreTest, OnlyFramedTopLevelWindowsAreKeptUsable) {
  // A popup without a caption, and a child, keep the size they ask for.
  HWND popup = CreateWindowExW(0, u"Recorder", u"", WS_POPUP, 1270, 10, 5, 5, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  RECT r;
  GetWindowRect(popup, &r);
  EXPECT_EQ(r.left, 1270);
  EXPECT_EQ(r.right - r.left, 5);
  HWND parent = top();
  HWND child = CreateWindowExW(0, u"Recorder", u"", WS_CHILD | WS_CAPTION, 0, 0, 3, 3, parent, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  GetClientRect(child, &r);
  EXPECT_LE(r.right, 3);
  // A frame placed where it fits keeps its place when it grows.
  HWND frame = CreateWindowExW(0, u"Recorder", u"", WS_OVERLAPPEDWINDOW, 300, 200, 10, 10, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  GetWindowRect(frame, &r);
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 200);
  EXPECT_EQ(r.right - r.left, 160);
  EXPECT_EQ(r.bottom - r.top, 71) << "27 of caption and border above, 4 below, 40 of client area";
  // Minimised, it keeps its icon's size when its insets change.
  ShowWindow(frame, SW_MINIMIZE);
  RECT icon;
  GetWindowRect(frame, &icon);
  SetMenu(frame, CreateMenu());
  GetWindowRect(frame, &r);
  EXPECT_EQ(r.bottom - r.top, icon.bottom - icon.top);
  EXPECT_EQ(r.top, icon.top);
}
