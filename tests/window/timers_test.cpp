/*
 * Checks when WM_TIMER ticks arrive, with time read and moved through the test clock. Each test
 * makes its windows with top(), sets timers, then either runs the loop to a set time with
 * ticks_until or jumps the clock and counts what pump() delivers.
 */
#include "fixture.h"

using namespace core_test;
using lumette::testing::advance_clock;
using lumette::testing::clock_ms;

namespace {
// Runs the loop until the clock reaches `end`, counting the ticks of `w`.
int ticks_until(HWND w, std::int64_t end) {
  int n = 0;
  MSG m;
  while (clock_ms() < end) {
    if (!GetMessageW(&m, nullptr, 0, 0)) break;
    // The clock is read again because it may pass `end` while GetMessageW waits; a tick exactly at
    // `end` still counts.
    if (m.message == WM_TIMER && m.hwnd == w && clock_ms() <= end) ++n;
    DispatchMessageW(&m);
  }
  return n;
}
}  // namespace

TEST_F(CoreTest, TimerGivesOneTickPerPeriodOverALongRun) {
  HWND w = top();
  const std::int64_t start = clock_ms();
  SetTimer(w, 1, 100, nullptr);
  EXPECT_EQ(ticks_until(w, start + 60000), 600);
}

TEST_F(CoreTest, SettingTheSameTimerAgainReplacesIt) {
  HWND w = top();
  const std::int64_t start = clock_ms();
  SetTimer(w, 1, 100, nullptr);
  advance_clock(50);
  SetTimer(w, 1, 100, nullptr);  // restarts from now, still one timer
  // Ticks fall at start + 150, 250, ... 1050, which is ten; a surviving first timer would add its
  // own.
  EXPECT_EQ(ticks_until(w, start + 50 + 1000), 10);
}

TEST_F(CoreTest, StallMergesMissedTicksIntoOne) {
  HWND w = top();
  pump();
  SetTimer(w, 1, 100, nullptr);
  advance_clock(1050);  // ten periods pass without the loop running
  EXPECT_EQ(pump(), 1);
  // The clock reaches 1099 here and 1100 after the next step, where the eleventh period ends.
  advance_clock(49);
  EXPECT_EQ(pump(), 0) << "the next tick keeps to the original period grid";
  advance_clock(1);
  EXPECT_EQ(pump(), 1);
}

TEST_F(CoreTest, KillTimerAndDestroyedWindowsStopTicks) {
  HWND w = top();
  HWND other = top();
  pump();
  EXPECT_FALSE(KillTimer(w, 1)) << "no such timer";
  SetTimer(w, 1, 100, nullptr);
  SetTimer(other, 1, 100, nullptr);
  EXPECT_TRUE(KillTimer(w, 1));
  DestroyWindow(other);
  advance_clock(1000);
  EXPECT_EQ(pump(), 0);
}

TEST_F(CoreTest, TwoWindowsTickIndependently) {
  HWND a = top();
  HWND b = top();
  pump();
  seen().clear();
  SetTimer(a, 1, 100, nullptr);
  advance_clock(50);
  SetTimer(b, 1, 100, nullptr);
  // 50 + 19 * 25 = 525: `a` ticks at 100 to 500, `b` at 150 to 450.
  for (int i = 0; i < 19; ++i) {  // to t = 525
    advance_clock(25);
    pump();
  }
  EXPECT_EQ(count(WM_TIMER, a), 5);
  EXPECT_EQ(count(WM_TIMER, b), 4);
}
