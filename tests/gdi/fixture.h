// The bitmap tests' fixture: the BMP writer (tools/bmp_writer) for exactly
// the bytes a case needs, and the helpers that turn a loaded bitmap back
// into a picture to compare.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dib_request.h"
#include "gdi/bitmap.h"
#include "testing.h"
#include "tools/bmp_writer/bmp_writer.h"
#include "win32.h"
#include "window/handles.h"

namespace bmptest {

using bmp_writer::Bytes;
using bmp_writer::put16;
using bmp_writer::put32;
using bmp_writer::write;
using BmpLayout = bmp_writer::Layout;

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

// Bytes in a stored row of `width` pixels.
inline std::size_t stored_stride(int width) {
  return (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
}

// Reads a loaded bitmap back through GetObjectW and GetDIBits (24 bits,
// bottom-up), as the texture loader does.
inline Picture read_back(HBITMAP bitmap, HDC dc) {
  BITMAP bm{};
  EXPECT_EQ(GetObjectW(bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
  Picture p{bm.bmWidth, bm.bmHeight, {}};
  const std::size_t stride = stored_stride(bm.bmWidth);
  std::vector<std::uint8_t> rows(stride * bm.bmHeight);
  BITMAPINFO bmi = dib_request(bm.bmWidth, bm.bmHeight, 24);
  EXPECT_EQ(GetDIBits(dc, bitmap, 0, bm.bmHeight, rows.data(), &bmi, DIB_RGB_COLORS), bm.bmHeight);
  for (int y = bm.bmHeight - 1; y >= 0; --y) {
    const std::uint8_t* r = rows.data() + stride * y;
    for (int x = 0; x < bm.bmWidth; ++x, r += 3)
      p.rgb.push_back(static_cast<std::uint32_t>(r[0]) | r[1] << 8 | r[2] << 16);
  }
  return p;
}

// Why the last load failed, kept: the next load says its own.
inline std::string load_failure() {
  return lumette::gdi::last_load_failure();
}

// Puts a streamed picture back together, and checks the bands as they come:
// the top band first, each right below the one before, none empty or over
// the band size it was given, every row's padding cleared.
class Collect : public lumette::gdi::RowSink {
 public:
  bool begin(int width, int height, int band_rows) override {
    ++begins;
    EXPECT_GE(band_rows, 1);
    picture = {width, height,
               std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, 0xdeadbeef)};
    band_rows_ = band_rows;
    next_top_ = height;
    return begin_answer;
  }
  bool rows(const lumette::bmp::Band& band) override {
    EXPECT_EQ(begins, 1) << "rows before begin";
    EXPECT_EQ(band.first + band.count, next_top_) << "band " << bands << " is not right below the one before";
    EXPECT_GE(band.count, 1);
    EXPECT_LE(band.count, band_rows_);
    EXPECT_GE(band.first, 0);
    EXPECT_EQ(band.stride, stored_stride(picture.width));
    ++bands;
    next_top_ = band.first;
    if (band.first < 0 || band.first + band.count > picture.height) return false;
    for (int y = band.first; y < band.first + band.count; ++y) {
      const std::uint8_t* r = band.row(y);
      std::uint32_t* out = &picture.rgb[static_cast<std::size_t>(picture.height - 1 - y) * picture.width];
      for (int x = 0; x < picture.width; ++x, r += 3)
        out[x] = static_cast<std::uint32_t>(r[0]) | r[1] << 8 | r[2] << 16;
      for (std::size_t k = static_cast<std::size_t>(picture.width) * 3; k < band.stride; ++k)
        EXPECT_EQ(band.row(y)[k], 0) << "pad byte of row " << y;
    }
    if (after_rows) after_rows();
    return bands != stop_after;
  }
  // Every row came, once.
  bool complete() const { return begins == 1 && next_top_ == 0; }

  Picture picture;
  int begins = 0, bands = 0;
  bool begin_answer = true;
  int stop_after = -1;               // answer false to this many bands
  std::function<void()> after_rows;  // run after each band's rows are taken

 private:
  int band_rows_ = 0, next_top_ = -1;
};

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
