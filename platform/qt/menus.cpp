// Menu bars that mirror the menu model. The bar is rebuilt when the model
// says it changed; every popup is rebuilt from its HMENU each time it is
// about to show, so what it lists (the MDI window list, check marks) is
// never stale. Choosing an item posts WM_COMMAND to the bar's window.
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QToolButton>
#include <algorithm>
#include <cstdint>

#include "qt/desktop.h"
#include "window/core.h"

namespace lumette::qt {
namespace {

struct MenuBusy {
  MenuBusy() { ++backend_state().menu_busy; }
  ~MenuBusy() { --backend_state().menu_busy; }
};

void post_command(HWND owner, UINT_PTR id) {
  if (!window_of(owner)) return;
  core::post_input(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0, keyboard_state());
}

bool grayed(const MenuItem& item) {
  return (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
}

void fill_popup(QMenu* qm, HMENU hmenu, HWND owner);

// What a popup shows of its model, to see whether the model moved on.
std::u16string signature(HMENU hmenu) {
  std::u16string out;
  if (Menu* m = menu_of(hmenu))
    for (const MenuItem& item : m->items) {
      const auto handle = reinterpret_cast<std::uintptr_t>(item.popup);
      for (std::uint64_t v : {std::uint64_t(item.flags), std::uint64_t(item.id), std::uint64_t(handle)})
        for (int shift = 0; shift < 64; shift += 16) out.push_back(static_cast<char16_t>(v >> shift));
      out += item.text;
      out.push_back(0);
    }
  return out;
}

void forget_open(QMenu* qm) {
  auto& open = backend_state().open_menus;
  std::erase_if(open, [qm](const BackendState::OpenMenu& o) { return o.menu.isNull() || o.menu == qm; });
}

QMenu* make_popup(HMENU hmenu, HWND owner, int position, const QString& title, QWidget* parent) {
  auto* qm = new QMenu(title, parent);
  QObject::connect(qm, &QMenu::aboutToHide, qm, [qm] { forget_open(qm); });
  QObject::connect(qm, &QMenu::destroyed, qm, [qm] { forget_open(qm); });
  QObject::connect(qm, &QMenu::aboutToShow, qm, [qm, hmenu, owner, position] {
    MenuBusy busy;
    if (Window* top = window_of(owner); top && menu_of(hmenu)) {
      {
        // As on the platform, the owner may adjust the popup before it opens.
        Reporting rep;
        SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hmenu), MAKELPARAM(position, FALSE));
      }
      if ((top = window_of(owner)))
        for (Window* c : top->children)
          if (c->mdi && c->mdi->window_menu == hmenu) core::refresh_window_menu(*c);
    }
    fill_popup(qm, hmenu, owner);
    forget_open(qm);
    backend_state().open_menus.push_back({qm, hmenu, owner, signature(hmenu)});
  });
  // Filled now as well, so that Qt never takes it for an empty menu.
  fill_popup(qm, hmenu, owner);
  return qm;
}

void add_command(QWidget* to, const MenuItem& item, HWND owner) {
  auto* a = new QAction(to_qstring(item.text), to);
  a->setEnabled(!grayed(item));
  if (item.flags & MF_CHECKED) {
    a->setCheckable(true);
    a->setChecked(true);
  }
  const UINT_PTR id = item.id;
  QObject::connect(a, &QAction::triggered, a, [owner, id] { post_command(owner, id); });
  to->addAction(a);
}

// Takes away what an earlier fill made: the actions and the submenus.
template <class W>
void clear_menu(W* qm) {
  const QList<QAction*> actions = qm->actions();
  for (QAction* a : actions) {
    qm->removeAction(a);
    if (QMenu* sub = a->menu(); sub && sub->parent() == qm)
      delete sub;  // takes its action along
    else if (a->parent() == qm)
      delete a;
  }
}

void fill_popup(QMenu* qm, HMENU hmenu, HWND owner) {
  clear_menu(qm);
  Menu* m = menu_of(hmenu);
  if (!m) return;
  int position = 0;
  for (const MenuItem& item : m->items) {
    if (item.flags & MF_SEPARATOR) {
      qm->addSeparator();
    } else if (item.flags & MF_POPUP) {
      QMenu* sub = make_popup(item.popup, owner, position, to_qstring(item.text), qm);
      qm->addMenu(sub)->setEnabled(!grayed(item));
    } else {
      add_command(qm, item, owner);
    }
    ++position;
  }
}

QToolButton* small_button(QWidget* parent, const QIcon& icon, const QString& tip, int size) {
  auto* b = new QToolButton(parent);
  b->setIcon(icon);
  b->setToolTip(tip);
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  b->setFixedSize(size, size);
  b->setIconSize(QSize(size - 6, size - 6));
  return b;
}

// The minimise, restore and close marks of a caption, drawn to size: the
// style's own title-bar pixmaps are too small to read in a menu bar.
QIcon caption_glyph(char glyph, int size, const QPalette& palette) {
  const qreal dpr = qApp->devicePixelRatio();
  QPixmap pixmap(QSize(size, size) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(palette.color(QPalette::ButtonText), 1.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  const qreal m = 2.5, e = size - 2.5;
  switch (glyph) {
    case '_':
      p.drawLine(QPointF(m, e), QPointF(e, e));
      break;
    case 'x':
      p.drawLine(QPointF(m, m), QPointF(e, e));
      p.drawLine(QPointF(m, e), QPointF(e, m));
      break;
    default: {  // restore: two overlapping windows
      const qreal d = size / 4.0;
      p.drawRect(QRectF(m, m + d, e - m - d, e - m - d));
      p.drawPolyline(QList<QPointF>{QPointF(m + d, m + d), QPointF(m + d, m), QPointF(e, m),
                                    QPointF(e, e - d), QPointF(e - d, e - d)});
      break;
    }
  }
  return QIcon(pixmap);
}

// The menu bar in keyboard mode (after a lone Alt, F10, or Esc from one of
// its menus) marks its current title as an open menu's, where the style
// would mark none: the user sees where the arrow keys and Enter go.
class MenuBarStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_MenuBarItem && widget && widget->hasFocus() && (option->state & State_Selected))
      if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
        QStyleOptionMenuItem marked = *item;
        marked.state |= State_Sunken;
        QProxyStyle::drawControl(element, &marked, painter, widget);
        return;
      }
    QProxyStyle::drawControl(element, option, painter, widget);
  }
};

}  // namespace

