// Timer accuracy and cost as views are added: N view windows, each with a
// picture on its cube and its timer started from the Timers menu, turning
// in the program's own message loop on the Qt backend (offscreen platform
// unless QT_QPA_PLATFORM says otherwise). Counts every view's WM_TIMER
// through the core's message observer and the process's CPU time, all
// threads (llvmpipe's too), and prints one JSON object.
//
//   bench_timers [--views N] [--seconds S] [--size PIXELS]
//
// A view's tick rate is the slope of a least-squares line through its ticks
// (tick number against time), so neither the phase of the window nor one
// late tick at either end sways it; the goal is 10.0 +- 0.1 for every view.
// The lateness figure is the worst delay of a tick behind that line.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "qt/session.h"
#include "shell/frame.h"
#include "texture/texture.h"
#include "view/view.h"
#include "win32.h"
#include "window/core.h"

namespace {

using Clock = std::chrono::steady_clock;

// Ends a run of the loop: a timer of the frame's, outside the menu's range.
constexpr UINT_PTR kStopTimerId = 0x5107;

struct ViewTicks {
  std::vector<double> ticks;  // seconds since the start of counting
  long long paints = 0;
};
Clock::time_point g_t0;
std::unordered_map<HWND, ViewTicks> g_views;
bool g_counting = false;

void Observe(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  if (!g_counting) return;
  const auto it = g_views.find(hwnd);
  if (it == g_views.end()) return;
  ViewTicks& v = it->second;
  if (message == WM_TIMER && wParam == VIEW_TIMER_ID) {
    v.ticks.push_back(std::chrono::duration<double>(Clock::now() - g_t0).count());
  } else if (message == WM_PAINT) {
    ++v.paints;
  }
}

struct Fit {
  double rate = 0;          // ticks a second
  double worst_late_s = 0;  // the latest tick behind the fitted line
};
Fit FitTicks(const std::vector<double>& t) {
  Fit fit;
  const double n = double(t.size());
  if (t.size() < 3) return fit;
  double mean_i = (n - 1) / 2, mean_t = 0;
  for (double x : t) mean_t += x / n;
  double cov = 0, var = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    cov += (double(i) - mean_i) * (t[i] - mean_t);
    var += (double(i) - mean_i) * (double(i) - mean_i);
  }
  const double period = cov / var;  // seconds a tick
  if (period <= 0) return fit;
  fit.rate = 1 / period;
  // Lateness against the earliest line of that slope that no tick precedes.
  double offset = 1e9;
  for (std::size_t i = 0; i < t.size(); ++i) offset = std::min(offset, t[i] - double(i) * period);
  for (std::size_t i = 0; i < t.size(); ++i)
    fit.worst_late_s = std::max(fit.worst_late_s, t[i] - double(i) * period - offset);
  return fit;
}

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

