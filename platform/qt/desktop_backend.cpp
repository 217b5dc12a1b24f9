// The Qt 6 Widgets desktop backend: shows the window core's model on the
// desktop and reports what the user does back into it.
//
// Implemented:
//  [x] Top-level windows as plain QWidgets; the model's window rect holds the
//      window manager's decorations (learnt once it has taken the window
//      on), the widget the menu bar and the client area inside them.
//  [x] Menu bars mirroring the menu model: "&" mnemonics, separators, nested
//      popups, grayed and checked items; each popup rebuilt from the model
//      (after WM_INITMENUPOPUP) every time it is about to show, so the MDI
//      window list is never stale; a popup already open follows changes to
//      its model made meanwhile. A chosen item posts WM_COMMAND.
//  [x] The "mdiclient" window as a QMdiArea without frame, with scroll bars
//      of our own (WS_HSCROLL, WS_VSCROLL) to reach children outside it;
//      each MDI child a QMdiSubWindow with its caption and the application
//      icon, which is the program's own (built in, at every size), on the
//      frames and in the task bar too.
//  [x] The window model in device pixels, as a DPI-aware program's: rects,
//      insets and drop points converted to Qt's logical pixels and back at
//      this boundary (state.cpp), so views render at the screen's
//      resolution at any scale factor.
//  [x] A client widget per window that draws the window's front image one
//      pixel to each device pixel at its top-left and fills the rest; Qt
//      paint events never make WM_PAINT.
//  [x] The user's moves and resizes (subwindow drags, the window manager)
//      reported through core::user_set_rect; the window system's answers to
//      the core's own placement of a top-level window, each taken once and
//      only while a newer request is on its way, are not; activation by a click
//      on a subwindow or in its client area through
//      core::user_activate_mdi_child.
//  [x] Caption buttons and the system menu post WM_SYSCOMMAND (SC_CLOSE,
//      SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE, SC_MOVE, SC_SIZE,
//      SC_NEXTWINDOW); Qt's own close,
//      delete-on-close, quit-on-last-window and MDI shortcuts are off.
//  [x] An iconic MDI child's caption shows restore, maximise and close: Qt
//      learns the state (overrideWindowState) without acting on it.
//  [x] A maximised MDI child fills the client area with its caption out of
//      sight; its icon, minimise, restore and close buttons sit in the
//      frame's menu bar and the frame's caption reads "Frame - [Child]".
//  [x] Keys posted as WM_KEYDOWN/WM_KEYUP (WM_SYSKEY* with Alt) with virtual
//      key codes and the Ctrl/Shift/Alt state, so TranslateMDISysAccel sees
//      Ctrl+F4, Ctrl+F6 and Ctrl+Tab; Alt with a mnemonic opens a menu. A
//      lone Alt and F10 reach DefWindowProcW as keys, which asks for the
//      menu bar's keyboard mode (keyboard_menu), shown by a marked title;
//      Alt+- opens the active MDI child's system menu (open_system_menu),
//      whose Move and Size the core carries out with the arrow keys.
//  [x] Drags and drops handed to the drop target; the open-file dialog; the
//      window list's "More Windows..." dialog.
//  [x] GetMessageW's wait blocks in Qt's event dispatcher with a precise
//      single-shot timer at the next timer's deadline: an idle loop sleeps.
//  [x] Non-client insets measured on real widgets of the running style.
//  [x] Frames a program swaps in a loop of its own, pumping no messages,
//      are painted and put on the screen as they come (show_outside_loop).
//  [x] Buttons pressed and released in a client area post WM_LBUTTONDOWN
//      and the like, in order with the keys; the core activates the MDI
//      child of a press when it takes it from the queue, and a click on a
//      subwindow's caption activates it in its turn too (post_activation).
//
// Known limits:
//  [ ] WM_MOUSEMOVE is not posted, nor the non-client mouse messages.
//  [ ] Keys outside a US layout's letters, digits, punctuation, function and
//      navigation keys have no virtual-key code and post nothing; WM_CHAR
//      and WM_SYSCHAR are those of a US layout.
//  [ ] Maximising a top-level window is left to the window manager and its
//      result reported back; where the window system places windows itself
//      (Wayland) the window rect's place is whatever Qt is told.
//  [ ] Child windows other than MDI children have no border or caption.
//  [ ] One device-pixel ratio for the session, the primary screen's at the
//      start; on a screen of another ratio Qt scales what is drawn. At a
//      fractional ratio Qt places widgets in whole logical pixels (and gives
//      the screen's size in them), so a window may stand a device pixel or
//      two off its model rect.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <climits>

