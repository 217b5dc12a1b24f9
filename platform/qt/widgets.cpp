// The widgets that show windows: top-level frames, MDI areas and
// subwindows, client areas; and the filter that routes their keys and drops.
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <cmath>

#include "qt/desktop.h"
#include "qt/drop_target.h"
#include "window/core.h"

namespace lumette::qt {

namespace {

// The colour under a window's front image: black for a window that renders
// with OpenGL, else its class brush, else the style's window colour.
QColor fill_colour(Window* w, const QPalette& palette) {
  if (!w) return Qt::black;
  if (w->pixel_format) return Qt::black;
  if (w->cls)
    if (const Brush* b = from_handle<Brush>(w->cls->background)) switch (b->which) {
        case WHITE_BRUSH:
          return QColor(255, 255, 255);
        case LTGRAY_BRUSH:
          return QColor(192, 192, 192);
        case GRAY_BRUSH:
          return QColor(128, 128, 128);
        case DKGRAY_BRUSH:
          return QColor(64, 64, 64);
        case BLACK_BRUSH:
          return QColor(0, 0, 0);
        default:
          break;
      }
  return palette.color(QPalette::Window);
}

ShowState show_state_of(HWND hwnd) {
  Window* w = window_of(hwnd);
  return w ? w->show_state : ShowState::normal;
}

}  // namespace

void fill_system_menu(QMenu* menu, HWND child) {
  menu->clear();
  const ShowState st = show_state_of(child);
  auto add = [&](const QString& text, WPARAM command, bool enabled) {
    QAction* a = menu->addAction(text);
    a->setEnabled(enabled);
    QObject::connect(a, &QAction::triggered, a, [child, command] { post_sys_command(child, command); });
  };
  // As on the platform: Move moves the window with the arrow keys (not
  // while maximised), Size sizes it (only in its normal state).
  QStyle* style = menu->style();
  add(QObject::tr("&Restore"), SC_RESTORE, st != ShowState::normal);
  menu->actions().back()->setIcon(style->standardIcon(QStyle::SP_TitleBarNormalButton));
  add(QObject::tr("&Move"), SC_MOVE, st != ShowState::maximized);
  add(QObject::tr("&Size"), SC_SIZE, st == ShowState::normal);
  add(QObject::tr("Mi&nimize"), SC_MINIMIZE, st != ShowState::minimized);
  menu->actions().back()->setIcon(style->standardIcon(QStyle::SP_TitleBarMinButton));
  add(QObject::tr("Ma&ximize"), SC_MAXIMIZE, st != ShowState::maximized);
  menu->actions().back()->setIcon(style->standardIcon(QStyle::SP_TitleBarMaxButton));
  menu->addSeparator();
  add(QObject::tr("&Close\tCtrl+F4"), SC_CLOSE, true);
  menu->actions().back()->setIcon(style->standardIcon(QStyle::SP_TitleBarCloseButton));
  menu->addSeparator();
  add(QObject::tr("Nex&t\tCtrl+F6"), SC_NEXTWINDOW, true);
}

// ---------------------------------------------------------------- client areas

ClientWidget::ClientWidget(HWND hwnd, QWidget* parent) : QWidget(parent), ShowsWindow(hwnd) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(0, 0);
}

// The front image 1:1 at the top-left, the fill colour around it. One
// rectangle of the region at a time, each under a clip of its own, so that
// Qt's raster engine copies rows: an image drawn under a clip of many
// rectangles (a view partly under another) goes through code that hands
// bands of it to Qt's thread pool and waits for them, and where no thread
// can be started (memory short) that wait never ends.
void ClientWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  Window* w = window_of(hwnd_);
  QImage image;
  if (w) {
    FrontImage& f = w->front;
    f.settle();  // the newest frame's pixels in
    if (f.width > 0 && f.height > 0 &&
        f.pixels.size() >= static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height))
      // Wraps the pixels without a copy.
      image = QImage(reinterpret_cast<const uchar*>(f.pixels.data()), f.width, f.height,
                     qsizetype{f.width} * 4, QImage::Format_RGB32);
  }
  // The image is in device pixels, as the window model is: one of its pixels
  // to each of the screen's, at any scale.
  const qreal dpr = device_ratio();
  image.setDevicePixelRatio(dpr);
  const QRect covered = QRectF(QPointF(0, 0), image.deviceIndependentSize()).toAlignedRect();
  const QColor fill = fill_colour(w, palette());
  for (const QRect& r : event->region()) {
    painter.setClipRect(r);
    const QRect shown = r & covered;
    if (!shown.isEmpty())
      painter.drawImage(QRectF(shown), image,
                        QRectF(shown.x() * dpr, shown.y() * dpr, shown.width() * dpr, shown.height() * dpr));
    for (const QRect& rest : QRegion(r).subtracted(shown)) painter.fillRect(rest, fill);
  }
}

