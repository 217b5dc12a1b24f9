// LoadImageW, GetObjectW, GetDIBits and DeleteObject for bitmaps.
#include "gdi/bitmap.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "runtime/filename.h"
#include "window/window.h"

namespace lumette::gdi {
namespace {

// Why the last load failed; empty after a success.
std::string g_last_load_failure;

std::nullptr_t fail(DWORD error, std::string reason) {
  g_last_load_failure = std::move(reason);
  SetLastError(error);
  return nullptr;
}

// fail() for a step that answers true or false.
bool failed(DWORD error, std::string reason) {
  fail(error, std::move(reason));
  return false;
}
bool failed(const bmp::Status& status) {
  return failed(status.out_of_memory ? ERROR_NOT_ENOUGH_MEMORY : ERROR_BAD_FORMAT, status.reason);
}

HBITMAP make_bitmap(bmp::Image image) {
  auto object = std::make_unique<Bitmap>();
  object->image = std::move(image);
  g_last_load_failure.clear();
  return make_handle<HBITMAP>(std::move(object));
}

// Where a bitmap's bytes come from: a file, or a block of memory.
class Source {
 public:
  explicit Source(std::uint64_t size) : size_(size) {}
  virtual ~Source() = default;
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  std::uint64_t size() const { return size_; }
  // Reads exactly `size` bytes at `offset`; false on an error or an early
  // end (a file that shrank since we looked at its size).
  virtual bool read_at(void* out, std::size_t size, std::uint64_t offset) const = 0;

 private:
  std::uint64_t size_;
};

class FileSource final : public Source {
 public:
  FileSource(int fd, std::uint64_t size) : Source(size), fd_(fd) {}
  ~FileSource() override { ::close(fd_); }
  bool read_at(void* out, std::size_t size, std::uint64_t offset) const override {
    auto* p = static_cast<std::uint8_t*>(out);
    while (size > 0) {
      const std::size_t chunk = std::min<std::size_t>(size, std::size_t{1} << 30);
      const ssize_t got = ::pread(fd_, p, chunk, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      p += got;
      size -= static_cast<std::size_t>(got);
      offset += static_cast<std::uint64_t>(got);
    }
    return true;
  }

 private:
  int fd_;
};

class MemorySource final : public Source {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : Source(size), data_(data) {}
  bool read_at(void* out, std::size_t size, std::uint64_t offset) const override {
    if (offset > this->size() || size > this->size() - offset) return false;
    if (size) std::memcpy(out, data_ + offset, size);
    return true;
  }

