// The null backend: the window core with no screen. Tests use it with a
// clock they move by hand; tools that need no window (bmpdump) run on it
// with the real clock. It is the backend in use until another is installed.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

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
  // The dialogs, as a test answers them: the handler gets what the dialog
  // would show and calls `done`, at once or later. Empty: the dialog cannot
  // be shown.
  using FileDialogHandler = std::function<void(const FileDialogRequest& request,
                                               std::function<void(const FileDialogResult&)> done)>;
  using WindowListHandler =
      std::function<void(const WindowListRequest& request, std::function<void(int)> done)>;
  FileDialogHandler file_dialog;
  WindowListHandler window_list;

  std::int64_t now_ms() override;
  void process_pending() override {}
  void wait(std::int64_t deadline_ms) override;
  RECT desktop_rect() override;
  Insets nonclient_insets(const Window& window) override;
  SIZE min_window_size(const Window& window) override;
  bool begin_file_dialog(const FileDialogRequest& request,
                         std::function<void(const FileDialogResult&)> done) override;
  bool begin_window_list(const WindowListRequest& request, std::function<void(int)> done) override;

  // What the keyboard asked of the menus, in order, for tests to read (and
  // clear): the top-level windows with the key, and the system menus.
  std::vector<std::pair<HWND, char16_t>> keyboard_menus;
  std::vector<HWND> system_menus;
  void keyboard_menu(Window& top_level, char16_t key) override {
    keyboard_menus.emplace_back(top_level.handle, key);
  }
  void open_system_menu(Window& w) override { system_menus.push_back(w.handle); }
};

NullBackend& null_backend();

}  // namespace lumette
