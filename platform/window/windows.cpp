// Windows: creation and destruction, the tree, captions, properties and
// focus. Where a window stands and how it shows is placement.cpp's.
#include <algorithm>

#include "window/backend.h"
#include "window/state.h"

namespace lumette {

// Builds, links and tears down the windows of the model and answers the API calls that read or
// change their tree, focus, text and properties. A window is owned through its handle, while its
// parent's child list, or the state's top-level list, holds plain pointers to it, topmost first.
// Creation registers and links the window before its first message; destruction sends its messages
// first and unlinks it last. Since a window procedure can destroy windows, code that sends a
// message looks the handle up again before it goes on using the pointer.
int Window::client_width() const {
  return std::max(0, width() - nc.left - nc.right);
}
int Window::client_height() const {
  return std::max(0, height() - nc.top - nc.bottom);
}

RECT client_rect_of(const Window* w) {
  return RECT{0, 0, w->client_width(), w->client_height()};
}

// Returns the live list, not a copy, so callers insert and erase through it. The choice rests on
// the parent pointer, not on WS_CHILD.
std::vector<Window*>& siblings_of(Window* w) {
  return w->parent ? w->parent->children : state().top_levels;
}

// One hidden ancestor is enough to hide the window. A null `w` skips the loop and counts as
// visible.
bool window_really_visible(const Window* w) {
  for (; w; w = w->parent)
    if (!w->visible()) return false;
  return true;
}

Insets core::insets_for(const Window& w) {
  return backend().nonclient_insets(w);
}

// The extended style alone is not enough: the parent must also carry MDI client state. Null gives
// null.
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
    // The new window is already in the top-level list when CreateWindowExW calls this, so the
    // count includes it.
    const RECT d = backend().desktop_rect();
    area_w = d.right - d.left;
    area_h = d.bottom - d.top;
    count = static_cast<int>(state().top_levels.size());
  }
  // Only x and cx are tested for the default: when x asks for it y is ignored, and when cx does cy
  // is.
  const bool default_pos = x == CW_USEDEFAULT;
  const bool default_size = cx == CW_USEDEFAULT;
  if (mdi_child || !parent) {
    const int step = 26;
    if (default_size) {
      cx = std::max(200, area_w * 3 / 4);
      cy = std::max(150, area_h * 3 / 4);
    }
    if (default_pos) {
      // Counts the diagonal steps that keep the window inside the area, then wraps round. In an
      // area of 1000 by 800 the default size is 750 by 600, which gives min(250 / 26, 200 / 26) +
      // 1 = 8 slots; a count of 10 lands in slot 2, at 52, 52. The outer max keeps the divisor of
      // the modulo above zero when the window is larger than the area.
      const int slots = std::max(1, std::min((area_w - cx) / step, (area_h - cy) / step) + 1);
      x = y = (count % slots) * step;
    }
  } else {
    if (default_pos) x = y = 0;
    if (default_size) cx = cy = 0;
  }
  return RECT{x, y, x + std::max(0, cx), y + std::max(0, cy)};
}

// The last step of a window's life: clears what refers to the handle, then gives the handle up.
// The caller must have unlinked `w` from its sibling list, and must not use it afterwards.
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

// Sends WM_DESTROY from the parent down, freeing nothing itself. The handle is read first because
// `w` may be gone once the procedure returns.
void send_destroy(Window* w) {
  HWND h = w->handle;
  call_proc(w, WM_DESTROY, 0, 0);
  // The procedure may have destroyed children already; walk a snapshot.
  std::vector<HWND> kids;
  if (window_of(h))
    for (Window* c : w->children) kids.push_back(c->handle);
  for (HWND k : kids)
    if (Window* c = window_of(k)) {
      // Makes a DestroyWindow call on this child from inside a procedure return at once, as this
      // teardown already covers it.
      c->destroying = true;
      send_destroy(c);
    }
}

// Works from the leaves up: children get WM_NCDESTROY and are freed before their parent. The
// handles are copied first because each freed child erases itself from `w->children`.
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
  // Unlinked before it is freed, so that the list never holds a dangling pointer.
  auto& sib = siblings_of(w);
  sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
  free_window(w);
}

}  // namespace

