// Windows: creation and destruction, the tree, geometry and visibility,
// captions, properties and focus.
#include <algorithm>

#include "window/backend.h"
#include "window/state.h"

namespace lumette {

int Window::client_width() const {
  return std::max(0, width() - nc.left - nc.right);
}
int Window::client_height() const {
  return std::max(0, height() - nc.top - nc.bottom);
}

RECT client_rect_of(const Window* w) {
  return RECT{0, 0, w->client_width(), w->client_height()};
}

std::vector<Window*>& siblings_of(Window* w) {
  return w->parent ? w->parent->children : state().top_levels;
}

bool window_really_visible(const Window* w) {
  for (; w; w = w->parent)
    if (!w->visible()) return false;
  return true;
}

Insets core::insets_for(const Window& w) {
  return backend().nonclient_insets(w);
}

Window* core::mdi_client_of(Window* child) {
  if (!child || !child->is_mdi_child() || !child->parent || !child->parent->mdi) return nullptr;
  return child->parent;
}

namespace {

// Where a window with CW_USEDEFAULT goes. MDI children cascade inside the
// client; top-level windows cascade on the desktop.
RECT default_rect(Window* parent, bool mdi_child, int x, int y, int cx, int cy) {
  int area_w, area_h, count;
  if (parent) {
    area_w = parent->client_width();
    area_h = parent->client_height();
    count = parent->mdi ? static_cast<int>(parent->mdi->children.size()) : 0;
  } else {
    const RECT d = backend().desktop_rect();
    area_w = d.right - d.left;
    area_h = d.bottom - d.top;
    count = static_cast<int>(state().top_levels.size());
  }
  const bool default_pos = x == CW_USEDEFAULT;
  const bool default_size = cx == CW_USEDEFAULT;
  if (mdi_child || !parent) {
    const int step = 26;
    if (default_size) {
      cx = std::max(200, area_w * 3 / 4);
      cy = std::max(150, area_h * 3 / 4);
    }
    if (default_pos) {
      const int slots = std::max(1, std::min((area_w - cx) / step, (area_h - cy) / step) + 1);
      x = y = (count % slots) * step;
    }
  } else {
    if (default_pos) x = y = 0;
    if (default_size) cx = cy = 0;
  }
  return RECT{x, y, x + std::max(0, cx), y + std::max(0, cy)};
}

void free_window(Window* w) {
  HWND h = w->handle;
  auto& s = state();
  kill_timers_of(h);
  drop_invalid(h);
  if (s.focus == h) s.focus = nullptr;
  // Device contexts left unreleased die with their window.
  for (std::uintptr_t dc : handle_table().handles_of(ObjectKind::dc))
    if (from_handle<DeviceContext>(reinterpret_cast<HDC>(dc))->window == h)
      handle_table().remove(dc, ObjectKind::dc);
  if (w->menu && !w->is_child()) DestroyMenu(w->menu);
  handle_table().remove(reinterpret_cast<std::uintptr_t>(h), ObjectKind::window);
}

void send_destroy(Window* w) {
  HWND h = w->handle;
  call_proc(w, WM_DESTROY, 0, 0);
  // The procedure may have destroyed children already; walk a snapshot.
  std::vector<HWND> kids;
  if (window_of(h))
    for (Window* c : w->children) kids.push_back(c->handle);
  for (HWND k : kids)
    if (Window* c = window_of(k)) {
      c->destroying = true;
      send_destroy(c);
    }
}

void send_nc_destroy(Window* w) {
  std::vector<HWND> kids;
  for (Window* c : w->children) kids.push_back(c->handle);
  for (HWND k : kids)
    if (Window* c = window_of(k)) send_nc_destroy(c);
  HWND h = w->handle;
  if (!window_of(h)) return;
  call_proc(w, WM_NCDESTROY, 0, 0);
  if (!(w = window_of(h))) return;
  backend().window_destroyed(*w);
  auto& sib = siblings_of(w);
  sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
  free_window(w);
}

}  // namespace

void set_focus(HWND hwnd) {
  auto& s = state();
  if (s.focus == hwnd) return;
  HWND old = s.focus;
  s.focus = hwnd;
  if (Window* o = window_of(old)) call_proc(o, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (Window* n = window_of(hwnd)) call_proc(n, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
}

BOOL set_window_pos(Window* w, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  HWND h = w->handle;
  const RECT old = w->rect;
  if (flags & SWP_NOMOVE) x = old.left, y = old.top;
  if (flags & SWP_NOSIZE) cx = old.right - old.left, cy = old.bottom - old.top;
  cx = std::max(0, cx);
  cy = std::max(0, cy);
  WINDOWPOS pos{h, insert_after, x, y, cx, cy, flags};
  if (!(flags & (SWP_NOMOVE | SWP_NOSIZE)) || (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) ||
      !(flags & SWP_NOZORDER)) {
    call_proc(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    if (!(w = window_of(h))) return FALSE;
  }
  const int old_cw = w->client_width(), old_ch = w->client_height();
  const RECT fresh{pos.x, pos.y, pos.x + std::max(0, pos.cx), pos.y + std::max(0, pos.cy)};
  UINT out = pos.flags;
  if (fresh.left == old.left && fresh.top == old.top) out |= SWP_NOMOVE;
  if (fresh.right - fresh.left == old.right - old.left && fresh.bottom - fresh.top == old.bottom - old.top &&
      !(pos.flags & SWP_FRAMECHANGED))
    out |= SWP_NOSIZE;
  w->rect = fresh;
  unsigned change = 0;
  if (!(out & SWP_NOMOVE) || !(out & SWP_NOSIZE)) change |= change_geometry;
  if ((out & SWP_SHOWWINDOW) && !w->visible()) {
    w->style |= WS_VISIBLE;
    change |= change_visibility;
  } else if ((out & SWP_HIDEWINDOW) && w->visible()) {
    w->style &= ~WS_VISIBLE;
    change |= change_visibility;
  } else {
    out &= ~(SWP_SHOWWINDOW | SWP_HIDEWINDOW);
  }
  if (!(out & SWP_NOZORDER)) {
    auto& sib = siblings_of(w);
    auto it = std::find(sib.begin(), sib.end(), w);
    if (it != sib.end()) {
      sib.erase(it);
      if (insert_after == HWND_BOTTOM) {
        sib.push_back(w);
      } else if (Window* after = window_of(insert_after); after && after != w) {
        auto at = std::find(sib.begin(), sib.end(), after);
        sib.insert(at == sib.end() ? sib.begin() : at + 1, w);
      } else {
        sib.insert(sib.begin(), w);
      }
      change |= change_z_order;
    }
  }
  if (change == 0 && !(out & SWP_FRAMECHANGED)) return TRUE;  // nothing happened
  if (change) backend().window_changed(*w, change);

  // Redraw what the change calls for: everything when the class asks for it
  // (or the window was just shown), else only what was newly uncovered.
  if (!(out & SWP_NOREDRAW)) {
    const int cw = w->client_width(), ch = w->client_height();
    const UINT cs = w->cls ? w->cls->style : 0;
    if ((out & SWP_SHOWWINDOW) || (cw != old_cw && (cs & CS_HREDRAW)) ||
        (ch != old_ch && (cs & CS_VREDRAW))) {
      mark_invalid(w, nullptr, true);
    } else if (cw > old_cw || ch > old_ch) {
      RECT grown{cw > old_cw ? old_cw : 0, ch > old_ch && cw <= old_cw ? old_ch : 0, cw, ch};
      mark_invalid(w, &grown, true);
    }
  }
  WINDOWPOS done{h, insert_after, w->rect.left, w->rect.top, w->width(), w->height(), out};
  call_proc(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
  return TRUE;
}

void refresh_insets(Window* w) {
  const Insets before = w->nc;
  w->nc = core::insets_for(*w);
  if (before.top != w->nc.top || before.left != w->nc.left || before.right != w->nc.right ||
      before.bottom != w->nc.bottom)
    set_window_pos(w, nullptr, 0, 0, w->width(), w->height(),
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void core::user_frame_changed(HWND hwnd) {
  if (Window* w = window_of(hwnd)) refresh_insets(w);
}

void core::user_set_rect(HWND hwnd, const RECT& r) {
  Window* w = window_of(hwnd);
  if (!w) return;
  set_window_pos(w, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void show_window(Window* w, int cmd) {
  HWND h = w->handle;
  Window* client = core::mdi_client_of(w);
  auto place_normal = [&] {
    if (w->show_state != ShowState::normal) {
      w->show_state = ShowState::normal;
      w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
      backend().window_changed(*w, change_show_state);
      const RECT r = w->normal_rect;
      set_window_pos(w, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
  };
  switch (cmd) {
    case SW_HIDE:
      if (w->visible()) {
        call_proc(w, WM_SHOWWINDOW, FALSE, 0);
        if ((w = window_of(h)))
          set_window_pos(w, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return;
    case SW_MAXIMIZE: {
      if (w->show_state == ShowState::normal) w->normal_rect = w->rect;
      w->show_state = ShowState::maximized;
      w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
      RECT area = w->parent ? client_rect_of(w->parent) : backend().desktop_rect();
      if (!w->visible()) call_proc(w, WM_SHOWWINDOW, TRUE, 0);
      if (!(w = window_of(h))) return;
      backend().window_changed(*w, change_show_state);
      // A maximised child's client area covers its parent's; a maximised
      // top-level window loses only its borders past the screen's edges, so
      // its caption and menu bar stay in sight.
      const int top = w->parent ? w->nc.top : w->nc.left;
      set_window_pos(w, HWND_TOP, area.left - w->nc.left, area.top - top,
                     area.right - area.left + w->nc.left + w->nc.right,
                     area.bottom - area.top + top + w->nc.bottom, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
      if (client && (w = window_of(h))) client->mdi->maximized = true;
      return;
    }
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED: {
      if (w->show_state == ShowState::normal) w->normal_rect = w->rect;
      w->show_state = ShowState::minimized;
      w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
      backend().window_changed(*w, change_show_state);
      // An iconic child sits in a row at the foot of its parent.
      const int iw = 160, ih = w->nc.top > 0 ? w->nc.top : 24;
      int slot = 0;
      if (w->parent)
        for (Window* s : w->parent->children)
          if (s != w && s->show_state == ShowState::minimized) ++slot;
      const RECT area = w->parent ? client_rect_of(w->parent) : backend().desktop_rect();
      set_window_pos(w, nullptr, area.left + slot * iw, area.bottom - ih, iw, ih,
                     SWP_SHOWWINDOW | SWP_NOZORDER);
      if (client && (w = window_of(h)) && client->mdi->active == h) client->mdi->maximized = false;
      return;
    }
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
      if (w->show_state != ShowState::normal) {
        place_normal();
        if (client && (w = window_of(h)) && client->mdi->active == h) client->mdi->maximized = false;
      }
      [[fallthrough]];
    default:  // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE
      if ((w = window_of(h)) && !w->visible()) {
        call_proc(w, WM_SHOWWINDOW, TRUE, 0);
        if ((w = window_of(h)))
          set_window_pos(w, nullptr, 0, 0, 0, 0,
                         SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return;
  }
}

}  // namespace lumette

using namespace lumette;

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  const WindowClass* cls = find_class(className);
  if (!cls) {
    set_error(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  Window* parent_w = nullptr;
  if (parent && parent != state().desktop) {
    parent_w = checked_window(parent);
    if (!parent_w) return nullptr;
  }
  if ((style & WS_CHILD) && !parent_w) {
    set_error(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool mdi_child = (exStyle & WS_EX_MDICHILD) != 0;
  if (mdi_child) {
    if (!parent_w || !parent_w->mdi) {
      set_error(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    style |= WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
             WS_MAXIMIZEBOX;
  }
  if (!parent_w) style &= ~WS_CHILD;

  auto owned = std::make_unique<Window>();
  Window* w = owned.get();
  w->cls = cls;
  w->proc = cls->proc;
  w->style = style & ~WS_VISIBLE;  // shown once created
  w->ex_style = exStyle;
  w->text = windowName ? windowName : u"";
  w->parent = parent_w;
  if (w->is_child())
    w->id = reinterpret_cast<UINT_PTR>(menu);
  else
    w->menu = menu_of(menu) ? menu : nullptr;
  if (cls->name == u"mdiclient") w->mdi = std::make_unique<MdiClientState>();
  HWND h = make_handle<HWND>(std::move(owned));
  w->handle = h;
  if (w->menu) menu_of(w->menu)->owner = h;
  siblings_of(w).insert(siblings_of(w).begin(), w);
  w->nc = core::insets_for(*w);
  const bool default_place = x == CW_USEDEFAULT || width == CW_USEDEFAULT;
  w->rect = default_place ? default_rect(parent_w, mdi_child, x, y, width, height)
                          : RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
  w->normal_rect = w->rect;
  backend().window_created(*w);

  // MDI children see an MDICREATESTRUCTW whose lParam is the caller's.
  MDICREATESTRUCTW mcs{className,    windowName,  instance,
                       w->rect.left, w->rect.top, w->width(),
                       w->height(),  style,       reinterpret_cast<LPARAM>(param)};
  CREATESTRUCTW cs{mdi_child ? static_cast<LPVOID>(&mcs) : param,
                   instance,
                   menu,
                   parent_w ? parent : nullptr,
                   w->height(),
                   w->width(),
                   w->rect.top,
                   w->rect.left,
                   static_cast<LONG>(style),
                   windowName,
                   className,
                   exStyle};
  if (!call_proc(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    if (window_of(h)) DestroyWindow(h);
    return nullptr;
  }
  if (!(w = window_of(h))) return nullptr;
  if (call_proc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    if (window_of(h)) DestroyWindow(h);
    return nullptr;
  }
  if (!(w = window_of(h))) return nullptr;
  w->created = true;
  // The first size and position, as the platform reports them after creation.
  call_proc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->client_width(), w->client_height()));
  if (!(w = window_of(h))) return nullptr;
  call_proc(w, WM_MOVE, 0, MAKELPARAM(w->rect.left + w->nc.left, w->rect.top + w->nc.top));
  if (!(w = window_of(h))) return nullptr;

  if (mdi_child) {
    mdi_child_created(parent_w, w, style);
  } else if (style & WS_VISIBLE) {
    show_window(w, SW_SHOW);
    if ((w = window_of(h)) && !w->is_child()) set_focus(h);
  }
  return window_of(h) ? h : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  Window* w = checked_window(hwnd, hwnd != state().desktop);
  if (!w) return FALSE;
  if (w->destroying) return TRUE;
  w->destroying = true;
  if (Window* client = core::mdi_client_of(w)) mdi_child_destroying(client, w);
  if (!(w = window_of(hwnd))) return TRUE;
  if (w->visible()) {
    set_window_pos(w, nullptr, 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    if (!(w = window_of(hwnd))) return TRUE;
  }
  send_destroy(w);
  if ((w = window_of(hwnd))) send_nc_destroy(w);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  return window_of(hwnd) != nullptr;
}

BOOL IsWindowVisible(HWND hwnd) {
  Window* w = window_of(hwnd);
  if (!w) return FALSE;
  for (; w; w = w->parent)
    if (!w->visible()) return FALSE;
  return TRUE;
}

BOOL IsIconic(HWND hwnd) {
  Window* w = window_of(hwnd);
  return w && w->show_state == ShowState::minimized;
}

BOOL IsZoomed(HWND hwnd) {
  Window* w = window_of(hwnd);
  return w && w->show_state == ShowState::maximized;
}

BOOL ShowWindow(HWND hwnd, int cmd) {
  Window* w = checked_window(hwnd);
  if (!w) return FALSE;
  const BOOL was_visible = w->visible() ? TRUE : FALSE;
  if (Window* client = core::mdi_client_of(w); client && cmd != SW_HIDE && cmd != SW_MINIMIZE &&
                                               cmd != SW_SHOWMINIMIZED && cmd != SW_SHOWNOACTIVATE &&
                                               cmd != SW_SHOWNA) {
    show_window(w, cmd);
    if (window_of(hwnd)) mdi_activate(client, window_of(hwnd));
  } else {
    show_window(w, cmd);
  }
  return was_visible;
}

HWND GetParent(HWND hwnd) {
  Window* w = checked_window(hwnd);
  if (!w) return nullptr;
  return w->parent && w->is_child() ? w->parent->handle : nullptr;
}

HWND GetWindow(HWND hwnd, UINT relation) {
  Window* w = checked_window(hwnd);
  if (!w) return nullptr;
  if (relation == GW_CHILD) {
    auto& kids = hwnd == state().desktop ? state().top_levels : w->children;
    return kids.empty() ? nullptr : kids.front()->handle;
  }
  if (relation == GW_OWNER) return nullptr;
  auto& sib = siblings_of(w);
  auto it = std::find(sib.begin(), sib.end(), w);
  if (it == sib.end()) return nullptr;
  switch (relation) {
    case GW_HWNDFIRST:
      return sib.front()->handle;
    case GW_HWNDLAST:
      return sib.back()->handle;
    case GW_HWNDNEXT:
      return it + 1 == sib.end() ? nullptr : (*(it + 1))->handle;
    case GW_HWNDPREV:
      return it == sib.begin() ? nullptr : (*(it - 1))->handle;
    default:
      return nullptr;
  }
}

HWND GetDesktopWindow() {
  return desktop_window()->handle;
}

HWND GetFocus() {
  return window_of(state().focus) ? state().focus : nullptr;
}

HWND SetFocus(HWND hwnd) {
  if (hwnd && !checked_window(hwnd)) return nullptr;
  HWND old = GetFocus();
  set_focus(hwnd);
  return old;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  Window* w = checked_window(hwnd);
  if (!w) return FALSE;
  return static_cast<BOOL>(call_proc(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int capacity) {
  Window* w = window_of(hwnd);
  if (!w || !buffer || capacity <= 0) return 0;
  return static_cast<int>(call_proc(w, WM_GETTEXT, capacity, reinterpret_cast<LPARAM>(buffer)));
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int capacity) {
  Window* w = window_of(hwnd);
  if (!w || !buffer || capacity <= 0) return 0;
  const int n = std::min<int>(capacity - 1, static_cast<int>(w->cls->name.size()));
  std::copy_n(w->cls->name.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

namespace {
POINT origin_on_screen(const Window* w) {  // of the window rect
  POINT p{w->rect.left, w->rect.top};
  for (const Window* a = w->parent; a; a = a->parent) {
    p.x += a->rect.left + a->nc.left;
    p.y += a->rect.top + a->nc.top;
  }
  return p;
}
}  // namespace

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  Window* w = checked_window(hwnd, rect != nullptr);
  if (!w) return FALSE;
  const POINT o = origin_on_screen(w);
  *rect = RECT{o.x, o.y, o.x + w->width(), o.y + w->height()};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  Window* w = checked_window(hwnd, rect != nullptr);
  if (!w) return FALSE;
  if (hwnd == state().desktop) {
    const RECT d = backend().desktop_rect();
    w->rect = d;
    *rect = RECT{0, 0, d.right - d.left, d.bottom - d.top};
    return TRUE;
  }
  *rect = client_rect_of(w);
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* p) {
  Window* w = window_of(hwnd);
  if (!w || !p) return FALSE;
  const POINT o = origin_on_screen(w);
  p->x += o.x + w->nc.left;
  p->y += o.y + w->nc.top;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* p) {
  Window* w = window_of(hwnd);
  if (!w || !p) return FALSE;
  const POINT o = origin_on_screen(w);
  p->x -= o.x + w->nc.left;
  p->y -= o.y + w->nc.top;
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = checked_window(hwnd, hwnd != state().desktop);
  if (!w) return FALSE;
  return set_window_pos(w, insertAfter, x, y, cx, cy, flags);
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
  Window* w = checked_window(hwnd, name != nullptr);
  if (!w) return FALSE;
  for (auto& p : w->props)
    if (p.first == name) {
      p.second = data;
      return TRUE;
    }
  w->props.emplace_back(name, data);
  return TRUE;
}

HANDLE GetPropW(HWND hwnd, LPCWSTR name) {
  Window* w = window_of(hwnd);
  if (!w || !name) return nullptr;
  for (auto& p : w->props)
    if (p.first == name) return p.second;
  return nullptr;
}

HANDLE RemovePropW(HWND hwnd, LPCWSTR name) {
  Window* w = window_of(hwnd);
  if (!w || !name) return nullptr;
  for (auto it = w->props.begin(); it != w->props.end(); ++it)
    if (it->first == name) {
      HANDLE data = it->second;
      w->props.erase(it);
      return data;
    }
  return nullptr;
}