 private:
  const std::uint8_t* data_;
};

// Opens the file at `path` as LoadImageW does; null (the failure set) when
// it cannot be read.
std::unique_ptr<Source> open_file(const std::string& path) {
  if (path.empty()) return fail(ERROR_FILE_NOT_FOUND, "the file name is empty");
  // Non-blocking, so that opening a FIFO cannot wait for a writer; only
  // regular files are read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int e = errno;
    return fail(e == EACCES || e == EPERM ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND,
                std::string("cannot open the file: ") + std::strerror(e));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    return fail(ERROR_ACCESS_DENIED, std::string("cannot read the file: ") + std::strerror(e));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(ERROR_ACCESS_DENIED, "not a regular file");
  }
  return std::make_unique<FileSource>(fd, static_cast<std::uint64_t>(st.st_size));
}

// A bitmap's headers, read and checked: what its rows need.
struct Headers {
  bmp::Header header;
  std::uint8_t head[bmp::kHeadBytes];
  const std::uint8_t* palette() const { return head + header.palette_offset; }
};

// False (the failure set) when the source is no bitmap we load.
bool read_headers(const Source& source, Headers& out) {
  const std::size_t head_size =
      static_cast<std::size_t>(std::min<std::uint64_t>(source.size(), sizeof out.head));
  if (!source.read_at(out.head, head_size, 0)) return failed(ERROR_BAD_FORMAT, "cannot read the file");
  if (bmp::Status s = bmp::parse(out.head, head_size, source.size(), out.header); !s) return failed(s);
  return true;
}

const char kChanged[] = "the file changed while it was read";

// Uncompressed pictures are read a piece at a time and decoded as they
// come, so that no copy of the whole file is held beside the picture; big
// ones by a few threads at once, each its own band of rows. Reading into
// fresh memory costs the kernel a page clear and a copy for every byte, and
// one thread does that at a fraction of what the memory can take.
constexpr std::size_t kPiece = std::size_t{32} << 10;
constexpr std::uint64_t kBytesPerReader = std::uint64_t{8} << 20;
constexpr int kMostReaders = 4;

// How many threads share work on this many bytes of rows: one for little,
// at most one for every kBytesPerReader, kMostReaders, the rows and the
// processors this thread may run on.
int workers_for(std::uint64_t bytes, int rows) {
  if (bytes < 2 * kBytesPerReader) return 1;
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cpus = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  const std::uint64_t wanted = std::min<std::uint64_t>(kMostReaders, bytes / kBytesPerReader);
  return static_cast<int>(std::max<std::uint64_t>(
      1,
      std::min<std::uint64_t>({wanted, static_cast<std::uint64_t>(cpus), static_cast<std::uint64_t>(rows)})));
}

// Bands of a picture's bytes begin on its huge pages (see bmp::Pixels),
// so that no two threads fault in the same one.
constexpr std::uint64_t kHugePage = std::uint64_t{2} << 20;

// Runs work(worker, begin, end) for `workers` bands of [0, total), each as
// near an equal share as band edges on multiples of `align` allow: band 0
// here, every other on a thread of its own (or here, after band 0, where
// no thread can be had). Returns once all are done; true when every band's
// work did.
//
// Fixed shares beat handing out small runs to whichever thread is free
// (tried, runs of 2 and 12 MiB): on cores wanted by more threads than
// there are, the threads that got none yet find the runs taken by the one
// that did, and the work that was to be shared is done by that one alone.
template <class Work>
bool in_bands(int workers, std::uint64_t total, std::uint64_t align, Work&& work) {
  auto edge = [&](int i) {
    if (i >= workers) return total;
    return total * static_cast<std::uint64_t>(i) / static_cast<std::uint64_t>(workers) / align * align;
  };
  std::atomic<bool> ok{true};
  std::vector<std::thread> threads;
  std::vector<int> here{0};
  threads.reserve(static_cast<std::size_t>(workers));  // nothing below may throw but a thread's start
  here.reserve(static_cast<std::size_t>(workers));
  for (int i = 1; i < workers; ++i) {
    const std::uint64_t begin = edge(i), end = edge(i + 1);
    if (begin >= end) continue;
    try {
      threads.emplace_back([&work, &ok, i, begin, end] {
        if (!work(i, begin, end)) ok = false;
      });
    } catch (const std::system_error&) {
      here.push_back(i);
    }
  }
  for (int i : here)
    if (edge(i) < edge(i + 1) && !work(i, edge(i), edge(i + 1))) ok = false;
  for (std::thread& t : threads) t.join();
  return ok;
}

// Copies `size` bytes, many more than the caches hold, with stores that
// go around them where the processor has them (AVX2): that saves reading
// each line of the destination in before it is written over, a third less
// traffic to memory. glibc's memcpy switches to them only past a size it
// works out from the cache the processor reports, which in a virtual
// machine can be far more than any picture.
#if defined(__x86_64__)
__attribute__((target("avx2"))) void stream_copy_avx2(std::uint8_t* to, const std::uint8_t* from,
                                                      std::size_t size) {
  const std::size_t head = std::min(size, (32 - reinterpret_cast<std::uintptr_t>(to) % 32) % 32);
  std::memcpy(to, from, head);
  std::size_t i = head;
  for (; i + 128 <= size; i += 128) {
    const auto* s = reinterpret_cast<const __m256i*>(from + i);
    auto* d = reinterpret_cast<__m256i*>(to + i);
    const __m256i a = _mm256_loadu_si256(s), b = _mm256_loadu_si256(s + 1), c = _mm256_loadu_si256(s + 2),
                  e = _mm256_loadu_si256(s + 3);
    _mm256_stream_si256(d, a);
    _mm256_stream_si256(d + 1, b);
    _mm256_stream_si256(d + 2, c);
    _mm256_stream_si256(d + 3, e);
  }
  _mm_sfence();  // the streamed stores are seen before whatever follows
  std::memcpy(to + i, from + i, size - i);
}
#endif

void big_copy(std::uint8_t* to, const std::uint8_t* from, std::size_t size) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return stream_copy_avx2(to, from, size);
#endif
  std::memcpy(to, from, size);
}

// Rows of the file in a piece of memory, `rows` of them at most.
struct Piece {
  bmp::Pixels buffer;
  int rows = 0;
};

Piece piece_for(const bmp::Header& h, int rows) {
  Piece p;
  if (h.rows_as_stored()) return p;  // read in place
  // Within kMaxPixels at 4 bytes a pixel: no overflow.
  p.rows = static_cast<int>(
      std::clamp<std::uint64_t>(kPiece / h.source_stride, 1, static_cast<std::uint64_t>(rows)));
  p.buffer = bmp::Pixels::allocate(static_cast<std::size_t>(p.rows) * h.source_stride);
  if (!p.buffer) throw std::bad_alloc();
  return p;
}

// Reads bytes [begin, end) of the rows at `rows`, which are the file's
// own (stored) rows from `offset` in it, and clears the rows' padding that
// falls among those bytes.
bool read_stored(const Source& source, const bmp::Header& h, std::uint8_t* rows, std::uint64_t offset,
                 std::size_t begin, std::size_t end) {
  if (!source.read_at(rows + begin, end - begin, offset + begin)) return false;
  const std::size_t stride = static_cast<std::size_t>(h.source_stride);
  const std::size_t row = static_cast<std::size_t>(h.width) * 3;
  if (row != stride)
    for (std::size_t y = begin / stride; y * stride < end; ++y) {
      const std::size_t from = std::max(begin, y * stride + row), to = std::min(end, (y + 1) * stride);
      if (from < to) std::memset(rows + from, 0, to - from);
    }
  return true;
}

// Reads and decodes the rows of `band` (uncompressed rows) from the file.
bool read_band(const Source& source, const bmp::Header& h, const bmp::RowDecoder& decoder,
               const bmp::Band& band, const Piece& piece) {
  const int file_first = bmp::file_row_of(h, band.first, band.count);
  if (h.rows_as_stored())
    return read_stored(source, h, band.data,
                       h.pixel_offset + static_cast<std::uint64_t>(file_first) * h.source_stride, 0,
                       static_cast<std::size_t>(band.count) * band.stride);
  for (int done = 0; done < band.count;) {
    const int n = std::min(piece.rows, band.count - done);
    const int row = file_first + done;
    if (!source.read_at(piece.buffer.get(), static_cast<std::size_t>(n) * h.source_stride,
                        h.pixel_offset + static_cast<std::uint64_t>(row) * h.source_stride))
      return false;
    decoder.decode(piece.buffer.get(), row, n, band);
    done += n;
  }
  return true;
}

// The whole picture into `image`, allocated here; false (the failure set)
// when there is no room for it or the file changed under us.
bool read_picture(const Source& source, const Headers& in, bmp::Image& image) {
  const bmp::Header& h = in.header;
  if (bmp::Status s = bmp::allocate(h, image); !s) return failed(s);
  if (h.encoding == bmp::Encoding::rgb || h.encoding == bmp::Encoding::bitfields) {
    const bmp::RowDecoder decoder(h, in.palette());
    const int rows = image.height;
    const int readers = workers_for(h.pixel_bytes, rows);
    bool read;
    if (h.rows_as_stored()) {
      read = in_bands(readers, image.size(), kHugePage, [&](int, std::uint64_t begin, std::uint64_t end) {
        return read_stored(source, h, image.pixels.get(), h.pixel_offset, static_cast<std::size_t>(begin),
                           static_cast<std::size_t>(end));
      });
    } else {
      std::vector<Piece> pieces(static_cast<std::size_t>(readers));
      for (Piece& piece : pieces) piece = piece_for(h, rows);
      read = in_bands(readers, static_cast<std::uint64_t>(rows), 1,
                      [&](int i, std::uint64_t first, std::uint64_t end) {
                        return read_band(source, h, decoder,
                                         image.band(static_cast<int>(first), static_cast<int>(end - first)),
                                         pieces[static_cast<std::size_t>(i)]);
                      });
    }
    if (!read) return failed(ERROR_BAD_FORMAT, kChanged);
    return true;
  }
  // RLE decodes from the whole stream in memory (no bigger than the file).
  const std::size_t size = static_cast<std::size_t>(h.pixel_bytes);
  bmp::Pixels data = bmp::Pixels::allocate(size);
  if (!data) return failed(ERROR_NOT_ENOUGH_MEMORY, "not enough memory to read the file");
  if (!source.read_at(data.get(), size, h.pixel_offset)) return failed(ERROR_BAD_FORMAT, kChanged);
  bmp::decode_rle(h, in.palette(), data.get(), size, image);
  return true;
}

HBITMAP load(const Source& source) {
  Headers in;
  if (!read_headers(source, in)) return nullptr;
  bmp::Image image;
  if (!read_picture(source, in, image)) return nullptr;
  return make_bitmap(std::move(image));
}

Streamed stream(const Source& source, std::size_t band_bytes, RowSink& sink) {
  Headers in;
  if (!read_headers(source, in)) return Streamed::refused;
  g_last_load_failure.clear();
  const bmp::Header& h = in.header;
  const std::size_t stride = bmp::stored_stride(h.width);
  const int band_rows = static_cast<int>(
      std::clamp<std::uint64_t>(band_bytes / stride, 1, static_cast<std::uint64_t>(h.height)));
  auto hand_out = [&](auto&& band_at) {
    if (!sink.begin(h.width, h.height, band_rows)) return Streamed::stopped;
    for (int top = h.height; top > 0;) {
      const int n = std::min(band_rows, top);
      top -= n;
      const bmp::Band* band = band_at(top, n);
      if (!band) return Streamed::refused;
      if (!sink.rows(*band)) return Streamed::stopped;
    }
    return Streamed::whole;
  };

  if (h.encoding == bmp::Encoding::rle8 || h.encoding == bmp::Encoding::rle4) {
    // An RLE stream says where its pixels go only as it goes: decoded whole.
    bmp::Image image;
    if (!read_picture(source, in, image)) return Streamed::refused;
    bmp::Band band;
    return hand_out([&](int first, int count) { return &(band = image.band(first, count)); });
  }
  // Each band read into the same small block, top band first: from the end
  // of a bottom-up file.
  bmp::Pixels block = bmp::Pixels::allocate(stride * static_cast<std::size_t>(band_rows));
  if (!block) throw std::bad_alloc();
  const bmp::RowDecoder decoder(h, in.palette());
  const Piece piece = piece_for(h, band_rows);
  bmp::Band band;
  return hand_out([&](int first, int count) -> const bmp::Band* {
    band = {block.get(), stride, first, count};
    if (!read_band(source, h, decoder, band, piece)) return fail(ERROR_BAD_FORMAT, kChanged);
    return &band;
  });
}

template <class F>
auto guarded(F&& f, decltype(f()) on_no_memory) -> decltype(f()) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    fail(ERROR_NOT_ENOUGH_MEMORY, "not enough memory");
    return on_no_memory;
  }
}

