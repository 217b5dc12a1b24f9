// Window classes, stock objects, icons, cursors, the module handle and the
// last-error value.
#include <algorithm>

#include "window/backend.h"
#include "window/state.h"

namespace lumette {

namespace {

// Folds ASCII letters only, so u'm' becomes u'M' while a letter such as é stays as it is and must
// match exactly.
char16_t fold(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// The test of b[i] inside the loop stops at the end of a shorter `b` before anything past its
// terminator is read; the test after the loop rejects a `b` that goes on longer than `a`. `b` must
// not be null.
bool same_name(const std::u16string& a, LPCWSTR b) {
  std::size_t i = 0;
  for (; i < a.size(); ++i)
    if (!b[i] || fold(a[i]) != fold(b[i])) return false;
  return b[i] == 0;
}

LRESULT CALLBACK desktop_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Stock objects: one handle each, made on first use, until the core's reset.
template <class T>
HANDLE stock_handle(std::vector<HANDLE>& cache, int which) {
  // Bounds the index, so a cache never grows past 65 entries.
  if (which < 0 || which > 64) return nullptr;
  if (cache.size() <= static_cast<std::size_t>(which)) cache.resize(which + 1);
  // A cached handle is looked up again on each call: when its object is gone from the handle
  // table, a new one takes the same slot.
  if (!cache[which] || !handle_table().find(reinterpret_cast<std::uintptr_t>(cache[which]), T::kind_of))
    cache[which] = reinterpret_cast<HANDLE>(handle_table().insert(T::kind_of, std::make_unique<T>(which)));
  return cache[which];
}

}  // namespace

LRESULT CALLBACK mdi_client_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Registers the system classes first, so they are found even before the application registers a
// class. Null names and integer atoms match nothing. The pointer stays good while the list grows,
// since the list holds the classes by unique_ptr.
const WindowClass* find_class(LPCWSTR name) {
  register_system_classes();
  if (!name || IS_INTRESOURCE(name)) return nullptr;
  for (auto& c : state().classes)
    if (same_name(c->name, name)) return c.get();
  return nullptr;
}

void register_system_classes() {
  auto& classes = state().classes;
  // System classes go in at the front and the application's at the back, so a look at the first
  // entry tells whether this has run.
  if (!classes.empty() && classes.front()->system) return;
  auto add = [&](const char16_t* name, WNDPROC proc) {
    auto c = std::make_unique<WindowClass>();
    c->name = name;
    c->proc = proc;
    c->system = true;
    classes.insert(classes.begin(), std::move(c));
  };
  add(u"#32769", desktop_proc);  // the desktop
  add(u"mdiclient", mdi_client_proc);
}

Window* desktop_window() {
  auto& s = state();
  if (Window* d = window_of(s.desktop)) {
    d->rect = backend().desktop_rect();  // the screen as it is now
    return d;
  }
  auto w = std::make_unique<Window>();
  w->cls = find_class(u"#32769");
  w->proc = w->cls->proc;
  w->style = WS_VISIBLE;
  w->rect = backend().desktop_rect();
  w->created = true;
  Window* raw = w.get();
  // The handle exists only once the table owns the window, so it is written into the window
  // afterwards, through the raw pointer.
  s.desktop = make_handle<HWND>(std::move(w));
  raw->handle = s.desktop;
  return raw;
}

}  // namespace lumette

using namespace lumette;

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpfnWndProc || !wc->lpszClassName ||
      IS_INTRESOURCE(wc->lpszClassName) || !wc->lpszClassName[0]) {
    set_error(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // This refuses the system's names too, in any ASCII case: "MDICLIENT" clashes with "mdiclient".
  if (find_class(wc->lpszClassName)) {
    set_error(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_unique<WindowClass>();
  c->name = wc->lpszClassName;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  auto& classes = state().classes;
  classes.push_back(std::move(c));
  // Atoms are small numbers starting above the system's.
  return static_cast<ATOM>(0xC000 + classes.size());
}

HGDIOBJ GetStockObject(int object) {
  // Only the stock brushes exist here; pens, fonts and other stock objects give null.
  if (object < WHITE_BRUSH || object > NULL_BRUSH) return nullptr;
  return stock_handle<Brush>(state().stock_brushes, object);
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  if (instance || !IS_INTRESOURCE(name)) return nullptr;  // only the system's icons
  const int id = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
  if (id < 32512 || id > 32520) return nullptr;
  // The identifiers 32512 to 32520 become cache slots 0 to 8.
  return static_cast<HICON>(stock_handle<Icon>(state().stock_icons, id - 32512));
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  if (instance || !IS_INTRESOURCE(name)) return nullptr;
  const int id = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
  if (id < 32512 || id > 32660) return nullptr;
  HCURSOR c = static_cast<HCURSOR>(stock_handle<Icon>(state().stock_cursors, id - 32512 + 16));
  from_handle<Icon>(c)->cursor = true;
  return c;
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  if (name) return nullptr;  // only the program itself has a handle
  HINSTANCE& self = state().module;
  // Made on the first request, and again when the stored handle no longer leads to an object.
  if (!from_handle<Instance>(self)) self = make_handle<HINSTANCE>(std::make_unique<Instance>());
  return self;
}

DWORD GetLastError() {
  return state().last_error;
}
void SetLastError(DWORD error) {
  state().last_error = error;
}
