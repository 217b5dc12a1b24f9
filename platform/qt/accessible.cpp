// What a screen reader sees of the windows (over AT-SPI on Linux), as of a
// Qt MDI program: the frame a frame named by its title, holding its menu
// bar and the MDI area (the client widget between them, which only shows
// the frame's client area, is left out); each view a frame named by its
// caption, with its number in the window list as its description, the
// active one marked active; what it draws in a canvas.
//
// Qt 6.4's AT-SPI bridge has no state for a minimised window (it knows no
// "iconified"): a minimised view says so in its description instead.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>

#include "qt/desktop.h"
#include "window/core.h"

namespace lumette::qt {
namespace {

// The widgets a frame's interface lists: its menu bar, then what its client
// widget holds (the MDI area), in the place of the client widget.
QList<QWidget*> frame_children(const FrameWidget* frame) {
  QList<QWidget*> out;
  if (QMenuBar* bar = frame->menu_bar(); bar && !bar->isHidden()) out << bar;
  if (ClientWidget* client = frame->client())
    for (QObject* o : client->children())
      if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && !w->isHidden()) out << w;
  return out;
}

class FrameAccessible : public QAccessibleWidget {
 public:
  explicit FrameAccessible(FrameWidget* frame) : QAccessibleWidget(frame, QAccessible::Window) {}
  FrameWidget* frame() const { return static_cast<FrameWidget*>(widget()); }

  int childCount() const override { return static_cast<int>(frame_children(frame()).size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> kids = frame_children(frame());
    return index >= 0 && index < kids.size() ? QAccessible::queryAccessibleInterface(kids[index]) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child ? static_cast<int>(frame_children(frame()).indexOf(qobject_cast<QWidget*>(child->object())))
                 : -1;
  }
};

// The frame whose client widget holds `w`, or null.
FrameWidget* frame_holding(const QWidget* w) {
  const QWidget* parent = w ? w->parentWidget() : nullptr;
  auto* frame = parent ? dynamic_cast<FrameWidget*>(parent->parentWidget()) : nullptr;
  return frame && frame->client() == parent ? frame : nullptr;
}

// The MDI area: a layered pane of the views, in the order of the window
// list, its parent the frame.
class AreaAccessible : public QAccessibleWidget {
 public:
  explicit AreaAccessible(QMdiArea* area) : QAccessibleWidget(area, QAccessible::LayeredPane) {}
  QMdiArea* area() const { return static_cast<QMdiArea*>(widget()); }
  QList<QMdiSubWindow*> views() const { return area()->subWindowList(QMdiArea::CreationOrder); }

  int childCount() const override { return static_cast<int>(views().size()); }
  QAccessibleInterface* child(int index) const override {
    const auto kids = views();
    return index >= 0 && index < kids.size() ? QAccessible::queryAccessibleInterface(kids[index]) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child ? static_cast<int>(views().indexOf(qobject_cast<QMdiSubWindow*>(child->object()))) : -1;
  }
  QAccessibleInterface* parent() const override {
    if (FrameWidget* frame = frame_holding(area())) return QAccessible::queryAccessibleInterface(frame);
    return QAccessibleWidget::parent();
  }
};

// The view's place among its MDI client's children (the window list's
// order, from 1), and how many there are; 0 when it has none.
std::pair<int, int> place_in_list(HWND hwnd) {
  Window* w = window_of(hwnd);
  Window* client = w ? core::mdi_client_of(w) : nullptr;
  if (!client || !client->mdi) return {0, 0};
  const auto& kids = client->mdi->children;
  for (std::size_t i = 0; i < kids.size(); ++i)
    if (kids[i] == hwnd) return {static_cast<int>(i) + 1, static_cast<int>(kids.size())};
  return {0, 0};
}

class ViewAccessible : public QAccessibleWidget {
 public:
  explicit ViewAccessible(SubWindow* sub) : QAccessibleWidget(sub, QAccessible::Window) {}
  SubWindow* sub() const { return static_cast<SubWindow*>(widget()); }

  QString text(QAccessible::Text t) const override {
    const HWND h = sub()->hwnd();
    Window* w = window_of(h);
    switch (t) {
      case QAccessible::Name:
        return w ? to_qstring(w->text) : sub()->windowTitle();
      case QAccessible::Description: {
        const auto [number, count] = place_in_list(h);
        if (!number) return {};
        QString d = QObject::tr("Window %1 of %2").arg(number).arg(count);
        if (w && w->show_state == ShowState::minimized) d += QObject::tr(", minimised");
        return d;
      }
      default:
        return QAccessibleWidget::text(t);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const HWND h = sub()->hwnd();
    Window* w = window_of(h);
    Window* client = w ? core::mdi_client_of(w) : nullptr;
    s.focusable = true;
    if (client && client->mdi && client->mdi->active == h) s.active = true;
    if (sub()->isAncestorOf(QApplication::focusWidget())) s.focused = true;
    if (w && w->show_state == ShowState::normal) s.movable = s.sizeable = true;
    return s;
  }

  QAccessibleInterface* parent() const override {
    if (QMdiArea* area = sub()->mdiArea()) return QAccessible::queryAccessibleInterface(area);
    return QAccessibleWidget::parent();
  }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  if (auto* frame = dynamic_cast<FrameWidget*>(object)) return new FrameAccessible(frame);
  if (auto* area = dynamic_cast<MdiArea*>(object)) return new AreaAccessible(area);
  if (auto* sub = dynamic_cast<SubWindow*>(object)) return new ViewAccessible(sub);
  // What an MDI child draws in (a view's OpenGL) is a canvas.
  if (auto* client = dynamic_cast<ClientWidget*>(object);
      client && dynamic_cast<SubWindow*>(client->parentWidget()))
    return new QAccessibleWidget(client, QAccessible::Canvas);
  return nullptr;
}

}  // namespace

void install_accessibility() {
  // Factories are asked last-installed first: after QApplication's own.
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(factory);
}

void views_renumbered(Window& client) {
  if (!QAccessible::isActive() || !client.mdi) return;
  for (HWND h : client.mdi->children)
    if (NativeWindow* nw = native_of(h); nw && nw->sub) {
      QAccessibleEvent e(nw->sub.data(), QAccessible::DescriptionChanged);
      QAccessible::updateAccessibility(&e);
    }
}

void view_state_changed(HWND hwnd, bool active_changed, bool minimised_changed) {
  if (!QAccessible::isActive()) return;
  NativeWindow* nw = native_of(hwnd);
  if (!nw || !nw->sub) return;
  if (active_changed) {
    QAccessible::State changed;
    changed.active = true;
    QAccessibleStateChangeEvent e(nw->sub.data(), changed);
    QAccessible::updateAccessibility(&e);
  }
  if (minimised_changed) {
    QAccessibleEvent e(nw->sub.data(), QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&e);
  }
}

}  // namespace lumette::qt
