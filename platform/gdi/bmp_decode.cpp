/*
 * Checks a BMP file's headers and turns its rows into one stored form: 24-bit blue-green-red,
 * bottom row first, padding cleared. parse comes first, because the row lengths, masks, palette
 * position and sizes it puts in the Header are used afterwards without being tested again.
 * Uncompressed rows then go through a RowDecoder, which builds its tables once and can decode
 * separate bands. RLE streams go through decode_rle, which needs a whole allocated Image, since
 * the stream may jump about in it. Picture memory comes from Pixels, which uses malloc for small
 * blocks and huge-page-aligned mappings for big ones.
 */
#include "gdi/bmp_decode.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace lumette::bmp {
namespace {

constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiJpeg = 4, kBiPng = 5,
                        kBiAlphaBitfields = 6;
constexpr std::uint32_t kProfileLinked = 0x4C494E4B;    // 'LINK'
constexpr std::uint32_t kProfileEmbedded = 0x4D424544;  // 'MBED'
constexpr std::uint64_t kFileHeader = 14;

// Put together from single bytes, so the fields may lie at odd addresses in the file.
std::uint16_t u16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
// Each byte is widened to unsigned before its shift: a byte of 0x80 or more shifted by 24 would
// not fit a signed int.
std::uint32_t u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::int32_t s32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(u32(p));
}

// The false says that memory was not the cause, so the caller reports a bad format.
Status refuse(std::string why) {
  return Status{std::move(why), false};
}

// A colour channel given by a bit mask: where it sits and how wide it is.
struct Channel {
  unsigned shift = 0;
  unsigned bits = 0;
  // A 5-bit channel gives 31. The full width is answered apart because shifting a 32-bit value by
  // 32 is undefined.
  std::uint32_t max() const { return bits >= 32 ? 0xffffffffu : (1u << bits) - 1; }
  // Scales a channel value to 0..255 with rounding.
  std::uint8_t scale(std::uint32_t v) const {
    if (bits == 8) return static_cast<std::uint8_t>(v);
    // The product is 64-bit because a channel may be up to 32 bits wide. With 5 bits, 16 becomes
    // (16 * 255 + 15) / 31 = 132, and 31 becomes 255. The mask must not be empty, or this would
    // divide by zero.
    const std::uint64_t m = max();
    return static_cast<std::uint8_t>((std::uint64_t{v} * 255 + m / 2) / m);
  }
};

// 0x03e0 gives shift 5 and 5 bits. Counting the set bits gives the width only for a mask without
// gaps, which check_masks sees to for masks read from a file.
Channel channel_of(std::uint32_t mask) {
  Channel c;
  c.shift = static_cast<unsigned>(std::countr_zero(mask));
  c.bits = static_cast<unsigned>(std::popcount(mask));
  return c;
}

// Shifted down, an unbroken mask is one less than a power of two: 0x03e0 becomes 0x1f, and 0x1f &
// 0x20 is 0. A mask with a gap such as 5 leaves 5 & 6 = 4. The mask must not be 0, since the shift
// would then be by 32.
bool contiguous(std::uint32_t mask) {
  const std::uint32_t low = mask >> std::countr_zero(mask);
  return (low & (low + 1)) == 0;
}

const char* mask_name(int i) {
  return i == 0 ? "red" : i == 1 ? "green" : "blue";
}

// The order of the tests matters: an empty mask has to be refused before contiguous sees it. What
// passes here is what channel_of and scale count on.
Status check_masks(const std::uint32_t masks[3], std::uint32_t alpha, int bits) {
  const std::uint64_t limit = bits == 16 ? 0xffffu : 0xffffffffu;
  // The alpha field is never read: only the colours must not overlap it.
  std::uint32_t seen = static_cast<std::uint32_t>(alpha & limit);
  for (int i = 0; i < 3; ++i) {
    const std::uint32_t m = masks[i];
    if (m == 0) return refuse(std::string("the ") + mask_name(i) + " bit field is empty");
    if (m > limit) return refuse(std::string("the ") + mask_name(i) + " bit field lies outside the pixel");
    if (!contiguous(m)) return refuse(std::string("the ") + mask_name(i) + " bit field is not contiguous");
    if (seen & m) return refuse("the bit fields overlap");
    seen |= m;
  }
  return {};
}

