// The MDI client: its children, the active one, the window list in the
// window menu, and the arrangements (tile, cascade, next).
#include <algorithm>
#include <cmath>
#include <string>

#include "window/backend.h"
#include "window/state.h"
#include "window/window_list.h"

namespace lumette {
namespace {

// Collects the visible children that tile, cascade and next work on, in the z-order of
// client->children. The order matters: next walks it and cascade goes through it backwards.
std::vector<Window*> arrangeable(Window* client, bool skip_minimized) {
  std::vector<Window*> out;
  for (Window* c : client->children)  // z-order, topmost first
    if (c->is_mdi_child() && c->visible() && !(skip_minimized && c->show_state == ShowState::minimized))
      out.push_back(c);
  return out;
}

// Leaves the maximised arrangement before the children are laid out. The flag goes first, so a
// WM_SIZE that reaches the client meanwhile does not maximise the active child again.
void restore_maximized(Window* client) {
  if (!client->mdi->maximized) return;
  client->mdi->maximized = false;
  for (HWND h : client->mdi->children)
    if (Window* c = window_of(h); c && c->show_state == ShowState::maximized) show_window(c, SW_RESTORE);
}

// Height left for the children above a row of iconic ones.
int area_height(Window* client) {
  // The first visible iconic child found gives the height of the whole row: a client 400 high with
  // an icon 30 high leaves 370. Without one the full height is free.
  const int ch = client->client_height();
  for (HWND h : client->mdi->children)
    if (Window* c = window_of(h); c && c->visible() && c->show_state == ShowState::minimized)
      return std::max(0, ch - c->height());
  return ch;
}

LRESULT tile(Window* client, WPARAM how) {
  restore_maximized(client);
  auto kids = arrangeable(client, true);
  if (kids.empty()) return FALSE;
  const int n = static_cast<int>(kids.size());
  const int aw = client->client_width(), ah = area_height(client);
  // Vertical tiling puts the windows side by side in columns; horizontal in
  // rows. Each column (row) takes an even share; the first ones take the
  // extra window when n does not divide evenly.
  int lines = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  if (n == 2) lines = 2;
  const bool vertical = !(how & MDITILE_HORIZONTAL);
  int index = 0;
  for (int line = 0; line < lines && index < n; ++line) {
    const int left = n - index, lines_left = lines - line;
    // Rounds up over the lines still to fill. Five windows make three lines: 5 over 3 gives 2,
    // then 3 over 2 gives 2, then 1 over 1 gives 1.
    const int in_line = (left + lines_left - 1) / lines_left;
    for (int k = 0; k < in_line; ++k, ++index) {
      Window* c = kids[index];
      int x, y, w, h;
      if (vertical) {
        // Each size is the next edge minus this one, so rounding leaves no gap: a width of 100 in
        // three columns has edges 0, 33, 66 and 100, and the last column gets 34.
        x = aw * line / lines, w = aw * (line + 1) / lines - x;
        y = ah * k / in_line, h = ah * (k + 1) / in_line - y;
      } else {
        y = ah * line / lines, h = ah * (line + 1) / lines - y;
        x = aw * k / in_line, w = aw * (k + 1) / in_line - x;
      }
      set_window_pos(c, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  return TRUE;
}

LRESULT cascade(Window* client) {
  restore_maximized(client);
  auto kids = arrangeable(client, true);
  if (kids.empty()) return FALSE;
  const int n = static_cast<int>(kids.size());
  const int aw = client->client_width(), ah = area_height(client);
  const int step = std::max(8, kids.front()->nc.top > 0 ? kids.front()->nc.top : 24);
  const int w = std::max(1, aw * 3 / 4), h = std::max(1, ah * 3 / 4);
  // The number of offsets that fit before a window would pass the right or bottom edge. An 800 by
  // 600 area gives windows of 600 by 450; with a step of 24 the spare 200 and 150 allow min(8, 6)
  // + 1 = 7, so the eighth window starts at 0 again.
  const int slots = std::max(1, std::min((aw - w) / step, (ah - h) / step) + 1);
  // Bottom-most first, so the active (topmost) window ends in front, last.
  for (int i = 0; i < n; ++i) {
    Window* c = kids[n - 1 - i];
    const int off = (i % slots) * step;
    set_window_pos(c, nullptr, off, off, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return TRUE;
}

// Moves the activation through the z-order, minimised children included. Forward takes the window
// below the current one and sends the current one to the bottom; back raises the bottom one. So
// they undo each other: from A, B, C forward gives B, C, A, and back gives A, B, C.
void next(Window* client, HWND from, bool previous) {
  auto kids = arrangeable(client, false);
  if (kids.size() < 2) return;
  Window* current = window_of(from ? from : client->mdi->active);
  if (!current) current = kids.front();
  Window* target;
  if (previous) {
    target = kids.back();
  } else {
    auto it = std::find(kids.begin(), kids.end(), current);
    target = (it == kids.end() || it + 1 == kids.end()) ? kids.front() : *(it + 1);
    if (target == current) return;
  }
  mdi_activate(client, target);
  if (!previous && window_of(current->handle))  // the one left goes to the back
    set_window_pos(current, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

}  // namespace

// Rebuilds the window list at the end of the window menu. What to remove is known only as a count,
// items_in_window_menu, so the entries must still be the last ones in the menu when the next
// refresh comes.
void core::refresh_window_menu(Window& client) {
  MdiClientState& mdi = *client.mdi;
  Menu* menu = menu_of(mdi.window_menu);
  if (!menu) return;
  // Take away the entries of the last refresh, then list the children again.
  const int ours = std::min<int>(mdi.items_in_window_menu, static_cast<int>(menu->items.size()));
  menu->items.resize(menu->items.size() - ours);
  mdi.items_in_window_menu = 0;
  if (mdi.children.empty()) return;
  menu->items.push_back(MenuItem{MF_SEPARATOR, 0, nullptr, {}});
  ++mdi.items_in_window_menu;
  const std::size_t shown = std::min<std::size_t>(mdi.children.size(), kWindowListLength);
  for (std::size_t i = 0; i < shown; ++i) {
    Window* c = window_of(mdi.children[i]);
    MenuItem item;
    // Identifiers follow the position in mdi.children, not the window: once a child is gone, the
    // later ones move down by one at the next refresh.
    item.id = mdi.first_child_id + i;
    item.flags = mdi.children[i] == mdi.active ? MF_CHECKED : 0;
    item.text = u"&" + std::u16string(1, static_cast<char16_t>(u'1' + i)) + u" " + (c ? c->text : u"");
    menu->items.push_back(std::move(item));
    ++mdi.items_in_window_menu;
  }
  // The rest are a dialog away.
  if (mdi.children.size() > kWindowListLength) {
    menu->items.push_back(MenuItem{0, mdi.first_child_id + kWindowListLength, nullptr, u"&More Windows..."});
    ++mdi.items_in_window_menu;
  }
}

void mdi_more_windows(Window* frame, Window* client) {
  const HWND frame_h = frame->handle, client_h = client->handle;
  // A copy, because the index the dialog returns must be read against the list it showed, even if
  // children came or went meanwhile.
  const std::vector<HWND> children = client->mdi->children;
  WindowListRequest request;
  request.owner = frame_h;
  request.title = u"Select Window";
  for (std::size_t i = 0; i < children.size(); ++i) {
    const Window* c = window_of(children[i]);
    request.captions.push_back(c ? c->text : u"");
    if (children[i] == client->mdi->active) request.selected = static_cast<int>(i);
  }
  const int chosen = choose_window(request);
  // The dialog ran the message loop: the children may have changed.
  if (chosen < 0 || chosen >= static_cast<int>(children.size())) return;
  const HWND child = children[chosen];
  Window* c = window_of(child);
  if (!c || !window_of(client_h) || core::mdi_client_of(c) != window_of(client_h)) return;
  if (IsIconic(child)) SendMessageW(client_h, WM_MDIRESTORE, reinterpret_cast<WPARAM>(child), 0);
  SendMessageW(client_h, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
}

void mdi_child_text_changed(Window* child) {
  if (Window* client = core::mdi_client_of(child)) core::refresh_window_menu(*client);
}

// Makes child the active one, or none when it is null. The procedures called here can destroy
// windows, so the children are found again by handle between steps. The old child hears
// WM_MDIACTIVATE before the new one, both with the old handle in wParam and the new one in lParam,
// so a child compares its own handle to tell which it is.
void mdi_activate(Window* client, Window* child) {
  MdiClientState& mdi = *client->mdi;
  HWND new_h = child ? child->handle : nullptr;
  HWND old_h = window_of(mdi.active) ? mdi.active : nullptr;
  if (new_h == old_h) {
    if (child) set_window_pos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return;
  }
  // In a maximised arrangement the state passes from the old child to the new one. The decision is
  // made here and written back at the end, whatever the show_window calls do to the flag.
  const bool keep_maximized = mdi.maximized && child;
  // Set before either child is told, so one that sends WM_MDIGETACTIVE from its handler already
  // gets the new handle.
  mdi.active = new_h;
  if (child) set_window_pos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (Window* old = window_of(old_h)) {
    call_proc(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old_h), reinterpret_cast<LPARAM>(new_h));
    if (keep_maximized && (old = window_of(old_h)) && old->show_state == ShowState::maximized)
      show_window(old, SW_RESTORE);
  }
  if ((child = window_of(new_h))) {
    if (keep_maximized && child->show_state != ShowState::maximized) show_window(child, SW_MAXIMIZE);
    if ((child = window_of(new_h)))
      call_proc(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old_h), reinterpret_cast<LPARAM>(new_h));
    if (window_of(new_h)) set_focus(new_h);
  }
  mdi.maximized = keep_maximized;
  core::refresh_window_menu(*client);
  backend().mdi_active_changed(*client);
}

void core::user_activate_mdi_child(HWND child) {
  Window* w = window_of(child);
  Window* client = mdi_client_of(w);
  if (client) SendMessageW(client->handle, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
}

// Adds the child at the end of the list, so the window menu numbers children in order of creation.
// One without WS_VISIBLE is listed but neither shown nor activated.
void mdi_child_created(Window* client, Window* child, DWORD style) {
  HWND h = child->handle;
  client->mdi->children.push_back(h);
  core::refresh_window_menu(*client);
  if (!(style & WS_VISIBLE)) return;
  // A new child joins a maximised arrangement maximised.
  const bool maximize = client->mdi->maximized || (style & WS_MAXIMIZE);
  show_window(child, SW_SHOW);
  if ((child = window_of(h))) {
    if (maximize) show_window(child, SW_MAXIMIZE);
    if ((child = window_of(h))) mdi_activate(client, child);
  }
}

// Takes a child out of the client while its window can still be called, as it has to hear that it
// loses the activation. mdi_activate tells it when there is a successor; otherwise it is told
// here, with a null new handle, and the client is left with no active child.
void mdi_child_destroying(Window* client, Window* child) {
  MdiClientState& mdi = *client->mdi;
  HWND h = child->handle;
  if (mdi.active == h) {
    // The next child in z-order becomes active.
    Window* successor = nullptr;
    for (Window* c : client->children)
      if (c != child && c->is_mdi_child() && c->visible() && !c->destroying) {
        successor = c;
        break;
      }
    if (successor) {
      mdi_activate(client, successor);
    } else {
      call_proc(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(h), 0);
      mdi.active = nullptr;
      mdi.maximized = false;
      backend().mdi_active_changed(*client);
      if (state().focus == h) set_focus(client->handle);
    }
  }
  mdi.children.erase(std::remove(mdi.children.begin(), mdi.children.end(), h), mdi.children.end());
  core::refresh_window_menu(*client);
}

// Carries out the MDI messages for the client. Activating, destroying, maximising and restoring do
// nothing for a handle that is not a child of this client.
LRESULT CALLBACK mdi_client_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* client = window_of(hwnd);
  if (!client || !client->mdi) return DefWindowProcW(hwnd, message, wParam, lParam);
  MdiClientState& mdi = *client->mdi;
  switch (message) {
    case WM_CREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if (cs && cs->lpCreateParams) {
        const auto* ccs = static_cast<const CLIENTCREATESTRUCT*>(cs->lpCreateParams);
        // A handle that names no live menu is stored as null, and refreshes then do nothing.
        mdi.window_menu =
            menu_of(static_cast<HMENU>(ccs->hWindowMenu)) ? static_cast<HMENU>(ccs->hWindowMenu) : nullptr;
        mdi.first_child_id = ccs->idFirstChild;
      }
      return 0;
    }
    case WM_MDIGETACTIVE:
      if (lParam) *reinterpret_cast<BOOL*>(lParam) = mdi.maximized && window_of(mdi.active) ? TRUE : FALSE;
      return window_of(mdi.active) ? reinterpret_cast<LRESULT>(mdi.active) : 0;
    case WM_MDIACTIVATE: {
      Window* child = window_of(reinterpret_cast<HWND>(wParam));
      if (child && core::mdi_client_of(child) == client) {
        if (!child->visible()) show_window(child, SW_SHOW);
        if ((child = window_of(reinterpret_cast<HWND>(wParam)))) mdi_activate(client, child);
      }
      return 0;
    }
    case WM_MDIDESTROY: {
      HWND child = reinterpret_cast<HWND>(wParam);
      if (Window* c = window_of(child); c && core::mdi_client_of(c) == client) DestroyWindow(child);
      return 0;
    }
    case WM_MDITILE:
      return tile(client, wParam);
    case WM_MDICASCADE:
      return cascade(client);
    case WM_MDINEXT:
      next(client, reinterpret_cast<HWND>(wParam), lParam != 0);
      return 0;
    case WM_MDIMAXIMIZE:
      if (Window* c = window_of(reinterpret_cast<HWND>(wParam)); c && core::mdi_client_of(c) == client) {
        show_window(c, SW_MAXIMIZE);
        if ((c = window_of(reinterpret_cast<HWND>(wParam)))) {
          // Must come before mdi_activate, which reads the flag to decide whether the old child
          // gives up its maximised state.
          mdi.maximized = true;
          mdi_activate(client, c);
        }
      }
      return 0;
    case WM_MDIRESTORE:
      if (Window* c = window_of(reinterpret_cast<HWND>(wParam)); c && core::mdi_client_of(c) == client) {
        // Restoring a maximised child ends the arrangement; bringing back a minimised one does
        // not.
        if (c->show_state == ShowState::maximized) mdi.maximized = false;
        show_window(c, SW_RESTORE);
      }
      return 0;
    case WM_MDISETMENU:
      if (lParam && menu_of(reinterpret_cast<HMENU>(lParam))) {
        core::refresh_window_menu(*client);  // leaves the old one as it is if it was ours
        // The count belongs to the old menu. Carried over, it would make the next refresh cut that
        // many of the new menu's own items off its end.
        mdi.items_in_window_menu = 0;
        mdi.window_menu = reinterpret_cast<HMENU>(lParam);
        core::refresh_window_menu(*client);
      }
      return 0;
    case WM_MDIREFRESHMENU:
      core::refresh_window_menu(*client);
      return 0;
    case WM_SIZE:
      // A maximised child keeps filling the client.
      if (mdi.maximized)
        if (Window* c = window_of(mdi.active); c && c->show_state == ShowState::maximized)
          show_window(c, SW_MAXIMIZE);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace lumette
