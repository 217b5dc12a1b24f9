// Drops from the desktop on Qt: turns drag events on a window's widget into
// WM_DROPFILES for that window or its nearest ancestor that accepts files.
//
// Implemented:
//  [x] A drag is accepted (as a copy) only when some window on the way up
//      accepts files and the drag carries at least one local file; otherwise
//      it is refused, so the pointer shows that nothing can be dropped.
//  [x] Names are read from the raw bytes of text/uri-list, not from
//      QUrl::toLocalFile(), which turns bytes that are not UTF-8 into U+FFFD.
//      Only file: URIs with an empty or "localhost" host count, in order.
//  [x] The drop point in the target's client coordinates (through the
//      screen when the event came to another widget than the client area).
//  [x] The data is asked of the drag source once per drag, not per move.
// Missing:
//  [ ] Other drop formats (text/x-moz-url, plain text paths): file managers
//      all offer text/uri-list.
#include "qt/drop_target.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>
#include <string>
#include <vector>

#include "qt/desktop.h"
#include "shell/drop.h"
#include "window/window.h"

namespace lumette::qt {
namespace {

std::vector<std::string> local_files(const QMimeData* mime) {
  if (!mime || !mime->hasFormat(QStringLiteral("text/uri-list"))) return {};
  const QByteArray bytes = mime->data(QStringLiteral("text/uri-list"));
  return local_files_from_uri_list(
      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

core::KeyState keys_of(Qt::KeyboardModifiers m) {
  core::KeyState k;
  k.control = m.testFlag(Qt::ControlModifier);
  k.shift = m.testFlag(Qt::ShiftModifier);
  k.alt = m.testFlag(Qt::AltModifier);
  return k;
}

// Whether the drag in progress carries local files. Fetching the data asks
// the drag source over the display connection, so it is done once a drag.
struct DragCache {
  const QMimeData* mime = nullptr;
  bool has_files = false;
};

DragCache& cache() {
  static DragCache c;
  return c;
}

bool carries_files(const QMimeData* mime, bool fresh) {
  DragCache& c = cache();
  if (fresh || c.mime != mime) {
    c.mime = mime;
    c.has_files = !local_files(mime).empty();
  }
  return c.has_files;
}

}  // namespace

bool handle_drag_event(HWND hwnd, QEvent* event) {
  return handle_drag_event(hwnd, nullptr, event);
}

bool handle_drag_event(HWND hwnd, QWidget* receiver, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent is a QDragMoveEvent.
      auto* e = static_cast<QDragMoveEvent*>(event);
      const bool acceptable = drop_target_for(hwnd) && (e->possibleActions() & Qt::CopyAction) &&
                              carries_files(e->mimeData(), event->type() == QEvent::DragEnter);
      if (acceptable) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
      } else {
        e->ignore();
      }
      return true;
    }
    case QEvent::DragLeave:
      cache() = {};
      event->accept();
      return true;
    case QEvent::Drop: {
      auto* e = static_cast<QDropEvent*>(event);
      cache() = {};
      const HWND target = drop_target_for(hwnd);
      const std::vector<std::string> files = target ? local_files(e->mimeData()) : std::vector<std::string>{};
      if (files.empty()) {
        e->ignore();
        return true;
      }
      const QPoint at = e->position().toPoint();
      POINT pt{to_device(at.x()), to_device(at.y())};  // the window model's device pixels
      if (receiver) {
        const QPoint global = receiver->mapToGlobal(at);
        pt = POINT{to_device(global.x()), to_device(global.y())};
        ScreenToClient(target, &pt);
      } else if (target != hwnd) {
        ClientToScreen(hwnd, &pt);
        ScreenToClient(target, &pt);
      }
      post_drop(target, files, pt, keys_of(e->modifiers()));
      e->setDropAction(Qt::CopyAction);
      e->accept();
      return true;
    }
    default:
      return false;
  }
}

}  // namespace lumette::qt
