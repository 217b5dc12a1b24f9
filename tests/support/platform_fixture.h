// The null backend on a hand-moved clock, a frame with an MDI client and a
// view window, for the drop and dialog tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/pump.h"
#include "testing.h"
#include "win32.h"

namespace runtime_test {

// What the test windows were told, and what each may do on a message.
struct Record {
  // In order of arrival, from frames and views alike; tests count in it instead of watching calls.
  std::vector<std::pair<HWND, UINT>> messages;
  // Runs after the message is logged and before the default processing, which it cannot prevent.
  std::function<void(HWND, UINT, WPARAM)> on_message;
  // A null window counts the message for all windows.
  int count(UINT message, HWND hwnd = nullptr) const {
    int n = 0;
    for (const auto& [h, m] : messages)
      if (m == message && (!hwnd || h == hwnd)) ++n;
    return n;
  }
};

// Window procedures are plain functions with no way to reach the fixture, so the record is one
// shared object. SetUp and TearDown replace it to keep tests apart.
inline Record& record() {
  static Record r;
  return r;
}

inline LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  record().messages.emplace_back(hwnd, message);
  if (record().on_message) record().on_message(hwnd, message, wParam);
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    // BeginPaint clears the update region. An area left invalid would make WM_PAINT ready again at
    // every peek, and pump() would not end.
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

inline LRESULT CALLBACK ViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  record().messages.emplace_back(hwnd, message);
  if (record().on_message) record().on_message(hwnd, message, wParam);
  // MDI children need this default procedure in place of DefWindowProcW, or activation and
  // maximising would not work with the client.
  return DefMDIChildProcW(hwnd, message, wParam, lParam);
}

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lumette::testing::use_null_backend(true);
    lumette::testing::reset_platform();
    record() = Record{};
    register_class(u"TestFrame", FrameProc);
    register_class(u"TestView", ViewProc);
  }
  void TearDown() override {
    lumette::testing::set_file_dialog_handler(nullptr);
    // Cleared before the reset: a handler refers to locals of a test body that has already
    // returned, and a message sent during the reset would call it.
    record() = Record{};
    lumette::testing::reset_platform();
  }

  static void register_class(const WCHAR* name, WNDPROC proc) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    wc.lpszClassName = name;
    // A failed assertion leaves only this function, not the test that called it.
    ASSERT_NE(RegisterClassExW(&wc), 0);
  }

  HWND make_frame() {
    return CreateWindowExW(0, u"TestFrame", u"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  HWND make_client(HWND frame) {
    // No window menu, and child identifiers from 50000.
    CLIENTCREATESTRUCT ccs{nullptr, 50000};
    return CreateWindowExW(0, u"mdiclient", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 600, 400,
                           frame, nullptr, GetModuleHandleW(nullptr), &ccs);
  }
  // WS_EX_MDICHILD requires the parent to be an MDI client, so pass the result of make_client, not
  // the frame.
  HWND make_view(HWND client) {
    return CreateWindowExW(WS_EX_MDICHILD, u"TestView", u"view", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                           10, 10, 200, 150, client, nullptr, GetModuleHandleW(nullptr), nullptr);
  }

  // Dispatches everything that is ready now.
  int pump() { return test_support::pump_ready(); }
};

}  // namespace runtime_test
