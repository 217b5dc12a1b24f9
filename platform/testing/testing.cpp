// The tests' way into the layer (testing.h), on the hooks each module
// keeps for it: the null backend's clock and dialogs, the modules' resets,
// the live-object counts. Linked into the test and benchmark programs
// only: the program and its tools carry none of it.
#include "testing.h"

#include "dialogs/file_dialog.h"
#include "gdi/bitmap.h"
#include "gl/egl.h"
#include "runtime/heap.h"
#include "window/core.h"
#include "window/null_backend.h"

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
}
void reset_platform() {
  core::reset();
  gdi::reset();
  dialogs::reset();
  heap::reset();
}
std::size_t live_windows() {
  return core::live(ObjectKind::window);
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
std::size_t live_egl_contexts() {
  return gl::live_egl_contexts();
}
void reopen_gl() {
  gl::reopen();
}
PIXELFORMATDESCRIPTOR last_pixel_format_request() {
  return gl::last_pixel_format_request();
}
void fail_next_heap_allocs(int count) {
  heap::fail_next_allocs(count);
}
std::size_t live_heap_blocks() {
  return heap::live_blocks();
}
std::size_t unserialized_heap_calls() {
  return heap::unserialized_calls();
}
void set_file_dialog_handler(FileDialogHandler handler) {
  null_backend().file_dialog = std::move(handler);
}
void set_window_list_handler(WindowListHandler handler) {
  null_backend().window_list = std::move(handler);
}

}  // namespace lumette::testing
