// What a caller of GetDIBits fills in to ask for a bitmap's rows: an
// uncompressed DIB of width x height (a negative height for top-down rows)
// at `bits` a pixel. Free of GoogleTest, so that the fuzz target and the
// benchmarks ask the same way as the tests.
#pragma once

#include "win32.h"

namespace bmptest {

inline BITMAPINFO dib_request(LONG width, LONG height, WORD bits) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = width;
  bmi.bmiHeader.biHeight = height;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = bits;
  bmi.bmiHeader.biCompression = BI_RGB;
  return bmi;
}

}  // namespace bmptest
