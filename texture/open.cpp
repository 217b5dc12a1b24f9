// File, Load Bitmap: the open-file dialog, then the picture onto the active
// view or onto a new one.
#include "shell/frame.h"
#include "texture/texture.h"

int ChooseFileToOpen(LPWSTR result, SIZE_T capacity, LPCWSTR description, LPCWSTR extension, LPCWSTR title,
                     HWND owner) {
  InitCommonControls();
  result[0] = 0;

  WCHAR FileName[OPEN_NAME_CHARS];
  wcscpy_s(FileName, OPEN_NAME_CHARS, TEXT("*."));
  wcscat_s(FileName, OPEN_NAME_CHARS, extension);

  // One pair, description and pattern, closed by an empty string: the
  // description, NUL, the pattern, NUL, and two NULs more. Each part goes
  // where the one before it ended. A description that leaves no room for
  // the rest gives an empty list instead, and nothing is written past it.
  WCHAR Filter[400];
  Filter[0] = 0;
  if (wcslen(description) + wcslen(FileName) + 4 <= 400) {
    wcscpy_s(Filter, 400, description);
    const SIZE_T n = wcslen(Filter);
    wcscpy_s(Filter + n + 1, 400 - n - 1, FileName);
    const SIZE_T m = n + 1 + wcslen(Filter + n + 1);
    wcscpy_s(Filter + m + 1, 400 - m - 1, TEXT(""));
    wcscpy_s(Filter + m + 2, 400 - m - 2, TEXT(""));
  }

  // Path and title share one buffer: it ends up holding the title, which
  // opens because the dialog leaves the current directory at its folder.
  OPENFILENAMEW OpenFN = {};
  OpenFN.lStructSize = sizeof(OPENFILENAMEW);
  OpenFN.hwndOwner = owner;
  OpenFN.hInstance = GetModuleHandleW(NULL);
  OpenFN.lpstrFilter = Filter;
  OpenFN.nFilterIndex = 1;
  OpenFN.lpstrFile = FileName;
  OpenFN.nMaxFile = OPEN_NAME_CHARS;
  OpenFN.lpstrFileTitle = FileName;
  OpenFN.nMaxFileTitle = OPEN_NAME_CHARS;
  OpenFN.lpstrTitle = title;
  OpenFN.lpstrDefExt = extension;
  OpenFN.lpfnHook = NULL;
  OpenFN.Flags = OFN_FILEMUSTEXIST | OFN_LONGNAMES;
  if (!GetOpenFileNameW(&OpenFN)) return 0;

  wcscpy_s(result, capacity, FileName);
  return static_cast<int>(OpenFN.nFilterIndex);
}

void LoadBitmapCommand(HWND frame) {
  WCHAR FileName[OPEN_NAME_CHARS];
  // The file is picked first: a view is only made once there is one.
  if (ChooseFileToOpen(FileName, OPEN_NAME_CHARS, TEXT("BMP file:"), TEXT("BMP"), TEXT("BMP FILE TO LOAD"),
                       frame) == 0)
    return;

  HWND target = GetActiveView();
  if (target == NULL) target = CreateViewWindow();
  if (target != NULL) ReplaceViewTexture(target, FileName);
}