// Packs each entry with blue in the low byte, the order put3 and put4 write out. The step is the
// entry size, so the fourth byte of a four-byte entry is skipped. Entries beyond palette_entries
// are left as the caller set them.
void read_palette(const Header& h, const std::uint8_t* p, std::uint32_t* entry) {
  for (int i = 0; i < h.palette_entries; ++i, p += h.palette_entry_size)
    entry[i] = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16;
}

inline void put3(std::uint8_t* d, std::uint32_t bgr) {
  d[0] = static_cast<std::uint8_t>(bgr);
  d[1] = static_cast<std::uint8_t>(bgr >> 8);
  d[2] = static_cast<std::uint8_t>(bgr >> 16);
}

// Copies the value in the processor's own byte order, so blue lands first only on a little-endian
// machine.
inline void store32(std::uint8_t* d, std::uint32_t v) {
  std::memcpy(d, &v, 4);
}

// Writes `n` pixels of packed colours from `next()` to a row. All but the
// last go as four-byte stores whose fourth byte the next pixel overwrites.
template <class Next>
inline void emit_row(std::uint8_t* d, int n, Next&& next) {
  // The last pixel is written as exactly three bytes: a width that is a multiple of four has no
  // padding, and a fourth byte would land in the next row or past the block. `next` is called once
  // per pixel, from left to right, so it may advance its own position.
  int x = 0;
  for (; x + 1 < n; ++x, d += 3) store32(d, next());
  if (x < n) put3(d, next());
}

// Four pixels of packed colours as three four-byte stores.
inline void put4(std::uint8_t* d, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t e) {
  // Twelve bytes for four pixels: the first store takes all of a and the blue of b, the second the
  // rest of b and two bytes of c, the third the red of c and all of e. The top byte of a, b and c
  // must be 0, or it would be mixed into the following pixel; palette entries fulfil that.
  store32(d, a | b << 24);
  store32(d + 4, b >> 8 | c << 16);
  store32(d + 8, c >> 16 | e << 8);
}

void row_pal8(const std::uint8_t* s, std::uint8_t* d, int w, const std::uint32_t* pal) {
  int x = 0;
  // Ten pixels take two rounds of four here and two single ones below.
  for (; x + 4 <= w; x += 4, s += 4, d += 12) put4(d, pal[s[0]], pal[s[1]], pal[s[2]], pal[s[3]]);
  for (; x < w; ++x, ++s, d += 3) put3(d, pal[*s]);
}

// The high half of a byte is the left pixel: 0xA3 gives index 10, then 3.
void row_pal4(const std::uint8_t* s, std::uint8_t* d, int w, const std::uint32_t* pal) {
  int x = 0;
  emit_row(d, w, [&] {
    const std::uint8_t b = s[x >> 1];
    const unsigned index = (x & 1) ? (b & 15u) : (b >> 4);
    ++x;
    return pal[index];
  });
}

// The top bit of a byte is the leftmost pixel: x = 0 shifts by 7, x = 7 by 0, and x = 8 starts the
// next byte.
void row_pal1(const std::uint8_t* s, std::uint8_t* d, int w, const std::uint32_t* pal) {
  int x = 0;
  emit_row(d, w, [&] {
    const unsigned index = (s[x >> 3] >> (7 - (x & 7))) & 1u;
    ++x;
    return pal[index];
  });
}

}  // namespace