const std::uint8_t* bytes_or_nothing(const void* data) {
  static const std::uint8_t nothing = 0;
  return data ? static_cast<const std::uint8_t*>(data) : &nothing;
}

}  // namespace

HBITMAP load_bitmap_from_memory(const void* data, std::size_t size) {
  return guarded(
      [&]() -> HBITMAP {
        if (!data && size) return fail(ERROR_INVALID_PARAMETER, "no data");
        return load(MemorySource(bytes_or_nothing(data), size));
      },
      nullptr);
}

Streamed stream_bitmap_file(const std::string& path, std::size_t band_bytes, RowSink& sink) {
  return guarded(
      [&] {
        const std::unique_ptr<Source> source = open_file(path);
        return source ? stream(*source, band_bytes, sink) : Streamed::refused;
      },
      Streamed::refused);
}

Streamed stream_bitmap_from_memory(const void* data, std::size_t size, std::size_t band_bytes,
                                   RowSink& sink) {
  return guarded(
      [&] {
        if (!data && size) {
          fail(ERROR_INVALID_PARAMETER, "no data");
          return Streamed::refused;
        }
        return stream(MemorySource(bytes_or_nothing(data), size), band_bytes, sink);
      },
      Streamed::refused);
}

const std::string& last_load_failure() {
  return g_last_load_failure;
}

