// A decoder for Windows bitmap (.bmp) files, from bytes in memory. Pure
// C++: no handles, no files, no globals. The file is untrusted input.
//
// What it reads:
//   headers   core (12 bytes), info (40), v2 (52), v3 (56), v4 (108), v5 (124)
//   depths    1, 4, 8 (palette), 16, 24, 32 bits a pixel
//   encodings BI_RGB, BI_RLE8 (8 bits), BI_RLE4 (4 bits), BI_BITFIELDS (16, 32)
//   rows      bottom-up, or top-down with a negative height (not with RLE)
//
// What it refuses, each with a reason: embedded JPEG or PNG, OS/2 v2
// headers (16 and 64 bytes), 2 and 64 bits a pixel, BI_ALPHABITFIELDS and
// OS/2 Huffman or RLE24, v5 files that name a colour profile (embedded or
// linked: we do no colour management, and the raw numbers may then be the
// wrong colours), bit fields that are empty, not contiguous or overlapping,
// a picture over kMaxPixels, and any header, palette or pixel data that does
// not lie inside the file.
//
// Choices where files bend the format:
//   - uncompressed pixel data shorter than the rows it declares: refused;
//   - an RLE stream that ends early (no end-of-bitmap marker, or cut off):
//     what it holds is kept; runs, absolute runs and deltas that reach past
//     the right edge are clipped to the row, and the stream stops at the top;
//   - pixels an RLE stream never sets (deltas, early ends of line or
//     bitmap) take palette colour 0, as in a zero-filled palette bitmap;
//   - a palette index beyond the palette reads black;
//   - a core header's palette ends where the pixel data begins when that is
//     short of the full 2^bits entries;
//   - the file size field, biSizeImage of uncompressed data, densities and
//     the alpha channel are ignored; colour channels of other widths than 8
//     bits are scaled to 0..255 with rounding.
//
// The result is always 24-bit rows (blue, green, red), bottom row first,
// each row padded with zero bytes to a multiple of four: the layout of a
// 24-bit DIB, so handing it to a caller that asks for 24-bit rows is a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumette::bmp {

// Largest picture accepted, width times height: 64 Mi pixels (8192 x 8192),
// 192 MiB once decoded. Each side must also be at most kMaxSide.
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 26;
inline constexpr std::int64_t kMaxSide = std::int64_t{1} << 24;
// At most this much RLE data is read; a longer stream is taken as cut off.
inline constexpr std::uint64_t kMaxRleBytes = kMaxPixels * 4;

enum class Encoding { rgb, rle8, rle4, bitfields };

// What the headers say, checked: every offset and size here lies inside
// the file whose size parse() was given.
struct Header {
  int width = 0;
  int height = 0;  // always positive
  bool top_down = false;
  int bits = 0;
  Encoding encoding = Encoding::rgb;
  std::uint32_t masks[3] = {};  // red, green, blue, for 16 and 32 bits
  std::uint64_t palette_offset = 0;
  int palette_entries = 0;  // entries read, at most 2^bits (0 above 8 bits)
  int palette_entry_size = 4;
  std::uint64_t pixel_offset = 0;
  std::uint64_t pixel_bytes = 0;    // uncompressed: rows x stride; RLE: bytes to read
  std::uint64_t source_stride = 0;  // uncompressed rows in the file
  // The file's rows are already the stored form: 24 bits, BI_RGB, bottom-up.
  bool rows_as_stored() const { return bits == 24 && encoding == Encoding::rgb && !top_down; }
};

// A block of pixel memory. Large blocks are mapped on their own and asked
// for huge pages: a fresh 48 MiB picture then costs a few faults instead of
// twelve thousand, which is most of the time of a load.
class Pixels {
 public:
  Pixels() = default;
  // Null when there is not enough memory.
  static Pixels allocate(std::size_t size);
  Pixels(Pixels&& other) noexcept : data_(other.data_), mapped_(other.mapped_) {
    other.data_ = nullptr;
    other.mapped_ = 0;
  }
  Pixels& operator=(Pixels&& other) noexcept;
  Pixels(const Pixels&) = delete;
  Pixels& operator=(const Pixels&) = delete;
  ~Pixels() { release(); }

