// The MDI window list's "More Windows..." dialog: what the core asks of a
// backend, and the modal run of it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "win32.h"

namespace lumette {

struct WindowListRequest {
  HWND owner = nullptr;
  std::u16string title;
  std::vector<std::u16string> captions;  // every child, in the window list's order
  int selected = -1;                     // the active child's place, or -1
  // Filled by the backend when it opens the dialog: closes it unanswered
  // (a quit message came, the owner went away); `done` is not called after.
  std::shared_ptr<std::function<void()>> close = std::make_shared<std::function<void()>>();
};

// Shows the dialog modal to its owner and runs the message loop until the
// user closes it: the place chosen, or -1 (cancelled, or no dialog could be
// shown).
int choose_window(const WindowListRequest& request);

}  // namespace lumette
