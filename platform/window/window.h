// The Win32 window model the layer keeps: classes, windows, menus, device
// contexts and the MDI client's state. Pure C++: the backend shows this
// model and reports what the user does through the routines in core.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "win32.h"
#include "window/handles.h"
#include "window/pixels.h"

namespace lumette {

struct WindowClass {
  std::u16string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  bool system = false;  // "mdiclient" and the desktop: kept by the reset
};

// Width of the non-client parts on each side: client rect = window rect
// minus these.
struct Insets {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// A frame SwapBuffers presented whose pixels are still on their way into
// the front image: copied off the GUI thread, or not read yet. wait()
// returns once they are in. Called on the GUI thread only.
struct FrameInFlight {
  virtual ~FrameInFlight() = default;
  virtual void wait() = 0;
  // Whether the pixels are in: wait() would return at once.
  virtual bool arrived() = 0;
  // Whether they are being read off the GUI thread: they arrive with
  // nothing done here, and Backend::frame_arrived() says when.
  virtual bool coming() = 0;
};

// What a window with a pixel format shows: the last frame SwapBuffers
// presented. XRGB32 pixels (0xffRRGGBB), top row first, width * height of
// them (none before the first frame). Whoever shows or reads the pixels
// calls settle() first.
struct FrontImage {
  int width = 0;
  int height = 0;
  PixelBuffer pixels;
  std::uint64_t serial = 0;  // bumped on every presented frame
  std::shared_ptr<FrameInFlight> in_flight;

  FrontImage() = default;
  FrontImage(const FrontImage&) = delete;
  FrontImage& operator=(const FrontImage&) = delete;
  ~FrontImage() { settle(); }  // no copy may write into freed pixels
  void settle() {
    if (!in_flight) return;
    const std::shared_ptr<FrameInFlight> frame = std::move(in_flight);
    in_flight = nullptr;
    frame->wait();
  }
};

// Something another module hangs on a window (the GL client surface);
// destroyed with the window.
struct WindowAttachment {
  virtual ~WindowAttachment() = default;
};

struct MdiClientState {
  HMENU window_menu = nullptr;
  UINT first_child_id = 0;
  std::vector<HWND> children;  // creation order: the order of the window list
  HWND active = nullptr;
  bool maximized = false;        // the active child is shown maximised
  int items_in_window_menu = 0;  // entries we appended (separator included)
};

enum class ShowState { normal, minimized, maximized };

struct Window : Object {
  static constexpr ObjectKind kind_of = ObjectKind::window;

  HWND handle = nullptr;
  const WindowClass* cls = nullptr;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD ex_style = 0;
  std::u16string text;
  Window* parent = nullptr;       // null for a top-level window
  std::vector<Window*> children;  // z-order, topmost first
  UINT_PTR id = 0;                // child identifier
  HMENU menu = nullptr;           // menu bar of a top-level window
  RECT rect{};                    // window rect in the parent's client coordinates
  Insets nc;                      // non-client insets
  RECT normal_rect{};             // rect to restore to from minimised/maximised
  ShowState show_state = ShowState::normal;
  std::vector<std::pair<std::u16string, HANDLE>> props;

  bool invalid = false;  // has an update region (kept as its bounding box)
  RECT invalid_rect{};
  bool erase_pending = false;

  bool created = false;     // WM_CREATE returned
  bool destroying = false;  // inside DestroyWindow
  bool accept_files = false;
  std::unique_ptr<MdiClientState> mdi;  // set for the "mdiclient" class

  int pixel_format = 0;
  FrontImage front;
  std::unique_ptr<WindowAttachment> gl_surface;  // goes before the front image it copies into

  void* backend_data = nullptr;

  bool visible() const { return (style & WS_VISIBLE) != 0; }
  bool is_child() const { return (style & WS_CHILD) != 0; }
  bool is_mdi_child() const { return (ex_style & WS_EX_MDICHILD) != 0; }
  int width() const { return rect.right - rect.left; }
  int height() const { return rect.bottom - rect.top; }
  int client_width() const;
  int client_height() const;
};

struct MenuItem {
  UINT flags = 0;  // MF_SEPARATOR, MF_POPUP, MF_CHECKED, MF_GRAYED
  UINT_PTR id = 0;
  HMENU popup = nullptr;
  std::u16string text;
};

struct Menu : Object {
  static constexpr ObjectKind kind_of = ObjectKind::menu;
  HMENU handle = nullptr;
  bool popup = false;
  HWND owner = nullptr;  // the window whose menu bar this is
  std::vector<MenuItem> items;
};

struct DeviceContext : Object {
  static constexpr ObjectKind kind_of = ObjectKind::dc;
  HWND window = nullptr;      // null: the screen
  bool whole_window = false;  // GetWindowDC
  bool paint = false;         // from BeginPaint; ended by EndPaint
};

// Stock objects, icons and cursors carry only what they are.
struct StockObject : Object {
  explicit StockObject(int which_) : which(which_) {}
  int which;
};
struct Brush : StockObject {
  static constexpr ObjectKind kind_of = ObjectKind::brush;
  using StockObject::StockObject;
};
struct Icon : StockObject {  // icons and cursors
  static constexpr ObjectKind kind_of = ObjectKind::icon;
  using StockObject::StockObject;
  bool cursor = false;
};
struct Instance : Object {
  static constexpr ObjectKind kind_of = ObjectKind::instance;
};

inline Window* window_of(HWND hwnd) {
  return from_handle<Window>(hwnd);
}
// The window behind a handle an API call was given, or null with
// ERROR_INVALID_WINDOW_HANDLE set, as the platform fails such a call: for a
// handle that is no window's, and when `accepted` is false (a window or an
// argument the call cannot take).
inline Window* checked_window(HWND hwnd, bool accepted = true) {
  Window* w = window_of(hwnd);
  if (w && accepted) return w;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}
inline Menu* menu_of(HMENU menu) {
  return from_handle<Menu>(menu);
}
inline DeviceContext* dc_of(HDC dc) {
  return from_handle<DeviceContext>(dc);
}

}  // namespace lumette
