// What GetOpenFileNameW asks of a backend's file dialog, and what comes back.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "win32.h"

namespace lumette {

// Lets GetOpenFileNameW close a dialog it no longer waits for (a quit
// message arrived, or the owner went away). The backend fills `close` when
// it opens the dialog; after close() it must not call `done`.
struct FileDialogControl {
  std::function<void()> close;
};

struct FileDialogRequest {
  HWND owner = nullptr;
  std::u16string title;
  // (description, pattern list such as u"*.BMP;*.DIB") in the order given.
  std::vector<std::pair<std::u16string, std::u16string>> filters;
  // lpstrFilter as the caller wrote it, for tests: each string with its NUL,
  // up to and including the empty string that ends the list.
  std::u16string filter_block;
  int filter_index = 1;         // 1-based
  std::u16string initial_name;  // initial text of the name box
  std::string initial_dir;      // file-system bytes; empty: the current directory
  std::u16string default_ext;   // appended to a typed name without extension
  DWORD flags = 0;              // OFN_*
  std::shared_ptr<FileDialogControl> control = std::make_shared<FileDialogControl>();
};

struct FileDialogResult {
  bool ok = false;
  std::string path;  // full path, file-system bytes
  int filter_index = 1;
};

namespace dialogs {
// Forgets the last dialog error (between tests).
void reset();
}  // namespace dialogs

}  // namespace lumette
