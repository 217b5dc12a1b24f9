// The narrow interface between the window core and whatever shows it: the
// Qt desktop backend, or the null backend that tests run on. The core calls
// these; a backend reports what the user does through core.h.
#pragma once

#include <cstdint>
#include <functional>

#include "window/window.h"

namespace lumette {

struct FileDialogRequest;
struct FileDialogResult;
struct WindowListRequest;

// Bits for Backend::window_changed.
enum WindowChange : unsigned {
  change_geometry = 1u << 0,
  change_visibility = 1u << 1,
  change_text = 1u << 2,
  change_show_state = 1u << 3,
  change_z_order = 1u << 4,
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Monotonic milliseconds; timers run on this clock.
  virtual std::int64_t now_ms() = 0;
  // Hands over native events that are ready, without blocking.
  virtual void process_pending() = 0;
  // Blocks until a native event arrives or the clock reaches deadline_ms
  // (-1: no deadline). May return early.
  virtual void wait(std::int64_t deadline_ms) = 0;
  // Tells a wait() in progress to return (a message was posted).
  virtual void wake() {}

  virtual RECT desktop_rect() = 0;
  virtual Insets nonclient_insets(const Window& window) = 0;

  virtual void window_created(Window&) {}
  virtual void window_destroyed(Window&) {}
  virtual void window_changed(Window&, unsigned /*WindowChange bits*/) {}
  virtual void mdi_active_changed(Window& /*client*/) {}
  virtual void menu_bar_changed(Window& /*top-level*/) {}
  virtual void front_image_changed(Window&) {}
  virtual void accept_files_changed(Window&) {}

  // Starts the open-file dialog and returns at once; `done` is called (from
  // the backend's event handling) when the user closes it. False when the
  // backend cannot show one.
  virtual bool begin_file_dialog(const FileDialogRequest&,
                                 std::function<void(const FileDialogResult&)> /*done*/) {
    return false;
  }
  // Starts the "More Windows..." dialog of an MDI window list in the same
  // manner; `done` gets the place chosen, or -1.
  virtual bool begin_window_list(const WindowListRequest&, std::function<void(int)> /*done*/) {
    return false;
  }
};

Backend& backend();
// Installs a backend; null restores the built-in null backend.
void set_backend(Backend* backend);

}  // namespace lumette
