// Messages and the loop. Sent messages call the procedure directly; posted
// ones wait in one queue. GetMessageW hands out, in order: posted messages,
// the quit message once the queue is empty, WM_PAINT for a window with an
// update region that can be seen (one wholly covered or minimised keeps its
// update region for later), WM_TIMER for a due timer; otherwise it waits in the backend
// until the next timer is due or an event arrives. Timers are generated when
// due, never queued, so a stall merges the ticks it missed into one.
#include <algorithm>

#include "window/backend.h"
#include "window/state.h"

namespace lumette {

LRESULT call_proc(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& s = state();
  if (s.observer) s.observer(w->handle, message, wParam, lParam);
  return w->proc(w->handle, message, wParam, lParam);
}

void core::set_message_observer(MessageObserver observer) {
  state().observer = observer;
}

void kill_timers_of(HWND hwnd) {
  auto& t = state().timers;
  t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd; }), t.end());
}

namespace {

bool matches(HWND filter, HWND hwnd) {
  if (!filter) return true;
  for (Window* w = window_of(hwnd); w; w = w->parent)
    if (w->handle == filter) return true;
  return false;
}

bool in_range(UINT message, UINT lo, UINT hi) {
  return (lo == 0 && hi == 0) || (message >= lo && message <= hi);
}

MSG make_msg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = static_cast<DWORD>(backend().now_ms());
  return m;
}

Window* paint_candidate(HWND filter) {
  auto& list = state().invalid_windows;
  for (std::size_t i = 0; i < list.size();) {
    Window* w = window_of(list[i]);
    if (!w || !w->invalid) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (matches(filter, w->handle) && shows_anything(w)) return w;
    ++i;
  }
  return nullptr;
}

Timer* due_timer(HWND filter, std::int64_t now) {
  Timer* best = nullptr;
  for (Timer& t : state().timers)
    if (t.deadline <= now && matches(filter, t.hwnd) && (!best || t.deadline < best->deadline)) best = &t;
  return best;
}

Window* top_level_of(Window* w) {
  while (w && w->parent && w->is_child()) w = w->parent;
  return w;
}

bool is_button_down(UINT message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
}

// Keyboard input waits in the queue unaddressed, as on the platform: it goes
// to the window that has the focus when it is taken out, so keys typed ahead
// follow what the keys before them did (the second Ctrl+F4 closes the view
// the first one made active). The focus counts while it is in the window the
// key was typed into; otherwise the key goes to that window itself, or to
// its top-level window when it is gone too.
HWND keyboard_target(const QueuedMessage& q) {
  Window* top = window_of(q.top);
  if (Window* f = window_of(state().focus); f && (!top || top_level_of(f) == top)) return f->handle;
  if (window_of(q.typed_into)) return q.typed_into;
  return top ? top->handle : nullptr;
}

// A button pressed in an MDI child that is not the active one activates it
// once its message is taken from the queue, in order with the keys around
// it.
void activate_by_mouse(HWND hwnd) {
  for (Window* w = window_of(hwnd); w; w = w->parent)
    if (Window* client = core::mdi_client_of(w)) {
      if (client->mdi->active != w->handle) core::user_activate_mdi_child(w->handle);
      return;
    }
}

// The first posted message that passes the filter, its window found;
// messages for windows that are gone are dropped on the way. With `remove`
// it leaves the queue, and input does what taking it out does (a click
// activates).
bool next_posted(MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
  auto& s = state();
  for (;;) {
    bool restart = false;
    for (auto it = s.posted.begin(); it != s.posted.end();) {
      if (it->delivery == Delivery::keyboard) it->msg.hwnd = keyboard_target(*it);
      if ((it->msg.hwnd || it->delivery != Delivery::addressed) &&
          !window_of(it->msg.hwnd)) {  // its window is gone
        // A drop object posted to it would otherwise never be freed.
        if (it->msg.message == WM_DROPFILES) DragFinish(reinterpret_cast<HDROP>(it->msg.wParam));
        it = s.posted.erase(it);
        continue;
      }
      if (it->delivery == Delivery::activation) {
        // Not a message: done when reached by a loop that takes everything.
        if (!remove || filter || lo || hi) {
          ++it;
          continue;
        }
        const HWND child = it->msg.hwnd;
        s.keys = it->keys;
        s.posted.erase(it);
        activate_by_mouse(child);
        restart = true;  // the activation may have posted or destroyed anything
        break;
      }
      if ((it->msg.message == WM_QUIT || matches(filter, it->msg.hwnd)) &&
          in_range(it->msg.message, lo, hi)) {
        *out = it->msg;
        if (!remove) return true;
        const bool activates = it->input && is_button_down(it->msg.message);
        s.keys = it->keys;
        s.posted.erase(it);
        if (!activates) return true;
        activate_by_mouse(out->hwnd);
        if (window_of(out->hwnd)) return true;
        restart = true;  // the click's window went with the activation
        break;
      }
      ++it;
    }
    if (!restart) return false;
  }
}

