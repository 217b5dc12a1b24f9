// LoadImageW, GetObjectW, GetDIBits and DeleteObject for bitmaps.
#include "gdi/bitmap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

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

  if (header.rows_as_stored()) {
    // The file's rows are the stored rows: read them in place.
    if (!file.read_at(image.pixels.get(), image.size(), header.pixel_offset))
      return fail(ERROR_BAD_FORMAT, "the file changed while it was read");
    const std::size_t row = static_cast<std::size_t>(image.width) * 3;
    if (row != image.stride)
      for (int y = 0; y < image.height; ++y)
        std::memset(image.pixels.get() + static_cast<std::size_t>(y) * image.stride + row, 0,
                    image.stride - row);
    return make_bitmap(std::move(image));
  }

  // Everything else decodes from the pixel data read into memory.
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

  if (depth == 24 && !top_down && h.biWidth == img.width) {  // the stored form
    std::memcpy(out, img.pixels.get() + static_cast<std::size_t>(start) * img.stride,
                static_cast<std::size_t>(n) * img.stride);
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
