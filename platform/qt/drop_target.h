// Drops from the desktop: turns Qt's drag events on a window's widget into
// WM_DROPFILES for that window or its nearest ancestor that accepts files.
#pragma once

#include "win32.h"

class QEvent;

namespace lumette::qt {

// For QEvent::DragEnter, DragMove, DragLeave and Drop on the widget that
// shows `hwnd`; returns true when the event was handled (accepted or
// refused). Other events return false.
bool handle_drag_event(HWND hwnd, QEvent* event);

}  // namespace lumette::qt