namespace {

// A button pressed or released in a client area: the platform's mouse
// message, queued in order with the keys. The core activates the MDI child
// a press lies in once it takes the press from the queue, as the
// platform's mouse activation does.
void post_button(HWND hwnd, const QMouseEvent& e, bool down) {
  UINT message;
  switch (e.button()) {
    case Qt::LeftButton:
      message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      break;
    case Qt::RightButton:
      message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      break;
    case Qt::MiddleButton:
      message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      break;
    default:
      return;
  }
  WPARAM flags = 0;
  if (e.buttons() & Qt::LeftButton) flags |= MK_LBUTTON;
  if (e.buttons() & Qt::RightButton) flags |= MK_RBUTTON;
  if (e.buttons() & Qt::MiddleButton) flags |= MK_MBUTTON;
  if (e.modifiers() & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (e.modifiers() & Qt::ControlModifier) flags |= MK_CONTROL;
  const QPointF at = e.position() * device_ratio();  // client coordinates, device pixels
  core::post_input(hwnd, message, flags,
                   MAKELPARAM(static_cast<int>(std::lround(at.x())), static_cast<int>(std::lround(at.y()))),
                   keyboard_state());
}

}  // namespace

void ClientWidget::mousePressEvent(QMouseEvent* event) {
  if (hwnd_) post_button(hwnd_, *event, true);
  if (hwnd_ && focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
  event->accept();
}

void ClientWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (hwnd_) post_button(hwnd_, *event, false);
  event->accept();
}

// A plain child window's widget is its whole window; the others are placed
// by their frame or subwindow.
void ClientWidget::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (NativeWindow* nw = native_of(hwnd_); nw && nw->outer == this) report_geometry(hwnd_, geometry());
}

void ClientWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (NativeWindow* nw = native_of(hwnd_); nw && nw->outer == this) report_geometry(hwnd_, geometry());
}

// ---------------------------------------------------------------- top-level frames

void ShowsWindow::close_asked(QCloseEvent* event) {
  event->ignore();
  if (hwnd_ && !backend_state().syncing) post_sys_command(hwnd_, SC_CLOSE);
}

void ShowsWindow::report_rect(const QRect& geometry) {
  if (hwnd_) report_geometry(hwnd_, geometry);
}

FrameWidget::FrameWidget(HWND hwnd) : QWidget(nullptr, Qt::Window), ShowsWindow(hwnd) {
  setAttribute(Qt::WA_QuitOnClose, false);
  setAttribute(Qt::WA_DeleteOnClose, false);
}

QMenuBar* FrameWidget::ensure_menu_bar() {
  if (!bar_) {
    bar_ = new QMenuBar(this);
    bar_->setNativeMenuBar(false);  // its height is part of the window's insets
    style_menu_bar(bar_);
    tag_widget(bar_, hwnd_);  // drops on it reach the frame
  }
  return bar_;
}

void FrameWidget::lay_out() {
  Window* w = window_of(hwnd_);
  if (!w) return;
  const bool has_menu = menu_of(w->menu) != nullptr;
  const int bar_height = has_menu ? std::min(metrics().menu_bar_height, height()) : 0;
  if (bar_) {
    bar_->setVisible(has_menu);
    if (has_menu) bar_->setGeometry(0, 0, width(), bar_height);
  }
  if (client_) client_->setGeometry(0, bar_height, width(), std::max(0, height() - bar_height));
}

void FrameWidget::closeEvent(QCloseEvent* event) {
  close_asked(event);
}

bool FrameWidget::event(QEvent* event) {
  // A window manager that takes the window on adds its decorations without
  // moving or resizing it; the first paint after that is where we can see.
  if (event->type() == QEvent::Paint && hwnd_ && windowHandle())
    if (NativeWindow* nw = native_of(hwnd_); nw && nw->decorations != windowHandle()->frameMargins())
      QMetaObject::invokeMethod(
          this, [this] { report_rect(geometry()); }, Qt::QueuedConnection);
  return QWidget::event(event);
}

void FrameWidget::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  report_rect(geometry());
}

void FrameWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  lay_out();
  report_rect(geometry());
}

void FrameWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !hwnd_ || backend_state().syncing) return;
  // The window manager minimised, maximised or restored us.
  const Qt::WindowStates st = windowState();
  const ShowState now = show_state_of(hwnd_);
  if ((st & Qt::WindowMinimized) && now != ShowState::minimized)
    post_sys_command(hwnd_, SC_MINIMIZE);
  else if ((st & Qt::WindowMaximized) && !(st & Qt::WindowMinimized) && now != ShowState::maximized)
    post_sys_command(hwnd_, SC_MAXIMIZE);
  else if (!(st & (Qt::WindowMinimized | Qt::WindowMaximized)) && now != ShowState::normal)
    post_sys_command(hwnd_, SC_RESTORE);
}

// ---------------------------------------------------------------- MDI subwindows

void configure_subwindow(QMdiSubWindow* sub) {
  sub->setAttribute(Qt::WA_DeleteOnClose, false);
  // The core places subwindows, maximised ones partly outside the area;
  // nothing may clamp that.
  sub->setMinimumSize(1, 1);
}

SubWindow::SubWindow(HWND hwnd) : QMdiSubWindow(nullptr), ShowsWindow(hwnd) {
  configure_subwindow(this);
  // Our own system menu: its entries post system commands, and it carries
  // no shortcuts that would act behind the core's back.
  auto* menu = new QMenu(this);
  connect(menu, &QMenu::aboutToShow, menu, [this, menu] { fill_system_menu(menu, hwnd_); });
  fill_system_menu(menu, hwnd_);
  setSystemMenu(menu);
}

bool SubWindow::event(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    // Caption buttons and double clicks ask Qt to minimise, maximise or
    // restore. QMdiSubWindow never gets to act on that: the state is put
    // back and the request goes to the core as a system command.
    // Only the size states are the core's; Qt::WindowActive is Qt's own
    // bookkeeping of the active subwindow.
    bool& reverting = backend_state().reverting_state;
    if (reverting) return true;
    constexpr Qt::WindowStates sizes = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if (change->isOverride()) return QMdiSubWindow::event(event);  // the core's state, told to Qt
    const Qt::WindowStates asked = windowState(), before = change->oldState();
    if ((asked & sizes) == (before & sizes)) return QMdiSubWindow::event(event);
    reverting = true;
    setWindowState((before & sizes) | (asked & ~sizes));
    reverting = false;
    if (!hwnd_ || backend_state().syncing) return true;
    const ShowState now = show_state_of(hwnd_);
    WPARAM command = SC_RESTORE;
    if ((asked & Qt::WindowMinimized) && !(before & Qt::WindowMinimized))
      command = now == ShowState::minimized ? SC_RESTORE : SC_MINIMIZE;
    else if ((asked & Qt::WindowMaximized) && !(before & Qt::WindowMaximized))
      command = now == ShowState::maximized ? SC_RESTORE : SC_MAXIMIZE;
    post_sys_command(hwnd_, command);
    return true;
  }
  return QMdiSubWindow::event(event);
}

QRect SubWindow::system_menu_icon() const {
  QStyleOptionTitleBar opt;
  opt.initFrom(this);
  opt.subControls = QStyle::SC_All;
  opt.titleBarFlags = windowFlags();
  opt.titleBarState = static_cast<int>(windowState().toInt());
  opt.icon = windowIcon();
  opt.text = windowTitle();
  const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
  const int height = style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, this);
  opt.rect = QRect(border, border, width() - 2 * border, height);
  return style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarSysMenu, this);
}

void SubWindow::show_system_menu() {
  if (QMenu* menu = systemMenu()) {
    // Below the icon, at the client area's top left.
    const QPoint corner = widget() ? widget()->geometry().topLeft() : system_menu_icon().bottomLeft();
    menu->popup(mapToGlobal(corner));
  }
}

void SubWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && systemMenu() &&
      system_menu_icon().contains(event->position().toPoint())) {
    show_system_menu();
    event->accept();
    return;
  }
  QMdiSubWindow::mousePressEvent(event);
}

void SubWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click on an iconic window's caption restores it.
  if (hwnd_ && show_state_of(hwnd_) == ShowState::minimized && event->button() == Qt::LeftButton) {
    post_sys_command(hwnd_, SC_RESTORE);
    event->accept();
    return;
  }
  QMdiSubWindow::mouseDoubleClickEvent(event);
}

void SubWindow::closeEvent(QCloseEvent* event) {
  close_asked(event);
}

void SubWindow::moveEvent(QMoveEvent* event) {
  QMdiSubWindow::moveEvent(event);
  report_rect(geometry());
}

void SubWindow::resizeEvent(QResizeEvent* event) {
  QMdiSubWindow::resizeEvent(event);
  report_rect(geometry());
}

// ---------------------------------------------------------------- the MDI area