// A size x size 24-bit picture of colour bands, so the cube has a texture.
bool WritePicture(const std::string& path, int size) {
  const int stride = (size * 3 + 3) & ~3;
  std::vector<unsigned char> file(54 + std::size_t(stride) * size);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  file[0] = 'B', file[1] = 'M';
  put32(2, std::uint32_t(file.size())), put32(10, 54), put32(14, 40), put32(18, size), put32(22, size);
  file[26] = 1, file[28] = 24;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      unsigned char* p = &file[54 + std::size_t(y) * stride + x * 3];
      p[0] = static_cast<unsigned char>(x), p[1] = static_cast<unsigned char>(y),
      p[2] = ((x ^ y) & 32) ? 255 : 0;
    }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  int views = 1, size = 256;
  double seconds = 30;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--views")
      views = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--seconds")
      seconds = std::max(1.0, std::atof(argv[i + 1]));
    else if (a == "--size")
      size = std::max(16, std::atoi(argv[i + 1]));
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string why;
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  if (!lumette::qt::start(qt_argc, qt_argv, why)) {
    std::fprintf(stderr, "bench_timers: %s\n", why.c_str());
    return 1;
  }

  char dir_pattern[] = "/tmp/lumette-bench-XXXXXX";
  if (!mkdtemp(dir_pattern)) return 1;
  const std::string picture = std::string(dir_pattern) + "/bands.bmp";
  if (!WritePicture(picture, 256)) return 1;
  std::u16string wide_picture(picture.begin(), picture.end());

  // The program as WinMain starts it: with a quit message already waiting
  // its loop returns at once and leaves the frame to this bench.
  PostQuitMessage(0);
  WinMain(GetModuleHandleW(NULL), NULL, NULL, SW_SHOWDEFAULT);
  HWND frame = g_hwndMDIClient ? GetParent(g_hwndMDIClient) : NULL;
  if (!frame) {
    std::fprintf(stderr, "bench_timers: the frame was not created\n");
    return 1;
  }

  bool all_textured = true;
  for (int i = 0; i < views; ++i) {
    HWND view = CreateViewWindow();
    if (!view) {
      std::fprintf(stderr, "bench_timers: view %d was not created\n", i + 1);
      return 1;
    }
    RECT outer, client;
    GetWindowRect(view, &outer);
    GetClientRect(view, &client);
    MoveWindow(view, (i % 8) * 24, (i % 8) * 24, size + (outer.right - outer.left) - client.right,
               size + (outer.bottom - outer.top) - client.bottom, TRUE);
    ReplaceViewTexture(view, wide_picture.c_str());
    all_textured = all_textured && GetViewRecord(view) && GetViewRecord(view)->texture != 0;
    // Timers, Start Timer on the active view, as the user starts it.
    SendMessageW(g_hwndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(view), 0);
    SendMessageW(frame, WM_COMMAND, MAKEWPARAM(IDM_START_TIMER, 0), 0);
    g_views[view] = {};
  }
  lumette::core::set_message_observer(Observe);

  RunLoop(frame, 1000);  // warm-up: first paints, caches
  for (auto& [hwnd, v] : g_views) v = {};
  g_counting = true;
  const double cpu0 = CpuSeconds();
  g_t0 = Clock::now();
  RunLoop(frame, static_cast<UINT>(seconds * 1000));
  const double wall = std::chrono::duration<double>(Clock::now() - g_t0).count();
  const double cpu = CpuSeconds() - cpu0;
  g_counting = false;

  double min_rate = 1e9, max_rate = 0, lateness = 0;
  long long min_ticks = -1, max_ticks = 0, ticks = 0, paints = 0;
  for (const auto& [hwnd, v] : g_views) {
    const Fit fit = FitTicks(v.ticks);
    min_rate = std::min(min_rate, fit.rate);
    max_rate = std::max(max_rate, fit.rate);
    lateness = std::max(lateness, fit.worst_late_s);
    const long long n = static_cast<long long>(v.ticks.size());
    min_ticks = min_ticks < 0 ? n : std::min(min_ticks, n);
    max_ticks = std::max(max_ticks, n);
    ticks += n;
    paints += v.paints;
  }
  std::printf(
      "{\"views\": %d, \"size\": %d, \"seconds\": %.2f, \"textured\": %s, \"min_rate\": %.3f, "
      "\"max_rate\": %.3f, \"worst_late_ms\": %.1f, \"min_ticks\": %lld, \"max_ticks\": %lld, "
      "\"ticks\": %lld, \"paints\": %lld, \"cpu_s\": %.3f, \"cpu_ms_per_view_s\": %.3f}\n",
      views, size, wall, all_textured ? "true" : "false", min_rate, max_rate, lateness * 1000, min_ticks,
      max_ticks, ticks, paints, cpu, cpu * 1000.0 / wall / views);

  lumette::core::set_message_observer(nullptr);
  lumette::qt::stop();
  unlink(picture.c_str());
  rmdir(dir_pattern);
  return 0;
}