void style_menu_bar(QMenuBar* bar) {
  auto* style = new MenuBarStyle(QStyleFactory::create(QApplication::style()->name()));
  style->setParent(bar);
  bar->setStyle(style);
}

void enter_keyboard_mode(QMenuBar* bar) {
  if (!bar || !bar->isVisible() || bar->actions().isEmpty()) return;
  // Qt's menu bar has no call for it: it enters keyboard mode (and leaves
  // it, when already in it) on the events of a lone Alt reaching its window
  // from the focus widget, which the key filter keeps from it otherwise.
  // They are handed to it here.
  QWidget* window = bar->window();
  QWidget* focus = QApplication::focusWidget();
  if (!focus || focus->window() != window) focus = window;
  ++backend_state().synthetic_keys;
  QKeyEvent press(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::AltModifier);
  QApplication::sendEvent(focus, &press);
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
  QApplication::sendEvent(focus, &down);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
  QApplication::sendEvent(focus, &release);
  --backend_state().synthetic_keys;
  bar->update();
}

void open_mnemonic(QMenuBar* bar, char16_t key) {
  if (!bar || !bar->isVisible()) return;
  const QChar wanted = QChar(key).toUpper();
  for (QAction* a : bar->actions()) {
    const QString text = a->text();
    const qsizetype amp = text.indexOf(QLatin1Char('&'));
    if (a->isEnabled() && a->isVisible() && amp >= 0 && amp + 1 < text.size() &&
        text[amp + 1].toUpper() == wanted) {
      bar->setActiveAction(a);
      return;
    }
  }
}

