// Texture replacement and the two drop paths that end in it.
#include "texture/texture.h"

void ReplaceViewTexture(HWND hWnd, LPCWSTR fileName) {
  OurDataStructure* data = GetViewRecord(hWnd);
  if (data == NULL) return;

  // The old texture goes first, in the context that owns it.
  DeleteViewTexture(hWnd, data);
  data->texture = LoadBitmapTexture(fileName, hWnd, data);
  InvalidateRect(hWnd, NULL, TRUE);
}

bool IsBitmapName(LPCWSTR name) {
  return wcsstr(name, TEXT(".bmp")) != NULL || wcsstr(name, TEXT(".BMP")) != NULL;
}

// The first dropped name into szFilename. False when there is none, or
// when it does not fit: a name cut short could name another file.
static BOOL TakeFirstDroppedName(HDROP hDrop, WCHAR* szFilename) {
  szFilename[0] = 0;
  const UINT length = DragQueryFileW(hDrop, 0, NULL, 0);
  DragQueryFileW(hDrop, 0, szFilename, DROP_NAME_CHARS);
  DragFinish(hDrop);
  return length != 0 && length < DROP_NAME_CHARS;
}

LRESULT ViewDropFiles(HWND hWnd, HDROP hDrop) {
  WCHAR szFilename[DROP_NAME_CHARS];
  if (!TakeFirstDroppedName(hDrop, szFilename) || !IsBitmapName(szFilename)) return 0;
  ReplaceViewTexture(hWnd, szFilename);
  return 0;
}

LRESULT FrameDropFiles(HDROP hDrop) {
  WCHAR szFilename[DROP_NAME_CHARS];
  if (!TakeFirstDroppedName(hDrop, szFilename) || !IsBitmapName(szFilename)) return 0;
  // Always a new view, even when others are open. When it cannot be made,
  // ReplaceViewTexture finds no record and stops.
  HWND view = CreateViewWindow();
  ReplaceViewTexture(view, szFilename);
  return 0;
}
