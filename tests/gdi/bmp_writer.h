// A tiny BMP writer for fixtures: exactly the bytes a case needs, and the
// helpers that turn a loaded bitmap back into a picture to compare.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "testing.h"
#include "win32.h"
#include "window/handles.h"

namespace bmptest {

using Bytes = std::vector<std::uint8_t>;

struct BmpLayout {
  int width = 1;
  int height = 1;  // negative: rows top-down
  int bits = 24;
  std::uint32_t compression = BI_RGB;
  std::uint32_t header_size = 40;             // 12, 40, 52, 56, 108 or 124
  std::vector<std::uint32_t> palette;         // 0xRRGGBB
  std::optional<std::uint32_t> colours_used;  // default: palette.size()
  std::vector<std::uint32_t> masks;           // red, green, blue[, alpha]
  std::vector<Bytes> rows;                    // packed rows in file order; the writer pads them
  Bytes data;                                 // instead of rows: the pixel data as it stands (RLE)
  std::uint32_t cs_type = 0x73524742;         // v5: 'sRGB'
  std::uint8_t pad_byte = 0;                  // value of the bytes that pad rows
};

inline void put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline Bytes write(const BmpLayout& s) {
  const bool core = s.header_size == 12;
  const std::size_t entry = core ? 3 : 4;
  const bool masks_after = s.header_size == 40 && !s.masks.empty();
  const std::size_t palette_at = 14 + s.header_size + (masks_after ? 12 : 0);
  const std::size_t pixels_at = palette_at + s.palette.size() * entry;
  Bytes pixels = s.data;
  if (s.rows.size()) {
    const std::size_t stride = (static_cast<std::size_t>(s.width) * s.bits + 31) / 32 * 4;
    for (const Bytes& row : s.rows) {
      Bytes r = row;
      r.resize(stride, s.pad_byte);
      pixels.insert(pixels.end(), r.begin(), r.end());
    }
  }
  Bytes b(pixels_at + pixels.size());
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, static_cast<std::uint32_t>(b.size()));
  put32(b, 10, static_cast<std::uint32_t>(pixels_at));
  put32(b, 14, s.header_size);
  if (core) {
    put16(b, 18, static_cast<std::uint32_t>(s.width));
    put16(b, 20, static_cast<std::uint32_t>(s.height));
    put16(b, 22, 1);
    put16(b, 24, static_cast<std::uint32_t>(s.bits));
  } else {
    put32(b, 18, static_cast<std::uint32_t>(s.width));
    put32(b, 22, static_cast<std::uint32_t>(s.height));
    put16(b, 26, 1);
    put16(b, 28, static_cast<std::uint32_t>(s.bits));
    put32(b, 30, s.compression);
    put32(b, 34, static_cast<std::uint32_t>(s.data.size()));
    put32(b, 38, 2835);
    put32(b, 42, 2835);
    put32(b, 46, s.colours_used.value_or(static_cast<std::uint32_t>(s.palette.size())));
    // Masks sit at the same place either way: after a 40-byte header, or
    // inside a bigger one.
    for (std::size_t i = 0; i < s.masks.size(); ++i)
      if (masks_after ? i < 3 : 40 + 4 * (i + 1) <= s.header_size) put32(b, 14 + 40 + 4 * i, s.masks[i]);
    if (s.header_size >= 108) put32(b, 14 + 56, s.cs_type);
  }
  for (std::size_t i = 0; i < s.palette.size(); ++i) {
    const std::uint32_t c = s.palette[i];
    b[palette_at + i * entry] = static_cast<std::uint8_t>(c);
    b[palette_at + i * entry + 1] = static_cast<std::uint8_t>(c >> 8);
    b[palette_at + i * entry + 2] = static_cast<std::uint8_t>(c >> 16);
  }
  std::memcpy(b.data() + pixels_at, pixels.data(), pixels.size());
  return b;
}

// Packs palette indices of `bits` each into a row, first pixel in the high bits.
inline Bytes pack(std::initializer_list<unsigned> indices, int bits) {
  Bytes out((indices.size() * bits + 7) / 8);
  std::size_t bit = 0;
  for (unsigned v : indices) {
    out[bit / 8] |= static_cast<std::uint8_t>(v << (8 - bits - bit % 8));
    bit += bits;
  }
  return out;
}

// 24-bit pixels from 0xRRGGBB colours.
inline Bytes bgr(std::initializer_list<std::uint32_t> colours) {
  Bytes out;
  for (std::uint32_t c : colours) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
    out.push_back(static_cast<std::uint8_t>(c >> 16));
  }
  return out;
}

// Little-endian words of `size` bytes each.
inline Bytes words(std::initializer_list<std::uint32_t> values, int size) {
  Bytes out;
  for (std::uint32_t v : values)
    for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}

// A picture as 0xRRGGBB, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
  bool operator==(const Picture&) const = default;
};

inline std::string describe(const Picture& p) {
  std::string s = std::to_string(p.width) + "x" + std::to_string(p.height) + ":";
  char hex[16];
  for (std::size_t i = 0; i < p.rgb.size() && i < 64; ++i) {
    std::snprintf(hex, sizeof hex, "%s%06x", i % p.width == 0 ? " |" : " ", p.rgb[i]);
    s += hex;
  }
  return s;
}

// Reads a loaded bitmap back through GetObjectW and GetDIBits (24 bits,
// bottom-up), as the texture loader does.
inline Picture read_back(HBITMAP bitmap, HDC dc) {
  BITMAP bm{};
  EXPECT_EQ(GetObjectW(bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
  Picture p{bm.bmWidth, bm.bmHeight, {}};
  const std::size_t stride = (static_cast<std::size_t>(bm.bmWidth) * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> rows(stride * bm.bmHeight);
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = bm.bmWidth;
  bmi.bmiHeader.biHeight = bm.bmHeight;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 24;
  bmi.bmiHeader.biCompression = BI_RGB;
  EXPECT_EQ(GetDIBits(dc, bitmap, 0, bm.bmHeight, rows.data(), &bmi, DIB_RGB_COLORS), bm.bmHeight);
  for (int y = bm.bmHeight - 1; y >= 0; --y) {
    const std::uint8_t* r = rows.data() + stride * y;
    for (int x = 0; x < bm.bmWidth; ++x, r += 3)
      p.rgb.push_back(static_cast<std::uint32_t>(r[0]) | r[1] << 8 | r[2] << 16);
  }
  return p;
}

// A clean platform and a screen DC for each test.
class GdiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lumette::testing::use_null_backend();
    dc_ = GetDC(nullptr);
    ASSERT_NE(dc_, nullptr);
  }
  void TearDown() override {
    ReleaseDC(nullptr, dc_);
    // What a test left behind, so that the next one counts from zero.
    for (std::uintptr_t h : lumette::handle_table().handles_of(lumette::ObjectKind::bitmap))
      DeleteObject(reinterpret_cast<HGDIOBJ>(h));
    lumette::testing::reset_platform();
  }
  HDC dc_ = nullptr;
};

}  // namespace bmptest
