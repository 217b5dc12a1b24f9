// Reading an X11 selection with a deadline (x11_selection.h).
//
// The request goes out on a connection of our own, from a window of our
// own: the owner's answer (SelectionNotify, and PropertyNotify for an
// incremental transfer) then arrives on that connection, where we can wait
// for it with poll() and a deadline instead of in the toolkit's event queue.
#include "qt/x11_selection.h"

#if LUMETTE_HAVE_XCB
#include <X11/Xlib.h>  // DisplayString only: the connection itself is xcb
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace lumette::qt {
namespace {

using Clock = std::chrono::steady_clock;

// An answer larger than this is refused: a list of a hundred thousand long
// file names is a few megabytes.
constexpr std::size_t kMaxBytes = 16u << 20;

struct FreeReply {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

struct Disconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The next event on `c`, or null once the deadline has passed or the
// connection broke.
Reply<xcb_generic_event_t> next_event(xcb_connection_t* c, Clock::time_point deadline) {
  for (;;) {
    if (xcb_generic_event_t* e = xcb_poll_for_event(c)) return Reply<xcb_generic_event_t>(e);
    if (xcb_connection_has_error(c)) return nullptr;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return nullptr;
    pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left));
  }
}

// Reads `property` of `window` and deletes it; appends its bytes to `out`.
// False when it is missing or larger than what is left of kMaxBytes.
bool take_property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, std::string& out,
                   xcb_atom_t* type) {
  const std::size_t room = kMaxBytes - out.size();
  Reply<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c,
                             xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                              static_cast<std::uint32_t>((room + 3) / 4)),
                             nullptr));
  if (!r || r->type == XCB_ATOM_NONE || r->bytes_after != 0) return false;
  const int length = xcb_get_property_value_length(r.get());
  if (length < 0 || static_cast<std::size_t>(length) > room) return false;
  out.append(static_cast<const char*>(xcb_get_property_value(r.get())), static_cast<std::size_t>(length));
  *type = r->type;
  return true;
}

}  // namespace

std::uint32_t x11_atom(void* xcb_connection, const char* name) {
  return xcb_connection ? intern(static_cast<xcb_connection_t*>(xcb_connection), name) : 0;
}

SelectionRead read_selection(void* xlib_display, const char* selection, const char* target,
                             std::uint32_t time, int timeout_ms, std::string& data) {
  data.clear();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  const char* name = xlib_display ? DisplayString(static_cast<Display*>(xlib_display)) : nullptr;
  int screen_number = 0;
  std::unique_ptr<xcb_connection_t, Disconnect> owned(xcb_connect(name, &screen_number));
  xcb_connection_t* c = owned.get();
  if (xcb_connection_has_error(c)) return SelectionRead::failed;

  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem) return SelectionRead::failed;

  const xcb_atom_t sel = intern(c, selection), type_wanted = intern(c, target),
                   property = intern(c, "LUMETTE_SELECTION"), incr = intern(c, "INCR");
  if (!sel || !type_wanted || !property || !incr) return SelectionRead::failed;

  const xcb_window_t window = xcb_generate_id(c);
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screens.data->root, -10, -10, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  xcb_convert_selection(c, window, sel, type_wanted, property, time);
  xcb_flush(c);

  // The owner's answer: the property it wrote on our window, or none.
  bool incremental = false;
  for (;;) {
    const Reply<xcb_generic_event_t> e = next_event(c, deadline);
    if (!e) return SelectionRead::timed_out;
    if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY) continue;
    const auto* n = reinterpret_cast<const xcb_selection_notify_event_t*>(e.get());
    if (n->requestor != window || n->selection != sel) continue;
    if (n->property == XCB_ATOM_NONE) return SelectionRead::refused;
    xcb_atom_t type = XCB_ATOM_NONE;
    if (!take_property(c, window, property, data, &type)) return SelectionRead::failed;
    incremental = type == incr;
    break;
  }
  if (!incremental) return SelectionRead::ok;

  // INCR: deleting the property (done above) asks for the first piece; each
  // new value is the next one, and an empty one ends the transfer.
  data.clear();
  for (;;) {
    const Reply<xcb_generic_event_t> e = next_event(c, deadline);
    if (!e) {
      data.clear();
      return SelectionRead::timed_out;
    }
    if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
    const auto* n = reinterpret_cast<const xcb_property_notify_event_t*>(e.get());
    if (n->window != window || n->atom != property || n->state != XCB_PROPERTY_NEW_VALUE) continue;
    const std::size_t before = data.size();
    xcb_atom_t type = XCB_ATOM_NONE;
    if (!take_property(c, window, property, data, &type)) {
      data.clear();
      return SelectionRead::failed;
    }
    if (data.size() == before) return SelectionRead::ok;
  }
}

}  // namespace lumette::qt
#endif  // LUMETTE_HAVE_XCB
