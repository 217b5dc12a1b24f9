// The open-file dialog on Qt's QFileDialog.
#pragma once

#include <functional>

#include "dialogs/file_dialog.h"

class QWidget;

namespace lumette::qt {

// Opens the dialog, modal to `owner`, and returns at once; `done` is called
// when the user closes it. False when it cannot be shown.
bool begin_file_dialog(QWidget* owner, const FileDialogRequest& request,
                       std::function<void(const FileDialogResult&)> done);

// Deletes the dialog kept between uses (when the backend stops).
void forget_file_dialog();

}  // namespace lumette::qt
