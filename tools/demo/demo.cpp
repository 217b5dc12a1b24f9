// platform_demo: a frame window with a menu bar and an MDI client holding
// two children, each clearing its client area with OpenGL in a colour of
// its own and drawing a triangle. Written against win32.h alone, the way
// the application is, so the platform layer can be watched at work.
#include <GL/gl.h>

#include "win32.h"

namespace {

const WCHAR kFrameClass[] = u"DemoFrame";
const WCHAR kChildClass[] = u"DemoChild";
// Each child keeps its state in window properties, so one window procedure serves them all. The
// angle is in whole degrees, and a property not yet set reads as null, which is angle 0.
const WCHAR kContextProp[] = u"DemoContext";
const WCHAR kAngleProp[] = u"DemoAngle";

enum : UINT {
  IDM_NEW = 1,
  IDM_EXIT = 2,
  IDM_TILE = 3,
  IDM_CASCADE = 4,
  IDM_NEXT = 5,
  IDM_SPIN = 6,
  // The MDI client numbers its window-list entries upwards from here, so the other command
  // identifiers must stay below it.
  IDM_FIRSTCHILD = 100,
};
const UINT_PTR kSpinTimer = 1;

// Set while the frame handles WM_CREATE; children can only be made after that.
HWND g_hwndMDIClient = nullptr;
// Counts the children ever made and never goes down, so closing one does not free its number.
int g_childCount = 0;

struct Colour {
  float r, g, b;
};
const Colour kColours[] = {
    {0.10f, 0.30f, 0.60f}, {0.75f, 0.40f, 0.10f}, {0.15f, 0.55f, 0.25f}, {0.55f, 0.15f, 0.45f}};

// Returns the bar and hands back the Window popup separately, because the MDI client needs that
// handle to list its children there.
HMENU BuildMenuBar(HMENU* windowMenu) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, IDM_NEW, u"&New Window");
  AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(file, MF_STRING, IDM_EXIT, u"E&xit");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
  HMENU window = CreatePopupMenu();
  AppendMenuW(window, MF_STRING, IDM_TILE, u"&Tile");
  AppendMenuW(window, MF_STRING, IDM_CASCADE, u"&Cascade");
  // The text after the tab is only a label; the key itself is handled by TranslateMDISysAccel in
  // the message loop.
  AppendMenuW(window, MF_STRING, IDM_NEXT, u"&Next\tCtrl+F6");
  AppendMenuW(window, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(window, MF_STRING, IDM_SPIN, u"&Spin");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(window), u"&Window");
  *windowMenu = window;
  return bar;
}

HWND CreateChild() {
  WCHAR title[32] = u"Demo ";
  const int n = ++g_childCount;
  WCHAR digits[12];
  int len = 0;
  // Digits come out lowest first: 12 gives 2, then 1, and the loop below writes them back in
  // reverse, over the terminator after "Demo ", to make "Demo 12".
  for (int v = n; v > 0; v /= 10) digits[len++] = static_cast<WCHAR>(u'0' + v % 10);
  WCHAR* p = title + 5;
  while (len > 0) *p++ = digits[--len];
  *p = 0;
  // With WS_EX_MDICHILD the last argument reaches WM_CREATE inside an MDICREATESTRUCTW, as its
  // lParam. It is the zero-based colour index, so the first child passes 0.
  return CreateWindowExW(WS_EX_MDICHILD, kChildClass, title, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, g_hwndMDIClient, nullptr,
                         GetModuleHandleW(nullptr), reinterpret_cast<LPVOID>(static_cast<INT_PTR>(n - 1)));
}

// ---------------------------------------------------------------- the children

HGLRC CreateChildContext(HWND hwnd) {
  PIXELFORMATDESCRIPTOR pfd = {};
  pfd.nSize = sizeof(pfd);
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cDepthBits = 24;
  pfd.iLayerType = PFD_MAIN_PLANE;
  HDC dc = GetDC(hwnd);
  HGLRC rc = nullptr;
  const int format = ChoosePixelFormat(dc, &pfd);
  // The window needs its pixel format before a context can be made for it. When either step fails
  // the result is null, and DrawChild then draws nothing.
  if (format && SetPixelFormat(dc, format, &pfd)) rc = wglCreateContext(dc);
  ReleaseDC(hwnd, dc);
  return rc;
}

void DrawChild(HWND hwnd, HDC dc) {
  HGLRC rc = static_cast<HGLRC>(GetPropW(hwnd, kContextProp));
  if (!rc || !wglMakeCurrent(dc, rc)) return;
  RECT r;
  GetClientRect(hwnd, &r);
  const int index = static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(hwnd, u"DemoColour")));
  // The colours repeat: the fifth child has index 4 and takes colour 0 again.
  const Colour c = kColours[index % 4];
  const float angle = static_cast<float>(reinterpret_cast<INT_PTR>(GetPropW(hwnd, kAngleProp)));
  glViewport(0, 0, r.right, r.bottom);
  glClearColor(c.r, c.g, c.b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // Both matrices start as identity, so the vertices are in the -1 to 1 range of the viewport and
  // the triangle stretches with the window.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(angle, 0.0f, 0.0f, 1.0f);
  glBegin(GL_TRIANGLES);
  glColor3f(1.0f, 1.0f, 1.0f);
  glVertex2f(0.0f, 0.6f);
  glColor3f(1.0f, 0.9f, 0.2f);
  glVertex2f(-0.5f, -0.4f);
  glColor3f(0.2f, 0.9f, 1.0f);
  glVertex2f(0.5f, -0.4f);
  glEnd();
  SwapBuffers(dc);
  // No context stays current between paints; each child makes its own current before it draws.
  wglMakeCurrent(nullptr, nullptr);
}

