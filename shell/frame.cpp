// FrameWndProc: builds the menu bar and the MDI client, carries out the
// menu commands and posts the quit message when the frame goes away.
#include "shell/frame.h"

#include "texture/texture.h"
#include "view/view.h"

const WCHAR szFrameClassName[] = TEXT("Windows Tessel");

HWND g_hwndMDIClient = NULL;

namespace {

// The menu bar; a null text is a separator.
struct MenuEntry {
  UINT id;
  const WCHAR* text;
};

struct PopupEntry {
  const WCHAR* text;
  const MenuEntry* items;
  int count;
};

const MenuEntry kFileItems[] = {
    {IDM_LOAD_BITMAP, TEXT("&Load Bitmap")},
    {0, NULL},
    {IDM_EXIT, TEXT("E&xit")},
};
const MenuEntry kTimerItems[] = {
    {IDM_START_TIMER, TEXT("&Start Timer")},
    {IDM_STOP_TIMER, TEXT("Stop &Timer")},
};
const MenuEntry kWindowItems[] = {
    {IDM_NEW_WINDOW, TEXT("&New OpenGL window")},
    {0, NULL},
    {IDM_TILE, TEXT("&Tile")},
    {IDM_CASCADE, TEXT("&Cascade")},
};
const PopupEntry kMenuBar[] = {
    {TEXT("&File"), kFileItems, sizeof(kFileItems) / sizeof(kFileItems[0])},
    {TEXT("&Timers"), kTimerItems, sizeof(kTimerItems) / sizeof(kTimerItems[0])},
    {TEXT("&Windows"), kWindowItems, sizeof(kWindowItems) / sizeof(kWindowItems[0])},
};

}  // namespace

static HMENU BuildMenuBar() {
  HMENU bar = CreateMenu();
  for (const PopupEntry& popup : kMenuBar) {
    HMENU menu = CreatePopupMenu();
    for (int i = 0; i < popup.count; ++i) {
      const MenuEntry& item = popup.items[i];
      if (item.text == NULL)
        AppendMenuW(menu, MF_SEPARATOR, 0, NULL);
      else
        AppendMenuW(menu, 0, item.id, item.text);
    }
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), popup.text);
  }
  return bar;
}

static void OnCreate(HWND hWnd) {
  DragAcceptFiles(hWnd, TRUE);
  SetMenu(hWnd, BuildMenuBar());

  // The window list goes at the foot of the File popup.
  CLIENTCREATESTRUCT ccs;
  ccs.hWindowMenu = GetSubMenu(GetMenu(hWnd), 0);
  ccs.idFirstChild = IDM_FIRST_CHILD;
  g_hwndMDIClient = CreateWindowExW(
      0, TEXT("mdiclient"), NULL, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL, 0, 0, 0,
      0, hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(1)), GetModuleHandleW(NULL), &ccs);
}

HWND GetActiveView() {
  return reinterpret_cast<HWND>(SendMessageW(g_hwndMDIClient, WM_MDIGETACTIVE, 0, 0));
}

static void OnCommand(HWND hWnd, UINT id) {
  switch (id) {
    case IDM_LOAD_BITMAP:
      LoadBitmapCommand(hWnd);
      break;
    case IDM_EXIT:
      DestroyWindow(hWnd);
      break;
    case IDM_START_TIMER: {
      HWND view = GetActiveView();
      if (view != NULL) SetTimer(view, VIEW_TIMER_ID, VIEW_TIMER_MS, NULL);
      break;
    }
    case IDM_STOP_TIMER: {
      HWND view = GetActiveView();
      if (view != NULL) KillTimer(view, VIEW_TIMER_ID);
      break;
    }
    case IDM_NEW_WINDOW:
      CreateViewWindow();
      break;
    case IDM_TILE:
      SendMessageW(g_hwndMDIClient, WM_MDITILE, MDITILE_VERTICAL, 0);
      break;
    case IDM_CASCADE:
      SendMessageW(g_hwndMDIClient, WM_MDICASCADE, 0, 0);
      break;
  }
}

LRESULT CALLBACK FrameWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      OnCreate(hWnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_COMMAND:
      // Every command, handled or not, also goes on to the default frame
      // processing: that is how the window list activates a view.
      OnCommand(hWnd, LOWORD(wParam));
      break;
    case WM_DROPFILES:
      return FrameDropFiles(reinterpret_cast<HDROP>(wParam));
  }
  return DefFrameProcW(hWnd, g_hwndMDIClient, message, wParam, lParam);
}
