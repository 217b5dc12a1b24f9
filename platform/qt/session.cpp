// Starting and stopping the Qt desktop backend (session.h), and Qt's
// message handler while it starts.
#include "qt/session.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "qt/desktop.h"
#include "qt/file_dialog.h"
#include "runtime/descriptors.h"
#include "window/core.h"

namespace lumette::qt {

namespace {

// While Qt starts, its complaints are held back: a display that cannot be
// opened ends the program with one line instead of Qt's abort.

// Qt's own first complaint about its platform, held back while it started,
// says best what went wrong; `fallback` when it made none.
QString platform_complaint(const QString& fallback) {
  if (backend_state().startup_messages)
    for (const auto& m : *backend_state().startup_messages)
      if (m.first != QtFatalMsg && m.second.startsWith(QLatin1String("qt.qpa")))
        return m.second.section(QLatin1String(": "), 1).trimmed();
  return fallback.trimmed();
}

void startup_handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    const QString reason = platform_complaint(message.section(QLatin1Char('\n'), 0, 0));
    std::fprintf(stderr, "%s: cannot open a display: %s\n", program_invocation_short_name,
                 reason.toLocal8Bit().constData());
    std::fflush(stderr);
    _exit(1);
  }
  const QString category = context.category ? QString::fromLatin1(context.category) : QString();
  if (auto* held = backend_state().startup_messages)
    held->append({type, category.isEmpty() || category == QLatin1String("default")
                            ? message
                            : category + QLatin1String(": ") + message});
}

// What Qt needs to start and show the frame: its display connection, a
// wake-up descriptor for each of its threads, the icon theme's cache and,
// for a moment, font and plug-in files; 6 beyond the standard three on X11.
// Three more leave room for the running program (a drop's connection, a
// picture's file); the open-file dialog checks for its own.
constexpr std::size_t kStartDescriptors = 9;
// With fewer than this many free at start, Qt's X11 backing stores do
// without shared memory: each new segment arrives as a descriptor, and one
// that cannot be received leaves libxcb waiting for ever.
constexpr std::size_t kSharedMemoryDescriptors = 64;

// GLog's level bits (GLogLevelFlags), and its handler's and setter's types:
// GLib is looked up at run time, where Qt's event loop brought it in.
constexpr int kGLogFlagFatal = 1 << 1;
constexpr int kGLogLevelError = 1 << 2;
using GLogHandler = void (*)(const char* domain, int level, const char* message, void* data);
using GLogSetHandler = unsigned (*)(const char* domain, int levels, GLogHandler handler, void* data);

void glib_error(const char* domain, int, const char* message, void*) {
  std::string text = message ? message : "";
  for (char& c : text)
    if (c == '\n') c = ' ';
  std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, domain ? domain : "GLib", text.c_str());
  std::fflush(stderr);
  _exit(1);
}

// Fontconfig's set-up (reading and parsing its configuration, mapping its
// caches), which the first text Qt lays out waits for, needs nothing of Qt:
// it is done on a thread of its own while Qt starts (its display
// connection, its plug-ins, the keyboard map), which takes longer. Short
// of descriptors, or where no thread can be started, Qt sets fontconfig up
// itself when it needs it, as it would anyway.
class EarlyFonts {
 public:
  explicit EarlyFonts(bool wanted) {
    // Through the fontconfig Qt itself was linked with, if any.
    using FcInitFunction = int (*)();
    auto init = wanted ? reinterpret_cast<FcInitFunction>(dlsym(RTLD_DEFAULT, "FcInit")) : nullptr;
    if (!init) return;
    try {
      thread_ = std::thread(init);
    } catch (const std::system_error&) {
    }
  }
  ~EarlyFonts() { finish(); }
  void finish() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

bool have_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (const char* v = std::getenv(name); v && *v) return true;
  return false;
}

}  // namespace

void end_on_glib_errors() {
  if (auto set = reinterpret_cast<GLogSetHandler>(dlsym(RTLD_DEFAULT, "g_log_set_handler")))
    set("GLib", kGLogLevelError | kGLogFlagFatal, glib_error, nullptr);
}

bool start(int& argc, char** argv, std::string& why) {
  auto& s = backend_state();
  if (s.backend) return true;
  if (!QApplication::instance()) {
    if (!have_display()) {
      why = "no display: neither DISPLAY nor WAYLAND_DISPLAY nor QT_QPA_PLATFORM is set";
      return false;
    }
    const std::size_t descriptors = free_descriptors();
    if (descriptors < kStartDescriptors) {
      why = "too few file descriptors: " + std::to_string(descriptors) + " free, " +
            std::to_string(kStartDescriptors) + " needed (see ulimit -n)";
      return false;
    }
    if (descriptors < kSharedMemoryDescriptors) setenv("QT_XCB_NO_MITSHM", "1", 0);
    end_on_glib_errors();
    QList<QPair<QtMsgType, QString>> held;
    s.startup_messages = &held;
    const QtMessageHandler previous = qInstallMessageHandler(startup_handler);
    EarlyFonts fonts(descriptors >= kSharedMemoryDescriptors);
    s.app = new QApplication(argc, argv);
    // A platform can start with no screen at all (linuxfb without a frame
    // buffer); the first window would then abort the program.
    if (!QGuiApplication::primaryScreen()) {
      why = "cannot open a display: " +
            platform_complaint(
                QStringLiteral("the platform \"%1\" has no screen").arg(QGuiApplication::platformName()))
                .toStdString();
      // The application stays: the caller ends the process, and tearing
      // down a platform that found no screen only leaks its input devices.
      s.own_app = true;
      qInstallMessageHandler(previous);
      s.startup_messages = nullptr;
      return false;
    }
    qInstallMessageHandler(previous);
    s.startup_messages = nullptr;
    fonts.finish();
    const QMessageLogContext context;
    for (const auto& m : held) qt_message_output(m.first, context, m.second);
    s.own_app = true;
  } else {
    s.app = qobject_cast<QApplication*>(QApplication::instance());
    if (!s.app) {
      why = "a non-widget Qt application is already running";
      return false;
    }
  }
  QApplication::setQuitOnLastWindowClosed(false);
  install_accessibility();
  s.router = std::make_unique<EventRouter>();
  s.deadline = std::make_unique<QTimer>();
  s.deadline->setSingleShot(true);
  s.deadline->setTimerType(Qt::PreciseTimer);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) s.device_ratio = screen->devicePixelRatio();
  begin_app_icon();
  // On Wayland the compositor finds the icon, with the menu entry, by the
  // desktop file's name.
  QGuiApplication::setDesktopFileName(QStringLiteral("lumette"));
  s.dispatcher = QCoreApplication::eventDispatcher();
  s.backend = make_desktop_backend();
  set_backend(s.backend.get());
  return true;
}

void stop() {
  auto& s = backend_state();
  if (!s.backend) return;
  core::reset();
  s.reporting = 0;
  flush_graveyard();
  forget_file_dialog();
  set_backend(nullptr);
  s.backend.reset();
  s.deadline.reset();
  s.router.reset();
  s.dirty_menu_bars.clear();
  s.frames_coming.clear();
  s.dispatcher = nullptr;
  s.metrics = Metrics{};
  s.device_ratio = 1.0;
  forget_app_icon();
  if (s.own_app) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete s.app;
  }
  s.app = nullptr;
  s.own_app = false;
}

bool running() {
  return backend_state().backend != nullptr;
}

}  // namespace lumette::qt
