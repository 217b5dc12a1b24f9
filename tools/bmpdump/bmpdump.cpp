// bmpdump FILE: loads a bitmap the way Lumette does (LoadImageW, then
// GetDIBits to 24-bit rows) and writes it to stdout as a binary PPM, top
// row first. When the file is refused it prints why and exits with 1: the
// program itself says nothing when a bitmap does not load.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gdi/bitmap.h"
#include "runtime/filename.h"
#include "win32.h"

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
    std::fprintf(stderr, "bmpdump: %s: could not copy the pixels out\n", argv[1]);
    return 1;
  }

  std::printf("P6\n%ld %ld\n255\n", static_cast<long>(bm.bmWidth), static_cast<long>(bm.bmHeight));
  std::vector<unsigned char> rgb(static_cast<std::size_t>(bm.bmWidth) * 3);
  for (LONG y = 0; y < bm.bmHeight; ++y) {
    const unsigned char* bgr = rows.data() + stride * static_cast<std::size_t>(y);
    for (std::size_t x = 0; x < rgb.size(); x += 3) {
      rgb[x] = bgr[x + 2];
      rgb[x + 1] = bgr[x + 1];
      rgb[x + 2] = bgr[x];
    }
    if (std::fwrite(rgb.data(), 1, rgb.size(), stdout) != rgb.size()) {
      std::fprintf(stderr, "bmpdump: cannot write the picture\n");
      return 1;
    }
  }
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "bmpdump: cannot write the picture\n");
    return 1;
  }
  return 0;
}
