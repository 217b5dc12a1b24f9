// Pictures on the cube: the bitmap texture loader, texture replacement, the
// two drop paths and the Load Bitmap command.
#pragma once

#include "shell/win32api.h"
#include "view/view.h"

// Length of the drop paths' name buffer, and of the Load Bitmap command's.
#define DROP_NAME_CHARS 260
#define OPEN_NAME_CHARS 256

// Makes a texture from a bitmap file in the view's own context and returns
// its name; 0 when the file does not load or the view has no context.
UINT LoadBitmapTexture(LPCWSTR fileName, HWND hWnd, OurDataStructure* data);
// Size in bytes of the loader's pixel buffer for a width x height bitmap:
// the block is sized at 4 bytes a pixel, for rows of the width raised to a
// multiple of 4, although the loader fills it with 24-bit rows (3 bytes a
// pixel, each row padded to a multiple of 4 bytes), which always fit. False
// when the size does not fit in 32 bits (the header's biSizeImage).
BOOL BitmapBufferSize(LONG width, LONG height, SIZE_T* bytes);

// Replaces the view's texture with one made from the named file (the old
// one is deleted first; when the file does not load the view has none).
void ReplaceViewTexture(HWND hWnd, LPCWSTR fileName);
// The name test of the drop paths: ".bmp" or ".BMP" anywhere in it.
bool IsBitmapName(LPCWSTR name);

// WM_DROPFILES at a view window, and at the frame; both return 0.
LRESULT ViewDropFiles(HWND hWnd, HDROP hDrop);
LRESULT FrameDropFiles(HDROP hDrop);

// Runs the open-file dialog; 0 on cancel or failure, else the filter index.
// `result` is emptied first and receives the chosen name.
int ChooseFileToOpen(LPWSTR result, SIZE_T capacity, LPCWSTR description, LPCWSTR extension, LPCWSTR title,
                     HWND owner);
// File, Load Bitmap: a picked file onto the active view, or onto a new one.
void LoadBitmapCommand(HWND frame);