// Builds what decode looks up, so that decode itself only reads the decoder and several threads
// can share one. `palette` is read only for depths up to 8 bits.
RowDecoder::RowDecoder(const Header& header, const std::uint8_t* palette) : h_(header) {
  if (h_.bits <= 8) read_palette(h_, palette, palette_);
  // With these masks a 32-bit pixel already holds blue, green and red in the stored order and
  // needs no scaling. parse sets the same masks for 32-bit files that bring none of their own.
  plain32_ = h_.masks[0] == 0x00ff0000u && h_.masks[1] == 0x0000ff00u && h_.masks[2] == 0x000000ffu;
  if (h_.bits == 16) {
    // One table from every 16-bit value to its colour.
    lut_.resize(65536);
    // Under the 5-5-5 masks 0x7c00 has red 31, which scales to 255 and is stored as 0x00ff0000.
    // Bits outside the masks do not affect the colour.
    const Channel r = channel_of(h_.masks[0]), g = channel_of(h_.masks[1]), b = channel_of(h_.masks[2]);
    for (std::uint32_t v = 0; v < 65536; ++v)
      lut_[v] = static_cast<std::uint32_t>(b.scale((v & h_.masks[2]) >> b.shift)) |
                static_cast<std::uint32_t>(g.scale((v & h_.masks[1]) >> g.shift)) << 8 |
                static_cast<std::uint32_t>(r.scale((v & h_.masks[0]) >> r.shift)) << 16;
  }
}

// `src` points at file row `first`, not at the start of the pixel data, and `out` must hold the
// picture rows these file rows map to.
void RowDecoder::decode(const std::uint8_t* src, int first, int rows, const Band& out) const {
  const int w = h_.width;
  const std::size_t row = static_cast<std::size_t>(w) * 3;
  const Channel r = channel_of(h_.masks[0]), g = channel_of(h_.masks[1]), b = channel_of(h_.masks[2]);
  for (int i = 0; i < rows; ++i, src += h_.source_stride) {
    const int file_row = first + i;
    // Picture rows count from the bottom. In a top-down file of height 10, file row 0 is picture
    // row 9 and file row 9 is picture row 0.
    std::uint8_t* d = out.row(h_.top_down ? h_.height - 1 - file_row : file_row);
    const std::uint8_t* s = src;
    switch (h_.bits) {
      case 1:
        row_pal1(s, d, w, palette_);
        break;
      case 4:
        row_pal4(s, d, w, palette_);
        break;
      case 8:
        row_pal8(s, d, w, palette_);
        break;
      case 16: {
        const std::uint32_t* table = lut_.data();
        emit_row(d, w, [&s, table] {
          const std::uint32_t v = table[u16(s)];
          s += 2;
          return v;
        });
        break;
      }
      case 24:
        std::memcpy(d, s, row);
        break;
      case 32:
        if (plain32_) {
          // The unused top byte of a pixel may hold anything: the next pixel's store covers it,
          // and the last pixel is written without it.
          emit_row(d, w, [&s] {
            const std::uint32_t v = u32(s);
            s += 4;
            return v;
          });
        } else {
          emit_row(d, w, [&] {
            const std::uint32_t v = u32(s);
            s += 4;
            return static_cast<std::uint32_t>(b.scale((v & h_.masks[2]) >> b.shift)) |
                   static_cast<std::uint32_t>(g.scale((v & h_.masks[1]) >> g.shift)) << 8 |
                   static_cast<std::uint32_t>(r.scale((v & h_.masks[0]) >> r.shift)) << 16;
          });
        }
        break;
    }
    // The block may be fresh or hold an earlier band, so the padding has to be written too. A
    // width of 5 has 15 bytes of pixels and one of padding.
    if (row != out.stride) std::memset(d + row, 0, out.stride - row);
  }
}

// Gives the lowest file row of a band, where reading starts. For a top-down file of height 10, the
// band of picture rows 6 to 9 begins at file row 0; in a bottom-up file the two numberings agree.
int file_row_of(const Header& header, int first, int count) {
  return header.top_down ? header.height - first - count : first;
}