  std::uint8_t* get() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  void release();
  std::uint8_t* data_ = nullptr;
  std::size_t mapped_ = 0;  // length of the mapping; 0 for the C heap
};

// Some rows of a picture in the stored form: its rows [first, first +
// count), counted from the bottom, `stride` bytes apart, row `first` at
// `data`. A whole picture is one band; a loader that hands a picture out a
// piece at a time decodes each piece into a band of its own.
struct Band {
  std::uint8_t* data = nullptr;
  std::size_t stride = 0;
  int first = 0;
  int count = 0;
  std::uint8_t* row(int y) const { return data + static_cast<std::size_t>(y - first) * stride; }
};

// A decoded picture: 24-bit rows, bottom row first, `stride` bytes apart.
struct Image {
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  Pixels pixels;
  std::size_t size() const { return stride * static_cast<std::size_t>(height); }
  // Its rows [first, first + count).
  Band band(int first, int count) const {
    return {pixels.get() + static_cast<std::size_t>(first) * stride, stride, first, count};
  }
};

// Bytes in a stored row of a picture `width` wide.
std::size_t stored_stride(int width);

// Bytes in a row of `width` pixels of `bits` each, padded to four bytes.
constexpr std::uint64_t row_stride(std::uint64_t width, unsigned bits) {
  return (width * bits + 31) / 32 * 4;
}

// Outcome: empty `reason` is success. `out_of_memory` tells a refusal for
// lack of memory from one for the file's content.
struct Status {
  std::string reason;
  bool out_of_memory = false;
  explicit operator bool() const { return reason.empty(); }
};

// Reads and checks the headers. `head` holds the first `head_size` bytes of
// a file of `file_size` bytes; it must reach at least to the end of the
// palette (kHeadBytes is always enough).
inline constexpr std::size_t kHeadBytes = 14 + 124 + 12 + 256 * 4;
Status parse(const std::uint8_t* head, std::size_t head_size, std::uint64_t file_size, Header& out);

// Allocates `image` for the header's picture (rows not filled).
Status allocate(const Header& header, Image& image);

// The file's rows that hold the picture's rows [first, first + count)
// (counted from the bottom): `count` of them from the one returned,
// counted in the file's order. Uncompressed rows only.
int file_row_of(const Header& header, int first, int count);

// Turns an RLE stream into `image` (allocated by allocate()). `palette`
// points at the palette (palette_offset in the file), `data` at the
// stream, of which `size` bytes are there (fewer than pixel_bytes means
// the stream was cut off).
void decode_rle(const Header& header, const std::uint8_t* palette, const std::uint8_t* data, std::size_t size,
                Image& image);

// Uncompressed rows (everything but RLE) turned into the stored rows a few
// at a time, for a loader that reads the file in pieces, from one thread or
// several (decode() is const). `palette` points at the header's palette
// (palette_offset in the file) and is read once, here.
class RowDecoder {
 public:
  RowDecoder(const Header& header, const std::uint8_t* palette);
  // Decodes `rows` rows of the file, `source_stride` apart from `src`; the
  // first of them is the file's row `first`, counted in the file's order.
  // The picture's rows they hold must lie in `out`.
  void decode(const std::uint8_t* src, int first, int rows, const Band& out) const;

 private:
  const Header& h_;
  std::uint32_t palette_[256] = {};  // blue | green << 8 | red << 16; black past the file's
  std::vector<std::uint32_t> lut_;   // 16 bits: every value's colour
  bool plain32_ = false;             // 32 bits in the usual places
};

}  // namespace lumette::bmp
