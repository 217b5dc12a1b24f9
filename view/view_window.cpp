// The view window: its class name, CreateViewWindow and ViewWndProc, which
// builds the record at creation, keeps the projection matched to the size,
// paints the cube, turns it on timer ticks and releases everything at
// destruction; and DeleteViewTexture, which texture replacement shares.
#include <GL/gl.h>

#include "shell/frame.h"
#include "texture/texture.h"
#include "view/view.h"

const WCHAR szViewClassName[] = TEXT("Lumette_Child");
const WCHAR szRecordProperty[] = TEXT("OurDataStructure");

HWND CreateViewWindow() {
  return CreateWindowExW(WS_EX_MDICHILD, szViewClassName, TEXT("Lumette Client"),
                         WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, g_hwndMDIClient, NULL, GetModuleHandleW(NULL), NULL);
}

OurDataStructure* GetViewRecord(HWND hWnd) {
  return static_cast<OurDataStructure*>(GetPropW(hWnd, szRecordProperty));
}

void DeleteViewTexture(HWND hWnd, OurDataStructure* data) {
  if (data->texture == 0) return;
  HDC dc = GetWindowDC(hWnd);
  wglMakeCurrent(dc, data->hRC);
  glDeleteTextures(1, &data->texture);
  ReleaseDC(hWnd, dc);
  data->texture = 0;
}

// WM_CREATE: the record, then the context, then the record on the window,
// then the projection (ResizeView finds the context through the property).
// False when the record cannot be allocated: the window is not made.
static BOOL OnCreate(HWND hWnd) {
  DragAcceptFiles(hWnd, TRUE);
  OurDataStructure* data =
      static_cast<OurDataStructure*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(OurDataStructure)));
  if (data == NULL) {
    DragAcceptFiles(hWnd, FALSE);
    return FALSE;
  }
  data->hRC = CreateViewContext(hWnd);
  data->texture = 0;
  data->xrot = 0.0f;
  data->yrot = 0.0f;
  SetPropW(hWnd, szRecordProperty, data);
  ResizeView(hWnd);
  return TRUE;
}

// WM_WINDOWPOSCHANGED: only a change of size needs a new projection.
static void OnWindowPosChanged(HWND hWnd, const WINDOWPOS* pos) {
  if (pos == NULL || !(pos->flags & SWP_NOSIZE)) {
    ResizeView(hWnd);
    InvalidateRect(hWnd, NULL, TRUE);
  }
}

static void OnPaint(HWND hWnd) {
  OurDataStructure* data = GetViewRecord(hWnd);
  PAINTSTRUCT Ps;
  HDC dc = BeginPaint(hWnd, &Ps);
  DrawScene(data, dc);
  SwapBuffers(dc);
  EndPaint(hWnd, &Ps);
}

// One degree more about each axis. The angles stay in [0, 360): a float that
// only grew would stop changing at 2^24 degrees (19 days of ticks) and the
// cube would stand still; a whole turn less draws the same picture.
static void OnTimer(HWND hWnd) {
  OurDataStructure* data = GetViewRecord(hWnd);
  if (data == NULL) return;
  data->xrot += 1.0f;
  data->yrot += 1.0f;
  if (data->xrot >= 360.0f) data->xrot -= 360.0f;
  if (data->yrot >= 360.0f) data->yrot -= 360.0f;
  InvalidateRect(hWnd, NULL, TRUE);
}

// WM_DESTROY: the texture while the context that owns it still exists, then
// the context, then the record.
static void OnDestroy(HWND hWnd) {
  OurDataStructure* data = GetViewRecord(hWnd);
  if (data == NULL) return;
  DeleteViewTexture(hWnd, data);
  if (data->hRC != NULL) wglDeleteContext(data->hRC);
  RemovePropW(hWnd, szRecordProperty);
  HeapFree(GetProcessHeap(), 0, data);
}

LRESULT CALLBACK ViewWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      if (!OnCreate(hWnd)) return -1;
      break;
    case WM_WINDOWPOSCHANGED:
      OnWindowPosChanged(hWnd, reinterpret_cast<const WINDOWPOS*>(lParam));
      break;
    case WM_PAINT:
      OnPaint(hWnd);
      return 0;
    case WM_TIMER:
      OnTimer(hWnd);
      break;
    case WM_ERASEBKGND:
      return 0;
    case WM_DROPFILES:
      return ViewDropFiles(hWnd, reinterpret_cast<HDROP>(wParam));
    case WM_DESTROY:
      OnDestroy(hWnd);
      break;
  }
  return DefMDIChildProcW(hWnd, message, wParam, lParam);
}
