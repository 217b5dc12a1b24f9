// The null backend's open-file dialog: whatever the running test installed.
#include "dialogs/file_dialog.h"
#include "testing.h"

namespace lumette {
namespace {
testing::FileDialogHandler& handler() {
  static testing::FileDialogHandler h;
  return h;
}
}  // namespace

void testing::set_file_dialog_handler(FileDialogHandler h) {
  handler() = std::move(h);
}

bool null_file_dialog(const FileDialogRequest& request, std::function<void(const FileDialogResult&)> done) {
  if (!handler()) return false;
  // A copy, so the handler may replace itself while it runs.
  testing::FileDialogHandler h = handler();
  h(request, std::move(done));
  return true;
}

}  // namespace lumette
