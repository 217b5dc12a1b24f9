// The one nested message loop of the layer's modal dialogs (the open-file
// dialog, "More Windows..."), run as the platform runs its own: a nested
// GetMessageW / DispatchMessageW loop of the core until the dialog closes,
// so every other window keeps its timers, paints and posted messages.
#pragma once

#include <functional>

#include "win32.h"

namespace lumette {

// Shared between the dialog's `done` callback, which the backend may call
// at any time (even after the loop gave up), and the loop that waits for it.
// A dialog keeps its answer beside it (derive from this).
class ModalWait {
 public:
  // Called from `done`: false when the answer comes too late (the loop
  // gave up, or was answered already) and is to be dropped.
  bool answer();
  // Runs the loop until answer(). It gives up when a quit message arrives
  // (which ends the loop and is posted again for the outer loop), when
  // GetMessageW fails, or when the owner is destroyed under the dialog;
  // it then calls `close` to take the dialog down. True when answered.
  bool run(HWND owner, const std::function<void()>& close);

 private:
  bool answered_ = false;
  bool abandoned_ = false;  // run() stopped waiting
  bool running_ = false;    // an answer must wake the loop
};

}  // namespace lumette
