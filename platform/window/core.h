// Entry points of the window core for the rest of the layer: the backend
// reports what the user does through these, so a user's action and the
// matching API call share one path and send their messages once.
#pragma once

#include <cstdint>
#include <vector>

#include "window/window.h"

namespace lumette::core {

// The user moved or resized a window; `rect` is its new window rectangle in
// the parent's client coordinates. Runs the SetWindowPos path.
void user_set_rect(HWND hwnd, const RECT& rect);
// What the backend draws around a window's client area changed size (the
// window manager's decorations, scroll bars that came or went): the core
// asks for the window's insets again and, when they differ, keeps the
// window rect and sends the client area's new size.
void user_frame_changed(HWND hwnd);
// The user activated an MDI child (clicked it, or chose it in a list).
void user_activate_mdi_child(HWND child);
// Input that the platform would queue: posted to `hwnd`, with the state of
// Ctrl, Shift and Alt at the time of the event (for GetKeyState).
struct KeyState {
  bool control = false, shift = false, alt = false;
};
// Key messages (WM_KEYDOWN to WM_SYSKEYUP) name the window they were typed
// into, and go to the window with the focus when they are taken from the
// queue; a button pressed in an inactive MDI child activates it then.
void post_input(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, KeyState keys);
// The user activated an MDI child by a means that the platform queues (a
// click on its caption): done when the loop reaches it, in order with the
// input before it.
void post_activation(HWND child, KeyState keys);
// Sent to every window's procedure as it changes: lets a test or a debug
// build see the message traffic. Null to stop.
using MessageObserver = void (*)(HWND, UINT, WPARAM, LPARAM);
void set_message_observer(MessageObserver observer);

// Non-client insets the core uses for a window of these styles, asked of the
// backend when the window is made.
Insets insets_for(const Window& window);

// The MDI client a child belongs to, or null.
Window* mdi_client_of(Window* child);
// Re-generates the window list at the foot of the client's window menu.
void refresh_window_menu(Window& client);

// What can be seen of a window's client area, in its client coordinates,
// as rectangles that do not overlap; empty while it is wholly covered by
// siblings that it clips, outside its parent's client area, hidden or
// minimised. Such a window is not asked to paint.
std::vector<RECT> visible_region(HWND hwnd);

// Number of live objects of a kind (windows, DCs, contexts, bitmaps, drops);
// the desktop window is not counted.
std::size_t live(ObjectKind kind);

// Destroys every window, menu and other object still alive and resets the
// core to its starting state. For tests and for the end of main().
void reset();

}  // namespace lumette::core