void configure_area(QMdiArea* area) {
  // The client coordinates of the "mdiclient" window are the viewport's: no
  // frame, and none of Qt's scrolling, which would shift them behind the
  // core's back (MdiArea has scroll bars of its own).
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
  area->setActivationOrder(QMdiArea::CreationOrder);
}

MdiArea::MdiArea(HWND hwnd, QWidget* parent) : QMdiArea(parent), ShowsWindow(hwnd) {
  configure_area(this);
  connect(this, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
    // Qt says a subwindow became active. When that is the user's doing
    // (not ours, and not the window losing focus) the core hears of it.
    if (backend_state().syncing || !sub || !hwnd_) return;
    HWND child = hwnd_of_widget(sub);
    Window* client = window_of(hwnd_);
    if (!window_of(child) || !client || !client->mdi || client->mdi->active == child) return;
    // In its turn after the input before it: a click on a caption while the
    // program is busy comes after the keys typed before it.
    core::post_activation(child, keyboard_state());
  });
}

bool MdiArea::eventFilter(QObject* watched, QEvent* event) {
  // QMdiArea switches subwindows on Ctrl+Tab by itself; here the key goes
  // to the window as a key message and TranslateMDISysAccel decides.
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        (key->modifiers() & Qt::ControlModifier))
      return false;
  }
  return QMdiArea::eventFilter(watched, event);
}

bool MdiArea::viewportEvent(QEvent* event) {
  // Scroll bars that came or went resize the viewport, the client area: the
  // core hears of it once Qt is done.
  if (event->type() == QEvent::Resize && hwnd_)
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (!hwnd_ || backend_state().syncing) return;
          Reporting rep;
          core::user_frame_changed(hwnd_);
        },
        Qt::QueuedConnection);
  return QMdiArea::viewportEvent(event);
}

void MdiArea::moveEvent(QMoveEvent* event) {
  QMdiArea::moveEvent(event);
  if (hwnd_) report_geometry(hwnd_, geometry());
}

void MdiArea::resizeEvent(QResizeEvent* event) {
  QMdiArea::resizeEvent(event);
  if (hwnd_) report_geometry(hwnd_, geometry());
  update_scroll_bars();
}

// ---------------------------------------------------------------- keys and drops

bool EventRouter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
      if (HWND h = hwnd_of_widget(watched)) {
        // Points arrive in the receiver's coordinates; the drop target wants
        // them in the client area's.
        NativeWindow* nw = native_of(h);
        if (nw && watched == nw->client.data()) return handle_drag_event(h, event);
        if (auto* receiver = qobject_cast<QWidget*>(watched)) return handle_drag_event(h, receiver, event);
      }
      return false;
    case QEvent::ShortcutOverride: {
      // The MDI keys must arrive as keys, whatever shortcut Qt may know.
      if (qobject_cast<QMenuBar*>(watched) || backend_state().synthetic_keys) return false;
      auto* key = static_cast<QKeyEvent*>(event);
      // A lone Alt is a key for the window procedures (DefWindowProcW asks
      // for the menu bar on its release), not for Qt's menu bar, which would
      // enter keyboard mode by itself. Inside the menu bar it is the menu
      // bar's.
      if (key->key() == Qt::Key_Alt && !qobject_cast<QMenuBar*>(QApplication::focusWidget())) {
        key->accept();
        return true;
      }
      const bool ctrl = (key->modifiers() & Qt::ControlModifier) && !(key->modifiers() & Qt::AltModifier);
      const int k = key->key();
      if (ctrl && (k == Qt::Key_F4 || k == Qt::Key_F6 || k == Qt::Key_Tab || k == Qt::Key_Backtab)) {
        key->accept();
        return true;
      }
      return false;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      if (backend_state().synthetic_keys) return false;
      // In keyboard mode the menu bar has the keys, as the platform's menu
      // loop has them; F10 leaves it, as a lone Alt does.
      if (auto* bar = qobject_cast<QMenuBar*>(QApplication::focusWidget())) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (watched == bar && event->type() == QEvent::KeyPress && key->key() == Qt::Key_F10 &&
            !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
          enter_keyboard_mode(bar);
          return true;
        }
        return false;
      }
      if (qobject_cast<QMenuBar*>(watched)) return false;  // its own keyboard navigation
      HWND h = hwnd_of_widget(watched);
      if (!window_of(h)) return false;
      // Keys go to the window with the keyboard focus, as on the platform.
      HWND target = GetFocus();
      if (!target || top_level_of(target) != top_level_of(h)) target = h;
      return post_key_event(target, event);
    }
    default:
      return false;
  }
}

}  // namespace lumette::qt
