// The frame window: the menu bar, the MDI client and the commands.
#pragma once

#include "shell/win32api.h"

// Menu command identifiers.
#define IDM_LOAD_BITMAP 101
#define IDM_EXIT 105
#define IDM_START_TIMER 201
#define IDM_STOP_TIMER 202
#define IDM_NEW_WINDOW 301
#define IDM_TILE 27
#define IDM_CASCADE 26

// The window list at the foot of the File popup starts at this identifier.
#define IDM_FIRST_CHILD 50000

extern const WCHAR szFrameClassName[];

// The MDI client, set once when the frame is created.
extern HWND g_hwndMDIClient;

LRESULT CALLBACK FrameWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// The MDI client's active view window, or null when none is open.
HWND GetActiveView();
