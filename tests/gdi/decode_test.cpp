// What the BMP loader makes of files: a table of well-formed fixtures with
// the picture each must give, and a table of malformed ones it must refuse.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <functional>

#include "fixture.h"
#include "gdi/bitmap.h"
#include "runtime/filename.h"

using namespace bmptest;

namespace {

constexpr std::uint32_t R = 0xff0000, G = 0x00ff00, B = 0x0000ff, W = 0xffffff, K = 0x000000, Y = 0xffff00,
                        N = 0x808080;  // grey: palette colour 0 where RLE leaves pixels unset

// The layout lists rows in file order, while the expected picture runs from the top left. For a
// bottom-up file the two therefore list the rows in opposite order. The expected height is
// positive even where the layout's is negative.
struct Good {
  const char* name;
  BmpLayout layout;
  Picture expected;
};

// A negative h makes the file top-down, with the first row given being the top one.
BmpLayout layout(int w, int h, int bits, std::vector<Bytes> rows) {
  BmpLayout s;
  s.width = w;
  s.height = h;
  s.bits = bits;
  s.rows = std::move(rows);
  return s;
}
// Takes the layout by value and hands it back, so the helpers can be wrapped around one another in
// a table entry.
BmpLayout with_palette(BmpLayout s, std::vector<std::uint32_t> palette) {
  s.palette = std::move(palette);
  return s;
}
// With the 40-byte header the masks follow the header; the longer ones (56, 108) have fields for
// them inside. Those can carry a fourth mask, for alpha.
BmpLayout with_masks(BmpLayout s, std::vector<std::uint32_t> masks, std::uint32_t header = 40) {
  s.compression = BI_BITFIELDS;
  s.masks = std::move(masks);
  s.header_size = header;
  return s;
}
// The data is the encoded stream itself, not rows, so a case can hold cut-off or oversized runs.
// Any depth other than 8 is marked as RLE4.
BmpLayout rle(int w, int h, int bits, std::vector<std::uint32_t> palette, Bytes data) {
  BmpLayout s;
  s.width = w;
  s.height = h;
  s.bits = bits;
  s.compression = bits == 8 ? BI_RLE8 : BI_RLE4;
  s.palette = std::move(palette);
  s.data = std::move(data);
  return s;
}

std::vector<Good> good_cases() {
  std::vector<Good> t;
  {
    BmpLayout s = layout(5, 2, 24, {bgr({R, G, B, W, K}), bgr({Y, K, W, B, G})});
    s.pad_byte = 0xab;  // pad bytes the file sets must not come through
    t.push_back({"24-bit 5x2, rows padded to 16 bytes", s, {5, 2, {Y, K, W, B, G, R, G, B, W, K}}});
  }
  t.push_back({"24-bit 4x4, rows of 12 bytes",
               layout(4, 4, 24, {bgr({R, R, R, R}), bgr({G, G, G, G}), bgr({B, B, B, B}), bgr({W, K, W, K})}),
               {4, 4, {W, K, W, K, B, B, B, B, G, G, G, G, R, R, R, R}}});
  // The rows of a top-down file are not flipped, so the expected colours follow the file's order.
  t.push_back({"24-bit top-down", layout(2, -2, 24, {bgr({R, G}), bgr({B, W})}), {2, 2, {R, G, B, W}}});
  // Taller ones, for bands of rows that do not divide the height.
  {
    // Seven rows make uneven bands: by twos the last of 4 bands has one row, and by threes the
    // last of 3 has one.
    BmpLayout s = layout(3, 7, 24,
                         {bgr({R, G, B}), bgr({G, B, W}), bgr({B, W, K}), bgr({W, K, Y}), bgr({K, Y, N}),
                          bgr({Y, N, R}), bgr({N, R, G})});
    s.pad_byte = 0xab;
    t.push_back({"24-bit 3x7, padded rows", s, {3, 7, {N, R, G, Y, N, R, K, Y, N, W, K,
                                                       Y, B, W, K, G, B, W, R, G, B}}});
  }
  t.push_back({"16-bit top-down 2x5",
               layout(2, -5, 16,
                      {words({0x7c00, 0x03e0}, 2), words({0x001f, 0x7fff}, 2), words({0, 0x7c00}, 2),
                       words({0x03e0, 0x001f}, 2), words({0x7fff, 0}, 2)}),
               {2, 5, {R, G, B, W, K, R, G, B, W, K}}});
  // Ten pixels take two bytes, leaving six bits of the second byte unused; these must not become
  // pixels.
  t.push_back({"1-bit palette, 10 wide",
               with_palette(
                   layout(10, 2, 1,
                          {pack({0, 1, 1, 0, 1, 0, 0, 0, 1, 1}, 1), pack({1, 0, 0, 1, 0, 1, 1, 1, 0, 0}, 1)}),
                   {R, B}),
               {10, 2, {B, R, R, B, R, B, B, B, R, R, R, B, B, R, B, R, R, R, B, B}}});
  // Three pixels take a byte and a half, so the low half of the second byte is skipped.
  t.push_back({"4-bit palette, odd width",
               with_palette(layout(3, 2, 4, {pack({0, 1, 2}, 4), pack({3, 3, 0}, 4)}), {R, G, B, W}),
               {3, 2, {W, W, R, R, G, B}}});
  t.push_back({"8-bit palette",
               with_palette(layout(3, 2, 8, {{0, 1, 2}, {3, 2, 1}}), {R, G, B, W}),
               {3, 2, {W, B, G, R, G, B}}});
  // Index 200 with a palette of two colours must give black and not whatever lies after the
  // palette.
  t.push_back({"8-bit short palette: indices beyond it are black",
               with_palette(layout(3, 1, 8, {{0, 1, 200}}), {R, G}),
               {3, 1, {R, G, K}}});
  t.push_back(
      {"4-bit palette of one colour", with_palette(layout(2, 1, 4, {pack({0, 5}, 4)}), {W}), {2, 1, {W, K}}});
  t.push_back({"8-bit top-down",
               with_palette(layout(2, -2, 8, {{0, 1}, {2, 3}}), {R, G, B, W}),
               {2, 2, {R, G, B, W}}});
  {
    BmpLayout s = with_palette(layout(3, 1, 8, {{2, 1, 0}}), {R, G, B});
    s.header_size = 12;  // core header, three-byte palette entries
    t.push_back({"8-bit core header", s, {3, 1, {B, G, R}}});
  }
  // 0x4210 has 16 in each five-bit channel: 16 x 255 / 31 is 131.6, rounded to 132, or 0x84.
  // 0xfc00 is full red with the top bit also set, and must still give plain red.
  t.push_back({"16-bit 555 (BI_RGB), unused top bit ignored",
               layout(6, 1, 16, {words({0x7fff, 0x7c00, 0x03e0, 0x001f, 0x4210, 0xfc00}, 2)}),
               {6, 1, {W, R, G, B, 0x848484, R}}});
  // Green has six bits here. 0x0400 is 32 of 63, and 32 x 255 / 63 is 129.5, which rounds to 130,
  // or 0x82.
  t.push_back({"16-bit 565 (bit fields)",
               with_masks(layout(5, 1, 16, {words({0xffff, 0xf800, 0x07e0, 0x001f, 0x0400}, 2)}),
                          {0xf800, 0x07e0, 0x001f}),
               {5, 1, {W, R, G, B, 0x008200}}});
  // The alpha mask lies wholly above bit 15. It is tolerated because alpha is not used; a red mask
  // up there is refused, as the malformed table shows.
  t.push_back(
      {"16-bit bit fields in a v4 header, alpha field past the pixel ignored",
       with_masks(layout(2, 1, 16, {words({0x7c00, 0x001f}, 2)}), {0x7c00, 0x03e0, 0x001f, 0xff000000}, 108),
       {2, 1, {R, B}}});
  t.push_back({"32-bit BI_RGB ignores the fourth byte",
               layout(3, 1, 32, {words({0x12ff0000, 0xff00ff00, 0x000000ff}, 4)}),
               {3, 1, {R, G, B}}});
  // Red is the lowest byte here, so 0x123456 has red 0x56, green 0x34 and blue 0x12.
  t.push_back({"32-bit bit fields in another order",
               with_masks(layout(4, 1, 32, {words({0x0000ff, 0x00ff00, 0xff0000, 0x123456}, 4)}),
                          {0x000000ff, 0x0000ff00, 0x00ff0000}),
               {4, 1, {R, G, B, 0x563412}}});
  // The first pixel's alpha is 0x80, yet the result is full red: colours are not scaled by alpha.
  t.push_back({"32-bit bit fields in a v4 header",
               with_masks(layout(2, 1, 32, {words({0x80ff0000, 0x000000ff}, 4)}),
                          {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000}, 108),
               {2, 1, {R, B}}});
  // In 0x3ff80000 red is 1023 of 1023 and green 512 of 1023. 512 x 255 / 1023 is 127.6, so
  // rounding gives 0x80 where cutting off the fraction would give 0x7f.
  t.push_back({"32-bit 10-bit channels in a v3 header, scaled with rounding",
               with_masks(layout(1, 1, 32, {words({0x3ff80000}, 4)}),
                          {0x3ff00000, 0x000ffc00, 0x000003ff, 0xc0000000}, 56),
               {1, 1, {0xff8000}}});
  {
    BmpLayout s = layout(1, 1, 24, {bgr({Y})});
    s.header_size = 124;
    t.push_back({"24-bit v5 header in sRGB", s, {1, 1, {Y}}});
  }
  t.push_back({"24-bit with a palette it does not use",
               with_palette(layout(1, 1, 24, {bgr({G})}), {R}),
               {1, 1, {G}}});
  // RLE8: a run, an early end of line, an absolute run with its pad byte, a
  // delta, a run, and an early end of bitmap.
  t.push_back({"RLE8 with a delta and early ends",
               rle(4, 3, 8, {N, R, G, B}, {3, 1, 0, 0, 0, 3, 2, 3, 2, 0, 0, 2, 0, 1, 1, 3, 0, 1}),
               {4, 3, {N, N, N, B, G, B, G, N, R, R, R, N}}});
  // 5, 0x12 alternates colours 1 and 2 over the bottom row, and 0, 0 ends it. The delta 0, 2, 2, 0
  // skips two pixels, which stay grey. The absolute run 0, 3 then takes 3, 1, 2 from two bytes, an
  // even count that needs no pad byte.
  t.push_back({"RLE4 with a delta and early ends",
               rle(5, 2, 4, {N, R, G, B}, {5, 0x12, 0, 0, 0, 2, 2, 0, 0, 3, 0x31, 0x20, 0, 1}),
               {5, 2, {N, N, B, R, G, R, G, R, G, R}}});
  // Five pixels take three bytes, 0x12 0x31 0x20, and the 0x00 after them brings the run to an
  // even length. If it were not skipped, the codes after it would be read one byte out of step and
  // the last blue pixel would be lost.
  t.push_back({"RLE4 absolute run of an odd byte count skips its pad byte",
               rle(6, 1, 4, {N, R, G, B}, {0, 5, 0x12, 0x31, 0x20, 0x00, 1, 0x33, 0, 1}),
               {6, 1, {R, G, B, R, G, B}}});
  // The stream ends after one run of two red pixels, with no end marker. The rest of the bottom
  // row and the whole top row keep palette colour 0.
  t.push_back(
      {"RLE8 cut off: what it holds is kept", rle(3, 2, 8, {N, R}, {2, 1}), {3, 2, {N, N, N, R, R, N}}});
  // The absolute run announces five indices but only one byte follows. The finished run before it
  // is kept, and the incomplete one draws nothing, so the picture is one red pixel and two grey.
  t.push_back({"RLE8 absolute run cut off: what it holds is kept",
               rle(3, 1, 8, {N, R}, {1, 1, 0, 5, 1}),
               {3, 1, {R, N, N}}});
  // The run of five is cut to the two pixels of the bottom row, and the absolute run after it
  // falls outside. Neither may wrap into the next row. The delta of 255, 255 leaves the picture,
  // so the last run draws nothing and the top row stays grey.
  t.push_back({"RLE8 runs and deltas past the edges are clipped",
               rle(2, 2, 8, {N, R, G}, {5, 1, 0, 3, 2, 2, 2, 0, 0, 0, 0, 2, 255, 255, 4, 2}),
               {2, 2, {N, N, R, R}}});
  {
    // Black, not palette colour 0: the pixels were drawn, with an index the palette lacks. Only
    // pixels that no code reaches take colour 0.
    BmpLayout s = rle(2, 1, 8, {N, R}, {2, 7, 0, 1});
    t.push_back({"RLE8 index beyond a short palette is black", s, {2, 1, {K, K}}});
  }
  return t;
}

// The prefix differs from the one in calls_test.cpp, so equal leaves in the two files cannot
// collide when both run in one process.
std::string temp_path(const std::string& leaf) {
  return ::testing::TempDir() + "lumette-gdi-" + std::to_string(::getpid()) + "-" + leaf;
}

// The temporary stream closes the file at the end of the statement, so it is complete before
// anything loads it.
void save(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

HBITMAP load_file(const std::string& path) {
  const std::u16string name = lumette::utf16_from_fs(path);
  return static_cast<HBITMAP>(
      LoadImageW(nullptr, name.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
}

}  // namespace

// Each fixture loads from memory and from a file and gives its picture.
TEST_F(GdiTest, WellFormedFilesGiveTheirPictures) {
  int i = 0;
  for (const Good& c : good_cases()) {
    SCOPED_TRACE(c.name);
    const Bytes file = write(c.layout);
    HBITMAP from_memory = lumette::gdi::load_bitmap_from_memory(file.data(), file.size());
    ASSERT_NE(from_memory, nullptr) << lumette::gdi::last_load_failure();
    const Picture got = read_back(from_memory, dc_);
    EXPECT_EQ(got, c.expected) << "got      " << describe(got) << "\nexpected " << describe(c.expected);

    // The running number gives every fixture its own file, whatever characters its name holds.
    const std::string path = temp_path("good" + std::to_string(i++) + ".bmp");
    save(path, file);
    HBITMAP from_file = load_file(path);
    ASSERT_NE(from_file, nullptr) << lumette::gdi::last_load_failure();
    // A load that succeeds must leave no failure text, not even one from an earlier load.
    EXPECT_TRUE(lumette::gdi::last_load_failure().empty());
    EXPECT_EQ(read_back(from_file, dc_), c.expected) << "loaded from a file";
    // Both bitmaps go before the streaming checks, so the count at the end of the test covers
    // bitmaps that a stream might leave behind as well.
    EXPECT_TRUE(DeleteObject(from_memory));
    EXPECT_TRUE(DeleteObject(from_file));

    // Streamed in bands of 1, 2 and 3 rows and in one, from memory and
    // from the file: the same picture, the bands in order.
    const std::size_t stride = stored_stride(c.expected.width);
    // 1000 rows is more than any fixture has, so the whole picture comes as a single band.
    for (std::size_t rows : {1, 2, 3, 1000}) {
      for (bool memory : {true, false}) {
        SCOPED_TRACE(std::to_string(rows) +
                     (memory ? " rows a band, from memory" : " rows a band, from the file"));
        Collect sink;
        // The file stream gets half a row more than the memory stream. That is no room for another
        // row, so a band must round down to whole rows and the count of bands stays the same.
        const lumette::gdi::Streamed r =
            memory ? lumette::gdi::stream_bitmap_from_memory(file.data(), file.size(), rows * stride, sink)
                   : lumette::gdi::stream_bitmap_file(path, rows * stride + stride / 2, sink);
        EXPECT_EQ(r, lumette::gdi::Streamed::whole) << lumette::gdi::last_load_failure();
        EXPECT_TRUE(lumette::gdi::last_load_failure().empty());
        EXPECT_TRUE(sink.complete());
        // The height divided by the rows in a band, rounded up: 7 rows by threes is (7 + 2) / 3 =
        // 3 bands, and by 1000 it is 1.
        EXPECT_EQ(sink.bands, (c.expected.height + static_cast<int>(rows) - 1) / static_cast<int>(rows));
        EXPECT_EQ(sink.picture, c.expected) << "got      " << describe(sink.picture);
      }
    }
    ::unlink(path.c_str());
  }
  EXPECT_EQ(lumette::testing::live_bitmaps(), 0u);
}

// A file cut short anywhere: uncompressed rows are refused, an RLE stream
// keeps what it holds; nothing reads past the end (the fuzz target checks
// that under AddressSanitizer).
TEST_F(GdiTest, TruncatedFilesAreRefusedOrKeepWhatTheyHold) {
  for (const Good& c : good_cases()) {
    SCOPED_TRACE(c.name);
    const Bytes file = write(c.layout);
    const bool rle = c.layout.compression == BI_RLE8 || c.layout.compression == BI_RLE4;
    // The offset of the pixel data is a little-endian field of four bytes at 10. The fixtures'
    // headers and palettes are short enough for the low two bytes to hold it.
    const std::size_t pixels_at = file[10] | file[11] << 8;
    for (std::size_t n = 0; n < file.size(); ++n) {
      Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
      HBITMAP b = lumette::gdi::load_bitmap_from_memory(cut.data(), cut.size());
      // Taken before the streamed load, which records a reason of its own, so that the two can be
      // compared.
      const std::string why = load_failure();
      // One byte of the stream is enough for an RLE file to load, even though a code takes two. A
      // file that ends exactly where the pixel data should start holds nothing and is refused like
      // the others.
      if (rle && n > pixels_at) {
        EXPECT_NE(b, nullptr) << "RLE cut to " << n << " bytes: " << why;
      } else {
        EXPECT_EQ(b, nullptr) << "cut to " << n << " of " << file.size() << " bytes";
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));
      }
      // Streamed, in bands of a row: the same answer, and a refused file
      // hands out nothing.
      Collect sink;
      // One byte is less than any row, and a band still carries at least one whole row.
      const lumette::gdi::Streamed r =
          lumette::gdi::stream_bitmap_from_memory(cut.data(), cut.size(), 1, sink);
      EXPECT_EQ(r, b ? lumette::gdi::Streamed::whole : lumette::gdi::Streamed::refused) << "cut to " << n;
      EXPECT_EQ(lumette::gdi::last_load_failure(), why);
      if (b) {
        EXPECT_EQ(sink.picture, read_back(b, dc_)) << "cut to " << n;
      } else {
        // The sink's begin must not be called for a refused file, so a short file has to be
        // noticed before the first band and not when its missing rows are reached.
        EXPECT_EQ(sink.begins, 0) << "cut to " << n;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));
      }
      if (b) DeleteObject(b);
    }
  }
}

