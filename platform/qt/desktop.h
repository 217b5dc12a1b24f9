// Inside the Qt desktop backend: the one state struct, what it keeps per
// window, and the widgets that show the window model.
#pragma once

#include <QIcon>
#include <QMargins>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "window/backend.h"
#include "window/core.h"
#include "window/window.h"

class QAbstractEventDispatcher;
class QApplication;
class QMenu;
class QMenuBar;
class QScrollBar;
class QTimer;

namespace lumette {
struct WindowListRequest;
}

namespace lumette::qt {

class ClientWidget;
class FrameWidget;
class SubWindow;
class MdiArea;
class EventRouter;

enum class WindowKind { top_level, mdi_client, mdi_child, child };

// What the backend keeps for one window (its Window::backend_data).
struct NativeWindow {
  HWND hwnd = nullptr;
  WindowKind kind = WindowKind::child;
  QPointer<QWidget> outer;        // placed at the window rect
  QPointer<ClientWidget> client;  // shows the client area; null for the MDI client
  QPointer<FrameWidget> frame;    // top-level windows
  QPointer<SubWindow> sub;        // MDI children
  QPointer<MdiArea> area;         // the MDI client
  // Top-level windows: the window manager's decorations around the widget,
  // as last seen (logical pixels), and the geometries of the widget asked of
  // the window system that it has not answered yet, oldest first.
  QMargins decorations;
  std::vector<QRect> pending;
  // The MDI client: its active child as screen readers were last told.
  HWND told_active = nullptr;
};

// Sizes of what Qt draws around client areas, measured on real widgets, in
// logical pixels.
struct Metrics {
  bool measured = false;
  bool subwindow_measured = false;
  QMargins subwindow;  // title bar and frame of a QMdiSubWindow: subwindow_margins()
  QMargins mdi_area;   // frame of the QMdiArea around its viewport
  int menu_bar_height = 0;
};

struct BackendState {
  QApplication* app = nullptr;
  bool own_app = false;
  std::unique_ptr<Backend> backend;
  std::unique_ptr<QTimer> deadline;          // ends a wait at the next timer's deadline
  std::unique_ptr<EventRouter> router;       // keys and drops of every window widget
  int syncing = 0;                           // > 0 while the backend applies the model to Qt
  int reporting = 0;                         // > 0 while a Qt handler reports the user into the core
  int menu_busy = 0;                         // > 0 while a menu is being filled
  std::vector<QPointer<QWidget>> graveyard;  // widgets to delete at a safe point
  std::vector<HWND> dirty_menu_bars;
  // Windows whose newest frame is still on its way into the front image:
  // shown once it is in (show_arrived_frames), so that no paint waits.
  std::vector<HWND> frames_coming;
  // When the loop last handed over Qt's events (now_ms); window by window,
  // when a frame was last presented and when one was last shown outside
  // the loop (front_image_changed).
  std::int64_t loop_ms = 0;
  struct Presented {
    HWND hwnd;
    std::int64_t presented_ms, shown_ms;
  };
  std::vector<Presented> presented;
  QAbstractEventDispatcher* dispatcher = nullptr;  // the GUI thread's, for wakeUp()
  // Popups on screen, with the model they show, so that they follow changes
  // made while they are open.
  struct OpenMenu {
    QPointer<QMenu> menu;
    HMENU hmenu = nullptr;
    HWND owner = nullptr;
    std::u16string shown;  // the model's items when last filled
  };
  std::vector<OpenMenu> open_menus;
  Metrics metrics;
  // Device pixels to one of Qt's logical pixels: the primary screen's, as it
  // was at the start, for the whole session (the window model keeps its
  // rects in device pixels).
  qreal device_ratio = 1.0;
  QIcon app_icon;                // app_icon()'s, once made
  std::uint64_t waits = 0;       // times wait() blocked in the dispatcher
  std::bitset<256> keys_down;    // virtual keys whose press was posted
  bool reverting_state = false;  // a subwindow's size state is being put back
  int synthetic_keys = 0;        // > 0 while the backend hands Qt key events of its own
  // Qt's messages while it starts, held back (see start()).
  QList<QPair<QtMsgType, QString>>* startup_messages = nullptr;
};

BackendState& backend_state();

// The backend that session.cpp installs (desktop_backend.cpp).
std::unique_ptr<Backend> make_desktop_backend();
// Deletes the widgets of destroyed windows, unless a report is under way.
void flush_graveyard();

// RAII markers for the two directions of traffic.
struct Syncing {
  Syncing() { ++backend_state().syncing; }
  ~Syncing() { --backend_state().syncing; }
  Syncing(const Syncing&) = delete;
  Syncing& operator=(const Syncing&) = delete;
};
struct Reporting {
  Reporting() { ++backend_state().reporting; }
  ~Reporting() { --backend_state().reporting; }
  Reporting(const Reporting&) = delete;
  Reporting& operator=(const Reporting&) = delete;
};

NativeWindow* native_of(HWND hwnd);
NativeWindow* native_of(Window& w);
HWND hwnd_of_widget(const QObject* widget);
void tag_widget(QWidget* widget, HWND hwnd);
QString to_qstring(const std::u16string& s);
// The window model is in device pixels, Qt in logical pixels: these
// convert at the boundary (rects by their edges, so that rects which meet
// still meet). At a device-pixel ratio of 1 they change nothing.
qreal device_ratio();
int to_device(int logical);
int to_logical(int device);
RECT to_rect(const QRect& logical);
QRect to_qrect(const RECT& device);
Insets to_insets(const QMargins& logical);
core::KeyState keyboard_state();
const Metrics& metrics();
// Metrics::subwindow, measured on first use (the first MDI child).
const QMargins& subwindow_margins();
// The program's icon, at every size a caption or a task bar asks for
// (app_icon.cpp). begin_app_icon() starts drawing its pictures on a thread
// of its own, once the QApplication exists; app_icon() waits for them at
// its first call, which also makes it the application's icon (or draws
// them itself, when they were not begun or no thread could be started).
// forget_app_icon() ends it all.
void begin_app_icon();
const QIcon& app_icon();
void forget_app_icon();
// Opens the MDI "More Windows..." dialog, modal to `owner` (window_list.cpp).
bool begin_window_list(QWidget* owner, const WindowListRequest& request, std::function<void(int)> done);

// The user moved or resized the widget of `hwnd` to `g` (parent coordinates,
// logical pixels; for a top-level window, its frame widget's geometry).
void report_geometry(HWND hwnd, const QRect& g);
// A caption button, the system menu or a key asked for a system command.
void post_sys_command(HWND hwnd, WPARAM command);
// Makes Qt's active subwindow the core's active child.
void sync_active(Window& client);
// Shows or hides the maximised child's controls in the frame's menu bar and
// keeps the frame's caption.
void update_frame_decor(HWND top_level);
HWND top_level_of(HWND hwnd);

// Fills a child's system menu (caption icon, or the menu bar's icon while
// maximised) for its current state.
void fill_system_menu(QMenu* menu, HWND child);

// Menus (menus.cpp).
void rebuild_menu_bar(Window& top_level);
void flush_menu_bars();
// Refills open popups whose model changed since they were filled.
void refresh_open_menus();
void update_mdi_controls(FrameWidget* frame, HWND maximized_child);
// A menu bar's style: its title marked in keyboard mode.
void style_menu_bar(QMenuBar* bar);
// The menu bar in keyboard mode, or out of it again when it is in it (a
// lone Alt or F10, WM_SYSCOMMAND with SC_KEYMENU and no key).
void enter_keyboard_mode(QMenuBar* bar);
// Opens the menu bar's popup whose mnemonic is `key`.
void open_mnemonic(QMenuBar* bar, char16_t key);

// The accessible tree (accessible.cpp): installs its interfaces (once a
// QApplication is there); tells screen readers that the views' numbers
// in the window list changed, or that one became active or inactive, or
// was minimised or restored.
void install_accessibility();
void views_renumbered(Window& client);
void view_state_changed(HWND view, bool active_changed, bool minimised_changed);

// Keys (keys.cpp): posts a key event to the core; true when it was one.
bool post_key_event(HWND target, QEvent* event);

// The widgets.

// What each widget that shows a window keeps of it: the handle, let go
// of (detach) when the window is destroyed while the widget lives on.
class ShowsWindow {
 public:
  explicit ShowsWindow(HWND hwnd) : hwnd_(hwnd) {}
  HWND hwnd() const { return hwnd_; }
  void detach() { hwnd_ = nullptr; }

