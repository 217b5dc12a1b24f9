// The window core's seams for in-process tests (testing.h): the null
// backend's clock, the reset between tests and the live-object counts.
#include "testing.h"

#include "window/null_backend.h"
#include "window/state.h"

namespace lumette::testing {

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
void set_screen_size(int width, int height) {
  null_backend().desktop = RECT{0, 0, width, height};
  if (Window* d = window_of(state().desktop)) d->rect = null_backend().desktop;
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

}  // namespace lumette::testing