namespace {

// The bytes are made when the case runs, so the table holds only names and functions.
struct Bad {
  const char* name;
  std::function<Bytes()> make;
};

// An 8-bit 4 x 2 picture with a four-colour palette: pixel data at 70.
Bytes base() {
  // 14 bytes of file header, 40 of info header and 4 x 4 of palette put the pixels at 70. The two
  // rows of 4 bytes need no padding, so the file is 78 bytes long.
  return write(with_palette(layout(4, 2, 8, {{0, 1, 2, 3}, {3, 2, 1, 0}}), {R, G, B, W}));
}
// Offsets count from the start of the file, so an info header field lies 14 bytes further on than
// in its struct. Planes (26) and bits (28) are two-byte fields and need size 2, since a four-byte
// write at 26 would change both.
Bytes base_with(std::size_t at, std::uint32_t value, int size = 4) {
  Bytes b = base();
  if (size == 2)
    put16(b, at, value);
  else
    put32(b, at, value);
  return b;
}
// n must not exceed the present size, because resize would then lengthen the file with zeros.
Bytes cut(Bytes b, std::size_t n) {
  b.resize(n);
  return b;
}
// The single pixel is 0 and the rest of the file is well formed, so the masks decide the outcome.
Bytes fields16(std::vector<std::uint32_t> masks) {
  return write(with_masks(layout(1, 1, 16, {words({0}, 2)}), std::move(masks)));
}
Bytes v5(std::uint32_t cs) {
  BmpLayout s = layout(1, 1, 24, {bgr({R})});
  s.header_size = 124;
  s.cs_type = cs;
  return write(s);
}

std::vector<Bad> bad_cases() {
  return {
      {"an empty file", [] { return Bytes{}; }},
      {"only the file header", [] { return cut(base(), 14); }},
      {"no BM signature", [] { return base_with(0, 'X', 2); }},
      {"a header size of 66", [] { return base_with(14, 66); }},
      {"an OS/2 2.x header", [] { return base_with(14, 64); }},
      {"a header cut off", [] { return cut(base(), 30); }},
      {"two planes", [] { return base_with(26, 2, 2); }},
      {"0 bits a pixel", [] { return base_with(28, 0, 2); }},
      {"2 bits a pixel", [] { return base_with(28, 2, 2); }},
      {"64 bits a pixel", [] { return base_with(28, 64, 2); }},
      {"a width of 0", [] { return base_with(18, 0); }},
      {"a negative width", [] { return base_with(18, static_cast<std::uint32_t>(-4)); }},
      {"a height of 0", [] { return base_with(22, 0); }},
      {"the most negative height", [] { return base_with(22, 0x80000000u); }},
      {"more pixels than the limit (8193 x 8193)",
       [] {
         // 8193 x 8193 is 67,125,249 pixels, just over the 67,108,864 of 8192 x 8192.
         Bytes b = base_with(18, 8193);
         put32(b, 22, 8193);
         return b;
       }},
      {"a side over the limit",
       [] {
         // With a height of 1 the picture has only 16,777,217 pixels, far fewer than in the case
         // before, so this one is about the length of a side and not the product.
         Bytes b = base_with(18, (1u << 24) + 1);
         put32(b, 22, 1);
         return b;
       }},
      {"a size that overflows 32 bits",
       [] {
         // In 32 bits this product wraps round to 1 and would pass for a one-pixel picture, so
         // sizes have to be computed in a wider type or checked before multiplying.
         Bytes b = base_with(18, 0x7fffffff);
         put32(b, 22, 0x7fffffff);
         return b;
       }},
      {"an embedded JPEG", [] { return base_with(30, BI_JPEG); }},
      {"an embedded PNG", [] { return base_with(30, BI_PNG); }},
      {"BI_ALPHABITFIELDS", [] { return base_with(30, 6); }},
      {"an unknown compression", [] { return base_with(30, 9); }},
      {"RLE8 with 4 bits a pixel",
       [] {
         Bytes b = base_with(30, BI_RLE8);
         put16(b, 28, 4);
         return b;
       }},
      {"RLE4 with 8 bits a pixel", [] { return base_with(30, BI_RLE4); }},
      {"bit fields with 8 bits a pixel", [] { return base_with(30, BI_BITFIELDS); }},
      {"a top-down RLE8 bitmap",
       [] {
         // The stream itself is valid. RLE rows are defined from the bottom up, so the negative
         // height is the ground for refusal.
         return write(rle(2, -2, 8, {R}, {2, 0, 0, 1}));
       }},
      {"a palette past the end of the file", [] { return base_with(46, 0x10000000); }},
      {"a palette cut off",
       [] {
         // The palette runs from 54 to 70, so 62 bytes hold two of its four colours. Moving the
         // pixel offset to 60 keeps it inside the file, which sets this case apart from the one
         // with pixel data beyond the end.
         Bytes b = cut(base(), 62);
         put32(b, 10, 60);
         return b;
       }},
      {"pixel data beyond the file", [] { return base_with(10, 5000); }},
      {"pixel data inside the header", [] { return base_with(10, 20); }},
      {"pixel data one byte short", [] { return cut(base(), base().size() - 1); }},
      {"an empty red bit field",
       [] {
         return fields16({0, 0x03e0, 0x001f});
       }},
      {"a bit field with a gap",
       [] {
         // 0x0f0f is two groups of ones with zeros between them, which is not one channel value
         // that can be shifted and scaled.
         return fields16({0x7c00, 0x0f0f, 0x0010});
       }},
      {"overlapping bit fields",
       [] {
         // Each mask is unbroken by itself, but red and green share the bits 0x0f00.
         return fields16({0xff00, 0x0ff0, 0x000f});
       }},
      {"a bit field outside a 16-bit pixel",
       [] {
         // 0x10000 is bit 16, the first one past a 16-bit pixel.
         return fields16({0x10000, 0x03e0, 0x001f});
       }},
      {"bit fields cut off",
       [] {
         // The three masks take bytes 54 to 66, and the file ends at 60, in the middle of the
         // second.
         return cut(fields16({0x7c00, 0x03e0, 0x001f}), 14 + 40 + 6);
       }},
      {"a v5 file with an embedded profile", [] { return v5(0x4D424544); }},
      {"a v5 file with a linked profile", [] { return v5(0x4C494E4B); }},
      {"a core header with 16 bits a pixel",
       [] {
         // The 12-byte core header knows depths of 1, 4, 8 and 24 bits only.
         BmpLayout s = layout(1, 1, 16, {words({0}, 2)});
         s.header_size = 12;
         return write(s);
       }},
  };
}

}  // namespace

