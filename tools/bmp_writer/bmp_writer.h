// The one BMP writer of the tests, the benchmarks and the tools: exactly the
// bytes a layout asks for (any header the loader reads, palettes, masks,
// padded rows or raw RLE data), and the common case of an uncompressed
// picture. Plain C++, so that programs that see nothing of Lumette (the
// benchmarks' Qt peer) use it too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bmp_writer {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kRgb = 0;  // BI_RGB

struct Layout {
  int width = 1;
  int height = 1;  // negative: rows top-down
  int bits = 24;
  std::uint32_t compression = kRgb;
  std::uint32_t header_size = 40;             // 12, 40, 52, 56, 108 or 124
  std::vector<std::uint32_t> palette;         // 0xRRGGBB
  std::optional<std::uint32_t> colours_used;  // default: palette.size()
  std::vector<std::uint32_t> masks;           // red, green, blue[, alpha]
  std::vector<Bytes> rows;                    // packed rows in file order; the writer pads them
  Bytes data;                                 // instead of rows: the pixel data as it stands (RLE)
  std::optional<std::uint32_t> image_size;    // biSizeImage; default: data.size()
  std::uint32_t cs_type = 0x73524742;         // v5: 'sRGB'
  std::uint8_t pad_byte = 0;                  // value of the bytes that pad rows
};

// Bytes in a row of `width` pixels of `bits`, padded to four bytes.
inline std::size_t stride(int width, int bits) {
  return (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
}

inline void put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline Bytes write(const Layout& s) {
  const bool core = s.header_size == 12;
  const std::size_t entry = core ? 3 : 4;
  const bool masks_after = s.header_size == 40 && !s.masks.empty();
  const std::size_t palette_at = 14 + s.header_size + (masks_after ? 12 : 0);
  const std::size_t pixels_at = palette_at + s.palette.size() * entry;
  Bytes pixels = s.data;
  if (s.rows.size()) {
    const std::size_t row_bytes = stride(s.width, s.bits);
    for (const Bytes& row : s.rows) {
      Bytes r = row;
      r.resize(row_bytes, s.pad_byte);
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
    put32(b, 34, s.image_size.value_or(static_cast<std::uint32_t>(s.data.size())));
    put32(b, 38, 2835);  // 72 dpi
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
  if (!pixels.empty()) std::memcpy(b.data() + pixels_at, pixels.data(), pixels.size());
  return b;
}

// An uncompressed picture, bottom row first in the file: 24 or 32 bits a
// pixel (the fourth byte 0xff), or 8 with a palette of the colours used in
// the order they first appear (at most 256). `top_first` holds the
// colours as 0xRRGGBB, top row first.
inline Bytes picture(int width, int height, const std::vector<std::uint32_t>& top_first, int bits = 24) {
  Layout s;
  s.width = width;
  s.height = height;
  s.bits = bits;
  std::map<std::uint32_t, std::uint8_t> index;
  if (bits == 8)
    for (std::uint32_t c : top_first)
      if (index.emplace(c, static_cast<std::uint8_t>(s.palette.size())).second) s.palette.push_back(c);
  for (int y = height - 1; y >= 0; --y) {
    Bytes row;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = top_first[static_cast<std::size_t>(y) * width + x];
      if (bits == 8) {
        row.push_back(index[c]);
        continue;
      }
      row.push_back(static_cast<std::uint8_t>(c));
      row.push_back(static_cast<std::uint8_t>(c >> 8));
      row.push_back(static_cast<std::uint8_t>(c >> 16));
      if (bits == 32) row.push_back(0xff);
    }
    s.rows.push_back(std::move(row));
  }
  s.image_size = static_cast<std::uint32_t>(stride(width, bits) * height);
  return write(s);
}

// Writes the bytes to a file; false when it cannot be written whole.
inline bool save(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace bmp_writer
