// LoadImageW, GetObjectW, GetDIBits and DeleteObject for bitmaps.
#include "gdi/bitmap.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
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

HBITMAP fail_status(const bmp::Status& status) {
  return fail(status.out_of_memory ? ERROR_NOT_ENOUGH_MEMORY : ERROR_BAD_FORMAT, status.reason);
}

HBITMAP make_bitmap(bmp::Image image) {
  auto object = std::make_unique<Bitmap>();
  object->image = std::move(image);
  g_last_load_failure.clear();
  return make_handle<HBITMAP>(std::move(object));
}

class File {
 public:
  explicit File(int fd) : fd_(fd) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

  // Reads exactly `size` bytes at `offset`; false on an error or an early
  // end (the file shrank since we looked at its size).
  bool read_at(void* out, std::size_t size, std::uint64_t offset) const {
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

// Runs work(index, first, count) for `workers` bands of `rows` rows, each
// band on a thread of its own but the first, which runs here (as does any
// band no thread could be had for); returns once all are done, true when
// every band's work did.
template <class Work>
bool in_bands(int workers, int rows, Work&& work) {
  auto band = [&](int i, int& first, int& count) {
    first = static_cast<int>(static_cast<std::int64_t>(rows) * i / workers);
    count = static_cast<int>(static_cast<std::int64_t>(rows) * (i + 1) / workers) - first;
  };
  std::atomic<bool> ok{true};
  std::vector<std::thread> threads;
  std::vector<int> here{0};
  threads.reserve(static_cast<std::size_t>(workers));  // nothing below may throw but a thread's start
  here.reserve(static_cast<std::size_t>(workers));
  for (int i = 1; i < workers; ++i) {
    int first, count;
    band(i, first, count);
    try {
      threads.emplace_back([&work, &ok, i, first, count] {
        if (!work(i, first, count)) ok = false;
      });
    } catch (const std::system_error&) {
      here.push_back(i);
    }
  }
  for (int i : here) {
    int first, count;
    band(i, first, count);
    if (!work(i, first, count)) ok = false;
  }
  for (std::thread& t : threads) t.join();
  return ok;
}

// Reads and decodes the file's rows [first, first + count) into `image`.
// `buffer` holds `piece_rows` rows of the file (unused for stored rows).
bool read_band(const File& file, const bmp::Header& h, const bmp::RowDecoder& decoder, int first, int count,
               std::uint8_t* buffer, int piece_rows, bmp::Image& image) {
  if (h.rows_as_stored()) {
    // The file's rows are the stored rows: read them in place.
    std::uint8_t* band = image.pixels.get() + static_cast<std::size_t>(first) * image.stride;
    if (!file.read_at(band, static_cast<std::size_t>(count) * image.stride,
                      h.pixel_offset + static_cast<std::uint64_t>(first) * h.source_stride))
      return false;
    const std::size_t row = static_cast<std::size_t>(image.width) * 3;
    if (row != image.stride)
      for (int y = 0; y < count; ++y)
        std::memset(band + static_cast<std::size_t>(y) * image.stride + row, 0, image.stride - row);
    return true;
  }
  for (int done = 0; done < count;) {
    const int n = std::min(piece_rows, count - done);
    const int row = first + done;
    if (!file.read_at(buffer, static_cast<std::size_t>(n) * h.source_stride,
                      h.pixel_offset + static_cast<std::uint64_t>(row) * h.source_stride))
      return false;
    decoder.decode(buffer, row, n, image);
    done += n;
  }
  return true;
}

bool read_rows(const File& file, const bmp::Header& h, const std::uint8_t* palette, bmp::Image& image) {
  const bmp::RowDecoder decoder(h, palette);
  const int rows = image.height;
  const int readers = workers_for(h.pixel_bytes, rows);
  // Within kMaxPixels at 4 bytes a pixel: no overflow.
  const int piece_rows = static_cast<int>(
      std::clamp<std::uint64_t>(kPiece / h.source_stride, 1, static_cast<std::uint64_t>(rows)));
  std::vector<bmp::Pixels> buffers;
  if (!h.rows_as_stored())
    for (int i = 0; i < readers; ++i) {
      buffers.push_back(bmp::Pixels::allocate(static_cast<std::size_t>(piece_rows) * h.source_stride));
      if (!buffers.back()) throw std::bad_alloc();
    }
  return in_bands(readers, rows, [&](int i, int first, int count) {
    return read_band(file, h, decoder, first, count,
                     buffers.empty() ? nullptr : buffers[static_cast<std::size_t>(i)].get(), piece_rows,
                     image);
  });
}

HBITMAP load_file(const std::string& path) {
  // Non-blocking, so that opening a FIFO cannot wait for a writer; only
  // regular files are read.
  File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.fd() < 0) {
    const int e = errno;
    return fail(e == EACCES || e == EPERM ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND,
                std::string("cannot open the file: ") + std::strerror(e));
  }
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0)
    return fail(ERROR_ACCESS_DENIED, std::string("cannot read the file: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail(ERROR_ACCESS_DENIED, "not a regular file");
  const std::uint64_t file_size = static_cast<std::uint64_t>(st.st_size);

  std::uint8_t head[bmp::kHeadBytes];
  const std::size_t head_size = static_cast<std::size_t>(std::min<std::uint64_t>(file_size, sizeof head));
  if (!file.read_at(head, head_size, 0)) return fail(ERROR_BAD_FORMAT, "cannot read the file");
  bmp::Header header;
  if (bmp::Status s = bmp::parse(head, head_size, file_size, header); !s) return fail_status(s);
  bmp::Image image;
  if (bmp::Status s = bmp::allocate(header, image); !s) return fail_status(s);

  if (header.encoding == bmp::Encoding::rgb || header.encoding == bmp::Encoding::bitfields) {
    if (!read_rows(file, header, head + header.palette_offset, image))
      return fail(ERROR_BAD_FORMAT, "the file changed while it was read");
    return make_bitmap(std::move(image));
  }

  // RLE decodes from the whole stream in memory (no bigger than the file).
  const std::size_t size = static_cast<std::size_t>(header.pixel_bytes);
  bmp::Pixels data = bmp::Pixels::allocate(size);
  if (!data) return fail(ERROR_NOT_ENOUGH_MEMORY, "not enough memory to read the file");
  if (!file.read_at(data.get(), size, header.pixel_offset))
    return fail(ERROR_BAD_FORMAT, "the file changed while it was read");
  bmp::decode_pixels(header, head + header.palette_offset, data.get(), size, image);
  return make_bitmap(std::move(image));
}

template <class F>
auto guarded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return fail(ERROR_NOT_ENOUGH_MEMORY, "not enough memory");
  }
}

}  // namespace

