// The keyboard as the default procedures see it: the characters that
// TranslateMessage makes of key strokes, the menu keys (a lone Alt or F10,
// Alt with a character), and moving and sizing a window from its system
// menu with the arrow keys.
#include <algorithm>

#include "window/backend.h"
#include "window/state.h"

namespace lumette {
namespace {

// Keys are named after a US layout's (the backend's virtual-key codes are),
// and so are their characters.
char16_t char_of_key(WPARAM vk, const core::KeyState& keys) {
  static constexpr char16_t kShiftedDigits[] = u")!@#$%^&*(";
  struct Punctuation {
    WPARAM vk;
    char16_t plain, shifted;
  };
  static constexpr Punctuation kPunctuation[] = {
      {0xBA, u';', u':'},  {0xBB, u'=', u'+'}, {0xBC, u',', u'<'},  {0xBD, u'-', u'_'},
      {0xBE, u'.', u'>'},  {0xBF, u'/', u'?'}, {0xC0, u'`', u'~'},  {0xDB, u'[', u'{'},
      {0xDC, u'\\', u'|'}, {0xDD, u']', u'}'}, {0xDE, u'\'', u'"'},
  };
  if (vk >= 'A' && vk <= 'Z') {
    if (keys.control) return keys.alt ? 0 : static_cast<char16_t>(vk - 'A' + 1);  // Ctrl+A is 1
    return static_cast<char16_t>(keys.shift ? vk : vk - 'A' + 'a');
  }
  if (keys.control) return 0;
  if (vk >= '0' && vk <= '9') return keys.shift ? kShiftedDigits[vk - '0'] : static_cast<char16_t>(vk);
  if (vk >= 0x60 && vk <= 0x69) return static_cast<char16_t>(u'0' + (vk - 0x60));  // the keypad's digits
  switch (vk) {
    case VK_SPACE:
      return u' ';
    case VK_RETURN:
      return u'\r';
    case VK_ESCAPE:
      return 0x1B;
    case VK_TAB:
      return u'\t';
    case 0x08:  // Backspace
      return 0x08;
    case 0x6A:
      return u'*';
    case 0x6B:
      return u'+';
    case VK_SUBTRACT:
      return u'-';
    case 0x6E:
      return u'.';
    case 0x6F:
      return u'/';
    default:
      break;
  }
  for (const Punctuation& p : kPunctuation)
    if (p.vk == vk) return keys.shift ? p.shifted : p.plain;
  return 0;
}

Window* root_of(Window* w) {
  while (w && w->parent && w->is_child()) w = w->parent;
  return w;
}

// One step of the arrow keys, in pixels, as the platform's keyboard move
// and size take it.
constexpr int kArrowStep = 8;

}  // namespace

BOOL translate_key(const MSG& msg) {
  const bool sys = msg.message == WM_SYSKEYDOWN;
  if (msg.message != WM_KEYDOWN && !sys) return FALSE;
  const core::KeyState& keys = state().keys;
  const char16_t ch = char_of_key(msg.wParam, keys);
  if (ch) {
    // Read next, before any input that came after the key (as the
    // platform's posted characters are).
    const UINT message = sys && keys.alt ? WM_SYSCHAR : WM_CHAR;
    MSG m = msg;
    m.message = message;
    m.wParam = ch;
    state().posted.push_front(QueuedMessage{m, keys});
  }
  return TRUE;
}

// The menu keys, for DefWindowProcW: a lone Alt or F10, pressed and
// released with no other key between, asks the top-level window for its
// menu bar; Alt with a character for the menu of that mnemonic.
void default_key(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& s = state();
  const bool alt = (lParam & (LPARAM(1) << 29)) != 0;
  const bool repeat = (lParam & (LPARAM(1) << 30)) != 0;
  switch (message) {
    case WM_SYSKEYDOWN:
    case WM_KEYDOWN:
      if (repeat && wParam == s.menu_key) return;  // held down: still alone
      s.menu_key = 0;
      if (wParam == VK_MENU && !repeat)
        s.menu_key = VK_MENU;
      else if (wParam == VK_F10 && !alt && !(GetKeyState(VK_SHIFT) & 0x8000) &&
               !(GetKeyState(VK_CONTROL) & 0x8000))
        s.menu_key = VK_F10;
      return;
    case WM_SYSKEYUP:
    case WM_KEYUP: {
      const bool lone = s.menu_key && s.menu_key == wParam;
      s.menu_key = 0;
      if (lone)
        if (Window* root = root_of(w)) SendMessageW(root->handle, WM_SYSCOMMAND, SC_KEYMENU, 0);
      return;
    }
    case WM_SYSCHAR:
      // Alt+Tab and Alt+Esc belong to the desktop; Alt+Space and every
      // other character go to the top-level window's menus.
      if (wParam == u'\t' || wParam == 0x1B) return;
      if (Window* root = root_of(w))
        SendMessageW(root->handle, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
      return;
    default:
      return;
  }
}

void key_menu(Window* w, LPARAM key) {
  if (key == u' ' && (w->style & WS_SYSMENU)) {
    backend().open_system_menu(*w);
    return;
  }
  if (Window* root = root_of(w)) backend().keyboard_menu(*root, static_cast<char16_t>(key));
}

// SC_MOVE and SC_SIZE from the keyboard: a loop of its own, as the
// platform's, that takes the arrow keys, Enter and Esc and hands every
// other message on, so timers and paints keep flowing. Move: each arrow
// moves the window a step, its caption's middle staying inside its
// parent's client area. Size: the first arrow of a direction picks the
// edge it points to, later ones move that edge. Enter keeps the window
// where it is; Esc puts it back. The loop also ends when the window goes,
// or an MDI child stops being the active one.
void keyboard_move_size(Window* w, bool size) {
  const HWND h = w->handle;
  if (w->show_state == ShowState::maximized || (size && w->show_state == ShowState::minimized)) return;
  const RECT start = w->rect;
  Window* client = core::mdi_client_of(w);
  const RECT bounds = w->is_child() && w->parent ? client_rect_of(w->parent) : backend().desktop_rect();
  call_proc(w, WM_ENTERSIZEMOVE, 0, 0);
  RECT r = start;
  int horizontal = 0, vertical = 0;  // the edges being sized: -1 left/top, 1 right/bottom
  const int min_w = std::max(w->nc.left + w->nc.right + 1, 112), min_h = w->nc.top + w->nc.bottom + 1;
  bool cancel = false;
  MSG m;
  for (;;) {
    if (!GetMessageW(&m, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(m.wParam));  // for the loop outside
      break;
    }
    if (!(w = window_of(h))) return;
    if (client && client->mdi && client->mdi->active != h) break;
    if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP || m.message == WM_CHAR || m.message == WM_SYSCHAR)
      continue;
    if (m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN) {
      DispatchMessageW(&m);
      if (!window_of(h)) return;
      continue;
    }
    if (m.wParam == VK_RETURN) break;
    if (m.wParam == VK_ESCAPE) {
      cancel = true;
      break;
    }
    int dx = 0, dy = 0;
    if (m.wParam == VK_LEFT) dx = -1;
    if (m.wParam == VK_RIGHT) dx = 1;
    if (m.wParam == VK_UP) dy = -1;
    if (m.wParam == VK_DOWN) dy = 1;
    if (!dx && !dy) continue;
    RECT next = w->rect;
    if (!size) {
      const int width = next.right - next.left, height = next.bottom - next.top;
      int x = next.left + dx * kArrowStep, y = next.top + dy * kArrowStep;
      // The caption's middle stays where the user can reach it.
      x = std::clamp(x, bounds.left - width / 2, bounds.right - 1 - width / 2);
      y = std::clamp(y, bounds.top - w->nc.top / 2, bounds.bottom - 1 - w->nc.top / 2);
      next = RECT{x, y, x + width, y + height};
    } else if (dx) {
      if (!horizontal) {
        horizontal = dx;  // picked, not moved yet
        continue;
      }
      if (horizontal < 0)
        next.left = std::min(next.left + dx * kArrowStep, next.right - min_w);
      else
        next.right = std::max(next.right + dx * kArrowStep, next.left + min_w);
    } else {
      if (!vertical) {
        vertical = dy;
        continue;
      }
      if (vertical < 0)
        next.top = std::min(next.top + dy * kArrowStep, next.bottom - min_h);
      else
        next.bottom = std::max(next.bottom + dy * kArrowStep, next.top + min_h);
    }
    set_window_pos(w, nullptr, next.left, next.top, next.right - next.left, next.bottom - next.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    if (!(w = window_of(h))) return;
    r = w->rect;
  }
  if (!(w = window_of(h))) return;
  if (cancel &&
      (r.left != start.left || r.top != start.top || r.right != start.right || r.bottom != start.bottom))
    set_window_pos(w, nullptr, start.left, start.top, start.right - start.left, start.bottom - start.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  if ((w = window_of(h))) call_proc(w, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace lumette
