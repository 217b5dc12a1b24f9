// Painting follows what can be seen: a window's visible region, and no
// WM_PAINT while it is empty, its update region kept for when it shows.
#include <vector>

#include "fixture.h"

using namespace core_test;

namespace {

// Gives each test a visible parent to fill with overlapping children. WS_POPUP without a caption
// or border leaves the whole 400 x 300 as client area, and the table below relies on that: a child
// placed at 350,250 with size 100 x 100 shows exactly 50 x 50.
class PaintTest : public CoreTest {
 protected:
  HWND parent = nullptr;
  void SetUp() override {
    CoreTest::SetUp();
    // A plain top-level window: its client area is 400 x 300 less the
    // borders and caption; children get no borders of their own.
    parent = CreateWindowExW(0, u"Recorder", u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent, nullptr);
  }
  // Position is in the parent's client coordinates, and w and h are sizes, not edges. Passing 0
  // for extra drops WS_CLIPSIBLINGS, and the window's visible region then ignores the siblings
  // above it.
  HWND kid(int x, int y, int w, int h, DWORD extra = WS_CLIPSIBLINGS) {
    return CreateWindowExW(0, u"Recorder", u"kid", WS_CHILD | WS_VISIBLE | extra, x, y, w, h, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  }
  static std::vector<RECT> region(HWND w) { return lumette::core::visible_region(w); }
};

// Compares without regard to order, but rect by rect: the same area cut up differently does not
// match. It relies on neither list repeating a rect, which holds for the disjoint pieces of a
// region.
bool same(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  if (a.size() != b.size()) return false;
  for (const RECT& r : a) {
    bool found = false;
    for (const RECT& s : b)
      found = found || (r.left == s.left && r.top == s.top && r.right == s.right && r.bottom == s.bottom);
    if (!found) return false;
  }
  return true;
}

std::string show(const std::vector<RECT>& v) {
  std::string s;
  for (const RECT& r : v)
    s += "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + "} ";
  return s.empty() ? "(empty)" : s;
}

}  // namespace