void set_focus(HWND hwnd) {
  auto& s = state();
  if (s.focus == hwnd) return;
  HWND old = s.focus;
  // Stored before either message goes out, so a procedure that calls GetFocus while handling
  // WM_KILLFOCUS already sees the new window.
  s.focus = hwnd;
  if (Window* o = window_of(old)) call_proc(o, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (Window* n = window_of(hwnd)) call_proc(n, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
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
  // The desktop as parent means a top-level window, so `parent_w` stays null; WS_CHILD with it is
  // therefore refused below.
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
  // The local `style` keeps WS_VISIBLE, for the create structures and for the decision to show the
  // window at the end.
  w->style = style & ~WS_VISIBLE;  // shown once created
  w->ex_style = exStyle;
  w->text = windowName ? windowName : u"";
  w->parent = parent_w;
  // For a child the menu argument is its identifier, a number rather than a handle, so it is not
  // looked up.
  if (w->is_child())
    w->id = reinterpret_cast<UINT_PTR>(menu);
  else
    w->menu = menu_of(menu) ? menu : nullptr;
  if (cls->name == u"mdiclient") w->mdi = std::make_unique<MdiClientState>();
  // Ownership moves to the handle here; `w` stays usable only while `h` still resolves.
  HWND h = make_handle<HWND>(std::move(owned));
  w->handle = h;
  if (w->menu) menu_of(w->menu)->owner = h;
  siblings_of(w).insert(siblings_of(w).begin(), w);
  w->nc = core::insets_for(*w);
  const bool default_place = x == CW_USEDEFAULT || width == CW_USEDEFAULT;
  w->rect = usable_rect(*w, default_place ? default_rect(parent_w, mdi_child, x, y, width, height)
                                          : RECT{x, y, x + std::max(0, width), y + std::max(0, height)});
  w->normal_rect = w->rect;
  backend().window_created(*w);

  // MDI children see an MDICREATESTRUCTW whose lParam is the caller's.
  MDICREATESTRUCTW mcs{className,    windowName,  instance,
                       w->rect.left, w->rect.top, w->width(),
                       w->height(),  style,       reinterpret_cast<LPARAM>(param)};
  // CREATESTRUCTW lists height before width and y before x, so the order of these values matters.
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
  // A zero answer refuses the window. It is already linked and known to the backend, so it has to
  // go through DestroyWindow.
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
  // WM_MOVE reports the client area's corner: a window at left 100 with a left inset of 8 reports
  // 108.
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

// Runs in two passes: WM_DESTROY through the whole tree while it still stands, then WM_NCDESTROY
// with the freeing. The desktop is refused as an invalid handle.
BOOL DestroyWindow(HWND hwnd) {
  Window* w = checked_window(hwnd, hwnd != state().desktop);
  if (!w) return FALSE;
  // A procedure may call this again for a window already on its way out; that succeeds and does
  // nothing.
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

HWND GetParent(HWND hwnd) {
  Window* w = checked_window(hwnd);
  if (!w) return nullptr;
  // A window can have a parent pointer without WS_CHILD; for that one the answer is null.
  return w->parent && w->is_child() ? w->parent->handle : nullptr;
}

HWND GetWindow(HWND hwnd, UINT relation) {
  Window* w = checked_window(hwnd);
  if (!w) return nullptr;
  if (relation == GW_CHILD) {
    // Top-level windows have no parent pointer, so the desktop's children are read from the
    // top-level list.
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
      // The list runs topmost first, so the next window is the one below in z-order.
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

// Null takes the focus away from every window. A null result means either that no window had the
// focus or that the handle was invalid.
HWND SetFocus(HWND hwnd) {
  if (hwnd && !checked_window(hwnd)) return nullptr;
  HWND old = GetFocus();
  set_focus(hwnd);
  return old;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  Window* w = checked_window(hwnd);
  if (!w) return FALSE;
  // Sent as a message, so the window's own procedure decides what happens to the text and what is
  // returned.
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
  // One place is kept for the terminator: with a capacity of 5, "mdiclient" is cut to "mdic" and 4
  // is returned.
  const int n = std::min<int>(capacity - 1, static_cast<int>(w->cls->name.size()));
  std::copy_n(w->cls->name.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

// Names are compared by content and stay unique: setting one again replaces its data. A null name
// fails with the invalid window error.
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

// Hands the stored value back to the caller; null can mean no such property or a stored null.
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
