// Update regions, visible regions, painting and device contexts. An update
// region is kept as its bounding box; every device context is counted until
// it is released. A window paints only where it can be seen: one whose
// visible region is empty keeps its update region, unpainted, until part of
// it shows again.
#include <algorithm>
#include <vector>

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

// Where a window's client area stands on the screen (in the desktop's
// coordinates: the top-level windows' parent).
POINT client_origin(const Window* w) {
  POINT p{0, 0};
  for (; w; w = w->parent) {
    p.x += w->rect.left + w->nc.left;
    p.y += w->rect.top + w->nc.top;
  }
  return p;
}

RECT offset(RECT r, int dx, int dy) {
  return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

void clip(std::vector<RECT>& region, const RECT& to) {
  std::vector<RECT> out;
  for (const RECT& r : region) {
    const RECT c{std::max(r.left, to.left), std::max(r.top, to.top), std::min(r.right, to.right),
                 std::min(r.bottom, to.bottom)};
    if (!rect_empty(c)) out.push_back(c);
  }
  region.swap(out);
}

// Takes `cut` out of the region: each rectangle it meets leaves at most four
// (the bands above and below it, the pieces left and right of it).
void subtract(std::vector<RECT>& region, const RECT& cut) {
  if (rect_empty(cut)) return;
  std::vector<RECT> out;
  for (const RECT& r : region) {
    if (cut.left >= r.right || cut.right <= r.left || cut.top >= r.bottom || cut.bottom <= r.top) {
      out.push_back(r);
      continue;
    }
    const int top = std::max(r.top, cut.top), bottom = std::min(r.bottom, cut.bottom);
    if (r.top < cut.top) out.push_back(RECT{r.left, r.top, r.right, cut.top});
    if (cut.bottom < r.bottom) out.push_back(RECT{r.left, cut.bottom, r.right, r.bottom});
    if (r.left < cut.left) out.push_back(RECT{r.left, top, cut.left, bottom});
    if (cut.right < r.right) out.push_back(RECT{cut.right, top, r.right, bottom});
  }
  region.swap(out);
}

HDC new_dc(HWND hwnd, bool whole, bool paint) {
  auto dc = std::make_unique<DeviceContext>();
  dc->window = hwnd;
  dc->whole_window = whole;
  dc->paint = paint;
  return make_handle<HDC>(std::move(dc));
}
}  // namespace

// What the window's client area shows, in its client coordinates: the
// client area, inside every ancestor's client area, less the visible
// siblings stacked above it (or above an ancestor) where the window (that
// ancestor) clips its siblings; nothing while it or an ancestor is hidden
// or minimised. Top-level windows are not cut by each other: the desktop
// composes them.
std::vector<RECT> visible_region(const Window* w) {
  std::vector<RECT> region;
  if (!window_really_visible(w)) return region;
  const POINT origin = client_origin(w);
  region.push_back(offset(client_rect_of(w), origin.x, origin.y));
  for (const Window* level = w; level && !region.empty(); level = level->parent) {
    if (level->show_state == ShowState::minimized) return {};
    const Window* parent = level->parent;
    if (!parent) break;
    const POINT at = client_origin(parent);
    clip(region, offset(client_rect_of(parent), at.x, at.y));
    if (level->style & WS_CLIPSIBLINGS)
      for (const Window* s : parent->children) {  // topmost first
        if (s == level) break;
        if (s->visible()) subtract(region, offset(s->rect, at.x, at.y));
        if (region.empty()) break;
      }
  }
  for (RECT& r : region) r = offset(r, -origin.x, -origin.y);
  return region;
}

bool shows_anything(const Window* w) {
  return !visible_region(w).empty();
}

std::vector<RECT> core::visible_region(HWND hwnd) {
  const Window* w = window_of(hwnd);
  return w ? lumette::visible_region(w) : std::vector<RECT>{};
}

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
  if (w->invalid && shows_anything(w)) call_proc(w, WM_PAINT, 0, 0);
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
