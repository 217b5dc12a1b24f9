// File names: the application's names are UTF-16, a Linux file name is
// bytes. Valid UTF-8 maps to UTF-16 and back; a byte that is not part of
// valid UTF-8 becomes a lone surrogate U+DC80..U+DCFF, so every name the
// file system allows survives the trip in both directions.
#pragma once

#include <string>
#include <string_view>

#include "win32.h"

namespace lumette {

std::u16string utf16_from_fs(std::string_view bytes);
std::string fs_from_utf16(std::u16string_view name);
// For NUL-terminated UTF-16 (null gives an empty string).
std::string fs_from_utf16(const WCHAR* name);

// Plain text (menu texts, captions) both ways; invalid input is replaced,
// not escaped.
std::string utf8_from_utf16(std::u16string_view text);
std::u16string utf16_from_utf8(std::string_view text);

}  // namespace lumette