 protected:
  // The close button of a caption: the window procedure decides, through
  // WM_SYSCOMMAND with SC_CLOSE; Qt closes nothing.
  void close_asked(QCloseEvent* event);
  // The widget was moved or resized where its geometry is the window rect.
  void report_rect(const QRect& geometry);
  HWND hwnd_;
};

class ClientWidget : public QWidget, public ShowsWindow {
 public:
  explicit ClientWidget(HWND hwnd, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {}; }
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};

// A top-level window: a menu bar mirroring the model, and the client widget.
class FrameWidget : public QWidget, public ShowsWindow {
 public:
  explicit FrameWidget(HWND hwnd);
  QMenuBar* menu_bar() const { return bar_; }
  QMenuBar* ensure_menu_bar();
  ClientWidget* client() const { return client_; }
  void set_client(ClientWidget* c) { client_ = c; }
  // Places the menu bar and the client widget after the model's insets.
  void lay_out();
  QString caption;  // the window's own text, before any "[child]" suffix

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QMenuBar* bar_ = nullptr;
  ClientWidget* client_ = nullptr;
};

class SubWindow : public QMdiSubWindow, public ShowsWindow {
 public:
  explicit SubWindow(HWND hwnd);
  // The system menu, opened with popup() below the caption's icon (Qt's
  // showSystemMenu() runs a loop of its own until the menu closes, and the
  // core's loop would wait for it); where that icon is.
  void show_system_menu();
  QRect system_menu_icon() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class MdiArea : public QMdiArea, public ShowsWindow {
 public:
  explicit MdiArea(HWND hwnd, QWidget* parent);
  // Shows a scroll bar where children reach past the viewport, as the
  // window's style allows, its range from them (mdi_scroll.cpp).
  void update_scroll_bars();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  // Children move only through the core (see scrolled()).
  void scrollContentsBy(int, int) override {}
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void make_scroll_bars();
  void scrolled(int axis, int value);
  // Our own scroll bars, horizontal and vertical, in the viewport's
  // margins. Their value 0 is where the children are now.
  QScrollBar* bars_[2] = {nullptr, nullptr};
  int shown_value_[2] = {0, 0};
  bool scrolling_ = false;
};

// Installed on every widget that shows a window: turns keys into key
// messages and hands drags to the drop target.
class EventRouter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Sets up an MDI area and a subwindow the way the backend uses them (also
// for measuring).
void configure_area(QMdiArea* area);
void configure_subwindow(QMdiSubWindow* sub);

}  // namespace lumette::qt