LRESULT CALLBACK ChildWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      const auto* mcs = static_cast<const MDICREATESTRUCTW*>(cs->lpCreateParams);
      SetPropW(hwnd, u"DemoColour", reinterpret_cast<HANDLE>(mcs->lParam));
      SetPropW(hwnd, kContextProp, CreateChildContext(hwnd));
      break;
    }
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      // A plain move keeps the picture, while a new size needs a full redraw. The message must
      // still go on to DefMDIChildProcW, whose default handling sends WM_SIZE and WM_MOVE.
      if (!pos || !(pos->flags & SWP_NOSIZE)) InvalidateRect(hwnd, nullptr, FALSE);
      break;
    }
    case WM_TIMER: {
      const INT_PTR angle = reinterpret_cast<INT_PTR>(GetPropW(hwnd, kAngleProp));
      // The angle wraps from 357 to 0. At 3 degrees every 40 ms a full turn takes 120 ticks, about
      // 4.8 seconds.
      SetPropW(hwnd, kAngleProp, reinterpret_cast<HANDLE>((angle + 3) % 360));
      InvalidateRect(hwnd, nullptr, FALSE);
      break;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      DrawChild(hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // Claims the background is already erased: DrawChild clears the whole client area, and
      // erasing first would flicker.
      return 1;
    case WM_DESTROY:
      // RemovePropW returns the context and drops the property in one step, so no later paint can
      // pick up a deleted context.
      if (HGLRC rc = static_cast<HGLRC>(RemovePropW(hwnd, kContextProp))) wglDeleteContext(rc);
      RemovePropW(hwnd, u"DemoColour");
      RemovePropW(hwnd, kAngleProp);
      break;
  }
  return DefMDIChildProcW(hwnd, message, wParam, lParam);
}

// ---------------------------------------------------------------- the frame

void ToggleSpin() {
  HWND active = reinterpret_cast<HWND>(SendMessageW(g_hwndMDIClient, WM_MDIGETACTIVE, 0, 0));
  if (!active) return;
  // Only the presence of this property matters, and it must change together with the timer. The
  // angle is left alone on stopping, so a child resumes where it stood.
  if (GetPropW(active, u"DemoSpinning")) {
    KillTimer(active, kSpinTimer);
    RemovePropW(active, u"DemoSpinning");
  } else {
    SetTimer(active, kSpinTimer, 40, nullptr);
    SetPropW(active, u"DemoSpinning", reinterpret_cast<HANDLE>(1));
  }
}

LRESULT CALLBACK FrameWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      HMENU windowMenu = nullptr;
      SetMenu(hwnd, BuildMenuBar(&windowMenu));
      CLIENTCREATESTRUCT ccs = {windowMenu, IDM_FIRSTCHILD};
      // The client starts with no size; DefFrameProcW fits it to the frame when WM_SIZE arrives.
      g_hwndMDIClient =
          CreateWindowExW(0, u"mdiclient", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, hwnd,
                          reinterpret_cast<HMENU>(1), GetModuleHandleW(nullptr), &ccs);
      return 0;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDM_NEW:
          CreateChild();
          break;
        case IDM_EXIT:
          // Leads to WM_DESTROY below, which posts the quit message that ends the loop in WinMain.
          DestroyWindow(hwnd);
          break;
        case IDM_TILE:
          SendMessageW(g_hwndMDIClient, WM_MDITILE, MDITILE_VERTICAL, 0);
          break;
        case IDM_CASCADE:
          SendMessageW(g_hwndMDIClient, WM_MDICASCADE, 0, 0);
          break;
        case IDM_NEXT:
          SendMessageW(g_hwndMDIClient, WM_MDINEXT, 0, 0);
          break;
        case IDM_SPIN:
          ToggleSpin();
          break;
      }
      // Commands go on to DefFrameProcW as well, since it activates the child when an identifier
      // from IDM_FIRSTCHILD up is picked in the window list.
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefFrameProcW(hwnd, g_hwndMDIClient, message, wParam, lParam);
}

ATOM RegisterClass(LPCWSTR name, WNDPROC proc, UINT style) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // No background brush, so nothing is painted under the OpenGL picture or the MDI client.
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  wc.lpszClassName = name;
  return RegisterClassExW(&wc);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, char*, int) {
  RegisterClass(kChildClass, ChildWndProc, CS_HREDRAW | CS_VREDRAW);
  RegisterClass(kFrameClass, FrameWndProc, 0);
  RECT desk;
  GetClientRect(GetDesktopWindow(), &desk);
  HWND frame =
      CreateWindowExW(0, kFrameClass, u"Platform Demo", WS_OVERLAPPEDWINDOW | WS_VISIBLE, desk.left + 60,
                      desk.top + 60, (desk.right - desk.left) - 120, (desk.bottom - desk.top) - 120, nullptr,
                      nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!frame) return 1;
  // Must follow the frame's creation, which has already run WM_CREATE and set g_hwndMDIClient.
  CreateChild();
  CreateChild();
  MSG msg;
  // Stops on WM_QUIT, where GetMessageW gives 0, and on its error value -1.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // Takes the MDI keys such as Ctrl+F6 first; a message it has handled must not be dispatched
    // again.
    if (!TranslateMDISysAccel(g_hwndMDIClient, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return static_cast<int>(msg.wParam);
}
