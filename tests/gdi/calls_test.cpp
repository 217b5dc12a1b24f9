// The Win32 calls around a loaded bitmap: LoadImageW's arguments and
// files, GetObjectW, GetDIBits's rows and limits, DeleteObject.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "fixture.h"
#include "gdi/bitmap.h"
#include "runtime/filename.h"

using namespace bmptest;

namespace {

// 5 x 2, 24 bits: bottom row 1..5, top row 6..10 (blue = the number).
Bytes five_by_two() {
  // The layout takes its rows in file order. With a positive height that is bottom row first, so
  // the list holding 1 to 5 is the lower row.
  BmpLayout s;
  s.width = 5;
  s.height = 2;
  s.rows = {bgr({1, 2, 3, 4, 5}), bgr({6, 7, 8, 9, 10})};
  return write(s);
}

// 3 x 4, 24 bits: pixel (x, row from the bottom) has blue x, green row.
Bytes three_by_four() {
  BmpLayout s;
  s.width = 3;
  s.height = 4;
  // Colours are 0xRRGGBB, so pixel 1 of row 2 is 0x000201 and reads back as the bytes 1, 2, 0.
  // Blue and green together name the pixel's place, so a shifted column and a misplaced row both
  // show.
  for (std::uint32_t y = 0; y < 4; ++y) s.rows.push_back(bgr({y << 8 | 0, y << 8 | 1, y << 8 | 2}));
  return write(s);
}

// Gives null when the bytes are refused. A bitmap it returns counts in live_bitmaps() until
// DeleteObject frees it.
HBITMAP load(const Bytes& b) {
  return lumette::gdi::load_bitmap_from_memory(b.data(), b.size());
}

// Buffers are filled with this before a call. A byte that still holds it afterwards was not
// written, and since pad bytes must come out as 0, a pad byte the call skipped shows up too.
constexpr std::uint8_t kCanary = 0xcc;

// The process id keeps test runs that share a temporary folder apart. Within one process the same
// leaf gives the same path, so a test has to remove its file before that name can stand for a
// missing one.
std::string temp_path(const std::string& leaf) {
  return ::testing::TempDir() + "lumette-calls-" + std::to_string(::getpid()) + "-" + leaf;
}

// The stream is a temporary, destroyed at the end of the statement. That flushes and closes the
// file before save returns, so a loader called next sees all the bytes. A failed write is not
// reported here; it surfaces as a failed load.
void save(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The UTF-16 name must outlive the LoadImageW call, so it is held in a local and not passed as a
// temporary's pointer. Width and height stay 0 because a requested size is refused.
HANDLE load_name(const std::string& path, UINT flags = LR_LOADFROMFILE | LR_CREATEDIBSECTION) {
  const std::u16string name = lumette::utf16_from_fs(path);
  return LoadImageW(nullptr, name.c_str(), IMAGE_BITMAP, 0, 0, flags);
}

}  // namespace

// The texture loader's own numbers: a 5 x 2 picture in a buffer of
// rowPixels 8 x 2 x 4 = 64 bytes gets two rows of 16 bytes (15 of pixels,
// one of padding), bottom row first, and nothing after them; a 4 x 4 one
// gets four rows of 12 bytes in its 64.
TEST_F(GdiTest, GetDIBitsWritesPaddedRowsBottomFirstAndNothingMore) {
  HBITMAP b = load(five_by_two());
  ASSERT_NE(b, nullptr);
  std::vector<std::uint8_t> buffer(64, kCanary);
  BITMAPINFO bmi = dib_request(5, 2, 24);
  // The size field claims the whole buffer, 64 bytes, while two rows of 16 need only 32. The rows
  // written must follow from the picture and not from this field, which the canary check on bytes
  // 32 to 63 shows.
  bmi.bmiHeader.biSizeImage = 64;
  ASSERT_EQ(GetDIBits(dc_, b, 0, 2, buffer.data(), &bmi, DIB_RGB_COLORS), 2);
  for (int row = 0; row < 2; ++row) {
    for (int x = 0; x < 5; ++x) {
      // Row 1 is the top one: its pixel 2 sits at byte 16 + 6 = 22 and must hold 1 * 5 + 2 + 1 =
      // 8.
      EXPECT_EQ(buffer[row * 16 + 3 * x], row * 5 + x + 1) << "row " << row << " pixel " << x;
      EXPECT_EQ(buffer[row * 16 + 3 * x + 1], 0);
      EXPECT_EQ(buffer[row * 16 + 3 * x + 2], 0);
    }
    EXPECT_EQ(buffer[row * 16 + 15], 0) << "the pad byte of row " << row;
  }
  for (std::size_t i = 32; i < buffer.size(); ++i)
    ASSERT_EQ(buffer[i], kCanary) << "byte " << i << " written";

  // Four pixels take 12 bytes, already a multiple of 4, so these rows have no padding and follow
  // each other without a gap.
  HBITMAP square = load(write([] {
    BmpLayout s;
    s.width = 4;
    s.height = 4;
    s.rows.assign(4, bgr({0x010203, 0x010203, 0x010203, 0x010203}));
    return s;
  }()));
  ASSERT_NE(square, nullptr);
  std::vector<std::uint8_t> sq(64, kCanary);
  BITMAPINFO sq_bmi = dib_request(4, 4, 24);
  ASSERT_EQ(GetDIBits(dc_, square, 0, 4, sq.data(), &sq_bmi, DIB_RGB_COLORS), 4);
  // 0x010203 is stored blue first, as 3, 2, 1. With no pad bytes between rows the pattern 3 - i %
  // 3 runs unbroken over all 48 bytes.
  for (int i = 0; i < 48; ++i) EXPECT_EQ(sq[i], 3 - i % 3) << "byte " << i;
  for (int i = 48; i < 64; ++i) EXPECT_EQ(sq[i], kCanary) << "byte " << i;
}

// Scan lines count in the order asked for (from the bottom for a positive
// height, from the top for a negative one); the count is clamped to the
// picture and is what GetDIBits returns.
TEST_F(GdiTest, GetDIBitsHonoursFirstLineCountAndOrder) {
  HBITMAP b = load(three_by_four());
  ASSERT_NE(b, nullptr);
  // Height and bits describe the destination, start and lines are the call's arguments, and copied
  // is the expected return value. The list of rows must be as long as copied, because the check
  // for untouched bytes begins where that list ends.
  struct Case {
    const char* name;
    LONG height;
    WORD bits;
    UINT start, lines;
    int copied;
    std::vector<int> rows;  // picture rows (from the bottom) in buffer order
  };
  const Case cases[] = {
      {"all, bottom-up", 4, 24, 0, 4, 4, {0, 1, 2, 3}},
      {"from line 1, two lines", 4, 24, 1, 2, 2, {1, 2}},
      {"count clamped to the picture", 4, 24, 3, 10, 1, {3}},
      {"first line past the end", 4, 24, 4, 1, 0, {}},
      {"no lines", 4, 24, 0, 0, 0, {}},
      {"all, top-down", -4, 24, 0, 4, 4, {3, 2, 1, 0}},
      {"top-down from line 1", -4, 24, 1, 2, 2, {2, 1}},
      {"32 bits, bottom-up", 4, 32, 0, 4, 4, {0, 1, 2, 3}},
      {"32 bits, top-down, clamped", -4, 32, 2, 9, 2, {1, 0}},
      {"a shorter destination clamps the count", 2, 24, 0, 4, 2, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t stride = 12;  // 3 pixels: 9 bytes padded to 12, or 3 x 4
    // Six rows of room are two more than the four the picture can fill, so a call that failed to
    // clamp its count would overwrite canary bytes inside the buffer.
    std::vector<std::uint8_t> buffer(stride * 6, kCanary);
    BITMAPINFO bmi = dib_request(3, c.height, c.bits);
    ASSERT_EQ(GetDIBits(dc_, b, c.start, c.lines, buffer.data(), &bmi, DIB_RGB_COLORS), c.copied);
    const int px = c.bits / 8;
    for (std::size_t i = 0; i < c.rows.size(); ++i)
      for (int x = 0; x < 3; ++x) {
        // The first line asked for lands at the start of the buffer, whatever its number: with
        // start 1, buffer row 0 holds picture row 1.
        const std::uint8_t* p = buffer.data() + i * stride + static_cast<std::size_t>(px) * x;
        EXPECT_EQ(p[0], x) << "buffer row " << i;
        EXPECT_EQ(p[1], c.rows[i]) << "buffer row " << i;
        EXPECT_EQ(p[2], 0);
        // The bitmap stores no fourth byte, so a 32-bit destination must get a 0 there and not
        // what the buffer held before.
        if (px == 4) {
          EXPECT_EQ(p[3], 0);
        }
      }
    // Only 24-bit rows have padding here: 3 x 3 = 9 bytes of pixels and 3 of padding. At 32 bits
    // the three pixels fill all 12 bytes.
    if (c.bits == 24) {
      for (std::size_t i = 0; i < c.rows.size(); ++i)
        for (std::size_t k = 9; k < 12; ++k) EXPECT_EQ(buffer[i * stride + k], 0) << "pad of row " << i;
    }
    // When no line is copied this loop starts at 0, so the whole buffer must be untouched.
    for (std::size_t i = c.rows.size() * stride; i < buffer.size(); ++i)
      ASSERT_EQ(buffer[i], kCanary) << "byte " << i << " written";
  }
}

// A destination narrower or wider than the bitmap gets its own rows: the
// pixels both share, then zeros.
TEST_F(GdiTest, GetDIBitsFitsRowsToTheDestinationWidth) {
  HBITMAP b = load(five_by_two());
  ASSERT_NE(b, nullptr);
  // Two pixels take 6 bytes, padded to 8, so each narrow row ends in two zero bytes and pixels 3
  // to 5 of the bitmap are dropped.
  std::vector<std::uint8_t> narrow(std::size_t{2} * 8, kCanary);
  BITMAPINFO bmi = dib_request(2, 2, 24);
  ASSERT_EQ(GetDIBits(dc_, b, 0, 2, narrow.data(), &bmi, DIB_RGB_COLORS), 2);
  EXPECT_EQ(narrow, (std::vector<std::uint8_t>{1, 0, 0, 2, 0, 0, 0, 0, 6, 0, 0, 7, 0, 0, 0, 0}));
  // Seven pixels take 21 bytes, padded to 24. The 4 bytes after the two rows are there to catch an
  // overrun.
  std::vector<std::uint8_t> wide(2 * 24 + 4, kCanary);
  bmi = dib_request(7, 2, 24);
  ASSERT_EQ(GetDIBits(dc_, b, 0, 2, wide.data(), &bmi, DIB_RGB_COLORS), 2);
  // Byte 12 is the blue of pixel 4, the last one the bitmap has. Bytes 15 to 20 are the two pixels
  // it lacks and 21 to 23 the padding, and all of them must be cleared.
  EXPECT_EQ(wide[12], 5);
  for (int i = 15; i < 24; ++i) EXPECT_EQ(wide[i], 0) << "byte " << i;
  for (int i = 48; i < 52; ++i) EXPECT_EQ(wide[i], kCanary) << "byte " << i;
}

TEST_F(GdiTest, GetDIBitsWithoutBufferDescribesTheRows) {
  HBITMAP b = load(five_by_two());
  ASSERT_NE(b, nullptr);
  struct Case {
    WORD bits_in;
    LONG height_in;
    WORD bits_out;
    LONG height_out;
    DWORD size_image;
  };
  // The size is the row length times 2 rows: 5 x 3 = 15 padded to 16 gives 32, and 5 x 4 = 20
  // gives 40. Of the height passed in only the sign counts, so -7 comes back as -2.
  const Case cases[] = {
      {24, 2, 24, 2, 32},  // 16-byte rows
      {32, 2, 32, 2, 40},
      {24, -7, 24, -2, 32},  // keeps the asked orientation
      {0, 0, 24, 2, 32},     // 0: the bitmap's own form
  };
  for (const Case& c : cases) {
    // The header is zeroed and only its size, depth and height are set, so the width, compression
    // and image size checked below come from the call.
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biBitCount = c.bits_in;
    bmi.bmiHeader.biHeight = c.height_in;
    // With a null buffer, success is a nonzero result even though no lines are asked for. With a
    // real buffer, zero lines give 0.
    EXPECT_NE(GetDIBits(dc_, b, 0, 0, nullptr, &bmi, DIB_RGB_COLORS), 0);
    EXPECT_EQ(bmi.bmiHeader.biWidth, 5);
    EXPECT_EQ(bmi.bmiHeader.biHeight, c.height_out);
    EXPECT_EQ(bmi.bmiHeader.biBitCount, c.bits_out);
    EXPECT_EQ(bmi.bmiHeader.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(bmi.bmiHeader.biSizeImage, c.size_image) << "for " << c.bits_in << " bits";
  }
}

// Calls that cannot be served fail with 0 and leave the buffer alone.
TEST_F(GdiTest, GetDIBitsRefusesBadArguments) {
  HBITMAP b = load(five_by_two());
  ASSERT_NE(b, nullptr);
  HDC released = GetDC(nullptr);
  ReleaseDC(nullptr, released);
  // This bitmap is loaded while b is alive, so its handle cannot equal b. No bitmap is loaded
  // after it is deleted, so the stale value cannot have come to name a new one.
  HBITMAP deleted = load(five_by_two());
  DeleteObject(deleted);

  struct Case {
    const char* name;
    HDC dc;
    HBITMAP bitmap;
    BITMAPINFO bmi;
    DWORD error;
  };
  // Starts from a request that would succeed and changes one header field, so that field is the
  // only possible ground for the refusal.
  auto with = [](auto change) {
    BITMAPINFO bmi = dib_request(5, 2, 24);
    change(bmi.bmiHeader);
    return bmi;
  };
  // Each entry spoils one argument and leaves the others good. A bad device context or bitmap
  // gives ERROR_INVALID_HANDLE; a destination format that is not served gives
  // ERROR_INVALID_PARAMETER.
  const Case cases[] = {
      {"no device context", nullptr, b, dib_request(5, 2, 24), ERROR_INVALID_HANDLE},
      {"a released device context", released, b, dib_request(5, 2, 24), ERROR_INVALID_HANDLE},
      {"a deleted bitmap", dc_, deleted, dib_request(5, 2, 24), ERROR_INVALID_HANDLE},
      {"a made-up bitmap", dc_, reinterpret_cast<HBITMAP>(0x12345), dib_request(5, 2, 24),
       ERROR_INVALID_HANDLE},
      {"8 bits", dc_, b, dib_request(5, 2, 8), ERROR_INVALID_PARAMETER},
      {"16 bits", dc_, b, dib_request(5, 2, 16), ERROR_INVALID_PARAMETER},
      {"bit fields", dc_, b, with([](BITMAPINFOHEADER& h) { h.biCompression = BI_BITFIELDS; }),
       ERROR_INVALID_PARAMETER},
      {"width 0", dc_, b, dib_request(0, 2, 24), ERROR_INVALID_PARAMETER},
      {"height 0", dc_, b, dib_request(5, 0, 24), ERROR_INVALID_PARAMETER},
      {"a core-sized header", dc_, b, with([](BITMAPINFOHEADER& h) { h.biSize = 12; }),
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> buffer(64, kCanary);
    // The case is const and GetDIBits takes a pointer it may write through, so each call gets its
    // own copy.
    BITMAPINFO bmi = c.bmi;
    // Cleared first, because the case before may have left the very code this one expects.
    SetLastError(0);
    EXPECT_EQ(GetDIBits(c.dc, c.bitmap, 0, 2, buffer.data(), &bmi, DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(64, kCanary));
  }
  std::vector<std::uint8_t> buffer(64);
  EXPECT_EQ(GetDIBits(dc_, b, 0, 2, buffer.data(), nullptr, DIB_RGB_COLORS), 0);
}

TEST_F(GdiTest, GetObjectDescribesTheBitmap) {
  BmpLayout s;
  s.width = 5;
  s.height = -3;  // top-down in the file; the height is positive all the same
  s.bits = 8;
  s.palette = {0};
  // The file's pixels are 8-bit indices, all 0, and the palette has one colour. GetObjectW must
  // still report 24 bits, the form the bitmap is stored in, with rows of 5 x 3 = 15 bytes padded
  // to 16.
  s.rows.assign(3, Bytes(5, 0));
  HBITMAP b = load(write(s));
  ASSERT_NE(b, nullptr);
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(b, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 5);
  EXPECT_EQ(bm.bmHeight, 3);
  EXPECT_EQ(bm.bmBitsPixel, 24);
  EXPECT_EQ(bm.bmWidthBytes, 16);
  EXPECT_EQ(bm.bmPlanes, 1);
  EXPECT_NE(bm.bmBits, nullptr);

  // A null buffer asks only for the size needed.
  EXPECT_EQ(GetObjectW(b, 0, nullptr), static_cast<int>(sizeof(BITMAP)));
  BITMAP small{};
  // One byte too few gives 0 and leaves the struct alone: the width stays 0 instead of becoming 5.
  EXPECT_EQ(GetObjectW(b, sizeof small - 1, &small), 0);
  EXPECT_EQ(small.bmWidth, 0);
  EXPECT_EQ(GetObjectW(nullptr, sizeof bm, &bm), 0);
}

TEST_F(GdiTest, DeleteObjectFreesBitmapsAndKeepsStockObjects) {
  HBITMAP b = load(five_by_two());
  ASSERT_NE(b, nullptr);
  // The count is exact, so no other bitmap may be alive when this test begins.
  EXPECT_EQ(lumette::testing::live_bitmaps(), 1u);
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_EQ(lumette::testing::live_bitmaps(), 0u);
  EXPECT_FALSE(DeleteObject(b)) << "the handle is stale";
  BITMAP bm{};
  EXPECT_EQ(GetObjectW(b, sizeof bm, &bm), 0);

  HGDIOBJ brush = GetStockObject(NULL_BRUSH);
  ASSERT_NE(brush, nullptr);
  // Deleting a stock object reports success each time but does nothing, so the same handle comes
  // back from GetStockObject afterwards.
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(DeleteObject(brush)) << "stock objects are never freed";
  EXPECT_EQ(GetStockObject(NULL_BRUSH), brush);
  EXPECT_FALSE(DeleteObject(nullptr));
}

TEST_F(GdiTest, LoadImageAcceptsOnlyBitmapFiles) {
  const std::string path = temp_path("args.bmp");
  // The file itself is a good bitmap, so a case that does not load is refused for its arguments
  // and not for its contents.
  save(path, five_by_two());
  const std::u16string name = lumette::utf16_from_fs(path);
  struct Case {
    const char* name;
    UINT type;
    int cx, cy;
    UINT flags;
    bool loads;
  };
  const Case cases[] = {
      {"from a file, as a DIB section", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION, true},
      {"from a file", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE, true},
      {"an icon", IMAGE_ICON, 0, 0, LR_LOADFROMFILE, false},
      {"a cursor", IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE, false},
      {"a resource", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION, false},
      {"another flag", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION | 0x8000, false},
      {"a size", IMAGE_BITMAP, 16, 16, LR_LOADFROMFILE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    HANDLE h = LoadImageW(nullptr, name.c_str(), c.type, c.cx, c.cy, c.flags);
    EXPECT_EQ(h != nullptr, c.loads) << lumette::gdi::last_load_failure();
    // Loaded bitmaps must be deleted here, or the count of live ones at the end would not be 0.
    if (h) {
      DeleteObject(h);
    } else {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
      EXPECT_FALSE(lumette::gdi::last_load_failure().empty());
    }
  }
  EXPECT_EQ(LoadImageW(nullptr, nullptr, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ::unlink(path.c_str());
  EXPECT_EQ(lumette::testing::live_bitmaps(), 0u);
}

// Every name the file system allows opens: spaces, '#', '%' and bytes that
// are not UTF-8.
TEST_F(GdiTest, LoadImageOpensAnyFileName) {
  // A loader that decoded %41 or cut the name at '#' would look for another file and fail. The
  // bytes ff fe are not UTF-8, so they must survive the trip through UTF-16 and back for the file
  // to be found.
  const std::string path = temp_path("odd name #1 %41 \xff\xfe caf\xc3\xa9.bmp");
  save(path, five_by_two());
  HANDLE h = load_name(path);
  ASSERT_NE(h, nullptr) << lumette::gdi::last_load_failure();
  BITMAP bm{};
  GetObjectW(h, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 5);
  DeleteObject(h);
  ::unlink(path.c_str());
}

TEST_F(GdiTest, LoadImageReportsFilesItCannotRead) {
  const std::string dir = temp_path("dir.bmp");
  ::mkdir(dir.c_str(), 0700);
  const std::string fifo = temp_path("fifo.bmp");
  ::unlink(fifo.c_str());
  // Opening a FIFO for reading normally waits for a writer. Nothing here opens it for writing, so
  // a plain blocking open would never return.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string text = temp_path("text.bmp");
  save(text, Bytes{'h', 'e', 'l', 'l', 'o'});
  struct Case {
    const char* name;
    std::string path;
    DWORD error;
  };
  // A name that leads nowhere, the empty one included, is "not found". Something that exists but
  // is not a regular file is "access denied". A file that can be read but holds no bitmap is "bad
  // format".
  const Case cases[] = {
      {"a missing file", temp_path("missing.bmp"), ERROR_FILE_NOT_FOUND},
      {"a file in a missing folder", temp_path("nowhere/x.bmp"), ERROR_FILE_NOT_FOUND},
      {"an empty name", "", ERROR_FILE_NOT_FOUND},
      {"a folder", dir, ERROR_ACCESS_DENIED},
      {"a FIFO with no writer (must not wait)", fifo, ERROR_ACCESS_DENIED},
      {"not a bitmap", text, ERROR_BAD_FORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(load_name(c.path), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_FALSE(lumette::gdi::last_load_failure().empty());
  }
  ::rmdir(dir.c_str());
  ::unlink(fifo.c_str());
  ::unlink(text.c_str());
}

// The 24-bit bottom-up file is read straight into the bitmap; it must give
// what decoding the same bytes in memory gives, pad bytes cleared.
TEST_F(GdiTest, FileAndMemoryLoadsAgree) {
  BmpLayout s;
  s.width = 7;
  s.height = 3;
  // A nonzero pad byte makes uncleared padding visible: a row is 7 x 3 = 21 bytes of pixels and 3
  // of padding, which a straight read would bring in as 0xee.
  s.pad_byte = 0xee;
  // The first pixel's blue tells the rows apart. The last pixel is white and touches the padding,
  // so clearing even one byte too many would damage it.
  for (std::uint32_t y = 0; y < 3; ++y) s.rows.push_back(bgr({y, 1, 2, 3, 4, 5, 0xffffff}));
  const Bytes file = write(s);
  const std::string path = temp_path("agree.bmp");
  save(path, file);
  HBITMAP a = static_cast<HBITMAP>(load_name(path));
  HBITMAP b = load(file);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::vector<std::uint8_t> ra(std::size_t{24} * 3, kCanary), rb(std::size_t{24} * 3, kCanary);
  BITMAPINFO bmi = dib_request(7, 3, 24);
  ASSERT_EQ(GetDIBits(dc_, a, 0, 3, ra.data(), &bmi, DIB_RGB_COLORS), 3);
  ASSERT_EQ(GetDIBits(dc_, b, 0, 3, rb.data(), &bmi, DIB_RGB_COLORS), 3);
  EXPECT_EQ(ra, rb);
  for (int y = 0; y < 3; ++y)
    for (int k = 21; k < 24; ++k) EXPECT_EQ(ra[y * 24 + k], 0) << "pad of row " << y;
  ::unlink(path.c_str());
}

// Pictures big enough that the loader reads them in pieces and by several
// threads, each a band of rows: every pixel must come out where it belongs,
// whatever the depth and the row order, and the rows' padding cleared; and
// streamed, band by band, the same.
TEST_F(GdiTest, BigFilesReadInPiecesGiveEveryPixel) {
  struct Case {
    const char* name;
    int width, height, bits;  // height < 0: top-down
  };
  // Each case holds between about 16.8 and 17.6 million bytes of pixel rows. Only the first has
  // padded rows in the bitmap: 2501 x 3 = 7503 bytes, stored as 7504.
  const Case cases[] = {
      {"24-bit bottom-up, padded rows", 2501, 2300, 24},
      {"24-bit top-down", 2400, -2400, 24},
      {"8-bit palette", 4100, 4100, 8},
      {"32-bit", 2100, 2100, 32},
  };
  // Colour of a pixel counted from the top left: x in blue and green, y in red.
  auto colour = [](int x, int y) { return static_cast<std::uint32_t>((y % 251) << 16 | (x % 65521)); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int h = c.height < 0 ? -c.height : c.height;
    BmpLayout s;
    s.width = c.width;
    s.height = c.height;
    s.bits = c.bits;
    s.pad_byte = 0xee;
    // Red rises and green falls with the index, so all 256 colours differ and a wrong index gives
    // a wrong colour.
    if (c.bits == 8)
      for (std::uint32_t i = 0; i < 256; ++i) s.palette.push_back(i << 16 | (255 - i) << 8 | 7);
    for (int r = 0; r < h; ++r) {
      const int y = c.height < 0 ? r : h - 1 - r;  // file row r is picture row y from the top
      Bytes row;
      for (int x = 0; x < c.width; ++x) {
        if (c.bits == 8) {
          // The cast keeps x + y modulo 256: at x 200, y 100 the index is 44, whose colour is
          // 0x2cd307.
          row.push_back(static_cast<std::uint8_t>(x + y));
          continue;
        }
        // At x 300, y 252 this is 0x01012c: 300 is 0x012c and 252 % 251 is 1. As 251 is prime,
        // rows moved by a power of two get a different red.
        const std::uint32_t v = colour(x, y);
        for (int k = 0; k < c.bits / 8; ++k)
          row.push_back(static_cast<std::uint8_t>(k < 3 ? v >> (8 * k) : 0));
      }
      s.rows.push_back(std::move(row));
    }
    const std::string path = temp_path("big.bmp");
    save(path, write(s));
    s.rows.clear();
    HBITMAP b = static_cast<HBITMAP>(load_name(path));
    // Streamed in bands of 600 KiB, read in pieces of their own: the same
    // rows as the bitmap holds.
    Collect streamed;
    // 600 << 10 is 614400 bytes. For the first case that holds 81 whole rows of 7504 bytes, so
    // 2300 rows come as 28 full bands and a last one of 32.
    EXPECT_EQ(lumette::gdi::stream_bitmap_file(path, 600 << 10, streamed), lumette::gdi::Streamed::whole);
    EXPECT_TRUE(streamed.complete());
    ::unlink(path.c_str());
    ASSERT_NE(b, nullptr) << lumette::gdi::last_load_failure();
    // Compared inside EXPECT_TRUE so that a mismatch does not print millions of pixels.
    EXPECT_TRUE(streamed.picture == read_back(b, dc_)) << "streamed";
    BITMAP bm{};
    GetObjectW(b, sizeof bm, &bm);
    ASSERT_EQ(bm.bmWidth, c.width);
    ASSERT_EQ(bm.bmHeight, h);
    const std::size_t stride = stored_stride(c.width);
    std::vector<std::uint8_t> rows(stride * h, kCanary);
    BITMAPINFO bmi = dib_request(c.width, h, 24);
    ASSERT_EQ(GetDIBits(dc_, b, 0, h, rows.data(), &bmi, DIB_RGB_COLORS), h);
    DeleteObject(b);
    // Reporting stops after five wrong values, since one misplaced band could otherwise produce a
    // message for every pixel in it.
    int wrong = 0;
    for (int y = 0; y < h && wrong < 5; ++y) {
      // The buffer is bottom-up, so row y from the top starts at stride * (h - 1 - y). The loop
      // moves r on by 3 a pixel and leaves it at the first pad byte, which is why the padding
      // check subtracts the pixel bytes from k.
      const std::uint8_t* r = rows.data() + stride * (h - 1 - y);  // bottom row first
      for (int x = 0; x < c.width && wrong < 5; ++x, r += 3) {
        const std::uint32_t got = static_cast<std::uint32_t>(r[0]) | r[1] << 8 | r[2] << 16;
        const unsigned i = static_cast<std::uint8_t>(x + y);
        const std::uint32_t want = c.bits == 8 ? (i << 16 | (255 - i) << 8 | 7) : colour(x, y);
        if (got != want) {
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got << ", not " << want;
          ++wrong;
        }
      }
      for (std::size_t k = static_cast<std::size_t>(c.width) * 3; k < stride; ++k)
        if (r[k - static_cast<std::size_t>(c.width) * 3] != 0 && wrong < 5) {
          ADD_FAILURE() << "pad byte of row " << y << " is not 0";
          ++wrong;
        }
    }
  }
}
