// DragAcceptFiles, DragQueryFileW, DragQueryPoint and DragFinish, and the
// parts of a desktop drop that need no toolkit: reading a text/uri-list and
// choosing the window that receives the drop.
#include "shellapi/drop.h"

#include <algorithm>
#include <memory>

#include "runtime/filename.h"
#include "window/backend.h"

namespace lumette {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The file-system path of one file: URI, or empty when the URI names no
// local file.
std::string local_path_of(std::string_view uri) {
  constexpr std::string_view scheme = "file:";
  if (uri.size() < scheme.size() || !equals_ignoring_case(uri.substr(0, scheme.size()), scheme)) return {};
  std::string_view rest = uri.substr(scheme.size());
  // A literal '#' or '?' starts a fragment or a query; in a name they come
  // percent-encoded.
  if (const auto end = rest.find_first_of("?#"); end != std::string_view::npos) rest = rest.substr(0, end);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return {};
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !equals_ignoring_case(host, "localhost")) return {};
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest[0] != '/') return {};
  std::string path;
  path.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // Decoding comes after the cut at '?' and '#', so %23 yields a '#' that stays in the name. The
    // bytes need not form UTF-8; post_drop's conversion escapes those that do not.
    if (rest[i] == '%' && i + 2 < rest.size()) {
      const int hi = hex_value(rest[i + 1]), lo = hex_value(rest[i + 2]);
      if (hi >= 0 && lo >= 0) {
        const char byte = static_cast<char>(hi * 16 + lo);
        if (byte == '\0') return {};  // no file name holds a NUL
        path.push_back(byte);
        i += 2;
        continue;
      }
    }
    path.push_back(rest[i]);  // a '%' that starts no escape stands for itself
  }
  return path;
}

}  // namespace

std::vector<std::string> local_files_from_uri_list(std::string_view list) {
  std::vector<std::string> paths;
  while (!list.empty()) {
    const auto eol = list.find_first_of("\r\n");
    std::string_view line = list.substr(0, eol);
    // A CRLF is cut at the CR, and the LF then ends an empty line that is skipped, so either
    // ending works.
    list = eol == std::string_view::npos ? std::string_view{} : list.substr(eol + 1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line[0] == '#') continue;  // blank lines and comments
    std::string path = local_path_of(line);
    if (!path.empty()) paths.push_back(std::move(path));
  }
  return paths;
}

// The search starts at the window itself and goes outwards, so the innermost window that accepts
// files wins. Either the flag or the style bit is enough, so DragAcceptFiles has to clear both.
HWND drop_target_for(HWND hwnd) {
  for (Window* w = window_of(hwnd); w; w = w->parent)
    if (w->accept_files || (w->ex_style & WS_EX_ACCEPTFILES)) return w->handle;
  return nullptr;
}

bool post_drop(HWND target, const std::vector<std::string>& paths, POINT point, core::KeyState keys) {
  Window* w = window_of(target);
  if (!w || paths.empty()) return false;
  auto drop = std::make_unique<Drop>();
  drop->names.reserve(paths.size());
  for (const std::string& p : paths) drop->names.push_back(utf16_from_fs(p));
  drop->point = point;
  // The point counts from the target's client origin, and the far edges are outside: at a width of
  // 200, x = 199 is in and 200 is not.
  drop->in_client =
      point.x >= 0 && point.y >= 0 && point.x < w->client_width() && point.y < w->client_height();
  // This gives the drop away, so it has to be filled in before. The handle travels in wParam until
  // the receiver passes it to DragFinish.
  HDROP handle = make_handle<HDROP>(std::move(drop));
  core::post_input(target, WM_DROPFILES, reinterpret_cast<WPARAM>(handle), 0, keys);
  return true;
}

}  // namespace lumette

using namespace lumette;

void DragAcceptFiles(HWND hwnd, BOOL accept) {
  Window* w = checked_window(hwnd);
  if (!w) return;
  const bool now = accept != FALSE;
  const bool before = w->accept_files;
  w->accept_files = now;
  if (now)
    w->ex_style |= WS_EX_ACCEPTFILES;
  else
    w->ex_style &= ~static_cast<DWORD>(WS_EX_ACCEPTFILES);
  if (now != before) backend().accept_files_changed(*w);
}

UINT DragQueryFileW(HDROP hdrop, UINT index, LPWSTR buffer, UINT capacity) {
  const Drop* drop = drop_of(hdrop);
  if (!drop) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Must precede the range check, which would turn this request for the count into 0.
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(drop->names.size());
  if (index >= drop->names.size()) return 0;
  const std::u16string& name = drop->names[index];
  // The length leaves out the terminating NUL, so a caller needs room for one unit more.
  if (!buffer) return static_cast<UINT>(name.size());
  // Without this, capacity - 1 below would wrap round and the copy could overrun the buffer.
  if (capacity == 0) return 0;
  // A long name is cut to fit: with a capacity of 4, a name of five units gives three and the NUL,
  // and the result is 3.
  const std::size_t n = std::min<std::size_t>(name.size(), capacity - 1);
  name.copy(buffer, n);
  buffer[n] = 0;
  return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP hdrop, POINT* point) {
  const Drop* drop = drop_of(hdrop);
  if (!drop || !point) return FALSE;
  *point = drop->point;
  // The point is filled in even when it lies outside the client area; only the result tells.
  return drop->in_client ? TRUE : FALSE;
}

void DragFinish(HDROP hdrop) {
  if (!handle_table().remove(reinterpret_cast<std::uintptr_t>(hdrop), ObjectKind::drop))
    SetLastError(ERROR_INVALID_HANDLE);
}
