// Drop objects (HDROP): what the shell hands a window in WM_DROPFILES. The
// backend turns a desktop drop into one of these; the application reads it
// with DragQueryFileW and frees it with DragFinish.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win32.h"
#include "window/core.h"
#include "window/handles.h"

namespace lumette {

struct Drop : Object {
  static constexpr ObjectKind kind_of = ObjectKind::drop;
  std::vector<std::u16string> names;  // in drop order
  POINT point{};                      // in the target's client coordinates
  bool in_client = true;              // the point lies in the client area
};

inline Drop* drop_of(HDROP drop) {
  return from_handle<Drop>(drop);
}

// The local files named by a text/uri-list, as file-system bytes, in order.
// Only file: URIs with an empty or "localhost" host count; names are
// percent-decoded from the URI bytes themselves, so every byte survives.
std::vector<std::string> local_files_from_uri_list(std::string_view uri_list);

// The window a drop at `hwnd` goes to: `hwnd` or its nearest ancestor that
// accepts files. Null when there is none.
HWND drop_target_for(HWND hwnd);

// Makes a drop object of `paths` (file-system bytes) and posts it to
// `target` as WM_DROPFILES, the way the platform queues input. `point` is in
// the target's client coordinates. Posts nothing and returns false when
// there are no paths or the target is gone.
bool post_drop(HWND target, const std::vector<std::string>& paths, POINT point, core::KeyState keys);

}  // namespace lumette
