// bmpdump FILE: loads a bitmap the way Lumette does (LoadImageW, then
// GetDIBits to 24-bit rows) and writes it to stdout as a binary PPM, top
// row first. When the file is refused it prints why and exits with 1: the
// program itself says nothing when a bitmap does not load.
#include <algorithm>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fprintf(stderr, "usage: bmpdump FILE.bmp > picture.ppm\n");
    return 2;
  }
  const std::u16string name = lumette::utf16_from_fs(argv[1]);
  HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), name.c_str(), IMAGE_BITMAP, 0,
                                                   0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  if (!bitmap) {
    const std::string& why = lumette::gdi::last_load_failure();
    std::fprintf(stderr, "bmpdump: %s: %s\n", argv[1], why.empty() ? "cannot load the bitmap" : why.c_str());
    return 1;
  }
  BITMAP bm{};
  GetObjectW(bitmap, sizeof bm, &bm);
  std::printf("P6\n%ld %ld\n255\n", static_cast<long>(bm.bmWidth), static_cast<long>(bm.bmHeight));

  // A few rows at a time, top row first as PPM wants: no second copy of
  // the whole picture beside the bitmap.
  const std::size_t stride = (static_cast<std::size_t>(bm.bmWidth) * 3 + 3) / 4 * 4;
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
  bool copied = true, written = true;
  const std::size_t row_bytes = static_cast<std::size_t>(bm.bmWidth) * 3;
  for (LONG y = 0; y < bm.bmHeight && copied && written; y += piece) {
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
  DeleteObject(bitmap);
  if (!copied) {
    std::fprintf(stderr, "bmpdump: %s: could not copy the pixels out\n", argv[1]);
    return 1;
  }
  if (!written || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "bmpdump: cannot write the picture\n");
    return 1;
  }
  return 0;
}
