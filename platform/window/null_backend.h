// The null backend: the window core with no screen. Tests use it with a
// clock they move by hand; tools that need no window (bmpdump) run on it
// with the real clock. It is the backend in use until another is installed.
#pragma once

#include <cstdint>

#include "window/backend.h"

namespace lumette {

class NullBackend final : public Backend {
 public:
  // With a manual clock, time moves only when `clock` is advanced, or when
  // a wait jumps it to its deadline.
  bool manual = false;
  std::int64_t clock = 0;
  // The screen, which tests may make smaller or larger.
  RECT desktop{0, 0, 1280, 800};

  std::int64_t now_ms() override;
  void process_pending() override {}
  void wait(std::int64_t deadline_ms) override;
  RECT desktop_rect() override;
  Insets nonclient_insets(const Window& window) override;
  SIZE min_window_size(const Window& window) override;
  bool begin_file_dialog(const FileDialogRequest& request,
                         std::function<void(const FileDialogResult&)> done) override;
  bool begin_window_list(const WindowListRequest& request, std::function<void(int)> done) override;
};

NullBackend& null_backend();

}  // namespace lumette
