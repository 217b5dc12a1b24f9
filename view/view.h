// View windows: the MDI children that each own an OpenGL context, at most
// one texture and the two angles the cube is turned by.
#pragma once

#include "shell/win32api.h"

// The record of one view window, attached to it as the property
// "OurDataStructure" from WM_CREATE to WM_DESTROY.
struct OurDataStructure {
  HGLRC hRC;     // the view's own rendering context; null when none could be made
  UINT texture;  // OpenGL texture name in hRC; 0 = none
  FLOAT xrot;    // degrees about X, in [0, 360): one more each timer tick
  FLOAT yrot;    // degrees about Y, in [0, 360): one more each timer tick
};

// The view windows' animation timer: identifier and period.
#define VIEW_TIMER_ID 1
#define VIEW_TIMER_MS 100

// Class name of the view windows, and the name of the property that holds
// their record.
extern const WCHAR szViewClassName[];
extern const WCHAR szRecordProperty[];

// Opens a new view window in the MDI client; null when it cannot be made.
// When it returns a window, the record is attached, with texture 0.
HWND CreateViewWindow();
LRESULT CALLBACK ViewWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// The record of a view window, or null.
OurDataStructure* GetViewRecord(HWND hWnd);

// Deletes the view's texture, if it has one, in the view's own context (the
// one that owns it), and leaves the record with texture 0.
void DeleteViewTexture(HWND hWnd, OurDataStructure* data);

// Draws one frame of the cube into dc's window; never swaps. Does nothing
// without a record or without a texture.
void DrawScene(const OurDataStructure* data, HDC dc);

// Gives the window its pixel format and a new context with the scene's
// fixed state; null on failure.
HGLRC CreateViewContext(HWND hWnd);
// Matches viewport and projection to the window's outer size.
void ResizeView(HWND hWnd);
