// Many views at the size the program gives them, turning on their timers:
// the program's own frame and views in its own message loop on the Qt
// backend, on the X server in DISPLAY (make bench starts a private Xvfb).
// Views are opened as the Windows menu's New OpenGL window opens them (three
// quarters of the MDI area, cascaded), each gets a 64 x 64 picture and its
// timer is started from the Timers menu. Prints one JSON object:
//
//   frames drawn a second by the slowest and the fastest view that can be
//   seen (and how many cannot: covered by others, they draw nothing), its cube's
//   angle a second, CPU of the whole process (all threads) per frame drawn,
//   resident and anonymous memory with the views open, and the anonymous
//   memory before the first view and after every view was closed again.
//
//   bench_views [--views N] [--seconds S] [--warmup S] [--tile] [--still]
//               [--maximise] [--exit-at before|closed]
//
// --maximise maximises the last view opened over the others before
// counting: they turn on, unseen.
// --tile tiles the views after opening them, before counting: views opened
// large and then made small. --still starts no timer (for memory alone).
// --exit-at ends the process on the spot (no clean-up) before the first
// view or once every view is closed: under a heap profiler, what is left
// then is what was alive at that moment.
// Also prints the screen's size, the MDI area's and the last view's outer
// size. bench/qt_peer.cpp is the same run in plain Qt.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/memory_figures.h"
#include "qt/session.h"
#include "shell/frame.h"
#include "texture/texture.h"
#include "view/view.h"
#include "win32.h"
#include "window/core.h"
#include "window/window.h"