void reset() {
  g_last_load_failure.clear();
}

}  // namespace lumette::gdi

using lumette::gdi::Bitmap;
using lumette::gdi::bitmap_of;

HANDLE LoadImageW(HINSTANCE, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  using lumette::gdi::fail;
  return lumette::gdi::guarded(
      [&]() -> HBITMAP {
        if (type != IMAGE_BITMAP)
          return fail(ERROR_INVALID_PARAMETER, "only bitmaps (IMAGE_BITMAP) can be loaded");
        if (!(flags & LR_LOADFROMFILE))
          return fail(ERROR_INVALID_PARAMETER, "bitmaps load only from files (LR_LOADFROMFILE)");
        if (flags & ~static_cast<UINT>(LR_LOADFROMFILE | LR_CREATEDIBSECTION)) {
          char text[64];
          std::snprintf(text, sizeof text, "unsupported load flags 0x%x", flags);
          return fail(ERROR_INVALID_PARAMETER, text);
        }
        if (cx != 0 || cy != 0) return fail(ERROR_INVALID_PARAMETER, "bitmaps load at their own size only");
        if (!name || IS_INTRESOURCE(name)) return fail(ERROR_INVALID_PARAMETER, "no file name");
        const std::unique_ptr<lumette::gdi::Source> source =
            lumette::gdi::open_file(lumette::fs_from_utf16(name));
        return source ? lumette::gdi::load(*source) : nullptr;
      },
      nullptr);
}

