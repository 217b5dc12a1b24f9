// The default procedures: what a window does with a message its own
// procedure passes on.
#include <algorithm>

#include "window/backend.h"
#include "window/state.h"

using namespace lumette;

namespace {

// Climbs only through child windows, so a popup with an owner counts as its own top level. Null in
// gives null out.
Window* top_level_of(Window* w) {
  while (w && w->parent && w->is_child()) w = w->parent;
  return w;
}

LRESULT sys_command(Window* w, WPARAM command, LPARAM lParam) {
  HWND h = w->handle;
  // The low four bits of a system command are the system's own and are masked off: 0xF012 is
  // handled as 0xF010, SC_MOVE.
  switch (command & 0xFFF0) {
    case SC_CLOSE:
      // Sent as a message instead of destroying the window here, so the window's procedure can ask
      // the user or refuse.
      SendMessageW(h, WM_CLOSE, 0, 0);
      return 0;
    case SC_MINIMIZE:
      ShowWindow(h, SW_MINIMIZE);
      return 0;
    case SC_MAXIMIZE:
      ShowWindow(h, SW_MAXIMIZE);
      return 0;
    case SC_RESTORE:
      ShowWindow(h, SW_RESTORE);
      return 0;
    case SC_KEYMENU:
      key_menu(w, lParam);
      return 0;
    case SC_MOVE:
    case SC_SIZE:
      keyboard_move_size(w, (command & 0xFFF0) == SC_SIZE);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

LRESULT CALLBACK DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = window_of(hwnd);
  if (!w) return 0;
  switch (message) {
    case WM_NCCREATE:
      // A zero answer to WM_NCCREATE would make the window's creation fail.
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      return sys_command(w, wParam, lParam);
    // WM_SIZE and WM_MOVE come from here: a procedure that handles this message without passing it
    // on gets neither from this step. A null lParam counts as no flags, so both are sent.
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      const UINT flags = pos ? pos->flags : 0;
      if (!(flags & SWP_NOSIZE)) {
        const WPARAM kind = w->show_state == ShowState::maximized   ? SIZE_MAXIMIZED
                            : w->show_state == ShowState::minimized ? SIZE_MINIMIZED
                                                                    : SIZE_RESTORED;
        call_proc(w, WM_SIZE, kind, MAKELPARAM(w->client_width(), w->client_height()));
        // The WM_SIZE handler may have destroyed the window, so it is looked up again before
        // WM_MOVE.
        if (!(w = window_of(hwnd))) return 0;
      }
      if (!(flags & SWP_NOMOVE))
        call_proc(w, WM_MOVE, 0, MAKELPARAM(w->rect.left + w->nc.left, w->rect.top + w->nc.top));
      return 0;
    }
    case WM_PAINT: {
      // Beginning and ending a paint, even with nothing drawn, is what tells the system that the
      // window has been painted.
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      // Nothing is drawn with GDI here; a window "erased" when its class has
      // a brush other than the null brush.
      const Brush* b = w->cls ? from_handle<Brush>(w->cls->background) : nullptr;
      return b && b->which != NULL_BRUSH ? 1 : 0;
    }
    case WM_SETTEXT: {
      const auto* text = reinterpret_cast<LPCWSTR>(lParam);
      // Null text clears the title. The model changes before the backend is told.
      w->text = text ? text : u"";
      backend().window_changed(*w, change_text);
      if (w->is_mdi_child()) mdi_child_text_changed(w);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      const int capacity = static_cast<int>(wParam);
      if (!buffer || capacity <= 0) return 0;
      // The capacity includes the terminator: for "Report" and a capacity of 4, three characters
      // and a null are written and 3 is returned.
      const int n = std::min(capacity - 1, static_cast<int>(w->text.size()));
      std::copy_n(w->text.data(), n, buffer);
      buffer[n] = 0;
      return n;
    }
    case WM_GETTEXTLENGTH:
      // Leaves out the terminator, so a buffer for WM_GETTEXT needs one more.
      return static_cast<LRESULT>(w->text.size());
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4 && (GetKeyState(VK_MENU) & 0x8000)) {
        // Alt+F4 typed in a child closes its top-level window. The command is posted, so it
        // arrives through the message loop after this key is done with.
        if (Window* top = top_level_of(w)) PostMessageW(top->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      default_key(w, message, wParam, lParam);
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      default_key(w, message, wParam, lParam);
      return 0;
    default:
      return 0;
  }
}

LRESULT CALLBACK DefMDIChildProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = window_of(hwnd);
  if (!w) return 0;
  Window* client = core::mdi_client_of(w);
  // A window outside an MDI client gets the plain default treatment.
  if (!client) return DefWindowProcW(hwnd, message, wParam, lParam);
  HWND client_h = client->handle;
  switch (message) {
    case WM_CLOSE:
      // Closing goes through the MDI client, which owns the list of children, instead of
      // destroying the child directly.
      SendMessageW(client_h, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hwnd), 0);
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_NEXTWINDOW:
          // The last argument gives the direction: 0 for the next child, 1 for the previous one.
          SendMessageW(client_h, WM_MDINEXT, reinterpret_cast<WPARAM>(hwnd), 0);
          return 0;
        case SC_PREVWINDOW:
          SendMessageW(client_h, WM_MDINEXT, reinterpret_cast<WPARAM>(hwnd), 1);
          return 0;
        case SC_MAXIMIZE:
          SendMessageW(client_h, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(hwnd), 0);
          return 0;
        case SC_RESTORE:
          SendMessageW(client_h, WM_MDIRESTORE, reinterpret_cast<WPARAM>(hwnd), 0);
          return 0;
        default:
          return DefWindowProcW(hwnd, message, wParam, lParam);
      }
    case WM_SYSCHAR:
      // Alt+- opens the child's own system menu (Alt+Space the frame's).
      if (wParam == u'-') {
        // Sent to the child's own procedure, which may act on it first; passed on, it falls
        // through to DefWindowProcW and ends in key_menu with a space as the character.
        SendMessageW(hwnd, WM_SYSCOMMAND, SC_KEYMENU, u' ');
        return 0;
      }
      return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_CHILDACTIVATE:
    case WM_SETFOCUS:
      // A child that is active already is left alone, so focus or activation messages do not start
      // the activation over again.
      if (client->mdi->active != hwnd) mdi_activate(client, w);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      // The default runs first and sends WM_SIZE and WM_MOVE, whose handlers may destroy the
      // child; hence the new lookup below.
      const LRESULT r = DefWindowProcW(hwnd, message, wParam, lParam);
      // The user restoring a maximised child by resizing it ends maximised mode.
      if ((w = window_of(hwnd)) && w->show_state != ShowState::maximized && client->mdi->active == hwnd)
        client->mdi->maximized = false;
      return r;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

LRESULT CALLBACK DefFrameProcW(HWND hwnd, HWND mdiClient, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = window_of(hwnd);
  if (!w) return 0;
  Window* client = window_of(mdiClient);
  // A handle to a window without MDI data is treated as no client at all.
  if (client && !client->mdi) client = nullptr;
  switch (message) {
    case WM_COMMAND:
      if (client) {
        // An entry of the window list activates its child; the one after
        // the last, when there are more children, offers them all.
        const UINT id = LOWORD(wParam);
        const UINT first = client->mdi->first_child_id;
        const std::size_t count = client->mdi->children.size();
        // With a first id of 100, 12 children and a list length of 9, ids 100 to 108 pick children
        // 0 to 8 and 109 opens the dialog. With 9 children or fewer, 109 does nothing.
        if (id >= first && id < first + std::min(count, kWindowListLength)) {
          HWND child = client->mdi->children[id - first];
          // A minimised child is restored before it is activated.
          if (IsIconic(child)) SendMessageW(mdiClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(child), 0);
          SendMessageW(mdiClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
        } else if (id == first + kWindowListLength && count > kWindowListLength) {
          mdi_more_windows(w, client);
        }
      }
      return 0;
    case WM_SIZE:
      // The client is made to fill the frame's whole client area. A frame that keeps room for a
      // toolbar or status bar must place the client itself and not pass WM_SIZE on.
      if (client) MoveWindow(mdiClient, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_SETFOCUS:
      // The frame hands the focus on to the MDI client.
      if (client) SetFocus(mdiClient);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}
