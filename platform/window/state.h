// The core's own state, private to the files of window/: the rest of the
// layer goes through window.h, core.h and backend.h. One struct, reached
// through one accessor, cleared by core::reset().
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "window/core.h"
#include "window/window.h"

namespace lumette {

// How a message in the queue finds its window.
enum class Delivery {
  addressed,   // to msg.hwnd, as posted
  keyboard,    // to the window with the focus when it is taken from the queue
  activation,  // no message: activates msg.hwnd (an MDI child) when taken
};

struct QueuedMessage {
  MSG msg{};
  core::KeyState keys;
  Delivery delivery = Delivery::addressed;
  HWND typed_into = nullptr;  // keyboard input: the window it arrived at
  HWND top = nullptr;         // and that window's top-level window
  bool input = false;         // the user's, from the backend (core::post_input)
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT period = 0;
  TIMERPROC proc = nullptr;
  std::int64_t deadline = 0;
};

struct CoreState {
  std::vector<std::unique_ptr<WindowClass>> classes;
  std::deque<QueuedMessage> posted;
  bool quit_pending = false;
  int quit_code = 0;
  std::vector<Timer> timers;
  std::vector<HWND> invalid_windows;  // windows that may have an update region
  core::KeyState keys;                // as of the last message retrieved
  WPARAM menu_key = 0;                // VK_MENU or VK_F10 pressed alone so far (a lone Alt or F10)
  HWND focus = nullptr;
  HWND desktop = nullptr;
  std::vector<Window*> top_levels;  // z-order, topmost first
  core::MessageObserver observer = nullptr;
  DWORD last_error = 0;
  UINT_PTR next_thread_timer_id = 0x7fff0000;
  // Stock objects, made on first use; one handle each until the reset.
  std::vector<HANDLE> stock_brushes;
  std::vector<HANDLE> stock_icons;
  std::vector<HANDLE> stock_cursors;
  HINSTANCE module = nullptr;  // GetModuleHandleW(NULL)
};

CoreState& state();

// Helpers inside window/.
const WindowClass* find_class(LPCWSTR name);
void register_system_classes();
LRESULT call_proc(Window* w, UINT message, WPARAM wParam, LPARAM lParam);
void kill_timers_of(HWND hwnd);
void drop_invalid(HWND hwnd);
void mark_invalid(Window* w, const RECT* rect, bool erase);
bool window_really_visible(const Window* w);
// Whether any of the window's client area can be seen (paint.cpp).
bool shows_anything(const Window* w);
RECT client_rect_of(const Window* w);
// Places a window: the SetWindowPos path, used by the API and by the user.
BOOL set_window_pos(Window* w, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
void show_window(Window* w, int cmd);
// Asks the backend for the window's non-client insets again; when they
// changed, the window rect stays and the client area follows (a frame
// change, with WM_SIZE).
void refresh_insets(Window* w);
// `r` for a top-level window with a caption or a sizing border, in its
// normal state, grown to the smallest size it can be used at, and where it
// grew, moved back onto the desktop as far as that goes (its top left
// corner stays on it).
RECT usable_rect(const Window& w, const RECT& r);
void mdi_child_created(Window* client, Window* child, DWORD style);
void mdi_child_destroying(Window* client, Window* child);
void mdi_activate(Window* client, Window* child);
void mdi_child_text_changed(Window* child);
// The window menu lists this many children; "More Windows..." the rest.
inline constexpr std::size_t kWindowListLength = 9;
// "More Windows...": every child in a dialog; the one chosen is activated.
void mdi_more_windows(Window* frame, Window* client);
Window* desktop_window();
std::vector<Window*>& siblings_of(Window* w);
void set_focus(HWND hwnd);
// The keyboard (keyboard.cpp): TranslateMessage's characters; the menu keys
// of DefWindowProcW; WM_SYSCOMMAND's SC_KEYMENU, SC_MOVE and SC_SIZE.
BOOL translate_key(const MSG& msg);
void default_key(Window* w, UINT message, WPARAM wParam, LPARAM lParam);
void key_menu(Window* w, LPARAM key);
void keyboard_move_size(Window* w, bool size);

inline void set_error(DWORD error) {
  state().last_error = error;
}

inline bool rect_empty(const RECT& r) {
  return r.right <= r.left || r.bottom <= r.top;
}

}  // namespace lumette
