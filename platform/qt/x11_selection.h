// Reading an X11 selection (the data of an XDND drop) with a deadline, over
// a display connection of its own, so that an owner that never answers
// cannot hold the program up longer than the deadline. No Qt here.
#pragma once

#include <cstdint>
#include <string>

namespace lumette::qt {

enum class SelectionRead {
  ok,         // `data` holds the owner's answer
  refused,    // the owner answered that it has no such data
  timed_out,  // no complete answer before the deadline
  failed,     // no connection, no window, or an answer too large or malformed
};

// Asks the owner of `selection` for its contents as `target` (an atom name
// such as "text/uri-list") at server time `time` (0: the current time) and
// waits at most `timeout_ms` for all of it, incremental transfers included.
// `xlib_display` names the display (an Xlib Display*, whose name is used),
// or is null for $DISPLAY.
SelectionRead read_selection(void* xlib_display, const char* selection, const char* target,
                             std::uint32_t time, int timeout_ms, std::string& data);

// The atom of `name` on the X connection `xcb_connection` (an
// xcb_connection_t*), or 0.
std::uint32_t x11_atom(void* xcb_connection, const char* name);

}  // namespace lumette::qt
