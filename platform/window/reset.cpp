// The core's reset and its live-object counts.
#include <algorithm>

#include "window/core.h"
#include "window/state.h"

namespace lumette {

std::size_t core::live(ObjectKind kind) {
  const std::size_t n = handle_table().live(kind);
  // The desktop window is always there once asked for; it is not counted.
  return kind == ObjectKind::window && window_of(state().desktop) ? n - 1 : n;
}

void core::reset() {
  auto& s = state();
  // Top-level windows first (they take their children with them), then what
  // is left of each kind; the desktop window stays.
  while (!s.top_levels.empty()) {
    HWND h = s.top_levels.front()->handle;
    DestroyWindow(h);
    if (window_of(h)) s.top_levels.erase(s.top_levels.begin());  // would not die: drop it
  }
  for (ObjectKind kind :
       {ObjectKind::window, ObjectKind::menu, ObjectKind::dc, ObjectKind::drop, ObjectKind::gl_context,
        ObjectKind::bitmap, ObjectKind::brush, ObjectKind::icon, ObjectKind::instance})
    for (std::uintptr_t h : handle_table().handles_of(kind))
      if (h != reinterpret_cast<std::uintptr_t>(s.desktop)) handle_table().remove(h, kind);
  s.posted.clear();
  s.quit_pending = false;
  s.quit_code = 0;
  s.timers.clear();
  s.invalid_windows.clear();
  s.keys = {};
  s.menu_key = 0;
  s.focus = nullptr;
  s.last_error = 0;
  s.observer = nullptr;
  s.stock_brushes.clear();
  s.stock_icons.clear();
  s.stock_cursors.clear();
  s.module = nullptr;
  // Application classes go; the system's stay.
  std::erase_if(s.classes, [](const std::unique_ptr<WindowClass>& c) { return !c->system; });
}

}  // namespace lumette
