// xdnd_drag: drags files onto whatever X window is under a point, speaking
// the XDND protocol as a file manager does, and drops them as text/uri-list.
//
//   xdnd_drag [--timeout MS] [--silent|--incr BYTES] [--uri URI]... X Y [PATH...]
//
// X and Y are root-window coordinates. Each PATH (made absolute) is sent as
// a file:// URI with every byte outside the unreserved set percent-encoded,
// so names with spaces, '#', '%' or bytes that are not UTF-8 arrive exactly.
// --uri adds a URI as it stands (to offer something that is not a file).
// --silent makes a source that offers text/uri-list but never answers a
// request for the data, as a hung program would. --incr hands the data over
// incrementally (ICCCM's INCR), BYTES at a time, as sources do with large
// data. --timeout bounds each wait
// for the target's answer (5000 ms by default).
//
// Prints one line and exits with: 0 dropped and the target finished,
// 2 the target refused the drag, 3 no drop-aware window under the point,
// 1 anything else (bad usage, no display, a timeout).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Atoms {
  Atom aware, proxy, enter, position, status, leave, drop, finished, selection, action_copy, type_list,
      uri_list, targets, stamp, incr;
};

Display* g_display = nullptr;
Atoms g_atoms;
Window g_source = None;
std::string g_payload;
int g_timeout_ms = 5000;
bool g_silent = false;
std::size_t g_incr_chunk = 0;  // 0: all at once

// An incremental transfer in progress: the requestor's window and property,
// and how much of the payload it has.
struct Transfer {
  Window requestor = None;
  Atom property = None;
  std::size_t sent = 0;
  bool done = true;
} g_transfer;

using Clock = std::chrono::steady_clock;

Atom intern(const char* name) {
  return XInternAtom(g_display, name, False);
}

std::string percent_encoded_uri(std::string path) {
  if (path.empty() || path[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
  }
  std::string uri = "file://";
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri.push_back(static_cast<char>(c));
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      uri += escape;
    }
  }
  return uri;
}

bool window_property(Window w, Atom property, Atom type, unsigned long* value) {
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(g_display, w, property, 0, 1, False, type, &actual, &format, &count, &after,
                         &data) != Success)
    return false;
  const bool ok = data && actual == type && format == 32 && count == 1;
  if (ok) *value = reinterpret_cast<unsigned long*>(data)[0];
  if (data) XFree(data);
  return ok;
}

// The topmost window under the point that announces XdndAware, walking down
// from the root.
Window find_target(int x, int y, unsigned long* version) {
  const Window root = DefaultRootWindow(g_display);
  Window w = root;
  for (;;) {
    if (w != root && window_property(w, g_atoms.aware, XA_ATOM, version)) return w;
    int cx, cy;
    Window child = None;
    if (!XTranslateCoordinates(g_display, root, w, x, y, &cx, &cy, &child) || child == None) return None;
    w = child;
  }
}

