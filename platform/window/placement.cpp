// Window placement: the one SetWindowPos path that the API and the user's
// moves and resizes share, showing, minimising and maximising, and the
// rectangles and coordinates the application reads back.
#include <algorithm>

#include "window/backend.h"
#include "window/state.h"

namespace lumette {

// Works out the new rectangle, lets the window procedure amend it, stores it, then applies
// visibility and stacking order. The backend hears of the result before the window is marked for
// repaint and WM_WINDOWPOSCHANGED goes out. Coordinates are those of the parent's client area, or
// of the desktop for a top-level window. FALSE means the window was destroyed while answering
// WM_WINDOWPOSCHANGING.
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
    // The handler may have destroyed the window, so the pointer is looked up again from the handle
    // before use.
    if (!(w = window_of(h))) return FALSE;
  }
  // Measured before the rectangle is replaced, for the redraw decision further down.
  const int old_cw = w->client_width(), old_ch = w->client_height();
  // Clamped a second time, since the handler may have written negative sizes into pos.
  const RECT fresh{pos.x, pos.y, pos.x + std::max(0, pos.cx), pos.y + std::max(0, pos.cy)};
  // From here `out` gathers what really happened: a move or resize that ends where it began is
  // flagged as none.
  UINT out = pos.flags;
  if (fresh.left == old.left && fresh.top == old.top) out |= SWP_NOMOVE;
  // With SWP_FRAMECHANGED an unchanged outer size still counts as a geometry change, unless
  // SWP_NOSIZE was asked for, because the insets may differ.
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
    // Showing a visible window or hiding a hidden one is dropped from the flags, so it causes
    // neither a full redraw nor a report of a change.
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
        // The window lands directly behind `after`: with siblings A, B, C, placing C after A gives
        // A, C, B. An `after` that is not a sibling puts it at the front, as does a null handle.
        auto at = std::find(sib.begin(), sib.end(), after);
        sib.insert(at == sib.end() ? sib.begin() : at + 1, w);
      } else {
        sib.insert(sib.begin(), w);
      }
      change |= change_z_order;
    }
  }
  // Leaves without WM_WINDOWPOSCHANGED; a bare frame change goes on so that the window still gets
  // the message.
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
  // Carries the final rectangle and the reduced flags, not the caller's request.
  WINDOWPOS done{h, insert_after, w->rect.left, w->rect.top, w->width(), w->height(), out};
  call_proc(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
  return TRUE;
}

// Gives a framed top-level window in its normal state at least the backend's minimum size; other
// windows get their rectangle back unchanged.
RECT usable_rect(const Window& w, const RECT& r) {
  // WS_CAPTION is made of two style bits, one of them WS_BORDER, so both must be present; a plain
  // border does not count as a caption.
  const bool framed = (w.style & WS_CAPTION) == WS_CAPTION || (w.style & WS_THICKFRAME);
  // Minimised and maximised windows have the size their state gives them.
  if (w.is_child() || !framed || w.show_state != ShowState::normal) return r;
  const SIZE least = backend().min_window_size(w);
  const RECT desk = backend().desktop_rect();
  RECT out = r;
  // Along each axis on which it had to grow, the window comes back onto the
  // desktop as far as it can; its near edge stays in sight.
  auto grow = [](LONG& lo, LONG& hi, LONG least, LONG desk_lo, LONG desk_hi) {
    if (hi - lo >= least) return;
    // On a desktop from 0 to 1280 with a minimum of 160, a window spanning 1200 to 1250 becomes
    // 1120 to 1280. If the desktop is narrower than the minimum, the outer max() wins and the far
    // edge hangs over.
    lo = std::max(desk_lo, std::min(lo, desk_hi - least));
    hi = lo + least;
  };
  grow(out.left, out.right, least.cx, desk.left, desk.right);
  grow(out.top, out.bottom, least.cy, desk.top, desk.bottom);
  return out;
}

void refresh_insets(Window* w) {
  const Insets before = w->nc;
  // Stored before usable_rect() runs, since a backend's minimum size may depend on the insets, as
  // the null backend's does.
  w->nc = core::insets_for(*w);
  const RECT usable = usable_rect(*w, w->rect);
  const bool moved = usable.left != w->rect.left || usable.top != w->rect.top;
  if (before.top != w->nc.top || before.left != w->nc.left || before.right != w->nc.right ||
      before.bottom != w->nc.bottom || moved || usable.right != w->rect.right ||
      usable.bottom != w->rect.bottom)
    set_window_pos(w, nullptr, usable.left, usable.top, usable.right - usable.left,
                   usable.bottom - usable.top,
                   SWP_FRAMECHANGED | (moved ? 0 : SWP_NOMOVE) | SWP_NOZORDER | SWP_NOACTIVATE);
}

