// A tiny program in the application's manner for the end-to-end checks: a
// frame that accepts files, with an MDI client and one view window that
// accepts files too. It reports on stdout, one line each:
//   ready frame L T R B view L T R B   screen rectangles of the two client areas
//   drop frame|view I/N NAME loaded WxH|failed   each dropped name, as file-system bytes
//   dialog                              the open-file dialog is about to open (key O)
//   open ok|cancel NAME error E ticks T cwd DIR
// Key Q closes it.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "runtime/filename.h"
#include "win32.h"

namespace {

// A frame window, its MDI client and one child view turn file drops and key presses into lines on
// stdout. WinMain creates the windows and pumps messages; both window procedures pass drops to
// ReportDrop and keys to HandleKey. They share the handles below, and the order of creation
// matters: FrameProc sets g_client during the frame's WM_CREATE, before WinMain uses it as the
// view's parent. A timer on the frame advances g_ticks, which times the ready line and shows
// whether timer messages still arrive while the dialog is open.
HWND g_frame = nullptr;
HWND g_client = nullptr;
HWND g_view = nullptr;
int g_ticks = 0;

void Say(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  // Output to a pipe is normally held in a buffer, so without the flush a reader waiting for a
  // line might not see it until much later.
  std::fflush(stdout);
}

std::string Bytes(const WCHAR* name) {
  return lumette::fs_from_utf16(name);
}

// Converts two corners of the client area; right and bottom are exclusive. A 300 x 200 client area
// whose origin is at (10, 30) gives "10 30 310 230".
std::string ClientOnScreen(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ClientToScreen(hwnd, &a);
  ClientToScreen(hwnd, &b);
  return std::to_string(a.x) + " " + std::to_string(a.y) + " " + std::to_string(b.x) + " " +
         std::to_string(b.y);
}

void ReportDrop(const char* who, HDROP drop) {
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    WCHAR name[260];
    DragQueryFileW(drop, i, name, 260);
    std::string line = std::string("drop ") + who + " " + std::to_string(i + 1) + "/" +
                       std::to_string(count) + " " + Bytes(name);
    // With LR_LOADFROMFILE the name is a path, and the zero sizes keep the bitmap's own
    // dimensions, which GetObjectW then reports.
    HANDLE image = LoadImageW(nullptr, name, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    BITMAP bm{};
    if (image && GetObjectW(image, sizeof bm, &bm)) {
      line += " loaded " + std::to_string(bm.bmWidth) + "x" + std::to_string(bm.bmHeight);
    } else {
      line += " failed";
    }
    if (image) DeleteObject(image);
    Say(line);
  }
  // Frees the drop's memory, so it must follow the last DragQueryFileW.
  DragFinish(drop);
}

void OpenDialog(HWND owner) {
  // Serves both ways: the dialog starts with this pattern and writes the chosen path over it.
  WCHAR file[256] = u"*.BMP";
  WCHAR filter[] = u"BMP file:\0*.BMP\0\0";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = 256;
  ofn.lpstrTitle = u"Probe open";
  ofn.lpstrDefExt = u"BMP";
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_LONGNAMES;
  Say("dialog");
  // GetOpenFileNameW blocks, so any ticks counted meanwhile come from messages dispatched while it
  // is open: 40 before and 52 after print "ticks 12".
  const int before = g_ticks;
  const BOOL ok = GetOpenFileNameW(&ofn);
  char cwd[4096] = "";
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
  // The path is printed only on success. The error code tells a plain cancel, which gives 0, from
  // a dialog that failed.
  Say(std::string("open ") + (ok ? "ok " + Bytes(file) : std::string("cancel")) + " error " +
      std::to_string(CommDlgExtendedError()) + " ticks " + std::to_string(g_ticks - before) + " cwd " + cwd);
}

bool HandleKey(WPARAM key) {
  if (key == 'O') {
    OpenDialog(g_frame);
    return true;
  }
  if (key == 'Q') {
    // Leads to the frame's WM_DESTROY, whose PostQuitMessage ends the loop in WinMain.
    DestroyWindow(g_frame);
    return true;
  }
  return false;
}

LRESULT CALLBACK ViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      DragAcceptFiles(hwnd, TRUE);
      break;
    case WM_DROPFILES:
      ReportDrop("view", reinterpret_cast<HDROP>(wParam));
      return 0;
    case WM_KEYDOWN:
      if (HandleKey(wParam)) return 0;
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Nothing is drawn, but BeginPaint validates the update region; without it WM_PAINT would
      // keep coming.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
  }
  return DefMDIChildProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      DragAcceptFiles(hwnd, TRUE);
      CLIENTCREATESTRUCT ccs{nullptr, 50000};
      // Created with no size: DefFrameProcW fits the client to the frame when it handles WM_SIZE,
      // which is why that message must reach it.
      g_client = CreateWindowExW(0, u"mdiclient", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 0,
                                 0, hwnd, nullptr, GetModuleHandleW(nullptr), &ccs);
      SetTimer(hwnd, 1, 50, nullptr);
      return 0;
    }
    case WM_TIMER:
      // Equality makes this a single report, about 500 ms after the timer starts (10 ticks of 50
      // ms), by which time the message loop is running.
      if (++g_ticks == 10) Say("ready frame " + ClientOnScreen(g_client) + " view " + ClientOnScreen(g_view));
      return 0;
    case WM_DROPFILES:
      ReportDrop("frame", reinterpret_cast<HDROP>(wParam));
      return 0;
    case WM_KEYDOWN:
      if (HandleKey(wParam)) return 0;
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefFrameProcW(hwnd, g_client, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, char*, int) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  wc.lpfnWndProc = FrameProc;
  wc.lpszClassName = u"ProbeFrame";
  RegisterClassExW(&wc);
  // Registration copies the structure, so changing it for the view's class leaves the frame's
  // class as it was.
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = ViewProc;
  wc.lpszClassName = u"ProbeView";
  RegisterClassExW(&wc);

  g_frame = CreateWindowExW(0, u"ProbeFrame", u"Lumette probe", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                            640, 480, nullptr, nullptr, instance, nullptr);
  if (!g_frame) return 1;
  g_view = CreateWindowExW(WS_EX_MDICHILD, u"ProbeView", u"Probe view",
                           WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, 300, 20, 240, 180, g_client, nullptr,
                           instance, nullptr);
  ShowWindow(g_frame, SW_SHOW);
  UpdateWindow(g_frame);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    // MDI shortcuts such as Ctrl+F4 get the first look; a message they consume must not be
    // dispatched again.
    if (!TranslateMDISysAccel(g_client, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return static_cast<int>(msg.wParam);
}
