// Drops from the desktop: turns Qt's drag events on a window's widget into
// WM_DROPFILES for that window or its nearest ancestor that accepts files.
#pragma once

#include "win32.h"

class QEvent;
class QWidget;

namespace lumette::qt {

// How long a drop waits for the drag source to hand over its data before it
// is refused.
constexpr int kDropDataTimeoutMs = 1000;

// For QEvent::DragEnter, DragMove, DragLeave and Drop on the widget that
// shows `hwnd`; returns true when the event was handled (accepted or
// refused). Other events return false.
bool handle_drag_event(HWND hwnd, QEvent* event);
// The same for an event that arrived at `receiver`, a widget other than the
// one showing the client area of `hwnd` (its frame, a viewport): the drop
// point is mapped through the screen into the target's client coordinates.
bool handle_drag_event(HWND hwnd, QWidget* receiver, QEvent* event);

}  // namespace lumette::qt
