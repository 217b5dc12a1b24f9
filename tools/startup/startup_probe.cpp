// startup_probe: starts a program on the X server in DISPLAY, times it from
// fork to the first pixel its window paints, and optionally counts the
// wake-ups of all its threads while it sits idle. Prints one JSON object.
//
//   startup_probe [--runs N] [--idle SECONDS] [--settle SECONDS]
//                 [--after-paint COMMAND] -- program [arguments...]
//
// The first paint is seen from outside, with no help from the program: the
// probe watches the pixel at the centre of the screen and stops the clock
// when it leaves the root window's background. Run the server with a plain
// background (Xvfb -br) and place the window over the centre. Between runs
// the probe waits for the background to come back.
//
// With --idle, after the last run's first paint the probe runs the
// --after-paint command (if any; its words get PID and WID replaced by the
// program's process id and window id, and "scene_changed" tells whether the
// screen centre looks different afterwards), waits --settle seconds, then
// counts context switches over --idle seconds from /proc/PID/task/*/status:
// voluntary ones are the thread going to sleep, so each is one wake-up.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "startup_probe: %s\n", why.c_str());
  std::exit(2);
}

struct Probe {
  Display* display = nullptr;
  Window root = 0;
  int x = 0, y = 0;

  unsigned long pixel() const {
    XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) fail("cannot read the screen");
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return p;
  }
};

// Context switches of one thread, from its status file.
struct ThreadCounts {
  std::string name;
  long long voluntary = 0, nonvoluntary = 0;
};

std::map<std::string, ThreadCounts> thread_counts(pid_t pid) {
  std::map<std::string, ThreadCounts> out;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(dir + "/" + e->d_name + "/status");
    ThreadCounts c;
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("Name:", 0) == 0)
        c.name = line.substr(line.find_first_not_of(" \t", 5));
      else if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
        c.voluntary = std::atoll(line.c_str() + 24);
      else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        c.nonvoluntary = std::atoll(line.c_str() + 27);
    }
    if (in.eof()) out[e->d_name] = c;
  }
  closedir(d);
  return out;
}

// User plus system time of the whole process, in milliseconds.
double cpu_ms(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i)
    if (i == 14 || i == 15) ticks += std::atof(f.c_str());
  return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The top-level window of `pid` that covers the probe point, by its
// _NET_WM_PID; 0 when there is none.
Window window_of_pid(const Probe& s, pid_t pid) {
  const Atom net_wm_pid = XInternAtom(s.display, "_NET_WM_PID", True);
  if (net_wm_pid == None) return 0;
  Window root_return, parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(s.display, s.root, &root_return, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(s.display, children[i], net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid)
      found = children[i];
    if (data) XFree(data);
  }
  if (children) XFree(children);
  return found;
}

// Whether a mapped top-level window covers the probe point: then the pixel
// there is not the background, and a new window's paint may not change it.
bool centre_covered(const Probe& s) {
  Window root_return, parent, *children = nullptr;
  unsigned count = 0;
  bool covered = false;
  if (!XQueryTree(s.display, s.root, &root_return, &parent, &children, &count)) return false;
  for (unsigned i = 0; i < count && !covered; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(s.display, children[i], &a) && a.map_state == IsViewable &&
        a.c_class == InputOutput)
      covered = s.x >= a.x && s.x < a.x + a.width && s.y >= a.y && s.y < a.y + a.height;
  }
  if (children) XFree(children);
  return covered;
}

void run_command(std::string command, pid_t pid, Window window) {
  for (const auto& [key, value] :
       {std::pair<std::string, std::string>{"PID", std::to_string(pid)}, {"WID", std::to_string(window)}})
    for (std::size_t at = 0; (at = command.find(key, at)) != std::string::npos; at += value.size())
      command.replace(at, key.size(), value);
  if (std::system(command.c_str()) != 0) fail("--after-paint command failed: " + command);
}

