// Shared set-up for the window core's tests: the null backend on a clock
// the test moves, a recording window class, and a clean core per test.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "support/pump.h"
#include "testing.h"
#include "win32.h"
#include "window/core.h"

namespace core_test {

struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

inline std::vector<Seen>& seen() {
  static std::vector<Seen> log;
  return log;
}

inline int count(UINT message, HWND hwnd = nullptr) {
  int n = 0;
  for (const Seen& s : seen())
    if (s.message == message && (!hwnd || s.hwnd == hwnd)) ++n;
  return n;
}

// Records every message, then behaves as a default window would.
inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  seen().push_back({hwnd, message, wParam, lParam});
  if (message == WM_WINDOWPOSCHANGED) {
    // Keep a copy of the flags: the WINDOWPOS dies with the call.
    seen().back().lParam = lParam ? static_cast<LPARAM>(reinterpret_cast<WINDOWPOS*>(lParam)->flags) : -1;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

inline LRESULT CALLBACK RecordingChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  seen().push_back({hwnd, message, wParam, lParam});
  if (message == WM_WINDOWPOSCHANGED)
    seen().back().lParam = lParam ? static_cast<LPARAM>(reinterpret_cast<WINDOWPOS*>(lParam)->flags) : -1;
  return DefMDIChildProcW(hwnd, message, wParam, lParam);
}

inline void register_class(const WCHAR* name, WNDPROC proc, UINT style = 0) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  wc.lpszClassName = name;
  ASSERT_NE(RegisterClassExW(&wc), 0);
}

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lumette::testing::use_null_backend(true);
    lumette::testing::reset_platform();
    seen().clear();
    register_class(u"Recorder", RecordingProc, CS_HREDRAW | CS_VREDRAW);
    register_class(u"RecorderChild", RecordingChildProc, CS_HREDRAW | CS_VREDRAW);
  }
  void TearDown() override {
    lumette::testing::reset_platform();
    lumette::testing::set_screen_size(1280, 800);
  }

  HWND top(DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE) {
    return CreateWindowExW(0, u"Recorder", u"top", style, 10, 10, 400, 300, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  }
  // Drains everything that is ready now, dispatching it.
  int pump() { return test_support::pump_ready(); }
};

}  // namespace core_test
