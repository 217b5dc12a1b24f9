// Update regions, painting and device contexts. An update region is kept as
// its bounding box; every device context is counted until it is released.
#include <algorithm>

#include "window/backend.h"
#include "window/state.h"

namespace lumette {

void drop_invalid(HWND hwnd) {
  auto& list = state().invalid_windows;
  list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
}

void mark_invalid(Window* w, const RECT* rect, bool erase) {
  const RECT client = client_rect_of(w);
  RECT r = rect ? *rect : client;
  r.left = std::max(r.left, client.left);
  r.top = std::max(r.top, client.top);
  r.right = std::min(r.right, client.right);
  r.bottom = std::min(r.bottom, client.bottom);
  if (rect_empty(r)) return;
  if (!w->invalid) {
    w->invalid = true;
    w->invalid_rect = r;
    state().invalid_windows.push_back(w->handle);
  } else {
    RECT& u = w->invalid_rect;
    u.left = std::min(u.left, r.left);
    u.top = std::min(u.top, r.top);
    u.right = std::max(u.right, r.right);
    u.bottom = std::max(u.bottom, r.bottom);
  }
  if (erase) w->erase_pending = true;
}

namespace {
HDC new_dc(HWND hwnd, bool whole, bool paint) {
  auto dc = std::make_unique<DeviceContext>();
  dc->window = hwnd;
  dc->whole_window = whole;
  dc->paint = paint;
  return make_handle<HDC>(std::move(dc));
}
}  // namespace

}  // namespace lumette

using namespace lumette;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (!hwnd) {  // every window
    for (std::uintptr_t h : handle_table().handles_of(ObjectKind::window))
      if (Window* w = window_of(reinterpret_cast<HWND>(h)); w && w->created) mark_invalid(w, nullptr, erase);
    return TRUE;
  }
  Window* w = checked_window(hwnd);
  if (!w) return FALSE;
  mark_invalid(w, rect, erase != FALSE);
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  Window* w = window_of(hwnd);
  if (!w) return FALSE;
  if (rect) *rect = w->invalid ? w->invalid_rect : RECT{0, 0, 0, 0};
  return w->invalid ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
  Window* w = checked_window(hwnd);
  if (!w) return FALSE;
  if (w->invalid && window_really_visible(w)) call_proc(w, WM_PAINT, 0, 0);
  return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  Window* w = checked_window(hwnd, ps != nullptr);
  if (!w || !ps) return nullptr;
  *ps = PAINTSTRUCT{};
  HDC dc = new_dc(hwnd, false, true);
  ps->hdc = dc;
  ps->rcPaint = w->invalid ? w->invalid_rect : RECT{0, 0, 0, 0};
  const bool erase = w->erase_pending;
  w->invalid = false;
  w->erase_pending = false;
  drop_invalid(hwnd);
  if (erase) ps->fErase = call_proc(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  DeviceContext* dc = dc_of(ps->hdc);
  if (!dc || !dc->paint || dc->window != hwnd) return FALSE;
  handle_table().remove(reinterpret_cast<std::uintptr_t>(ps->hdc), ObjectKind::dc);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  if (hwnd && !checked_window(hwnd)) return nullptr;
  return new_dc(hwnd, false, false);
}

HDC GetWindowDC(HWND hwnd) {
  if (hwnd && !checked_window(hwnd)) return nullptr;
  return new_dc(hwnd, true, false);
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  DeviceContext* dc = dc_of(hdc);
  if (!dc || dc->paint || dc->window != hwnd) return 0;
  handle_table().remove(reinterpret_cast<std::uintptr_t>(hdc), ObjectKind::dc);
  return 1;
}

HWND WindowFromDC(HDC hdc) {
  DeviceContext* dc = dc_of(hdc);
  return dc ? dc->window : nullptr;
}