HBITMAP load_bitmap_from_memory(const void* data, std::size_t size) {
  return guarded([&]() -> HBITMAP {
    if (!data && size) return fail(ERROR_INVALID_PARAMETER, "no data");
    static const std::uint8_t nothing = 0;
    bmp::Image image;
    if (bmp::Status s = bmp::decode(data ? static_cast<const std::uint8_t*>(data) : &nothing, size, image);
        !s)
      return fail_status(s);
    return make_bitmap(std::move(image));
  });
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
  return lumette::gdi::guarded([&]() -> HBITMAP {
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
    const std::string path = lumette::fs_from_utf16(name);
    if (path.empty()) return fail(ERROR_FILE_NOT_FOUND, "the file name is empty");
    return lumette::gdi::load_file(path);
  });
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
    auto copy = [&](int, int first, int count) {
      std::memcpy(out + static_cast<std::size_t>(first) * stride,
                  from + static_cast<std::size_t>(first) * stride, static_cast<std::size_t>(count) * stride);
      return true;
    };
    try {
      lumette::gdi::in_bands(lumette::gdi::workers_for(std::uint64_t{stride} * static_cast<unsigned>(n), n),
                             n, copy);
    } catch (const std::bad_alloc&) {  // no room to share it out
      copy(0, 0, n);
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
