// The Win32 API as the application sees it, the one header it includes for
// it. On Windows that is the system itself: <windows.h> and the parts it
// leaves out, the common controls above all. The build defines UNICODE, so
// TEXT("...") is a wide literal and every name the application uses is its
// W form; NOMINMAX keeps <windows.h> from defining min and max as macros.
// Everywhere else it is the platform layer's win32.h, which provides the same
// names on the desktop's own parts, with WCHAR as char16_t.
#pragma once

#ifdef _WIN32
// <windows.h> first: the others build on it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <wchar.h>
// clang-format on
#else
#include "win32.h"
#endif