void stop(pid_t pid) {
  kill(pid, SIGTERM);
  const auto t0 = Clock::now();
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    if (ms_since(t0) > 3000) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) >= 0x20) out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  double idle_s = 0, settle_s = 2;
  std::string after_paint;
  int first = 1;
  for (; first < argc; ++first) {
    const std::string a = argv[first];
    if (a == "--") {
      ++first;
      break;
    }
    if (first + 1 >= argc) fail("missing value after " + a);
    if (a == "--runs")
      runs = std::max(1, std::atoi(argv[++first]));
    else if (a == "--idle")
      idle_s = std::atof(argv[++first]);
    else if (a == "--settle")
      settle_s = std::atof(argv[++first]);
    else if (a == "--after-paint")
      after_paint = argv[++first];
    else
      fail("unknown option " + a);
  }
  if (first >= argc) fail("usage: startup_probe [--runs N] [--idle S] [--settle S] -- program [args...]");
  char** program = argv + first;

  Probe s;
  s.display = XOpenDisplay(nullptr);
  if (!s.display) fail("cannot open the display in DISPLAY");
  s.root = DefaultRootWindow(s.display);
  s.x = DisplayWidth(s.display, DefaultScreen(s.display)) / 2;
  s.y = DisplayHeight(s.display, DefaultScreen(s.display)) / 2;
  if (centre_covered(s)) fail("a window already covers the centre of the screen");
  const unsigned long background = s.pixel();

  std::vector<double> times;
  double wakeups = -1, nonvoluntary = -1, idle_cpu = -1;
  int scene_changed = -1;  // -1: no --after-paint command
  std::vector<std::pair<std::string, long long>> busy;
  for (int run = 0; run < runs; ++run) {
    // The last run's window must be gone before the next one starts.
    for (const auto t0 = Clock::now(); s.pixel() != background;) {
      if (ms_since(t0) > 5000) fail("the screen centre does not return to the background");
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) fail("cannot fork");
    if (pid == 0) {
      execvp(program[0], program);
      _exit(127);
    }
    for (;;) {
      if (s.pixel() != background) break;
      if (waitpid(pid, nullptr, WNOHANG) == pid) fail(std::string(program[0]) + " ended before it painted");
      if (ms_since(t0) > 30000) {
        stop(pid);
        fail(std::string(program[0]) + " painted nothing in 30 s");
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    times.push_back(ms_since(t0));

    if (idle_s > 0 && run == runs - 1) {
      if (!after_paint.empty()) {
        // The command should change what the window shows (open a view over
        // the centre, say): tell whether it did, so a command that silently
        // did nothing is not taken for the scene it was meant to make.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const unsigned long before = s.pixel();
        run_command(after_paint, pid, window_of_pid(s, pid));
        std::this_thread::sleep_for(std::chrono::duration<double>(settle_s));
        scene_changed = s.pixel() != before ? 1 : 0;
      } else {
        std::this_thread::sleep_for(std::chrono::duration<double>(settle_s));
      }
      const auto before = thread_counts(pid);
      const double cpu_before = cpu_ms(pid);
      std::this_thread::sleep_for(std::chrono::duration<double>(idle_s));
      const auto after = thread_counts(pid);
      idle_cpu = cpu_ms(pid) - cpu_before;
      wakeups = nonvoluntary = 0;
      // Threads that ended in between count what they did before the first
      // sample as nothing; threads that began count all of theirs.
      for (const auto& [tid, c] : after) {
        const auto b = before.find(tid);
        const long long v = c.voluntary - (b == before.end() ? 0 : b->second.voluntary);
        const long long n = c.nonvoluntary - (b == before.end() ? 0 : b->second.nonvoluntary);
        wakeups += static_cast<double>(v);
        nonvoluntary += static_cast<double>(n);
        if (v > 0) busy.emplace_back(c.name, v);
      }
    }
    stop(pid);
  }

  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  std::printf("{\"program\": %s, \"runs_ms\": [", json_string(program[0]).c_str());
  for (std::size_t i = 0; i < times.size(); ++i) std::printf("%s%.1f", i ? ", " : "", times[i]);
  std::printf("], \"median_ms\": %.1f", sorted[sorted.size() / 2]);
  if (wakeups >= 0) {
    std::printf(
        ", \"idle_s\": %.1f, \"wakeups\": %.0f, \"wakeups_per_s\": %.2f, \"nonvoluntary\": %.0f, "
        "\"idle_cpu_ms\": %.0f, \"busy_threads\": [",
        idle_s, wakeups, wakeups / idle_s, nonvoluntary, idle_cpu);
    for (std::size_t i = 0; i < busy.size(); ++i)
      std::printf("%s{\"name\": %s, \"wakeups\": %lld}", i ? ", " : "", json_string(busy[i].first).c_str(),
                  busy[i].second);
    std::printf("]");
    if (scene_changed >= 0) std::printf(", \"scene_changed\": %s", scene_changed ? "true" : "false");
  }
  std::printf("}\n");
  XCloseDisplay(s.display);
  return 0;
}
