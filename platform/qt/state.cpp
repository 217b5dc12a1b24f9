// The Qt backend's one state, and the links every file of qt/ shares
// between a window and its widgets, with the conversions between the
// model's types and Qt's.
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "qt/desktop.h"

namespace lumette::qt {

// Windows and widgets find each other both ways: a window's backend_data leads to its
// NativeWindow, and a widget carries its HWND as a dynamic property. Coordinates cross between
// device and logical pixels through the one ratio held here, which start() sets and stop() puts
// back to 1.0. The state is built on first use; its router must exist before a widget is tagged.
BackendState& backend_state() {
  static BackendState s;
  return s;
}

NativeWindow* native_of(Window& w) {
  return static_cast<NativeWindow*>(w.backend_data);
}

NativeWindow* native_of(HWND hwnd) {
  Window* w = window_of(hwnd);
  return w ? native_of(*w) : nullptr;
}

HWND hwnd_of_widget(const QObject* widget) {
  if (!widget) return nullptr;
  const QVariant v = widget->property("lumette_hwnd");
  return v.isValid() ? reinterpret_cast<HWND>(v.value<quintptr>()) : nullptr;
}

// A null handle unlinks the widget from the router. Tagging twice is harmless, as Qt keeps a
// filter object installed once.
void tag_widget(QWidget* widget, HWND hwnd) {
  widget->setProperty("lumette_hwnd", QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(hwnd)));
  if (hwnd) {
    widget->setAcceptDrops(true);
    widget->installEventFilter(backend_state().router.get());
  } else {
    widget->removeEventFilter(backend_state().router.get());
  }
}

QString to_qstring(const std::u16string& s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

qreal device_ratio() {
  return backend_state().device_ratio;
}

int to_device(int logical) {
  return static_cast<int>(std::lround(logical * device_ratio()));
}

// Not an exact inverse of to_device(): at ratio 1.5, device 4 and 5 both give 3, which goes back
// to 5.
int to_logical(int device) {
  return static_cast<int>(std::lround(device / device_ratio()));
}

// Edges are rounded, not sizes, so adjoining rectangles still meet: at 1.5, x 1 and width 1 give 2
// to 3.
RECT to_rect(const QRect& r) {
  return RECT{to_device(r.x()), to_device(r.y()), to_device(r.x() + r.width()),
              to_device(r.y() + r.height())};
}

QRect to_qrect(const RECT& r) {
  const int left = to_logical(r.left), top = to_logical(r.top);
  return QRect(left, top, std::max(0, to_logical(r.right) - left), std::max(0, to_logical(r.bottom) - top));
}

Insets to_insets(const QMargins& m) {
  return Insets{to_device(m.left()), to_device(m.top()), to_device(m.right()), to_device(m.bottom())};
}

// Qt's modifiers as of the events it has handled so far, not the keys' physical state.
core::KeyState keyboard_state() {
  const Qt::KeyboardModifiers m = QGuiApplication::keyboardModifiers();
  return core::KeyState{(m & Qt::ControlModifier) != 0, (m & Qt::ShiftModifier) != 0,
                        (m & Qt::AltModifier) != 0};
}

// The climb ends at the first window that is not a child, even if it has a parent.
HWND top_level_of(HWND hwnd) {
  Window* w = window_of(hwnd);
  while (w && w->parent && w->is_child()) w = w->parent;
  return w ? w->handle : nullptr;
}

}  // namespace lumette::qt
