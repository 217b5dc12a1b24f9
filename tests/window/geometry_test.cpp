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
