// The null backend: the window core with no screen. Tests use it with a
// clock they move by hand; tools that need no window (bmpdump) run on it
// with the real clock.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "dialogs/file_dialog.h"
#include "testing.h"
#include "window/backend.h"
#include "window/state.h"

namespace lumette {

namespace {

class NullBackend final : public Backend {
 public:
  bool manual = false;
  std::int64_t clock = 0;

  std::int64_t now_ms() override {
    if (manual) return clock;
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  void process_pending() override {}
  void wait(std::int64_t deadline) override {
    if (deadline < 0) {
      std::fprintf(stderr, "lumette: GetMessageW would wait for ever: nothing is posted and no timer runs\n");
      std::abort();
    }
    if (manual) {
      if (deadline > clock) clock = deadline;
    } else {
      std::this_thread::sleep_until(
          std::chrono::steady_clock::time_point(std::chrono::milliseconds(deadline)));
    }
  }
  RECT desktop_rect() override { return RECT{0, 0, 1280, 800}; }
  Insets nonclient_insets(const Window& w) override {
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
  bool begin_file_dialog(const FileDialogRequest& request,
                         std::function<void(const FileDialogResult&)> done) override {
    return null_file_dialog(request, std::move(done));
  }
};

NullBackend& null_backend() {
  static NullBackend b;
  return b;
}

Backend* g_backend = nullptr;

}  // namespace

Backend& backend() {
  return g_backend ? *g_backend : null_backend();
}
void set_backend(Backend* b) {
  g_backend = b;
}

std::size_t core::live(ObjectKind kind) {
  return handle_table().live(kind);
}

void core::reset() {
  auto& s = state();
  // Top-level windows first (they take their children with them), then what
  // is left of each kind.
  while (!s.top_levels.empty()) {
    HWND h = s.top_levels.front()->handle;
    DestroyWindow(h);
    if (window_of(h)) s.top_levels.erase(s.top_levels.begin());  // would not die: drop it
  }
  for (ObjectKind kind : {ObjectKind::window, ObjectKind::menu, ObjectKind::dc, ObjectKind::drop,
                          ObjectKind::gl_context, ObjectKind::bitmap})
    for (std::uintptr_t h : handle_table().handles_of(kind))
      if (h != reinterpret_cast<std::uintptr_t>(s.desktop)) handle_table().remove(h, kind);
  s.posted.clear();
  s.quit_pending = false;
  s.quit_code = 0;
  s.timers.clear();
  s.invalid_windows.clear();
  s.keys = {};
  s.focus = nullptr;
  s.last_error = 0;
  s.observer = nullptr;
  // Application classes go; the system's stay.
  std::erase_if(s.classes, [](const std::unique_ptr<WindowClass>& c) { return !c->system; });
}

namespace testing {

void use_null_backend(bool manual_clock) {
  set_backend(nullptr);
  null_backend().manual = manual_clock;
}
void advance_clock(std::int64_t ms) {
  null_backend().clock += ms;
}
std::int64_t clock_ms() {
  return backend().now_ms();
}
void reset_platform() {
  core::reset();
}
std::size_t live_windows() {
  // The desktop window is always there once asked for; it is not counted.
  const std::size_t n = core::live(ObjectKind::window);
  return window_of(state().desktop) ? n - 1 : n;
}
std::size_t live_menus() {
  return core::live(ObjectKind::menu);
}
std::size_t live_dcs() {
  return core::live(ObjectKind::dc);
}
std::size_t live_gl_contexts() {
  return core::live(ObjectKind::gl_context);
}
std::size_t live_bitmaps() {
  return core::live(ObjectKind::bitmap);
}
std::size_t live_drops() {
  return core::live(ObjectKind::drop);
}

}  // namespace testing
}  // namespace lumette
