// WinMain: common controls, the two window classes, the frame, and the one
// message loop of the process.
#include "shell/frame.h"
#include "view/view.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, char* lpCmdLine, int nShowCmd) {
  INITCOMMONCONTROLSEX iccx;
  iccx.dwSize = sizeof(INITCOMMONCONTROLSEX);
  iccx.dwICC = ICC_BAR_CLASSES | ICC_DATE_CLASSES | ICC_COOL_CLASSES;
  InitCommonControlsEx(&iccx);

  WNDCLASSEXW WndClass = {};
  WndClass.cbSize = sizeof(WNDCLASSEXW);
  WndClass.style = CS_HREDRAW | CS_VREDRAW;
  WndClass.lpfnWndProc = ViewWndProc;
  WndClass.hIcon = LoadIconW(NULL, IDI_APPLICATION);
  WndClass.hCursor = LoadCursorW(NULL, IDC_ARROW);
  WndClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  WndClass.lpszClassName = szViewClassName;
  RegisterClassExW(&WndClass);

  WndClass = {};
  WndClass.cbSize = sizeof(WNDCLASSEXW);
  WndClass.style = 0;
  WndClass.lpfnWndProc = FrameWndProc;
  WndClass.hInstance = GetModuleHandleW(NULL);
  WndClass.hIcon = LoadIconW(NULL, IDI_APPLICATION);
  WndClass.hCursor = LoadCursorW(NULL, IDC_ARROW);
  WndClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  WndClass.lpszClassName = szFrameClassName;
  RegisterClassExW(&WndClass);

  // The frame stands 50 pixels in from every edge of the desktop.
  RECT R = {};
  GetClientRect(GetDesktopWindow(), &R);
  HWND frame = CreateWindowExW(0, szFrameClassName, TEXT("Lumette Example"), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                               R.left + 50, R.top + 50, (R.right - R.left) - 100, (R.bottom - R.top) - 100,
                               NULL, NULL, GetModuleHandleW(NULL), NULL);
  // Without a frame nothing would ever post the quit message.
  if (frame == NULL) return 1;

  MSG Msg;
  while (GetMessageW(&Msg, NULL, 0, 0)) {
    if (!TranslateMDISysAccel(g_hwndMDIClient, &Msg)) {
      TranslateMessage(&Msg);
      DispatchMessageW(&Msg);
    }
  }
  return 0;
}