int GetObjectW(HANDLE object, int size, LPVOID out) {
  const Bitmap* b = bitmap_of(static_cast<HBITMAP>(object));
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!out) return sizeof(BITMAP);
  if (size < static_cast<int>(sizeof(BITMAP))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  BITMAP bm{};
  bm.bmType = 0;
  bm.bmWidth = b->image.width;
  bm.bmHeight = b->image.height;
  bm.bmWidthBytes = static_cast<LONG>(b->image.stride);
  bm.bmPlanes = 1;
  bm.bmBitsPixel = 24;
  bm.bmBits = b->image.pixels.get();
  std::memcpy(out, &bm, sizeof bm);
  return sizeof(BITMAP);
}

// Scan lines are numbered in the order the caller asks for: from the bottom
// for a positive biHeight, from the top for a negative one. Row i of `bits`
// is scan line start + i.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT usage) {
  if (!lumette::dc_of(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const Bitmap* b = bitmap_of(bitmap);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
      (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const lumette::bmp::Image& img = b->image;
  BITMAPINFOHEADER& h = info->bmiHeader;

  if (!bits) {
    // Describe the bitmap: in its own form when biBitCount is 0, otherwise
    // in the asked depth with the size those rows take.
    if (h.biBitCount == 0) h.biBitCount = 24;
    if (h.biBitCount != 24 && h.biBitCount != 32) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    h.biWidth = img.width;
    h.biHeight = h.biHeight < 0 ? -img.height : img.height;
    h.biPlanes = 1;
    h.biCompression = BI_RGB;
    h.biSizeImage =
        static_cast<DWORD>(lumette::bmp::row_stride(static_cast<std::uint64_t>(img.width), h.biBitCount) *
                           static_cast<std::uint64_t>(img.height));
    h.biClrUsed = 0;
    h.biClrImportant = 0;
    return img.height;
  }

  if ((h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB || h.biWidth <= 0 ||
      h.biHeight == 0 || h.biHeight == INT_MIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool top_down = h.biHeight < 0;
  const std::int64_t dest_height = top_down ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
  const std::int64_t height = std::min<std::int64_t>(img.height, dest_height);
  if (start >= height) return 0;
  const int n = static_cast<int>(std::min<std::int64_t>(lines, height - start));
  if (n == 0) return 0;

  const unsigned depth = h.biBitCount;
  const std::size_t out_stride =
      static_cast<std::size_t>(lumette::bmp::row_stride(static_cast<std::uint64_t>(h.biWidth), depth));
  const int width = std::min<int>(h.biWidth, img.width);
  auto* out = static_cast<std::uint8_t*>(bits);

  if (depth == 24 && !top_down && h.biWidth == img.width) {  // the stored form: a copy, shared out
    const std::uint8_t* from = img.pixels.get() + static_cast<std::size_t>(start) * img.stride;
    const std::size_t stride = img.stride;
    const std::uint64_t bytes = std::uint64_t{stride} * static_cast<unsigned>(n);
    // Rows the caches cannot hold anyway go around them.
    const bool big = bytes >= 2 * lumette::gdi::kBytesPerReader;
    auto copy = [&](int, std::uint64_t begin, std::uint64_t end) {
      const std::size_t size = static_cast<std::size_t>(end - begin);
      if (big)
        lumette::gdi::big_copy(out + begin, from + begin, size);
      else
        std::memcpy(out + begin, from + begin, size);
      return true;
    };
    try {
      lumette::gdi::in_bands(lumette::gdi::workers_for(bytes, n), bytes, lumette::gdi::kHugePage, copy);
    } catch (const std::bad_alloc&) {  // no room to share it out
      copy(0, 0, bytes);
    }
    return n;
  }
  for (int i = 0; i < n; ++i) {
    const std::int64_t line = static_cast<std::int64_t>(start) + i;
    const std::size_t row = static_cast<std::size_t>(top_down ? img.height - 1 - line : line);
    const std::uint8_t* s = img.pixels.get() + row * img.stride;
    std::uint8_t* d = out + static_cast<std::size_t>(i) * out_stride;
    std::size_t written;
    if (depth == 24) {
      written = static_cast<std::size_t>(width) * 3;
      std::memcpy(d, s, written);
    } else {
      for (int x = 0; x < width; ++x, s += 3, d += 4) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 0;
      }
      written = static_cast<std::size_t>(width) * 4;
      d = out + static_cast<std::size_t>(i) * out_stride;
    }
    std::memset(d + written, 0, out_stride - written);
  }
  return n;
}

BOOL DeleteObject(HGDIOBJ object) {
  const auto value = reinterpret_cast<std::uintptr_t>(object);
  auto& table = lumette::handle_table();
  if (table.remove(value, lumette::ObjectKind::bitmap)) return TRUE;
  if (table.find(value, lumette::ObjectKind::brush)) return TRUE;  // stock objects stay
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