// A server timestamp: the time of a property change on our own window.
Time server_time() {
  XChangeProperty(g_display, g_source, g_atoms.stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent e;
  XWindowEvent(g_display, g_source, PropertyChangeMask, &e);
  return e.xproperty.time;
}

void send_client_message(Window to, Window about, Atom type, long l1, long l2, long l3, long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.display = g_display;
  e.xclient.window = about;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(g_source);
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(g_display, to, False, NoEventMask, &e);
  XFlush(g_display);
}

void serve_selection(const XSelectionRequestEvent& r) {
  if (g_silent) return;
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = g_display;
  reply.requestor = r.requestor;
  reply.selection = r.selection;
  reply.target = r.target;
  reply.time = r.time;
  reply.property = None;
  const Atom property = r.property != None ? r.property : r.target;
  if (r.selection == g_atoms.selection && r.target == g_atoms.uri_list && g_incr_chunk > 0) {
    // The size as an INCR property; the pieces follow each time the
    // requestor deletes the property.
    const long size = static_cast<long>(g_payload.size());
    XSelectInput(g_display, r.requestor, PropertyChangeMask);
    XChangeProperty(g_display, r.requestor, property, g_atoms.incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    g_transfer = Transfer{r.requestor, property, 0, false};
    reply.property = property;
  } else if (r.selection == g_atoms.selection && r.target == g_atoms.uri_list) {
    XChangeProperty(g_display, r.requestor, property, g_atoms.uri_list, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(g_payload.data()),
                    static_cast<int>(g_payload.size()));
    reply.property = property;
  } else if (r.selection == g_atoms.selection && r.target == g_atoms.targets) {
    const Atom list[] = {g_atoms.targets, g_atoms.uri_list};
    XChangeProperty(g_display, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(list), 2);
    reply.property = property;
  }
  XSendEvent(g_display, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  XFlush(g_display);
}

// The next piece of an incremental transfer, once the requestor has taken
// the last one; an empty piece ends it.
void serve_piece(const XPropertyEvent& e) {
  if (g_transfer.done || e.window != g_transfer.requestor || e.atom != g_transfer.property ||
      e.state != PropertyDelete)
    return;
  const std::size_t n = std::min(g_incr_chunk, g_payload.size() - g_transfer.sent);
  XChangeProperty(g_display, g_transfer.requestor, g_transfer.property, g_atoms.uri_list, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(g_payload.data() + g_transfer.sent),
                  static_cast<int>(n));
  g_transfer.sent += n;
  if (n == 0) g_transfer.done = true;
  XFlush(g_display);
}

// Serves the selection until a client message of `type` arrives from the
// target; false on timeout.
bool wait_for(Atom type, Window target, XClientMessageEvent* out) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(g_timeout_ms);
  for (;;) {
    while (XPending(g_display)) {
      XEvent e;
      XNextEvent(g_display, &e);
      if (e.type == SelectionRequest) {
        serve_selection(e.xselectionrequest);
      } else if (e.type == PropertyNotify) {
        serve_piece(e.xproperty);
      } else if (e.type == ClientMessage && e.xclient.message_type == type &&
                 static_cast<Window>(e.xclient.data.l[0]) == target) {
        *out = e.xclient;
        return true;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(g_display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left));
  }
}

int usage() {
  std::fprintf(stderr,
               "usage: xdnd_drag [--timeout MS] [--silent|--incr BYTES] [--uri URI]... X Y [PATH...]\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> uris;
  std::vector<const char*> plain;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--uri") && i + 1 < argc)
      uris.emplace_back(argv[++i]);
    else if (!std::strcmp(argv[i], "--timeout") && i + 1 < argc)
      g_timeout_ms = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--silent"))
      g_silent = true;
    else if (!std::strcmp(argv[i], "--incr") && i + 1 < argc)
      g_incr_chunk = static_cast<std::size_t>(std::atol(argv[++i]));
    else
      plain.push_back(argv[i]);
  }
  if (plain.size() < 2) return usage();
  char* end = nullptr;
  const long x = std::strtol(plain[0], &end, 10);
  if (*end) return usage();
  const long y = std::strtol(plain[1], &end, 10);
  if (*end) return usage();
  for (std::size_t i = 2; i < plain.size(); ++i) g_payload += percent_encoded_uri(plain[i]) + "\r\n";
  for (const std::string& u : uris) g_payload += u + "\r\n";
  if (g_payload.empty()) return usage();

  g_display = XOpenDisplay(nullptr);
  if (!g_display) {
    std::fprintf(stderr, "xdnd_drag: cannot open the display\n");
    return 1;
  }
  g_atoms = Atoms{intern("XdndAware"),      intern("XdndProxy"),        intern("XdndEnter"),
                  intern("XdndPosition"),   intern("XdndStatus"),       intern("XdndLeave"),
                  intern("XdndDrop"),       intern("XdndFinished"),     intern("XdndSelection"),
                  intern("XdndActionCopy"), intern("XdndTypeList"),     intern("text/uri-list"),
                  intern("TARGETS"),        intern("_XDND_DRAG_STAMP"), intern("INCR")};
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.event_mask = PropertyChangeMask;
  g_source = XCreateWindow(g_display, DefaultRootWindow(g_display), -10, -10, 1, 1, 0, CopyFromParent,
                           InputOnly, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
  const Atom types[] = {g_atoms.uri_list};
  XChangeProperty(g_display, g_source, g_atoms.type_list, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(types), 1);

  unsigned long version = 0;
  const Window target = find_target(static_cast<int>(x), static_cast<int>(y), &version);
  if (target == None) {
    std::printf("no target\n");
    return 3;
  }
  if (version > 5) version = 5;
  unsigned long proxy = 0;
  const Window to =
      window_property(target, g_atoms.proxy, XA_WINDOW, &proxy) ? static_cast<Window>(proxy) : target;

  const Time time = server_time();
  XSetSelectionOwner(g_display, g_atoms.selection, g_source, time);
  send_client_message(to, target, g_atoms.enter, static_cast<long>(version << 24),
                      static_cast<long>(g_atoms.uri_list), 0, 0);
  // Two positions, as a pointer that moves a little over the target.
  bool accepted = false;
  for (int step = 0; step < 2; ++step) {
    send_client_message(to, target, g_atoms.position, 0, (x << 16) | (y & 0xFFFF), static_cast<long>(time),
                        static_cast<long>(g_atoms.action_copy));
    XClientMessageEvent status;
    if (!wait_for(g_atoms.status, target, &status)) {
      std::printf("timeout waiting for the target's status\n");
      send_client_message(to, target, g_atoms.leave, 0, 0, 0, 0);
      return 1;
    }
    accepted = (status.data.l[1] & 1) != 0;
  }
  if (!accepted) {
    send_client_message(to, target, g_atoms.leave, 0, 0, 0, 0);
    XSync(g_display, False);
    std::printf("refused\n");
    return 2;
  }
  send_client_message(to, target, g_atoms.drop, 0, static_cast<long>(time), 0, 0);
  XClientMessageEvent finished;
  if (!wait_for(g_atoms.finished, target, &finished)) {
    std::printf("timeout waiting for the drop to finish\n");
    return 1;
  }
  const bool done = version < 5 || (finished.data.l[1] & 1) != 0;
  std::printf(done ? "dropped\n" : "refused at drop\n");
  XDestroyWindow(g_display, g_source);
  XCloseDisplay(g_display);
  return done ? 0 : 2;
}
