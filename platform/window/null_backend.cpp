// The null backend: a clock, a desktop of the size a test sets, fixed
// non-client metrics and the test's dialogs.
#include "window/null_backend.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace lumette {

std::int64_t NullBackend::now_ms() {
  if (manual) return clock;
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void NullBackend::wait(std::int64_t deadline) {
  if (deadline < 0) {
    std::fprintf(stderr, "lumette: GetMessageW would wait for ever: nothing is posted and no timer runs\n");
    std::abort();
  }
  if (manual) {
    if (deadline > clock) clock = deadline;
  } else {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::milliseconds(deadline)));
  }
}

RECT NullBackend::desktop_rect() {
  return desktop;
}

Insets NullBackend::nonclient_insets(const Window& w) {
  // Fixed metrics of a plain desktop theme.
  Insets in;
  if (!w.is_child() || w.is_mdi_child()) {
    const int border = (w.style & WS_THICKFRAME) ? 4 : (w.style & WS_BORDER) ? 1 : 0;
    in.left = in.right = in.bottom = border;
    in.top = border + ((w.style & WS_CAPTION) == WS_CAPTION ? 23 : 0);
    if (!w.is_child() && w.menu) in.top += 20;
  }
  return in;
}

SIZE NullBackend::min_window_size(const Window& w) {
  // Room for the caption's icon and buttons and a little of its text; the
  // insets hold the caption and the menu bar, and 40 pixels of client area
  // go below them.
  return SIZE{160, w.nc.top + w.nc.bottom + 40};
}

bool NullBackend::begin_file_dialog(const FileDialogRequest& request,
                                    std::function<void(const FileDialogResult&)> done) {
  if (!file_dialog) return false;
  const FileDialogHandler handler = file_dialog;  // it may replace itself while it runs
  handler(request, std::move(done));
  return true;
}

bool NullBackend::begin_window_list(const WindowListRequest& request, std::function<void(int)> done) {
  if (!window_list) return false;
  const WindowListHandler handler = window_list;  // it may replace itself while it runs
  handler(request, std::move(done));
  return true;
}

NullBackend& null_backend() {
  static NullBackend b;
  return b;
}

}  // namespace lumette