#include "dialogs/file_dialog.h"
#include "qt/desktop.h"
#include "qt/file_dialog.h"
#include "window/core.h"
#include "window/window_list.h"

namespace lumette::qt {

void flush_graveyard() {
  auto& s = backend_state();
  if (s.reporting || s.graveyard.empty()) return;
  auto dead = std::move(s.graveyard);
  s.graveyard.clear();
  for (auto& p : dead) delete p.data();
}

namespace {

// Measures the decorations on real, never-shown-on-screen widgets of the
// style in use.
void measure() {
  Metrics& m = backend_state().metrics;
  if (m.measured) return;
  m.measured = true;
  QWidget host;
  host.setAttribute(Qt::WA_DontShowOnScreen);
  host.resize(640, 480);

  auto* bar = new QMenuBar(&host);
  bar->setNativeMenuBar(false);
  bar->addMenu(QStringLiteral("&File"));
  m.menu_bar_height = bar->sizeHint().height();
  auto* area = new QMdiArea(&host);
  configure_area(area);
  area->setGeometry(0, 0, 640, 480);
  host.show();
  const QRect v = area->viewport()->geometry();
  m.mdi_area = QMargins(v.left(), v.top(), area->width() - v.right() - 1, area->height() - v.bottom() - 1);
  host.hide();
}

}  // namespace

// A subwindow's title bar and frame, measured when the first MDI child is
// made: a subwindow costs more to make than the rest of the frame together,
// and the frame's first paint does not need it.
const QMargins& subwindow_margins() {
  Metrics& m = backend_state().metrics;
  if (m.subwindow_measured) return m.subwindow;
  m.subwindow_measured = true;
  QWidget host;
  host.setAttribute(Qt::WA_DontShowOnScreen);
  host.resize(640, 480);
  auto* area = new QMdiArea(&host);
  configure_area(area);
  area->setGeometry(0, 0, 640, 480);
  auto* sub = new QMdiSubWindow;
  configure_subwindow(sub);
  auto* inner = new QWidget;
  sub->setWidget(inner);
  area->addSubWindow(sub);
  sub->setGeometry(10, 10, 320, 240);
  host.show();
  sub->show();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  if (sub->layout()) sub->layout()->activate();
  const QRect g = inner->geometry();  // in the subwindow's coordinates
  m.subwindow = QMargins(g.left(), g.top(), sub->width() - g.right() - 1, sub->height() - g.bottom() - 1);
  host.hide();
  return m.subwindow;
}

namespace {

// Windows whose newest frame has arrived get repainted. Before the loop
// waits, so does a window whose frame is still in its surface (nothing
// else will read it; its paint does); a frame read off the GUI thread
// wakes the wait when it is in.
void show_arrived_frames(bool waiting) {
  auto& coming = backend_state().frames_coming;
  std::erase_if(coming, [waiting](HWND hwnd) {
    Window* w = window_of(hwnd);
    NativeWindow* nw = w ? native_of(*w) : nullptr;
    if (!nw || !nw->client) return true;
    FrameInFlight* frame = w->front.in_flight.get();
    if (frame && !frame->arrived() && (!waiting || frame->coming())) return false;
    nw->client->update();
    return true;
  });
}

// Between the application's messages: the safe point to delete what died
// and rebuild menu bars that changed while a menu was open.
void at_safe_point(bool waiting = false) {
  auto& s = backend_state();
  if (s.reporting) return;
  flush_graveyard();
  flush_menu_bars();
  refresh_open_menus();
  show_arrived_frames(waiting);
  // deleteLater() outside an event loop needs this to ever happen.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QWidget* container_for_children(Window& parent) {
  NativeWindow* p = native_of(parent);
  if (!p) return nullptr;
  if (p->area) return p->area->viewport();
  return p->client;
}

// A top-level window's widget is its client area with the menu bar: the
// window rect less the window manager's decorations.
void place_frame(NativeWindow& nw, Window& w) {
  const QRect outer = to_qrect(w.rect);
  const QRect inner = outer.marginsRemoved(nw.decorations);
  if (nw.frame->geometry() == inner) return;
  nw.pending.push_back(inner);
  if (nw.pending.size() > 16) nw.pending.erase(nw.pending.begin());
  if (!nw.frame->testAttribute(Qt::WA_WState_Created)) {
    // Not on screen yet: a place given by move() is the decorations' top
    // left, so the window manager puts the whole window there at once.
    nw.frame->move(outer.topLeft());
    nw.frame->resize(inner.size());
  } else {
    nw.frame->setGeometry(inner);
  }
}

void apply_geometry(NativeWindow& nw, Window& w) {
  Syncing sync;
  switch (nw.kind) {
    case WindowKind::top_level:
      if (!nw.frame) return;
      if (nw.frame->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) {
        // The window manager places it; tell the core where it really is
        // once this change has run its course.
        HWND h = w.handle;
        QMetaObject::invokeMethod(
            nw.frame,
            [h] {
              if (NativeWindow* n = native_of(h); n && n->frame) report_geometry(h, n->frame->geometry());
            },
            Qt::QueuedConnection);
        return;
      }
      place_frame(nw, w);
      nw.frame->lay_out();
      return;
    default:
      if (const QRect r = to_qrect(w.rect); nw.outer && nw.outer->geometry() != r) nw.outer->setGeometry(r);
      return;
  }
}

void apply_visibility(NativeWindow& nw, Window& w) {
  if (!nw.outer) return;
  Syncing sync;
  if (w.visible() == nw.outer->isHidden()) nw.outer->setVisible(w.visible());
  if (nw.kind == WindowKind::mdi_child)
    if (Window* client = core::mdi_client_of(&w)) sync_active(*client);
}

void apply_show_state(NativeWindow& nw, Window& w) {
  if (nw.kind == WindowKind::top_level && nw.frame) {
    Syncing sync;
    const Qt::WindowStates now = nw.frame->windowState();
    switch (w.show_state) {
      case ShowState::maximized:
        if (!(now & Qt::WindowMaximized))
          nw.frame->setWindowState((now & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        break;
      case ShowState::minimized:
        if (!(now & Qt::WindowMinimized)) nw.frame->setWindowState(now | Qt::WindowMinimized);
        break;
      case ShowState::normal:
        if (now & (Qt::WindowMinimized | Qt::WindowMaximized))
          nw.frame->setWindowState(now & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        break;
    }
    return;
  }
  if (nw.kind == WindowKind::mdi_child) {
    // Qt draws an iconic subwindow's caption with restore, maximise and
    // close buttons: it learns that state, without acting on it (the core
    // places the window). Maximised children are drawn by us (their caption
    // is out of sight, its buttons in the frame's menu bar), so Qt keeps
    // them normal.
    view_state_changed(w.handle, false, true);
    if (nw.sub) {
      const Qt::WindowStates now = nw.sub->windowState();
      const Qt::WindowStates want =
          (now & ~Qt::WindowMinimized) |
          (w.show_state == ShowState::minimized ? Qt::WindowMinimized : Qt::WindowNoState);
      if (want != now) {
        Syncing sync;
        nw.sub->overrideWindowState(want);
        nw.sub->update();
      }
    }
    update_frame_decor(top_level_of(w.handle));
  }
}

void apply_text(NativeWindow& nw, Window& w) {
  const QString text = to_qstring(w.text);
  if (nw.frame) {
    nw.frame->caption = text;
    update_frame_decor(w.handle);
  } else if (nw.sub) {
    nw.sub->setWindowTitle(text);
    update_frame_decor(top_level_of(w.handle));
  }
}

// Stacks the widgets of a window's siblings in the model's z-order.
void apply_z_order(Window& w) {
  if (!w.parent) return;  // top-level stacking belongs to the window manager
  Syncing sync;
  auto& sib = w.parent->children;
  for (auto it = sib.rbegin(); it != sib.rend(); ++it)
    if (NativeWindow* n = native_of(**it); n && n->outer) n->outer->raise();
  if (w.is_mdi_child())
    if (Window* client = core::mdi_client_of(&w)) sync_active(*client);
}

}  // namespace

const Metrics& metrics() {
  measure();
  return backend_state().metrics;
}

void report_geometry(HWND hwnd, const QRect& g) {
  auto& s = backend_state();
  if (s.syncing) return;
  Window* w = window_of(hwnd);
  NativeWindow* nw = w ? native_of(*w) : nullptr;
  if (!nw) return;
  if (nw->kind != WindowKind::top_level || !nw->frame) {
    // Compared in Qt's pixels: at a fractional scale the model's rect, once
    // rounded to them, comes back a device pixel off, and that is no move.
    if (g != to_qrect(w->rect)) {
      const RECT r = to_rect(g);
      Reporting rep;
      core::user_set_rect(hwnd, r);
    }
    return;
  }
  // The window manager's decorations are part of the window rect. When they
  // change (the window manager took the window on), the rect stays where
  // the core put it and the client area makes room.
  const QMargins decorations =
      nw->frame->windowHandle() ? nw->frame->windowHandle()->frameMargins() : QMargins();
  if (decorations != nw->decorations) {
    nw->decorations = decorations;
    Reporting rep;
    core::user_frame_changed(hwnd);
    return;
  }
  // While the window system's size state (maximised, minimised) and the
  // core's differ, its geometry belongs to that change: SC_MAXIMIZE and
  // friends are on their way, and the core must keep the normal rect.
  const Qt::WindowStates st = nw->frame->windowState();
  const ShowState qt_state = (st & Qt::WindowMinimized)                            ? ShowState::minimized
                             : (st & (Qt::WindowMaximized | Qt::WindowFullScreen)) ? ShowState::maximized
                                                                                   : ShowState::normal;
  if (qt_state != w->show_state) return;
  // The answers to our own requests. Each is taken once: one that an older
  // request gets while a newer is still on its way is no news (the newer
  // one's answer follows); anything else, the answer to the newest request
  // too, is where the window now is, and no request is outstanding after it.
  auto it = std::find(nw->pending.begin(), nw->pending.end(), g);
  if (it != nw->pending.end() && it + 1 != nw->pending.end()) {
    nw->pending.erase(nw->pending.begin(), it + 1);
    return;
  }
  nw->pending.clear();
  if (const QRect outer = g.marginsAdded(decorations); outer != to_qrect(w->rect)) {
    const RECT r = to_rect(outer);
    Reporting rep;
    core::user_set_rect(hwnd, r);
  }
}

void post_sys_command(HWND hwnd, WPARAM command) {
  if (!window_of(hwnd)) return;
  core::post_input(hwnd, WM_SYSCOMMAND, command, 0, keyboard_state());
}

void sync_active(Window& client) {
  NativeWindow* nc = native_of(client);
  if (!nc || !nc->area || !client.mdi) return;
  Syncing sync;
  NativeWindow* active = native_of(client.mdi->active);
  SubWindow* sub = active ? active->sub.data() : nullptr;
  if (sub && sub->isHidden()) sub = nullptr;  // hidden itself, not merely inside a hidden frame
  if (nc->area->currentSubWindow() != sub) nc->area->setActiveSubWindow(sub);
  if (sub && sub->widget() && nc->area->window()->isActiveWindow() && !sub->widget()->hasFocus())
    sub->widget()->setFocus(Qt::OtherFocusReason);
  update_frame_decor(top_level_of(client.handle));
}

void update_frame_decor(HWND top) {
  NativeWindow* nt = native_of(top);
  if (!nt || !nt->frame) return;
  // The frame's MDI client, and its child if that is maximised.
  HWND maximized = nullptr;
  Window* tw = window_of(top);
  for (Window* c : tw->children)
    if (c->mdi) {
      Window* a = window_of(c->mdi->active);
      if (a && a->show_state == ShowState::maximized && a->visible()) maximized = a->handle;
      break;
    }
  QString title = nt->frame->caption;
  if (Window* m = window_of(maximized))
    title += QStringLiteral(" - [") + to_qstring(m->text) + QStringLiteral("]");
  if (nt->frame->windowTitle() != title) nt->frame->setWindowTitle(title);
  update_mdi_controls(nt->frame, maximized);
}

class DesktopBackend final : public Backend {
 public:
  static std::int64_t steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  std::int64_t now_ms() override { return steady_ms(); }

  void process_pending() override {
    at_safe_point();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    backend_state().loop_ms = now_ms();
  }

  void wait(std::int64_t deadline_ms) override {
    auto& s = backend_state();
    at_safe_point(true);
    if (deadline_ms >= 0) {
      const std::int64_t ms = deadline_ms - now_ms();
      if (ms <= 0) return;
      s.deadline->start(static_cast<int>(std::min<std::int64_t>(ms, INT_MAX)));
    }
    ++s.waits;
    // Returns once something was dispatched: an event, or the timer above.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    s.deadline->stop();
    s.loop_ms = now_ms();
  }

  // Nothing to do: a message is only ever posted on this thread, and the
  // dispatcher returns to GetMessageW after the event whose handler posted it.
  void wake() override {}

  // From the thread that read a frame in: only wakes the GUI thread's
  // dispatcher, which is thread-safe; the frame is shown from
  // show_arrived_frames().
  void frame_arrived() override {
    if (QAbstractEventDispatcher* d = backend_state().dispatcher) d->wakeUp();
  }

  RECT desktop_rect() override {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? to_rect(screen->geometry()) : RECT{0, 0, 1280, 800};
  }

  Insets nonclient_insets(const Window& w) override {
    const Metrics& m = metrics();
    if (!w.is_child()) {
      // The window manager's decorations and our menu bar.
      QMargins around;
      if (const NativeWindow* nw = static_cast<const NativeWindow*>(w.backend_data)) around = nw->decorations;
      if (w.menu) around.setTop(around.top() + m.menu_bar_height);
      return to_insets(around);
    }
    if (w.is_mdi_child()) return to_insets(subwindow_margins());
    if (w.mdi) return to_insets(m.mdi_area);
    return {};
  }

  SIZE min_window_size(const Window& w) override {
    // The caption's icon and buttons with a little of its text, and the
    // menu bar's titles in one row, side by side; 48 pixels of client area
    // below the caption and the menu bar, which the insets hold.
    int width = 160;
    if (const auto* nw = static_cast<const NativeWindow*>(w.backend_data); nw && nw->frame && w.menu)
      if (QMenuBar* bar = nw->frame->menu_bar()) width = std::max(width, bar->sizeHint().width());
    return SIZE{to_device(width) + w.nc.left + w.nc.right, to_device(48) + w.nc.top + w.nc.bottom};
  }

  void window_created(Window& w) override {
    auto nw = std::make_unique<NativeWindow>();
    nw->hwnd = w.handle;
    Syncing sync;
    if (!w.is_child() || !w.parent) {
      nw->kind = WindowKind::top_level;
      auto* frame = new FrameWidget(w.handle);
      auto* client = new ClientWidget(w.handle, frame);
      frame->set_client(client);
      frame->setWindowIcon(app_icon());
      frame->caption = to_qstring(w.text);
      frame->setWindowTitle(frame->caption);
      nw->frame = frame;
      nw->outer = frame;
      nw->client = client;
      tag_widget(frame, w.handle);
      tag_widget(client, w.handle);
      place_frame(*nw, w);
    } else if (w.mdi) {
      nw->kind = WindowKind::mdi_client;
      auto* area = new MdiArea(w.handle, container_for_children(*w.parent));
      nw->area = area;
      nw->outer = area;
      tag_widget(area, w.handle);
      tag_widget(area->viewport(), w.handle);
      area->setGeometry(to_qrect(w.rect));
    } else if (w.is_mdi_child() && w.parent->mdi && native_of(*w.parent) && native_of(*w.parent)->area) {
      nw->kind = WindowKind::mdi_child;
      MdiArea* area = native_of(*w.parent)->area;
      auto* sub = new SubWindow(w.handle);
      auto* client = new ClientWidget(w.handle);
      sub->setWidget(client);
      sub->setWindowTitle(to_qstring(w.text));
      sub->setWindowIcon(app_icon());
      area->addSubWindow(sub);
      sub->hide();
      sub->setGeometry(to_qrect(w.rect));
      nw->sub = sub;
      nw->outer = sub;
      nw->client = client;
      tag_widget(sub, w.handle);
      tag_widget(client, w.handle);
    } else {
      nw->kind = WindowKind::child;
      auto* client = new ClientWidget(w.handle, container_for_children(*w.parent));
      client->hide();
      client->setGeometry(to_qrect(w.rect));
      nw->client = client;
      nw->outer = client;
      tag_widget(client, w.handle);
    }
    w.backend_data = nw.release();
    if (NativeWindow* n = native_of(w); n->frame) n->frame->lay_out();
    if (Window* client = w.is_mdi_child() ? core::mdi_client_of(&w) : nullptr) views_renumbered(*client);
    if (w.visible()) apply_visibility(*native_of(w), w);
  }

  void window_destroyed(Window& w) override {
    std::unique_ptr<NativeWindow> nw(native_of(w));
    w.backend_data = nullptr;
    if (!nw) return;
    auto& s = backend_state();
    Syncing sync;
    for (QWidget* wid : {static_cast<QWidget*>(nw->client.data()), static_cast<QWidget*>(nw->outer.data())})
      if (wid) tag_widget(wid, nullptr);
    if (nw->area && nw->area->viewport()) tag_widget(nw->area->viewport(), nullptr);
    if (nw->client) nw->client->detach();
    if (nw->frame) nw->frame->detach();
    if (nw->area) nw->area->detach();
    QWidget* victim = nw->outer;
    if (nw->sub) {
      nw->sub->detach();
      if (QMdiArea* area = nw->sub->mdiArea()) {
        nw->sub->hide();
        area->removeSubWindow(nw->sub);
      }
    }
    if (!victim) return;
    victim->hide();
    if (s.reporting) {
      // A handler of this very widget may be on the stack: delete it later.
      s.graveyard.emplace_back(victim);
    } else {
      delete victim;
    }
    if (Window* client = core::mdi_client_of(&w)) {
      sync_active(*client);
      views_renumbered(*client);
    }
  }

  void window_changed(Window& w, unsigned bits) override {
    NativeWindow* nw = native_of(w);
    if (!nw) return;
    if (bits & change_show_state) apply_show_state(*nw, w);
    if (bits & change_geometry) apply_geometry(*nw, w);
    if (bits & change_text) apply_text(*nw, w);
    if (bits & change_z_order) apply_z_order(w);
    if (bits & change_visibility) apply_visibility(*nw, w);
    // The MDI client's scroll bars follow its children and its own size.
    if (bits & (change_geometry | change_visibility | change_show_state)) {
      Window* client = nw->kind == WindowKind::mdi_client ? &w : core::mdi_client_of(&w);
      if (NativeWindow* nc = client ? native_of(*client) : nullptr; nc && nc->area)
        nc->area->update_scroll_bars();
    }
  }

  void mdi_active_changed(Window& client) override {
    sync_active(client);
    if (NativeWindow* nc = native_of(client); nc && client.mdi && nc->told_active != client.mdi->active) {
      const HWND before = nc->told_active;
      nc->told_active = client.mdi->active;
      view_state_changed(before, true, false);
      view_state_changed(nc->told_active, true, false);
    }
  }

  void menu_bar_changed(Window& w) override {
    NativeWindow* nw = native_of(w);
    if (!nw || !nw->frame) return;
    auto& s = backend_state();
    if (s.menu_busy || QApplication::activePopupWidget()) {
      if (std::find(s.dirty_menu_bars.begin(), s.dirty_menu_bars.end(), w.handle) == s.dirty_menu_bars.end())
        s.dirty_menu_bars.push_back(w.handle);
      return;
    }
    rebuild_menu_bar(w);
  }

  void front_image_changed(Window& w) override {
    NativeWindow* nw = native_of(w);
    if (!nw || !nw->client) return;
    if (w.front.in_flight && !w.front.in_flight->arrived()) {
      // Painted once its pixels are in, so that the paint does not wait
      // for them.
      auto& coming = backend_state().frames_coming;
      if (std::find(coming.begin(), coming.end(), w.handle) == coming.end()) coming.push_back(w.handle);
      return;
    }
    if (show_outside_loop(w, *nw)) return;
    nw->client->update();
  }

  // A program that swaps in a loop of its own, pumping no messages, has its
  // frames shown all the same, as a compositor shows them: a window that
  // presents a frame when it presented one before since the loop last ran
  // has it painted and put on the screen at once, no more often than once
  // a refresh (16 ms). A program that pumps between its frames has them
  // painted by the loop, together.
  static bool show_outside_loop(Window& w, NativeWindow& nw) {
    auto& s = backend_state();
    constexpr std::int64_t kRefreshMs = 16;
    const std::int64_t now = steady_ms();
    std::erase_if(s.presented, [](const BackendState::Presented& p) { return !window_of(p.hwnd); });
    auto it = std::find_if(s.presented.begin(), s.presented.end(),
                           [&w](const BackendState::Presented& p) { return p.hwnd == w.handle; });
    if (it == s.presented.end()) {
      s.presented.push_back(BackendState::Presented{w.handle, now, 0});
      return false;
    }
    const bool again = it->presented_ms > s.loop_ms;
    it->presented_ms = now;
    if (s.reporting || !again || now - it->shown_ms < kRefreshMs) return false;
    it->shown_ms = now;
    nw.client->repaint();
    return true;
  }

  void keyboard_menu(Window& top, char16_t key) override {
    NativeWindow* nw = native_of(top);
    if (!nw || !nw->frame || !nw->frame->menu_bar()) return;
    if (key)
      open_mnemonic(nw->frame->menu_bar(), key);
    else
      enter_keyboard_mode(nw->frame->menu_bar());
  }

  // The menu is shown with popup(), not with Qt's own showSystemMenu() or
  // showMenu(), which run a loop of their own until it closes: the core's
  // loop goes on meanwhile (timers, paints), as with the menu bar's menus.
  void open_system_menu(Window& w) override {
    NativeWindow* nw = native_of(w);
    if (!nw || !nw->sub) return;  // a top-level window's is the window manager's
    if (w.show_state == ShowState::maximized) {
      // Its icon sits in the frame's menu bar.
      if (NativeWindow* top = native_of(top_level_of(w.handle)); top && top->frame && top->frame->menu_bar())
        if (QWidget* icon = top->frame->menu_bar()->cornerWidget(Qt::TopLeftCorner))
          if (auto* menu = icon->findChild<QMenu*>()) {
            menu->popup(icon->mapToGlobal(QPoint(0, icon->height())));
            return;
          }
    }
    nw->sub->show_system_menu();
  }

  bool begin_file_dialog(const FileDialogRequest& request,
                         std::function<void(const FileDialogResult&)> done) override {
    QWidget* owner = nullptr;
    if (NativeWindow* nw = native_of(top_level_of(request.owner))) owner = nw->outer;
    return qt::begin_file_dialog(owner, request, std::move(done));
  }

  bool begin_window_list(const WindowListRequest& request, std::function<void(int)> done) override {
    QWidget* owner = nullptr;
    if (NativeWindow* nw = native_of(top_level_of(request.owner))) owner = nw->outer;
    return qt::begin_window_list(owner, request, std::move(done));
  }
};

std::unique_ptr<Backend> make_desktop_backend() {
  return std::make_unique<DesktopBackend>();
}

}  // namespace lumette::qt