namespace {

using Clock = std::chrono::steady_clock;

// Ends a run of the loop: a timer of the frame's, outside the menu's range.
constexpr UINT_PTR kStopTimerId = 0x5107;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// WinMain's loop, until the frame's stop timer fires after `ms`.
void RunLoop(HWND frame, UINT ms) {
  SetTimer(frame, kStopTimerId, ms, NULL);
  MSG msg;
  while (GetMessageW(&msg, NULL, 0, 0)) {
    if (msg.message == WM_TIMER && msg.hwnd == frame && msg.wParam == kStopTimerId) break;
    if (!TranslateMDISysAccel(g_hwndMDIClient, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  KillTimer(frame, kStopTimerId);
}

void Command(HWND frame, int id) {
  SendMessageW(frame, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

HWND ActiveView() {
  return reinterpret_cast<HWND>(SendMessageW(g_hwndMDIClient, WM_MDIGETACTIVE, 0, 0));
}

struct ViewCount {
  HWND hwnd;
  std::uint64_t serial;  // frames presented so far
  float angle;
};

ViewCount Count(HWND view) {
  const lumette::Window* w = lumette::window_of(view);
  const OurDataStructure* data = GetViewRecord(view);
  return {view, w ? w->front.serial : 0, data ? data->xrot : 0.0f};
}

}  // namespace

int main(int argc, char** argv) {
  int views = 1;
  double seconds = 10, warmup = 2;
  bool tile = false, still = false, maximise = false;
  std::string exit_at;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--tile")
      tile = true;
    else if (a == "--still")
      still = true;
    else if (a == "--maximise")
      maximise = true;
    else if (i + 1 < argc && a == "--exit-at")
      exit_at = argv[++i];
    else if (i + 1 < argc && a == "--views")
      views = std::max(1, std::atoi(argv[++i]));
    else if (i + 1 < argc && a == "--seconds")
      seconds = std::max(1.0, std::atof(argv[++i]));
    else if (i + 1 < argc && a == "--warmup")
      warmup = std::max(0.5, std::atof(argv[++i]));
  }
  std::string why;
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  if (!lumette::qt::start(qt_argc, qt_argv, why)) {
    std::fprintf(stderr, "bench_views: %s\n", why.c_str());
    return 1;
  }
  char dir_pattern[] = "/tmp/lumette-bench-XXXXXX";
  if (!mkdtemp(dir_pattern)) return 1;
  const std::string picture = std::string(dir_pattern) + "/picture.bmp";
  if (!bench::WritePicture(picture, 64)) return 1;
  const std::u16string wide_picture(picture.begin(), picture.end());

  // The program as WinMain starts it: with a quit message already waiting
  // its loop returns at once and leaves the frame to this bench.
  PostQuitMessage(0);
  WinMain(GetModuleHandleW(NULL), NULL, NULL, SW_SHOWDEFAULT);
  HWND frame = g_hwndMDIClient ? GetParent(g_hwndMDIClient) : NULL;
  if (!frame) {
    std::fprintf(stderr, "bench_views: the frame was not created\n");
    return 1;
  }
  RunLoop(frame, 1000);  // the frame on screen, settled
  const bench::Memory before = bench::ReadMemory();
  if (exit_at == "before") _exit(0);

  std::vector<HWND> opened;
  bool textured = true;
  SIZE client{};
  for (int i = 0; i < views; ++i) {
    Command(frame, IDM_NEW_WINDOW);
    HWND view = ActiveView();
    if (!view || std::find(opened.begin(), opened.end(), view) != opened.end()) {
      std::fprintf(stderr, "bench_views: view %d was not opened\n", i + 1);
      return 1;
    }
    ReplaceViewTexture(view, wide_picture.c_str());
    textured = textured && GetViewRecord(view) && GetViewRecord(view)->texture != 0;
    if (!still) Command(frame, IDM_START_TIMER);
    opened.push_back(view);
    RunLoop(frame, 1);  // what is pending, as between a user's clicks
  }
  if (tile) Command(frame, IDM_TILE);
  if (maximise) SendMessageW(g_hwndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(opened.back()), 0);
  RECT r{}, outer{}, area{}, screen{};
  GetClientRect(opened.back(), &r);
  client = SIZE{r.right, r.bottom};
  GetWindowRect(opened.back(), &outer);
  GetClientRect(g_hwndMDIClient, &area);
  GetClientRect(GetDesktopWindow(), &screen);

  RunLoop(frame, static_cast<UINT>(warmup * 1000));
  std::vector<ViewCount> start;
  start.reserve(opened.size());
  for (HWND v : opened) start.push_back(Count(v));
  const double cpu0 = CpuSeconds();
  const auto t0 = Clock::now();
  RunLoop(frame, static_cast<UINT>(seconds * 1000));
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = CpuSeconds() - cpu0;
  // Frames a second count the views that can be seen: one wholly covered
  // by others (or under a maximised one) draws nothing, by design.
  double min_fps = 1e9, max_fps = 0, min_angle = 1e9, max_angle = 0;
  long long frames = 0;
  int hidden = 0;
  for (const ViewCount& s : start) {
    const ViewCount e = Count(s.hwnd);
    const double fps = double(e.serial - s.serial) / wall, angle = double(e.angle - s.angle) / wall;
    frames += static_cast<long long>(e.serial - s.serial);
    min_angle = std::min(min_angle, angle), max_angle = std::max(max_angle, angle);
    if (lumette::core::visible_region(s.hwnd).empty()) {
      ++hidden;
      continue;
    }
    min_fps = std::min(min_fps, fps), max_fps = std::max(max_fps, fps);
  }
  if (hidden == static_cast<int>(start.size())) min_fps = 0;
  const bench::Memory open = bench::ReadMemory();

  // Closed as the MDI client closes them, then a moment for the desktop to
  // let go of their widgets.
  for (HWND v : opened) SendMessageW(g_hwndMDIClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(v), 0);
  RunLoop(frame, 1000);
  const bench::Memory after = bench::ReadMemory();
  if (exit_at == "closed") _exit(0);

  std::printf(
      "{\"who\": \"lumette\", \"views\": %d, \"tiled\": %s, \"still\": %s, \"maximised\": %s, \"screen\": "
      "[%ld, %ld], "
      "\"area\": [%ld, %ld], \"outer\": [%ld, %ld], \"client\": [%ld, %ld], \"seconds\": %.2f, "
      "\"textured\": %s, \"min_fps\": %.3f, \"max_fps\": %.3f, \"min_angle_s\": %.3f, \"max_angle_s\": %.3f, "
      "\"hidden\": %d, \"frames\": %lld, \"cpu_s\": %.3f, \"cpu_ms_per_frame\": %.3f, %s}\n",
      views, tile ? "true" : "false", still ? "true" : "false", maximise ? "true" : "false",
      long(screen.right), long(screen.bottom), long(area.right), long(area.bottom),
      long(outer.right - outer.left), long(outer.bottom - outer.top), long(client.cx), long(client.cy), wall,
      textured ? "true" : "false", min_fps, max_fps, min_angle, max_angle, hidden, frames, cpu,
      frames ? cpu * 1000.0 / double(frames) : 0.0, bench::MemoryJson(before, open, after).c_str());

  DestroyWindow(frame);
  lumette::qt::stop();
  unlink(picture.c_str());
  rmdir(dir_pattern);
  return 0;
}
