// The "More Windows..." dialog, run as a nested GetMessageW /
// DispatchMessageW loop of the core until it closes, as the platform's
// dialogs are: every other window keeps its timers and paints meanwhile. A
// quit message inside it ends it as cancelled and is posted again for the
// outer loop.
#include "dialogs/window_list.h"

#include "testing.h"
#include "window/backend.h"

namespace lumette {
namespace {

struct ListWait {
  bool closed = false;
  bool abandoned = false;
  bool inside_begin = true;
  int chosen = -1;
};

testing::WindowListHandler& handler() {
  static testing::WindowListHandler h;
  return h;
}

}  // namespace

void testing::set_window_list_handler(WindowListHandler h) {
  handler() = std::move(h);
}

bool null_window_list(const WindowListRequest& request, std::function<void(int)> done) {
  if (!handler()) return false;
  testing::WindowListHandler h = handler();  // it may replace itself while it runs
  h(request, std::move(done));
  return true;
}

int choose_window(const WindowListRequest& request) {
  auto wait = std::make_shared<ListWait>();
  const bool shown = backend().begin_window_list(request, [wait](int chosen) {
    if (wait->closed || wait->abandoned) return;
    wait->closed = true;
    wait->chosen = chosen;
    if (!wait->inside_begin) PostMessageW(nullptr, WM_NULL, 0, 0);  // wakes the loop below
  });
  wait->inside_begin = false;
  if (!shown) return -1;
  MSG msg;
  while (!wait->closed) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      wait->abandoned = true;
      if (*request.close) (*request.close)();
      PostQuitMessage(static_cast<int>(msg.wParam));
      return -1;
    }
    if (got == -1) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    if (request.owner && !IsWindow(request.owner)) break;  // the owner went away under it
  }
  if (!wait->closed) {
    wait->abandoned = true;
    if (*request.close) (*request.close)();
    return -1;
  }
  return wait->chosen;
}

}  // namespace lumette