namespace {

void clear_padding(Image& img) {
  const std::size_t row = static_cast<std::size_t>(img.width) * 3;
  if (row == img.stride) return;
  for (int y = 0; y < img.height; ++y)
    std::memset(img.pixels.get() + static_cast<std::size_t>(y) * img.stride + row, 0, img.stride - row);
}

// RLE8 and RLE4. Pixels the stream never sets keep palette colour 0. Every
// step reads two bytes or more, so a stream always comes to an end; every
// write is clipped to the picture.
void rle_stream(const Header& h, const std::uint8_t* data, std::size_t size, Image& img,
                const std::uint32_t* pal) {
  const int w = img.width, ht = img.height;
  // The whole picture is filled first because the stream may skip pixels or stop early, and the
  // memory may hold leftovers.
  for (int y = 0; y < ht; ++y) {
    std::uint8_t* d = img.pixels.get() + static_cast<std::size_t>(y) * img.stride;
    for (int x = 0; x < w; ++x) put3(d + static_cast<std::size_t>(x) * 3, pal[0]);
  }
  clear_padding(img);

  const bool four = h.encoding == Encoding::rle4;
  const std::uint8_t* p = data;
  const std::uint8_t* const end = data + size;
  int x = 0, y = 0;
  auto row = [&] { return img.pixels.get() + static_cast<std::size_t>(y) * img.stride; };
  // The test on y also keeps row() inside the picture: a delta can move y past the top, and the
  // loop then ends before anything is written there.
  while (end - p >= 2 && y < ht) {
    const unsigned count = p[0], value = p[1];
    p += 2;
    if (count > 0) {  // a run
      // x never exceeds w, so n is not negative. A run does not wrap: with w = 10 and x = 8, a run
      // of 5 sets two pixels, and later runs set none until an end of line or a delta moves on.
      const int n = std::min<int>(static_cast<int>(count), w - x);
      std::uint8_t* d = row() + 3 * static_cast<std::size_t>(x);
      if (four) {
        // An RLE4 run alternates two colours: count 3 with value 0x12 gives indexes 1, 2, 1.
        const std::uint32_t c[2] = {pal[value >> 4], pal[value & 15u]};
        for (int i = 0; i < n; ++i, d += 3) put3(d, c[i & 1]);
      } else {
        const std::uint32_t c = pal[value];
        for (int i = 0; i < n; ++i, d += 3) put3(d, c);
      }
      x += n;
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return;
      case 2: {  // delta: move right and up
        if (end - p < 2) return;
        // x is clamped to w so that w - x stays at 0 or more; y needs no clamp because of the
        // loop's test.
        x = std::min(w, x + p[0]);
        y += p[1];
        p += 2;
        break;
      }
      default: {  // an absolute run of `value` pixels, padded to a word
        // Five RLE4 pixels take 3 bytes, rounded up from two and a half, and one byte of padding
        // follows them.
        const std::size_t bytes = four ? (value + 1) / 2 : value;
        // Tested against the full run rather than the clipped one, because p has to step over all
        // of it.
        if (static_cast<std::size_t>(end - p) < bytes) return;  // cut off
        const int n = std::min<int>(static_cast<int>(value), w - x);
        std::uint8_t* d = row() + 3 * static_cast<std::size_t>(x);
        for (int i = 0; i < n; ++i, d += 3) {
          const unsigned index = four ? ((i & 1) ? (p[i >> 1] & 15u) : (p[i >> 1] >> 4)) : p[i];
          put3(d, pal[index]);
        }
        x += n;
        const std::size_t advance = bytes + (bytes & 1);
        // The padding byte may be missing at the end of the data, so p stops at `end` instead of
        // passing it.
        p = static_cast<std::size_t>(end - p) < advance ? end : p + advance;
        break;
      }
    }
  }
}

}  // namespace

