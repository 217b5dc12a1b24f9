/*
 * Converts between byte strings and UTF-16 in two flavours built on the same helpers. The
 * file-name pair keeps what it cannot decode: such a byte becomes one lone low surrogate, and the
 * way back turns that surrogate into the byte again. The text pair puts U+FFFD in those places
 * instead, so a name that needed it cannot be recovered from the result. Both directions scan once
 * from the front, decode_utf8 feeding append_utf16 and walk_utf16 feeding append_utf8.
 */
#include "runtime/filename.h"

#include <cstdint>

namespace lumette {
namespace {

// Decodes one UTF-8 sequence at `i`; returns the code point, or -1 when the
// bytes there are not a valid, shortest-form sequence.
long decode_utf8(std::string_view s, std::size_t& i) {
  // `i` must lie inside `s`. It moves only on success, so a caller that gets -1 has to step over a
  // byte itself or loop for ever.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra;
  long cp;
  long min;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return -1;
  }
  for (int k = 1; k <= extra; ++k) {
    if (i + k >= s.size()) return -1;
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  // `min` rejects overlong forms: C0 80 decodes to 0, below 0x80. Encoded surrogates are refused
  // too, so utf16_from_fs turns ED A0 80 into three escaped bytes, not into U+D800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  i += extra + 1;
  return cp;
}

void append_utf16(std::u16string& out, long cp) {
  if (cp >= 0x10000) {
    // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Walks UTF-16, calling `unit` for each code point and `lone` for each
// unpaired surrogate.
template <class Point, class Lone>
void walk_utf16(std::u16string_view s, Point point, Lone lone) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      point(0x10000 + ((static_cast<std::uint32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      // The pair's second unit is used up here, so it never reaches `lone`.
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      lone(c);
    } else {
      point(c);
    }
  }
}

}  // namespace

std::u16string utf16_from_fs(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const long cp = decode_utf8(bytes, i);
    if (cp < 0) {
      // Bytes below 0x80 always decode, so the escape falls within U+DC80..U+DCFF, the range
      // fs_from_utf16 turns back into bytes.
      out.push_back(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[i])));
      ++i;
    } else {
      append_utf16(out, cp);
    }
  }
  return out;
}

std::string fs_from_utf16(std::u16string_view name) {
  std::string out;
  out.reserve(name.size());
  walk_utf16(
      name, [&](std::uint32_t cp) { append_utf8(out, cp); },
      [&](char16_t c) {
        if (c >= 0xDC80 && c <= 0xDCFF)
          out.push_back(static_cast<char>(c - 0xDC00));  // an escaped raw byte
        else
          append_utf8(out, c);  // any other lone surrogate: kept in generalised UTF-8
      });
  return out;
}

std::string fs_from_utf16(const WCHAR* name) {
  if (!name) return {};
  std::size_t n = 0;
  while (name[n]) ++n;
  return fs_from_utf16(std::u16string_view(name, n));
}

std::string utf8_from_utf16(std::u16string_view text) {
  std::string out;
  walk_utf16(
      text, [&](std::uint32_t cp) { append_utf8(out, cp); }, [&](char16_t) { append_utf8(out, 0xFFFD); });
  return out;
}

std::u16string utf16_from_utf8(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const long cp = decode_utf8(text, i);
    // One U+FFFD for each byte that fails: a cut-off E2 82 gives two.
    if (cp < 0) {
      out.push_back(u'\uFFFD');
      ++i;
    } else {
      append_utf16(out, cp);
    }
  }
  return out;
}

}  // namespace lumette
