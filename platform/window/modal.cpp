// The modal dialogs' nested message loop.
#include "window/modal.h"

namespace lumette {

bool ModalWait::answer() {
  if (answered_ || abandoned_) return false;
  answered_ = true;
  // Wakes the loop below, which may be blocked in GetMessageW; an answer
  // that comes while the dialog is being opened needs no wake.
  if (running_) PostMessageW(nullptr, WM_NULL, 0, 0);
  return true;
}

bool ModalWait::run(HWND owner, const std::function<void()>& close) {
  running_ = true;
  bool quit = false;
  int quit_code = 0;
  MSG msg;
  while (!answered_) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      quit = true;
      quit_code = static_cast<int>(msg.wParam);
      break;
    }
    if (got == -1) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    if (owner && !IsWindow(owner)) break;  // the owner went away under the dialog
  }
  running_ = false;
  if (answered_) return true;
  abandoned_ = true;
  if (close) close();
  if (quit) PostQuitMessage(quit_code);
  return false;
}

}  // namespace lumette