TEST_F(PaintTest, VisibleRegionIsWhatSiblingsAboveAndTheParentLeave) {
  struct Case {
    const char* what;
    RECT below, above;  // window rects in the parent's client area; `above` is created later, so on top
    DWORD below_style;
    std::vector<RECT> want;  // in the lower window's client coordinates
  };
  // In the hole case the cover takes 25 to 75 both ways out of 100 x 100, leaving full-width bands
  // above and below and a 25-wide piece on each side. Results are relative to the lower window, so
  // one at 10,10 to 60,60 that keeps everything gives 0,0,50,50.
  const std::vector<Case> cases = {
      {"apart", {0, 0, 100, 100}, {200, 0, 300, 100}, WS_CLIPSIBLINGS, {{0, 0, 100, 100}}},
      {"right half covered", {0, 0, 100, 100}, {50, 0, 150, 100}, WS_CLIPSIBLINGS, {{0, 0, 50, 100}}},
      {"a hole in the middle",
       {0, 0, 100, 100},
       {25, 25, 75, 75},
       WS_CLIPSIBLINGS,
       {{0, 0, 100, 25}, {0, 75, 100, 100}, {0, 25, 25, 75}, {75, 25, 100, 75}}},
      {"wholly covered", {10, 10, 60, 60}, {0, 0, 100, 100}, WS_CLIPSIBLINGS, {}},
      {"covered, but it does not clip its siblings", {10, 10, 60, 60}, {0, 0, 100, 100}, 0, {{0, 0, 50, 50}}},
      {"half outside the parent", {350, 250, 450, 350}, {0, 0, 10, 10}, WS_CLIPSIBLINGS, {{0, 0, 50, 50}}},
      {"wholly outside the parent", {500, 0, 600, 100}, {0, 0, 10, 10}, WS_CLIPSIBLINGS, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND below = kid(c.below.left, c.below.top, c.below.right - c.below.left, c.below.bottom - c.below.top,
                     c.below_style);
    HWND above = kid(c.above.left, c.above.top, c.above.right - c.above.left, c.above.bottom - c.above.top);
    EXPECT_TRUE(same(region(below), c.want)) << "got " << show(region(below)) << ", want " << show(c.want);
    // Both go before the next case, or they would stay as siblings and cover parts of the next
    // pair.
    DestroyWindow(above);
    DestroyWindow(below);
  }
}

TEST_F(PaintTest, ACoveredWindowKeepsItsUpdateRegionAndPaintsWhenUncovered) {
  // The lower window spans 10 to 60 both ways, wholly inside the cover's 0 to 100.
  HWND below = kid(10, 10, 50, 50);
  HWND above = kid(0, 0, 100, 100);
  pump();
  seen().clear();

  InvalidateRect(below, nullptr, TRUE);
  pump();
  EXPECT_EQ(count(WM_PAINT, below), 0) << "nothing of it can be seen";
  RECT update{};
  EXPECT_TRUE(GetUpdateRect(below, &update, FALSE)) << "the update region is kept";
  EXPECT_EQ(update.right, 50);
  // UpdateWindow sends WM_PAINT directly instead of through the queue, so it needs its own check
  // besides pump().
  UpdateWindow(below);
  EXPECT_EQ(count(WM_PAINT, below), 0) << "UpdateWindow paints only what shows";

  // One pixel column uncovered is enough to paint, at once, once.
  SetWindowPos(above, nullptr, 11, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The cover now starts at x = 11 and the lower window at x = 10, so what shows is one strip from
  // 0 to 1 in client coordinates.
  ASSERT_EQ(region(below).size(), 1u);
  EXPECT_EQ(region(below)[0].right, 1);
  pump();
  EXPECT_EQ(count(WM_PAINT, below), 1);
  EXPECT_EQ(pump(), 0);

  // Covered again, invalidated, then the cover goes away three ways.
  SetWindowPos(above, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Hide the cover, raise the lower window, destroy the cover. Destroying must stay last, because
  // every round of the loop uses the cover again.
  const std::vector<void (*)(HWND, HWND)> uncover = {
      [](HWND, HWND a) { ShowWindow(a, SW_HIDE); },
      [](HWND b, HWND) { SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); },
      [](HWND, HWND a) { DestroyWindow(a); },
  };
  int painted = 1;
  for (auto how : uncover) {
    // Undoes the round before: the cover is shown again if it was hidden, then put back on top in
    // case the lower window was raised. The pump after that uses up paints caused by the
    // rearranging before the record is cleared.
    if (!IsWindowVisible(above)) ShowWindow(above, SW_SHOWNA);
    SetWindowPos(above, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    pump();
    seen().clear();
    InvalidateRect(below, nullptr, FALSE);
    pump();
    // Asserted so that the single paint counted after how() can only have come from the
    // uncovering.
    ASSERT_EQ(count(WM_PAINT, below), 0);
    how(below, above);
    pump();
    EXPECT_EQ(count(WM_PAINT, below), 1) << "uncovering way " << painted;
    ++painted;
  }
}

TEST_F(PaintTest, TimersOfAnUnseenWindowKeepTicking) {
  HWND below = kid(10, 10, 50, 50);
  kid(0, 0, 100, 100);
  pump();
  seen().clear();
  SetTimer(below, 1, 100, nullptr);
  // Each round moves the clock by exactly one timer period, so ten rounds must give ten ticks.
  for (int i = 0; i < 10; ++i) {
    lumette::testing::advance_clock(100);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&m);
      // Every tick asks for a repaint, as an animation would. The request stays pending because
      // the cover hides the whole window; if it did become a WM_PAINT, this same loop would fetch
      // and dispatch it, and the last count would show it.
      if (m.message == WM_TIMER) InvalidateRect(below, nullptr, FALSE);
    }
  }
  EXPECT_EQ(count(WM_TIMER, below), 10);
  EXPECT_EQ(count(WM_PAINT, below), 0);
}