// `head` holds only the first head_size bytes of the file, while file_size is that of the whole,
// so headers and palette are checked against the one and pixel data against the other. After a
// refusal `out` may be partly filled and must not be used.
Status parse(const std::uint8_t* head, std::size_t head_size, std::uint64_t file_size, Header& out) {
  out = Header{};
  if (file_size < head_size) head_size = static_cast<std::size_t>(file_size);
  // The 4 is for the header size field at byte 14, read below before the rest of the header is
  // known to be there.
  if (head_size < kFileHeader + 4) return refuse("the file is too short to be a bitmap");
  if (head[0] != 'B' || head[1] != 'M') return refuse("not a bitmap file (no \"BM\" signature)");
  const std::uint64_t offset = u32(head + 10);
  const std::uint32_t header_size = u32(head + 14);
  switch (header_size) {
    case 12:
    case 40:
    case 52:
    case 56:
    case 108:
    case 124:
      break;
    case 16:
    case 64:
      return refuse("OS/2 2.x bitmap headers are not supported");
    default:
      return refuse("unknown bitmap header size " + std::to_string(header_size));
  }
  // From here on each fixed field of a header of this size can be read.
  if (head_size < kFileHeader + header_size) return refuse("the bitmap header is cut off");
  const std::uint8_t* ih = head + kFileHeader;

  std::int64_t width, height;
  unsigned planes, bits;
  std::uint32_t compression = kBiRgb, colours_used = 0;
  // The 12-byte header has unsigned 16-bit sides, so such a picture is never top-down. It has no
  // compression field either and stays uncompressed.
  if (header_size == 12) {
    width = u16(ih + 4);
    height = u16(ih + 6);
    planes = u16(ih + 8);
    bits = u16(ih + 10);
  } else {
    // Read as signed: a negative height marks a top-down picture, and a negative width is refused
    // below.
    width = s32(ih + 4);
    height = s32(ih + 8);
    planes = u16(ih + 12);
    bits = u16(ih + 14);
    compression = u32(ih + 16);
    colours_used = u32(ih + 32);
  }
  // Embedded pictures leave the bit count at 0: say what they are first.
  if (compression == kBiJpeg) return refuse("embedded JPEG pictures are not supported");
  if (compression == kBiPng) return refuse("embedded PNG pictures are not supported");
  if (planes != 1) return refuse("the number of planes is " + std::to_string(planes) + ", not 1");
  switch (bits) {
    case 1:
    case 4:
    case 8:
    case 24:
      break;
    case 16:
    case 32:
      if (header_size == 12)
        return refuse("a core header cannot have " + std::to_string(bits) + " bits a pixel");
      break;
    default:
      return refuse(std::to_string(bits) + " bits a pixel are not supported");
  }
  if (width <= 0) return refuse("the width is " + std::to_string(width));
  if (height == 0) return refuse("the height is 0");
  const bool top_down = height < 0;
  if (top_down) height = -height;  // int64: INT_MIN negates safely
  if (width > kMaxSide || height > kMaxSide ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels)
    return refuse("the picture (" + std::to_string(width) + " x " + std::to_string(height) +
                  ") is larger than the limit of " + std::to_string(kMaxPixels) + " pixels");

  Encoding encoding = Encoding::rgb;
  switch (compression) {
    case kBiRgb:
      break;
    case kBiRle8:
      if (bits != 8) return refuse("RLE8 needs 8 bits a pixel, not " + std::to_string(bits));
      encoding = Encoding::rle8;
      break;
    case kBiRle4:
      if (bits != 4) return refuse("RLE4 needs 4 bits a pixel, not " + std::to_string(bits));
      encoding = Encoding::rle4;
      break;
    case kBiBitfields:
      if (bits != 16 && bits != 32)
        return refuse("bit fields need 16 or 32 bits a pixel, not " + std::to_string(bits));
      encoding = Encoding::bitfields;
      break;
    case kBiAlphaBitfields:
      return refuse("BI_ALPHABITFIELDS is not supported");
    default:
      return refuse("unknown compression " + std::to_string(compression));
  }
  if (top_down && (encoding == Encoding::rle8 || encoding == Encoding::rle4))
    return refuse("an RLE bitmap cannot be top-down");
  if (header_size == 124) {
    const std::uint32_t cs_type = u32(ih + 56);
    if (cs_type == kProfileEmbedded || cs_type == kProfileLinked)
      return refuse("bitmaps with a colour profile are not supported");
  }

  // Moves along with what follows the header, so that it ends up where the palette begins.
  std::uint64_t palette_offset = kFileHeader + header_size;
  out.masks[0] = bits == 16 ? 0x7c00u : 0x00ff0000u;
  out.masks[1] = bits == 16 ? 0x03e0u : 0x0000ff00u;
  out.masks[2] = bits == 16 ? 0x001fu : 0x000000ffu;
  if (encoding == Encoding::bitfields) {
    // In larger headers the masks are part of the header, at the same place. After a 40-byte one
    // they are extra bytes, which need their own length test and push the palette from byte 54 to
    // 66.
    const std::uint8_t* m = ih + 40;
    if (header_size == 40) {  // the masks follow the header
      if (head_size < palette_offset + 12) return refuse("the bit fields are cut off");
      m = head + palette_offset;
      palette_offset += 12;
    }
    out.masks[0] = u32(m);
    out.masks[1] = u32(m + 4);
    out.masks[2] = u32(m + 8);
    // Only headers of 56 bytes and more have this field; in a 52-byte one these bytes already
    // belong to what follows.
    const std::uint32_t alpha = header_size >= 56 ? u32(ih + 52) : 0;
    if (Status s = check_masks(out.masks, alpha, static_cast<int>(bits)); !s) return s;
  }

  // Both subtractions from here on, offset - palette_offset and file_size - offset, rely on this
  // test not to wrap below zero.
  if (offset < palette_offset || offset >= file_size)
    return refuse("the pixel data offset " + std::to_string(offset) + " is outside the file");

  // The palette: what the header declares must lie inside the file; only
  // the first 2^bits entries can be indexed.
  const int entry_size = header_size == 12 ? 3 : 4;
  std::uint64_t declared = 0;
  if (header_size == 12) {
    // This header has no colour count, so the room before the pixels tells it: with 8 bits a pixel
    // and the pixels at byte 74, (74 - 26) / 3 = 16 colours.
    declared = bits <= 8 ? std::min<std::uint64_t>(1u << bits, (offset - palette_offset) / 3) : 0;
  } else {
    // A count of 0 stands for the full palette at up to 8 bits and for none above. The 64-bit type
    // keeps the largest count times the entry size from overflowing.
    declared = colours_used != 0 ? colours_used : bits <= 8 ? (1u << bits) : 0;
    if (palette_offset + declared * entry_size > file_size)
      return refuse("the palette of " + std::to_string(declared) + " colours runs past the end of the file");
  }
  if (bits <= 8) {
    // A 4-bit file declaring 300 colours keeps 16, though all 300 had to fit in the file.
    out.palette_entries = static_cast<int>(std::min<std::uint64_t>(declared, 1u << bits));
    // The decoders read the palette out of `head`, so the entries kept must lie in it, not merely
    // in the file.
    if (palette_offset + static_cast<std::uint64_t>(out.palette_entries) * entry_size > head_size)
      return refuse("the palette is cut off");
  }
  out.palette_offset = palette_offset;
  out.palette_entry_size = entry_size;

  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.top_down = top_down;
  out.bits = static_cast<int>(bits);
  out.encoding = encoding;
  out.pixel_offset = offset;
  const std::uint64_t available = file_size - offset;
  if (encoding == Encoding::rle8 || encoding == Encoding::rle4) {
    // This field exists here, since RLE is only possible with a header of 40 bytes or more. A size
    // of 0 means up to the end of the file, and one that is too large is cut to that instead of
    // refused, because an RLE stream may end early.
    const std::uint32_t size_image = u32(ih + 20);
    std::uint64_t bytes = available;
    if (size_image != 0) bytes = std::min<std::uint64_t>(bytes, size_image);
    out.pixel_bytes = std::min(bytes, kMaxRleBytes);
  } else {
    out.source_stride = row_stride(static_cast<std::uint64_t>(width), bits);
    // Uncompressed rows must all be present; the readers work out their file positions from this
    // stride without looking at the file size again.
    out.pixel_bytes = out.source_stride * static_cast<std::uint64_t>(height);
    if (out.pixel_bytes > available)
      return refuse("the pixel data is cut off: " + std::to_string(out.pixel_bytes) + " bytes declared, " +
                    std::to_string(available) + " in the file");
  }
  return {};
}

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kMapAtLeast = std::size_t{4} << 20;
constexpr std::size_t kPage = 4096;
}  // namespace

