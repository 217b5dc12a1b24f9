// The null backend: the window core with no screen. Tests use it with a
// clock they move by hand; tools that need no window (bmpdump) run on it
// with the real clock. It is the backend in use until another is installed.
#pragma once

#include <cstdint>
#include <functional>

#include "window/backend.h"

namespace lumette {

class NullBackend final : public Backend {
 public:
  // With a manual clock, time moves only when `clock` is advanced, or when
  // a wait jumps it to its deadline.
  bool manual = false;
  std::int64_t clock = 0;
  // The dialogs, as a test answers them: the handler gets what the dialog
  // would show and calls `done`, at once or later. Empty: the dialog cannot
  // be shown.
  using FileDialogHandler =
      std::function<void(const FileDialogRequest& request, std::function<void(const FileDialogResult&)> done)>;
  using WindowListHandler = std::function<void(const WindowListRequest& request, std::function<void(int)> done)>;
  FileDialogHandler file_dialog;
  WindowListHandler window_list;

  std::int64_t now_ms() override;
  void process_pending() override {}
  void wait(std::int64_t deadline_ms) override;
  RECT desktop_rect() override;
  Insets nonclient_insets(const Window& window) override;
  bool begin_file_dialog(const FileDialogRequest& request,
                         std::function<void(const FileDialogResult&)> done) override;
  bool begin_window_list(const WindowListRequest& request, std::function<void(int)> done) override;
};

NullBackend& null_backend();

}  // namespace lumette
