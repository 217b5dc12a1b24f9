// Drops from the desktop on Qt: turns drag events on a window's widget into
// WM_DROPFILES for that window or its nearest ancestor that accepts files.
//
// Implemented:
//  [x] A drag is accepted (as a copy) while it is over a window that, or an
//      ancestor of which, accepts files, and it offers text/uri-list;
//      otherwise it is refused, so the pointer shows that nothing can be
//      dropped. Entering and moving decide from the offered formats alone:
//      the data is asked of the drag source only when it is dropped.
//  [x] On X11 the dropped data is read over a display connection of our own
//      with a deadline of kDropDataTimeoutMs: a source that never answers
//      holds the program up no longer than that, and its drop is refused.
//      (Qt's own read would wait 5 s each time it is asked.) On Wayland Qt
//      reads the data through a pipe with its own one-second bound.
//  [x] A drop whose list holds no local file is refused.
//  [x] Names are read from the raw bytes of text/uri-list, not from
//      QUrl::toLocalFile(), which turns bytes that are not UTF-8 into U+FFFD.
//      Only file: URIs with an empty or "localhost" host count, in order.
//  [x] The drop point in the target's client coordinates (through the
//      screen when the event came to another widget than the client area).
// Missing:
//  [ ] Other drop formats (text/x-moz-url, plain text paths): file managers
//      all offer text/uri-list.
//  [ ] While a drag offers text/uri-list the pointer shows that it can be
//      dropped even when the list turns out to hold no local file (a link
//      from a browser); such a drop is refused when it is made.
#include "qt/drop_target.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "qt/desktop.h"
#include "shellapi/drop.h"
#include "window/window.h"
#if LUMETTE_HAVE_XCB
#include <xcb/xcb.h>

#include "qt/x11_selection.h"
#endif

namespace lumette::qt {
namespace {

const QString kUriList = QStringLiteral("text/uri-list");

#if LUMETTE_HAVE_XCB
// The time stamp of the latest XdndDrop, which the data request should
// carry: Qt keeps its own to itself.
class XdndDropTime : public QAbstractNativeEventFilter {
 public:
  std::uint32_t time = 0;
  std::uint32_t drop_atom = 0;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (drop_atom == 0 || type != "xcb_generic_event_t") return false;
    const auto* e = static_cast<const xcb_generic_event_t*>(message);
    if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* m = static_cast<const xcb_client_message_event_t*>(message);
    if (m->type == drop_atom && m->format == 32) time = m->data.data32[2];
    return false;
  }
};

XdndDropTime& drop_time() {
  static XdndDropTime watch;
  static QPointer<QCoreApplication> watching;
  if (watching != QCoreApplication::instance()) {
    watching = QCoreApplication::instance();
    watch.time = 0;
    watch.drop_atom = 0;
    if (auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
      watch.drop_atom = x11_atom(x11->connection(), "XdndDrop");
      qApp->installNativeEventFilter(&watch);
    }
  }
  return watch;
}

// The drag's text/uri-list from an X11 drag source: empty when the source
// refuses it or does not answer in time.
QByteArray x11_uri_list(QNativeInterface::QX11Application* x11) {
  std::string data;
  if (read_selection(x11->display(), "XdndSelection", "text/uri-list", drop_time().time, kDropDataTimeoutMs,
                     data) != SelectionRead::ok)
    return {};
  return QByteArray(data.data(), static_cast<qsizetype>(data.size()));
}
#endif

// Whether the drag offers a list of files. Only the offered formats are
// looked at: asking for the data itself waits on the drag source.
bool offers_files(const QMimeData* mime) {
  return mime && mime->hasFormat(kUriList);
}

// The dropped text/uri-list, asked of the drag source now.
QByteArray dropped_uri_list(const QDropEvent* e) {
  const QMimeData* mime = e->mimeData();
  if (!offers_files(mime)) return {};
#if LUMETTE_HAVE_XCB
  // A drag from another program; one of our own answers at once.
  if (!e->source() && QGuiApplication::platformName() == QLatin1String("xcb"))
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) return x11_uri_list(x11);
#endif
  return mime->data(kUriList);
}

std::vector<std::string> local_files(const QByteArray& uri_list) {
  return local_files_from_uri_list(
      std::string_view(uri_list.constData(), static_cast<std::size_t>(uri_list.size())));
}

core::KeyState keys_of(Qt::KeyboardModifiers m) {
  core::KeyState k;
  k.control = m.testFlag(Qt::ControlModifier);
  k.shift = m.testFlag(Qt::ShiftModifier);
  k.alt = m.testFlag(Qt::AltModifier);
  return k;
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
#if LUMETTE_HAVE_XCB
      if (event->type() == QEvent::DragEnter) drop_time();  // watching from now on
#endif
      const bool acceptable =
          drop_target_for(hwnd) && (e->possibleActions() & Qt::CopyAction) && offers_files(e->mimeData());
      if (acceptable) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
      } else {
        e->ignore();
      }
      return true;
    }
    case QEvent::DragLeave:
      event->accept();
      return true;
    case QEvent::Drop: {
      auto* e = static_cast<QDropEvent*>(event);
      const HWND target = drop_target_for(hwnd);
      const std::vector<std::string> files =
          target ? local_files(dropped_uri_list(e)) : std::vector<std::string>{};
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