// One pass over the sources, without waiting.
bool next_message(MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
  auto& s = state();
  if (next_posted(out, filter, lo, hi, remove)) return true;
  if (s.quit_pending) {
    *out = make_msg(nullptr, WM_QUIT, static_cast<WPARAM>(s.quit_code), 0);
    if (remove) s.quit_pending = false;
    return true;
  }
  if (in_range(WM_PAINT, lo, hi))
    if (Window* w = paint_candidate(filter)) {
      *out = make_msg(w->handle, WM_PAINT, 0, 0);
      return true;
    }
  if (in_range(WM_TIMER, lo, hi)) {
    const std::int64_t now = backend().now_ms();
    if (Timer* t = due_timer(filter, now)) {
      *out = make_msg(t->hwnd, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc));
      if (remove) {
        // Advance in whole periods from the start, past now.
        const std::int64_t missed = (now - t->deadline) / t->period;
        t->deadline += (missed + 1) * static_cast<std::int64_t>(t->period);
      }
      return true;
    }
  }
  return false;
}

std::int64_t next_deadline() {
  std::int64_t best = -1;
  for (const Timer& t : state().timers)
    if (best < 0 || t.deadline < best) best = t.deadline;
  return best;
}

}  // namespace

void core::post_input(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, KeyState keys) {
  if (hwnd && !window_of(hwnd)) return;
  QueuedMessage q{make_msg(hwnd, message, wParam, lParam), keys};
  q.input = true;
  if (message >= WM_KEYFIRST && message <= WM_KEYLAST && hwnd) {
    q.delivery = Delivery::keyboard;
    q.typed_into = hwnd;
    q.top = top_level_of(window_of(hwnd))->handle;
  }
  state().posted.push_back(q);
  backend().wake();
}

void core::post_activation(HWND child, KeyState keys) {
  if (!mdi_client_of(window_of(child))) return;
  QueuedMessage q{make_msg(child, WM_NULL, 0, 0), keys};
  q.input = true;
  q.delivery = Delivery::activation;
  state().posted.push_back(q);
  backend().wake();
}

}  // namespace lumette

using namespace lumette;

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = checked_window(hwnd);
  if (!w) return 0;
  return call_proc(w, message, wParam, lParam);
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd && !checked_window(hwnd)) return FALSE;
  state().posted.push_back(QueuedMessage{make_msg(hwnd, message, wParam, lParam), state().keys});
  backend().wake();
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  state().quit_pending = true;
  state().quit_code = exitCode;
  backend().wake();
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT lo, UINT hi) {
  if (!msg) return -1;
  if (hwnd && !checked_window(hwnd)) return -1;
  for (;;) {
    backend().process_pending();
    if (next_message(msg, hwnd, lo, hi, true)) return msg->message != WM_QUIT;
    backend().wait(next_deadline());
  }
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT lo, UINT hi, UINT remove) {
  if (!msg) return FALSE;
  backend().process_pending();
  return next_message(msg, hwnd, lo, hi, (remove & PM_REMOVE) != 0);
}

BOOL TranslateMessage(const MSG* msg) {
  // Posts the key's character, WM_CHAR (WM_SYSCHAR with Alt): keyboard.cpp.
  return msg ? translate_key(*msg) : FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    // A timer with a callback calls it instead of the window procedure.
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    bool alive = false;
    for (const Timer& t : state().timers)
      if (t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc) alive = true;
    if (alive) proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  Window* w = window_of(msg->hwnd);
  if (!w) return 0;  // a message for a destroyed window is dropped
  return call_proc(w, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMDISysAccel(HWND mdiClient, LPMSG msg) {
  Window* client = window_of(mdiClient);
  if (!client || !client->mdi || !msg) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
  const auto& keys = state().keys;
  if (!keys.control || keys.alt) return FALSE;
  HWND active = client->mdi->active;
  if (!window_of(active)) return FALSE;
  WPARAM command;
  switch (msg->wParam) {
    case VK_F4:
      command = SC_CLOSE;
      break;
    case VK_F6:
    case VK_TAB:
      command = keys.shift ? SC_PREVWINDOW : SC_NEXTWINDOW;
      break;
    default:
      return FALSE;
  }
  SendMessageW(active, WM_SYSCOMMAND, command, 0);
  return TRUE;
}

SHORT GetKeyState(int key) {
  const auto& k = state().keys;
  bool down = false;
  switch (key) {
    case VK_CONTROL:
      down = k.control;
      break;
    case VK_SHIFT:
      down = k.shift;
      break;
    case VK_MENU:
      down = k.alt;
      break;
    default:
      break;
  }
  return down ? static_cast<SHORT>(0x8000) : 0;
}

DWORD GetTickCount() {
  return static_cast<DWORD>(backend().now_ms());
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (hwnd && !checked_window(hwnd)) return 0;
  auto& s = state();
  elapse = std::clamp<UINT>(elapse, 10, 0x7fffffff);
  if (!hwnd) {  // a thread timer gets an identifier of its own unless it names one it has
    bool known = false;
    for (const Timer& t : s.timers)
      if (!t.hwnd && t.id == id) known = true;
    if (!known) id = ++s.next_thread_timer_id;
  }
  const std::int64_t deadline = backend().now_ms() + elapse;
  for (Timer& t : s.timers)
    if (t.hwnd == hwnd && t.id == id) {  // setting it again replaces it
      t.period = elapse;
      t.proc = proc;
      t.deadline = deadline;
      return hwnd ? 1 : id;
    }
  s.timers.push_back(Timer{hwnd, id, elapse, proc, deadline});
  return hwnd ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto& t = state().timers;
  auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
  if (it == t.end()) return FALSE;
  t.erase(it);
  return TRUE;
}
