// The narrow interface between the window core and whatever shows it: the
// Qt desktop backend, or the null backend that tests run on. The core calls
// these; a backend reports what the user does through core.h.
//
// The contract a backend keeps, one box for each rule a new backend must
// tick off (qt/desktop_backend.cpp is the full example,
// window/null_backend.cpp the smallest):
//
// Two directions:
//  [ ] Core to backend: the calls below, made synchronously from inside the
//      application's API calls, after the model changed. They only mirror
//      the model on screen; none of them may call back into the core's
//      user_* entry points or run the application's window procedures.
//  [ ] Backend to core: the user's actions, from the backend's event
//      handling, through core.h only. Input the platform queues (keys,
//      menu commands, WM_SYSCOMMAND from caption buttons and system menus,
//      drops) is posted with core::post_input and reaches the application
//      through its message loop. What the platform sends at once (a move or
//      resize: core::user_set_rect; new non-client parts:
//      core::user_frame_changed; activating an MDI child:
//      core::user_activate_mdi_child) runs the same path as the API call,
//      with its messages, inside the event handler.
//
// Echoes: what the backend applies must not come back as the user's doing.
//  [ ] While it applies the model (window_changed and friends), a backend
//      marks itself as syncing (the Qt backend's BackendState::syncing
//      counter) and drops every native notification that arrives meanwhile:
//      a move, a resize, an activation it caused itself.
//  [ ] A report that matches the model already (the same rect, the child
//      that is already active) is dropped, never sent.
//  [ ] A window system that applies geometry later (a top-level window
//      under a window manager) answers after syncing ended. The backend
//      keeps the geometries it asked for (the Qt backend's
//      NativeWindow::pending, at most 16), and takes each answer once: one
//      equal to an older request while a newer is still on its way is no
//      news, and it and every older request are dropped. Any other geometry,
//      the answer to the newest request included, is where the window now
//      is: the list empties, and it is reported unless the model has it.
//  [ ] The window manager's decorations are part of a top-level window's
//      rect. When they change, the backend reports core::user_frame_changed
//      (the rect stays, the client area makes room), not a move.
//  [ ] While the window system's size state (maximised, minimised) and the
//      core's differ, its geometry belongs to that change (the matching
//      WM_SYSCOMMAND is on its way) and is not reported.
//
// Re-entrancy: a report runs application code, which may do anything.
//  [ ] While a report is under way (the Qt backend's
//      BackendState::reporting counter), the application may destroy the
//      very window whose native handler is on the stack. window_destroyed
//      then detaches and hides the native objects at once (handlers find no
//      window and do nothing) and defers their deletion (the Qt backend's
//      graveyard) to the next safe point.
//  [ ] process_pending() and wait() are the safe points: GetMessageW and
//      PeekMessageW call them between the application's messages. Deferred
//      deletions, menu bars changed while a popup was open or being filled
//      (menu_bar_changed then only marks the bar) and open popups whose
//      menu changed are done there, and only when no report is under way.
//  [ ] A native popup about to open first sends WM_INITMENUPOPUP to its
//      owner (as a report) and is filled from the menu model afterwards.
//
// Lifetimes:
//  [ ] window_created comes once the window's rect, style, text and insets
//      are set, before WM_CREATE; window_destroyed once, after
//      WM_NCDESTROY, while the Window is still whole. Window::backend_data
//      is the backend's own between the two.
//  [ ] Handles and Window pointers do not outlive the window: a backend
//      keeps HWNDs and looks them up (window_of) before each use.
//  [ ] front_image_changed: the window's FrontImage has a new frame, which
//      may still be on its way (read back off the GUI thread). The backend
//      calls FrontImage::settle() before it reads the pixels, and reads them
//      afresh each time it draws: the buffer may change with every frame.
//  [ ] begin_file_dialog returns at once; `done` is called at most once,
//      later, from the backend's event handling (a call after the dialog
//      was abandoned is ignored). The caller runs a nested message loop
//      until then.
//
// Time:
//  [ ] now_ms() is monotonic; wait() blocks until a native event or the
//      deadline, may return early, and wake() makes a blocked wait() return
//      (a message was posted).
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
  // A window's newest frame arrived in its front image off the GUI thread
  // (FrameInFlight::coming). Called on that other thread: it may do no more
  // than wake a wait() in progress.
  virtual void frame_arrived() {}

  virtual RECT desktop_rect() = 0;
  virtual Insets nonclient_insets(const Window& window) = 0;
  // The smallest a top-level window with a caption or a sizing border can
  // be and still be used: its caption and menu bar in sight and a little
  // client area, measured with the window's insets as they are now. The
  // core makes such a window no smaller when it creates it or its insets
  // change.
  virtual SIZE min_window_size(const Window&) { return SIZE{0, 0}; }

  virtual void window_created(Window&) {}
  virtual void window_destroyed(Window&) {}
  virtual void window_changed(Window&, unsigned /*WindowChange bits*/) {}
  virtual void mdi_active_changed(Window& /*client*/) {}
  virtual void menu_bar_changed(Window& /*top-level*/) {}
  virtual void front_image_changed(Window&) {}
  virtual void accept_files_changed(Window&) {}

  // The keyboard asked for a menu (WM_SYSCOMMAND, SC_KEYMENU): with `key` 0
  // the top-level window's menu bar goes into keyboard mode (its first
  // title marked, the arrow keys, Enter and Esc move in it), with a
  // character the popup whose mnemonic it is opens. The menu then runs on
  // its own, as popups do, and posts WM_COMMAND or WM_SYSCOMMAND.
  virtual void keyboard_menu(Window& /*top-level*/, char16_t /*key*/) {}
  // Opens a window's system menu from the keyboard (Alt+- on an MDI child).
  virtual void open_system_menu(Window&) {}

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