void core::user_frame_changed(HWND hwnd) {
  if (Window* w = window_of(hwnd)) refresh_insets(w);
}

// A rectangle chosen by the user takes the same path as SetWindowPos, so the window procedure can
// still amend it. Stacking order is left alone, and an unknown handle is ignored.
void core::user_set_rect(HWND hwnd, const RECT& r) {
  Window* w = window_of(hwnd);
  if (!w) return;
  set_window_pos(w, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Carries out one show command. Window procedures run inside these calls and may destroy the
// window, which is why `w` is fetched again from `h` between steps.
void show_window(Window* w, int cmd) {
  HWND h = w->handle;
  Window* client = core::mdi_client_of(w);
  // Does nothing for a window already in its normal state. The state and style bits change before
  // the move, so code run by the move sees a normal window.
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
        // Sent while the window is still visible, ahead of the actual hiding.
        call_proc(w, WM_SHOWWINDOW, FALSE, 0);
        if ((w = window_of(h)))
          set_window_pos(w, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return;
    case SW_MAXIMIZE: {
      // Saved from the normal state alone: a window maximised and then minimised still restores to
      // the rectangle it had before both.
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
      // Counts the siblings already minimised: with two of them, this one starts 320 pixels from
      // the left. A top-level window has no parent to count in and takes slot 0.
      int slot = 0;
      if (w->parent)
        for (Window* s : w->parent->children)
          if (s != w && s->show_state == ShowState::minimized) ++slot;
      const RECT area = w->parent ? client_rect_of(w->parent) : backend().desktop_rect();
      set_window_pos(w, nullptr, area.left + slot * iw, area.bottom - ih, iw, ih,
                     SWP_SHOWWINDOW | SWP_NOZORDER);
      // Minimising a child that is not the active one leaves the client's maximised flag as it
      // was.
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
      // A restored window may have been hidden as well, so it goes on to be shown.
      [[fallthrough]];
    default:  // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE
      // Already visible windows get no WM_SHOWWINDOW. The lookup also covers a window destroyed
      // while being restored.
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

BOOL IsIconic(HWND hwnd) {
  Window* w = window_of(hwnd);
  return w && w->show_state == ShowState::minimized;
}

BOOL IsZoomed(HWND hwnd) {
  Window* w = window_of(hwnd);
  return w && w->show_state == ShowState::maximized;
}

// Returns whether the window was visible beforehand, not whether the command worked.
BOOL ShowWindow(HWND hwnd, int cmd) {
  Window* w = checked_window(hwnd);
  if (!w) return FALSE;
  const BOOL was_visible = w->visible() ? TRUE : FALSE;
  // An MDI child is also activated, except by the commands that hide it, minimise it or show it
  // without activation.
  if (Window* client = core::mdi_client_of(w); client && cmd != SW_HIDE && cmd != SW_MINIMIZE &&
                                               cmd != SW_SHOWMINIMIZED && cmd != SW_SHOWNOACTIVATE &&
                                               cmd != SW_SHOWNA) {
    show_window(w, cmd);
    // Showing the child may have destroyed it, so the handle is checked before activation.
    if (window_of(hwnd)) mdi_activate(client, window_of(hwnd));
  } else {
    show_window(w, cmd);
  }
  return was_visible;
}

namespace {
// A window's rect is relative to its parent's client area, so the walk adds each ancestor's
// position and its left and top insets. A child at 10, 10 in a top-level window at 100, 50 with
// insets 4 and 27 stands at 114, 87.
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
  if (!w || !rect) return FALSE;
  const POINT o = origin_on_screen(w);
  *rect = RECT{o.x, o.y, o.x + w->width(), o.y + w->height()};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  Window* w = checked_window(hwnd, rect != nullptr);
  if (!w || !rect) return FALSE;
  if (hwnd == state().desktop) {
    const RECT d = backend().desktop_rect();
    // The desktop's size belongs to the backend and may change, so the stored rectangle is
    // refreshed on the way.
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
  // The origin is that of the outer rectangle; the window's own insets lead on to its client area.
  p->x += o.x + w->nc.left;
  p->y += o.y + w->nc.top;
  return TRUE;
}

// Subtracts exactly what ClientToScreen adds, so the two undo each other while the window stays
// put.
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

// Without `repaint` nothing is marked invalid, but the window procedure still gets its position
// messages. The null insert-after handle has no effect because SWP_NOZORDER is set.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}
