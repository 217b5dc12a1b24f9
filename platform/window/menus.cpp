// Menus built in code: menu bars and popups, their items, check marks.
#include <algorithm>

#include "window/backend.h"
#include "window/state.h"

namespace lumette {
namespace {

// The table owns the menu from insert on, and the raw pointer stays good because only ownership
// moves. It is needed because the handle exists only after insert, and the menu has to know its
// own.
HMENU new_menu(bool popup) {
  auto m = std::make_unique<Menu>();
  m->popup = popup;
  Menu* raw = m.get();
  HMENU h = make_handle<HMENU>(std::move(m));
  raw->handle = h;
  return h;
}

// The item a call names, by command identifier (searching popups too) or by
// position.
MenuItem* find_item(Menu* m, UINT item, UINT flags, Menu** owner = nullptr) {
  // A position is looked up in m alone, while an identifier is searched depth first through the
  // popups and the first match wins. The result points into the items vector, so it must not be
  // kept across a change to it.
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = m;
    return &m->items[item];
  }
  for (MenuItem& it : m->items) {
    if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == item) {
      if (owner) *owner = m;
      return &it;
    }
    if (it.flags & MF_POPUP)
      if (Menu* sub = menu_of(it.popup))
        if (MenuItem* found = find_item(sub, item, flags, owner)) return found;
  }
  return nullptr;
}

// Tells the backend about a change to a window's bar. SetMenu gives an owner to the bar itself,
// not to its popups.
void notify_bar(Menu* m) {
  if (Window* w = window_of(m->owner); w && w->menu == m->handle) backend().menu_bar_changed(*w);
}

}  // namespace
}  // namespace lumette

using namespace lumette;

HMENU CreateMenu() {
  return new_menu(false);
}
HMENU CreatePopupMenu() {
  return new_menu(true);
}

// Destroys a menu and the popups under it. Their handles are copied out first because remove frees
// the Menu that m points to. This menu leaves the table before the recursion, so a popup that
// leads back to it finds a stale handle and stops.
BOOL DestroyMenu(HMENU menu) {
  Menu* m = menu_of(menu);
  if (!m) {
    set_error(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  std::vector<HMENU> popups;
  for (const MenuItem& it : m->items)
    if (it.flags & MF_POPUP) popups.push_back(it.popup);
  if (Window* w = window_of(m->owner); w && w->menu == menu) w->menu = nullptr;
  handle_table().remove(reinterpret_cast<std::uintptr_t>(menu), ObjectKind::menu);
  for (HMENU p : popups) DestroyMenu(p);
  return TRUE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
  Menu* m = menu_of(menu);
  if (!m) {
    set_error(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  MenuItem item;
  item.flags = flags & (MF_SEPARATOR | MF_POPUP | MF_CHECKED | MF_GRAYED | MF_DISABLED);
  if (flags & MF_POPUP) {
    HMENU popup = reinterpret_cast<HMENU>(idOrPopup);
    // A refused popup returns before anything is added, so a failed call leaves the menu as it
    // was.
    if (!menu_of(popup) || popup == menu) {
      set_error(ERROR_INVALID_MENU_HANDLE);
      return FALSE;
    }
    item.popup = popup;
  } else if (!(flags & MF_SEPARATOR)) {
    item.id = idOrPopup;
  }
  if (!(flags & MF_SEPARATOR) && text) item.text = text;
  m->items.push_back(std::move(item));
  notify_bar(m);
  return TRUE;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  // Only a top-level window has a menu bar.
  Window* w = window_of(hwnd);
  w = checked_window(hwnd, w && !w->is_child());
  if (!w) return FALSE;
  if (menu && !menu_of(menu)) {
    set_error(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  // The old menu loses its owner but is not destroyed. Clearing it before the new owner is set
  // means that setting the same menu again still leaves it owned by hwnd.
  if (Menu* old = menu_of(w->menu)) old->owner = nullptr;
  w->menu = menu;
  if (Menu* m = menu_of(menu)) m->owner = hwnd;
  backend().menu_bar_changed(*w);
  // The menu bar takes room from the client area: a frame change.
  refresh_insets(w);
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  Window* w = window_of(hwnd);
  if (!w || w->is_child()) return nullptr;
  return menu_of(w->menu) ? w->menu : nullptr;
}

HMENU GetSubMenu(HMENU menu, int position) {
  Menu* m = menu_of(menu);
  if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size()) return nullptr;
  const MenuItem& it = m->items[position];
  return (it.flags & MF_POPUP) ? it.popup : nullptr;
}

int GetMenuItemCount(HMENU menu) {
  Menu* m = menu_of(menu);
  if (!m) {
    set_error(ERROR_INVALID_MENU_HANDLE);
    return -1;
  }
  return static_cast<int>(m->items.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
  Menu* m = menu_of(menu);
  if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size())
    return static_cast<UINT>(-1);
  const MenuItem& it = m->items[position];
  if (it.flags & MF_POPUP) return static_cast<UINT>(-1);
  return static_cast<UINT>(it.id);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  Menu* m = menu_of(menu);
  MenuItem* it = m ? find_item(m, item, flags) : nullptr;
  if (!it) return static_cast<UINT>(-1);
  // A popup's item count is added from bit 8 up: three items and no other flags give 0x10 | 3 << 8
  // = 0x310.
  UINT state = it->flags & (MF_SEPARATOR | MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_POPUP);
  if (it->flags & MF_POPUP)
    if (Menu* sub = menu_of(it->popup)) state |= static_cast<UINT>(sub->items.size()) << 8;
  return state;
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int capacity, UINT flags) {
  Menu* m = menu_of(menu);
  MenuItem* it = m ? find_item(m, item, flags) : nullptr;
  if (!it) return 0;
  const int n = static_cast<int>(it->text.size());
  // Without a usable buffer the full length is returned, so a caller can size one. Otherwise the
  // text is cut to leave room for the terminator: "Close" with a capacity of 4 gives "Clo" and
  // returns 3.
  if (!buffer || capacity <= 0) return n;
  const int copied = std::min(n, capacity - 1);
  std::copy_n(it->text.data(), copied, buffer);
  buffer[copied] = 0;
  return copied;
}