TEST_F(GdiTest, MalformedFilesAreRefusedWithAReason) {
  for (const Bad& c : bad_cases()) {
    SCOPED_TRACE(c.name);
    const Bytes file = c.make();
    // Cleared because the case before left ERROR_BAD_FORMAT, which would otherwise satisfy the
    // check even if this load set nothing.
    SetLastError(0);
    EXPECT_EQ(lumette::gdi::load_bitmap_from_memory(file.data(), file.size()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));
    const std::string why = load_failure();
    EXPECT_FALSE(why.empty());
    // Streamed: refused for the same reason, before any rows.
    Collect sink;
    SetLastError(0);
    EXPECT_EQ(lumette::gdi::stream_bitmap_from_memory(file.data(), file.size(), 1 << 20, sink),
              lumette::gdi::Streamed::refused);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));
    EXPECT_EQ(lumette::gdi::last_load_failure(), why);
    EXPECT_EQ(sink.begins, 0);
  }
  EXPECT_EQ(lumette::testing::live_bitmaps(), 0u);
}

// A stream ends early in two ways: the sink says stop (at the start or
// after some bands: nothing more comes), or the file shrinks under it (the
// rows still to come cannot be read: refused, as the whole load is).
TEST_F(GdiTest, StreamsStopWhenTheSinkSaysSoOrTheFileShrinks) {
  BmpLayout s;  // 4 x 10, 24 bits: row y (from the bottom) all of colour y
  s.width = 4;
  s.height = 10;
  for (std::uint32_t y = 0; y < 10; ++y) s.rows.push_back(bgr({y, y, y, y}));
  const Bytes file = write(s);
  // A stored row is 12 bytes, so a band is 24 bytes and the ten rows come in five bands.
  const std::size_t two_rows = 2 * stored_stride(4);

  Collect refuse_begin;
  // A sink that declines at the start gives stopped, not refused: nothing is wrong with the file.
  refuse_begin.begin_answer = false;
  EXPECT_EQ(lumette::gdi::stream_bitmap_from_memory(file.data(), file.size(), two_rows, refuse_begin),
            lumette::gdi::Streamed::stopped);
  EXPECT_EQ(refuse_begin.bands, 0);

  Collect two_bands;
  two_bands.stop_after = 2;
  EXPECT_EQ(lumette::gdi::stream_bitmap_from_memory(file.data(), file.size(), two_rows, two_bands),
            lumette::gdi::Streamed::stopped);
  EXPECT_EQ(two_bands.bands, 2);
  EXPECT_EQ(two_bands.picture.rgb[0], 9u) << "the top row came first";
  // Two bands of two rows bring rows 9, 8, 7 and 6. Index 4 x 3 is the first pixel of the fourth
  // row, so it shows that the second band arrived whole and in order.
  EXPECT_EQ(two_bands.picture.rgb[std::size_t{4} * 3], 6u);

  // The top bands are read from the end of the file: cut to the rows below
  // the middle once the first band is in.
  const std::string path = temp_path("shrinks.bmp");
  save(path, file);
  Collect shrinking;
  // The file is cut from inside the sink, after the first band and before the next is read. The
  // test on bands makes it happen only once.
  shrinking.after_rows = [&] {
    if (shrinking.bands == 1) {
      // The file is 54 + 10 x 12 = 174 bytes and is cut to 134. The second band, rows 7 and 6,
      // lies in bytes 126 to 150 and can no longer be read in full.
      ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(54 + 5 * 16)), 0);
    }
  };
  SetLastError(0);
  // Here refused comes after a band has already been handed out, so a sink cannot take the rows it
  // has received as a finished picture until the stream returns whole.
  EXPECT_EQ(lumette::gdi::stream_bitmap_file(path, two_rows, shrinking), lumette::gdi::Streamed::refused);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));
  EXPECT_EQ(lumette::gdi::last_load_failure(), "the file changed while it was read");
  EXPECT_EQ(shrinking.bands, 1);
  EXPECT_EQ(shrinking.picture.rgb[0], 9u);
  ::unlink(path.c_str());

  // A missing file, as LoadImageW says it.
  Collect missing;
  // The path was unlinked just above, so it now names no file.
  EXPECT_EQ(lumette::gdi::stream_bitmap_file(path, two_rows, missing), lumette::gdi::Streamed::refused);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(lumette::gdi::last_load_failure(), "cannot open the file: No such file or directory");
  EXPECT_EQ(missing.begins, 0);
  // The next stream that loads forgets why that one did not.
  Collect good;
  // The failure text of the missing file is still set at this point, so the empty text checked
  // next shows that a successful stream clears it.
  EXPECT_EQ(lumette::gdi::stream_bitmap_from_memory(file.data(), file.size(), two_rows, good),
            lumette::gdi::Streamed::whole);
  EXPECT_EQ(lumette::gdi::last_load_failure(), "");
}
