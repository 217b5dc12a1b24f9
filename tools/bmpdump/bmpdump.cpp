// bmpdump FILE: loads a bitmap the way Lumette does (LoadImageW, then
// GetDIBits to 24-bit rows). On a terminal it prints one line: what the
// headers say (size, bits a pixel, compression) and that the file loads.
// Into a file or a pipe it writes the picture as a binary PPM, top row
// first. When the file is refused it prints why on stderr and exits with 1:
// the program itself says nothing when a bitmap does not load.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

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
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(h), sizeof h);
  const auto got = static_cast<std::size_t>(in.gcount());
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

bool write_ppm(const BITMAP& bm, const std::vector<unsigned char>& rows, std::size_t stride) {
  std::printf("P6\n%ld %ld\n255\n", static_cast<long>(bm.bmWidth), static_cast<long>(bm.bmHeight));
  std::vector<unsigned char> rgb(static_cast<std::size_t>(bm.bmWidth) * 3);
  for (LONG y = 0; y < bm.bmHeight; ++y) {
    const unsigned char* bgr = rows.data() + stride * static_cast<std::size_t>(y);
    for (std::size_t x = 0; x < rgb.size(); x += 3) {
      rgb[x] = bgr[x + 2];
      rgb[x + 1] = bgr[x + 1];
      rgb[x + 2] = bgr[x];
    }
    if (std::fwrite(rgb.data(), 1, rgb.size(), stdout) != rgb.size()) return false;
  }
  return std::fflush(stdout) == 0;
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
  const std::size_t stride = (static_cast<std::size_t>(bm.bmWidth) * 3 + 3) / 4 * 4;
  std::vector<unsigned char> rows(stride * static_cast<std::size_t>(bm.bmHeight));
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = bm.bmWidth;
  bmi.bmiHeader.biHeight = -bm.bmHeight;  // top row first, as PPM wants
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 24;
  bmi.bmiHeader.biCompression = BI_RGB;
  bmi.bmiHeader.biSizeImage = static_cast<DWORD>(rows.size());
  HDC dc = GetDC(nullptr);
  const int lines =
      GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight), rows.data(), &bmi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  DeleteObject(bitmap);
  if (lines != bm.bmHeight) {
    std::fprintf(stderr, "bmpdump: %s: could not copy the pixels out\n", path);
    return 1;
  }
  // Binary picture data is no use on a terminal (and can upset it): there
  // the answer is the line.
  if (isatty(STDOUT_FILENO)) {
    std::printf("%s: %s: loads\n", path, facts.c_str());
    return 0;
  }
  if (!write_ppm(bm, rows, stride)) {
    std::fprintf(stderr, "bmpdump: cannot write the picture\n");
    return 1;
  }
  return 0;
}
