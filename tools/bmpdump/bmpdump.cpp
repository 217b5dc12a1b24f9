// bmpdump FILE: loads a bitmap the way Lumette does (LoadImageW, then
// GetDIBits to 24-bit rows). On a terminal it prints one line: what the
// headers say (size, bits a pixel, compression) and that the file loads.
// Into a file or a pipe it writes the picture as a binary PPM, top row
// first. When the file is refused it prints why on stderr and exits with 1:
// the program itself says nothing when a bitmap does not load.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include "gdi/bitmap.h"
#include "runtime/filename.h"
#include "win32.h"

namespace {

const char kUsage[] =
    "usage: bmpdump FILE.bmp              says whether the file loads, and what it holds\n"
    "       bmpdump FILE.bmp > out.ppm    writes the picture as a PPM image\n"
    "Loads FILE as Lumette does. On a terminal it prints one line: the picture's\n"
    "size, bits a pixel and compression, and that it loads. Into a file or a pipe\n"
    "it writes the picture. A file that does not load: why, on stderr, status 1.\n";

std::uint32_t le(const unsigned char* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

std::string compression_name(std::uint32_t c) {
  switch (c) {
    case 0:
      return "BI_RGB";
    case 1:
      return "BI_RLE8";
    case 2:
      return "BI_RLE4";
    case 3:
      return "BI_BITFIELDS";
    case 4:
      return "BI_JPEG";
    case 5:
      return "BI_PNG";
    case 6:
      return "BI_ALPHABITFIELDS";
    default:
      return "compression " + std::to_string(c);
  }
}

// What the file's headers say, as "640 x 480, 24 bits a pixel, BI_RGB", read
// on their own so that a refused file is described too; empty when there
// is no bitmap header to read.
std::string describe(const char* path) {
  unsigned char h[54] = {};
  // Non-blocking and regular files only, as the loader opens it: a FIFO
  // must not hold us up before the loader refuses it.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st {};
  const ssize_t n = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::pread(fd, h, sizeof h, 0) : -1;
  ::close(fd);
  const std::size_t got = n > 0 ? static_cast<std::size_t>(n) : 0;
  if (got < 18 || h[0] != 'B' || h[1] != 'M') return {};
  const std::uint32_t header = le(h + 14, 4);
  long long width, height;
  unsigned bits;
  std::uint32_t compression = 0;
  if (header == 12 && got >= 26) {  // core header: 16-bit fields, no compression
    width = le(h + 18, 2);
    height = static_cast<std::int16_t>(le(h + 20, 2));
    bits = le(h + 24, 2);
  } else if (header >= 40 && got >= 54) {
    width = static_cast<std::int32_t>(le(h + 18, 4));
    height = static_cast<std::int32_t>(le(h + 22, 4));
    bits = le(h + 28, 2);
    compression = le(h + 30, 4);
  } else {
    return {};
  }
  std::string out = std::to_string(width) + " x " + std::to_string(height < 0 ? -height : height);
  if (height < 0) out += " top-down";
  out += ", " + std::to_string(bits) + (bits == 1 ? " bit a pixel, " : " bits a pixel, ");
  return out + compression_name(compression);
}

// Blue, green, red to red, green, blue, `bytes` of them (a multiple of 3).
void swap_red_blue_plain(const unsigned char* from, unsigned char* to, std::size_t bytes) {
  for (std::size_t x = 0; x + 3 <= bytes; x += 3) {
    to[x] = from[x + 2];
    to[x + 1] = from[x + 1];
    to[x + 2] = from[x];
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Five pixels a step: sixteen bytes in, fifteen of them out (the sixteenth
// is written over by the next step). Out of place: a load never waits on
// the store just before it.
__attribute__((target("ssse3"))) void swap_red_blue_ssse3(const unsigned char* from, unsigned char* to,
                                                          std::size_t bytes) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  std::size_t x = 0;
  for (; x + 16 <= bytes; x += 15) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), _mm_shuffle_epi8(v, order));
  }
  swap_red_blue_plain(from + x, to + x, bytes - x);
}
#endif

void swap_red_blue(const unsigned char* from, unsigned char* to, std::size_t bytes) {
#if defined(__x86_64__) || defined(__i386__)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) return swap_red_blue_ssse3(from, to, bytes);
#endif
  swap_red_blue_plain(from, to, bytes);
}

// Writes the picture as a PPM, a few rows at a time, top row first: no
// second copy of the whole picture beside the bitmap. False when the rows
// could not be copied out (`copied`) or written.
bool write_ppm(HBITMAP bitmap, const BITMAP& bm, bool& copied) {
  std::printf("P6\n%ld %ld\n255\n", static_cast<long>(bm.bmWidth), static_cast<long>(bm.bmHeight));
  const std::size_t stride = (static_cast<std::size_t>(bm.bmWidth) * 3 + 3) / 4 * 4;
  const std::size_t row_bytes = static_cast<std::size_t>(bm.bmWidth) * 3;
  const LONG piece = static_cast<LONG>(std::max<std::size_t>(1, (std::size_t{32} << 10) / stride));
  std::vector<unsigned char> rows(stride * static_cast<std::size_t>(std::min(piece, bm.bmHeight)));
  std::vector<unsigned char> packed(rows.size());
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = bm.bmWidth;
  bmi.bmiHeader.biHeight = -bm.bmHeight;  // scan lines counted from the top
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 24;
  bmi.bmiHeader.biCompression = BI_RGB;
  HDC dc = GetDC(nullptr);
  copied = true;
  bool written = true;
  for (LONG y = 0; y < bm.bmHeight && written; y += piece) {
    const LONG n = std::min(piece, bm.bmHeight - y);
    if (GetDIBits(dc, bitmap, static_cast<UINT>(y), static_cast<UINT>(n), rows.data(), &bmi,
                  DIB_RGB_COLORS) != n) {
      copied = false;
      break;
    }
    // Red, green, blue, the rows packed one after the other.
    unsigned char* out = packed.data();
    for (LONG i = 0; i < n; ++i, out += row_bytes)
      swap_red_blue(rows.data() + stride * static_cast<std::size_t>(i), out, row_bytes);
    const std::size_t bytes = static_cast<std::size_t>(out - packed.data());
    written = std::fwrite(packed.data(), 1, bytes, stdout) == bytes;
  }
  ReleaseDC(nullptr, dc);
  return copied && written && std::fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const char* path = argv[1];
  const std::string facts = describe(path);
  const std::u16string name = lumette::utf16_from_fs(path);
  HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), name.c_str(), IMAGE_BITMAP, 0,
                                                   0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  if (!bitmap) {
    const std::string& why = lumette::gdi::last_load_failure();
    std::fprintf(stderr, "bmpdump: %s: %s%s\n", path, facts.empty() ? "" : (facts + ": refused: ").c_str(),
                 why.empty() ? "cannot load the bitmap" : why.c_str());
    return 1;
  }
  BITMAP bm{};
  GetObjectW(bitmap, sizeof bm, &bm);
  // Binary picture data is no use on a terminal (and can upset it): there
  // the answer is the line.
  if (isatty(STDOUT_FILENO)) {
    DeleteObject(bitmap);
    std::printf("%s: %s: loads\n", path, facts.c_str());
    return 0;
  }
  bool copied = false;
  const bool ok = write_ppm(bitmap, bm, copied);
  DeleteObject(bitmap);
  if (!copied) {
    std::fprintf(stderr, "bmpdump: %s: could not copy the pixels out\n", path);
    return 1;
  }
  if (!ok) {
    std::fprintf(stderr, "bmpdump: cannot write the picture\n");
    return 1;
  }
  return 0;
}