// The result is empty when there is no memory, and callers have to test for that. The contents are
// not cleared for small blocks, so whoever fills the block must write the padding as well.
Pixels Pixels::allocate(std::size_t size) {
  Pixels p;
  if (size < kMapAtLeast) {
    // At least one byte is asked for, so that a null pointer can only mean failure.
    p.data_ = static_cast<std::uint8_t*>(std::malloc(size ? size : 1));
    return p;
  }
  // Map a huge page more than needed, then trim to a huge-page boundary.
  const std::size_t length = (size + kPage - 1) / kPage * kPage;
  // The spare huge page makes room for an aligned start wherever the mapping falls. A size of
  // 5,000,000 is first rounded up to 1221 pages, 5,001,216 bytes.
  const std::size_t span = length + kHugePage;
  void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return p;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  // A mapping that starts 1 MiB past a huge-page boundary moves up by 1 MiB; that much is unmapped
  // in front, and the other spare 1 MiB behind.
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~static_cast<std::uintptr_t>(kHugePage - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::uintptr_t tail = aligned + length;
  if (start + span > tail) ::munmap(reinterpret_cast<void*>(tail), start + span - tail);
  ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);  // a hint: fine to fail
  p.data_ = reinterpret_cast<std::uint8_t*>(aligned);
  // Just the trimmed length, as both ends are already unmapped. A value other than 0 also tells
  // release() to use munmap.
  p.mapped_ = length;
  return p;
}