void rebuild_menu_bar(Window& top) {
  NativeWindow* nw = native_of(top);
  if (!nw || !nw->frame) return;
  MenuBusy busy;
  FrameWidget* frame = nw->frame;
  Menu* m = menu_of(top.menu);
  if (!m && !frame->menu_bar()) return;
  QMenuBar* bar = frame->ensure_menu_bar();
  clear_menu(bar);
  if (m) {
    const HWND owner = top.handle;
    int position = 0;
    for (const MenuItem& item : m->items) {
      if (item.flags & MF_SEPARATOR) {
        bar->addSeparator();
      } else if (item.flags & MF_POPUP) {
        QMenu* sub = make_popup(item.popup, owner, position, to_qstring(item.text), bar);
        bar->addMenu(sub)->setEnabled(!grayed(item));
      } else {
        add_command(bar, item, owner);
      }
      ++position;
    }
  }
  frame->lay_out();
  if (m) bar->update();
}

void flush_menu_bars() {
  auto& s = backend_state();
  if (s.dirty_menu_bars.empty() || s.menu_busy || QApplication::activePopupWidget()) return;
  const auto dirty = std::move(s.dirty_menu_bars);
  s.dirty_menu_bars.clear();
  for (HWND h : dirty)
    if (Window* w = window_of(h)) rebuild_menu_bar(*w);
}

// A menu opened in the same batch of events as something that changes it
// (a dialog closing, a timer) would otherwise show the old items until it
// closes, and a window list entry could name the wrong child.
void refresh_open_menus() {
  auto& s = backend_state();
  if (s.open_menus.empty() || s.menu_busy) return;
  MenuBusy busy;
  const auto open = s.open_menus;
  for (const auto& o : open) {
    if (o.menu.isNull() || !o.menu->isVisible()) {
      forget_open(o.menu);
      continue;
    }
    std::u16string now = signature(o.hmenu);
    if (now == o.shown) continue;
    fill_popup(o.menu, o.hmenu, o.owner);
    for (auto& entry : s.open_menus)
      if (entry.menu == o.menu) entry.shown = now;
  }
}

// A maximised MDI child shows its system menu icon at the left of the
// frame's menu bar and its minimise, restore and close buttons at the right.
void update_mdi_controls(FrameWidget* frame, HWND child) {
  QMenuBar* bar = frame->menu_bar();
  if (!bar) return;
  const quintptr want = reinterpret_cast<quintptr>(child);
  if (bar->property("lumette_mdi_child").value<quintptr>() == want) return;
  bar->setProperty("lumette_mdi_child", QVariant::fromValue(want));
  for (Qt::Corner corner : {Qt::TopLeftCorner, Qt::TopRightCorner})
    if (QWidget* old = bar->cornerWidget(corner)) {
      bar->setCornerWidget(nullptr, corner);
      delete old;
    }
  if (!child) {
    bar->update();
    return;
  }
  const int size = std::max(16, std::min(22, metrics().menu_bar_height - 2));

  auto* icon = small_button(bar, app_icon(), QObject::tr("System menu"), size);
  auto* menu = new QMenu(icon);
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, child] { fill_system_menu(menu, child); });
  fill_system_menu(menu, child);
  // Opened with popup(), not as the button's own menu: that runs a loop of
  // its own while it is open, and the core's loop (timers, paints) would
  // wait for it.
  QObject::connect(icon, &QToolButton::pressed, menu,
                   [icon, menu] { menu->popup(icon->mapToGlobal(QPoint(0, icon->height()))); });
  bar->setCornerWidget(icon, Qt::TopLeftCorner);

  auto* buttons = new QWidget(bar);
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 2, 0);
  row->setSpacing(0);
  struct ButtonMark {
    char glyph;
    const char* tip;
    WPARAM command;
  };
  for (const ButtonMark& s : {ButtonMark{'_', "Minimize", SC_MINIMIZE},
                              ButtonMark{'r', "Restore", SC_RESTORE}, ButtonMark{'x', "Close", SC_CLOSE}}) {
    QToolButton* b =
        small_button(buttons, caption_glyph(s.glyph, size - 6, bar->palette()), QObject::tr(s.tip), size);
    const WPARAM command = s.command;
    QObject::connect(b, &QToolButton::clicked, b, [child, command] { post_sys_command(child, command); });
    row->addWidget(b);
  }
  bar->setCornerWidget(buttons, Qt::TopRightCorner);
  icon->show();
  buttons->show();
  bar->update();
}

}  // namespace lumette::qt