Pixels& Pixels::operator=(Pixels&& other) noexcept {
  // Moving a block onto itself would otherwise free it before taking it over.
  if (this != &other) {
    release();
    data_ = other.data_;
    mapped_ = other.mapped_;
    // The source is emptied so that the block has one owner and is not released twice.
    other.data_ = nullptr;
    other.mapped_ = 0;
  }
  return *this;
}

// A malloc block has mapped_ at 0 and must go back through free, which also accepts the null of an
// empty object.
void Pixels::release() {
  if (mapped_)
    ::munmap(data_, mapped_);
  else
    std::free(data_);
  data_ = nullptr;
  mapped_ = 0;
}

// A width of 5 gives 15 bytes of pixels, padded to 16.
std::size_t stored_stride(int width) {
  return static_cast<std::size_t>(row_stride(static_cast<std::uint64_t>(width), 24));
}

Status allocate(const Header& header, Image& image) {
  image.width = header.width;
  image.height = header.height;
  image.stride = stored_stride(header.width);
  // Within kMaxPixels, so the size cannot overflow.
  image.pixels = Pixels::allocate(image.size());
  if (!image.pixels) {
    // Reset so that a failed image does not keep a size with no pixels behind it.
    image = Image{};
    // The true makes the caller report a lack of memory instead of a bad format.
    return Status{"not enough memory for the picture", true};
  }
  return {};
}

// Reports no errors: a stream that is cut off leaves the remaining pixels in colour 0. `img` must
// already be allocated at the header's size.
void decode_rle(const Header& h, const std::uint8_t* palette, const std::uint8_t* data, std::size_t size,
                Image& img) {
  // All 256 entries start at 0, so an index beyond a short palette gives black instead of stray
  // memory.
  std::uint32_t pal[256] = {};
  read_palette(h, palette, pal);
  rle_stream(h, data, static_cast<std::size_t>(std::min<std::uint64_t>(h.pixel_bytes, size)), img, pal);
}

}  // namespace lumette::bmp
