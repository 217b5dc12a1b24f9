// libFuzzer target: bytes go through LoadImageW's loader (from memory) and
// every loaded bitmap is copied out with GetDIBits in each form a caller
// can ask for, and streamed band by band to see the same rows. Built with clang, AddressSanitizer and UBSan,
// so a read or write outside a buffer, or undefined behaviour, ends the run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../dib_request.h"
#include "gdi/bitmap.h"
#include "win32.h"

namespace {

// Rows are read back into a buffer of exactly the size they need, so ASan
// sees any write past them.
void copy_out(HDC dc, HBITMAP bitmap, const BITMAP& bm, LONG width, LONG height, WORD bits, UINT start,
              UINT lines) {
  const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
  const std::size_t rows = static_cast<std::size_t>(height < 0 ? -height : height);
  std::vector<std::uint8_t> buffer(stride * rows);
  BITMAPINFO bmi = bmptest::dib_request(width, height, bits);
  const int copied = GetDIBits(dc, bitmap, start, lines, buffer.data(), &bmi, DIB_RGB_COLORS);
  if (copied < 0 || static_cast<std::size_t>(copied) > rows) __builtin_trap();
  (void)bm;
}

// Why the last load failed, kept: the next load says its own.
std::string failure_now() {
  return lumette::gdi::last_load_failure();
}

// Streamed in bands of three rows, the picture must come out as the
// bitmap holds it, the bands in order; a refused file must be refused
// again, for the same reason, before any rows.
class Compare final : public lumette::gdi::RowSink {
 public:
  explicit Compare(const BITMAP* bm) : bm_(bm) {}
  bool begin(int width, int height, int band_rows) override {
    if (!bm_ || width != bm_->bmWidth || height != bm_->bmHeight || band_rows != std::min(3, height))
      __builtin_trap();
    next_top_ = height;
    return true;
  }
  bool rows(const lumette::bmp::Band& band) override {
    if (band.count < 1 || band.count > 3 || band.first + band.count != next_top_) __builtin_trap();
    next_top_ = band.first;
    const auto* bits = static_cast<const std::uint8_t*>(bm_->bmBits);
    const std::size_t stride = static_cast<std::size_t>(bm_->bmWidthBytes);
    if (band.stride != stride || std::memcmp(band.data, bits + static_cast<std::size_t>(band.first) * stride,
                                             stride * static_cast<std::size_t>(band.count)) != 0)
      __builtin_trap();
    return true;
  }
  bool complete() const { return next_top_ == 0; }

 private:
  const BITMAP* bm_;
  int next_top_ = -1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static HDC dc = GetDC(nullptr);
  HBITMAP bitmap = lumette::gdi::load_bitmap_from_memory(data, size);
  if (!bitmap) {
    const std::string why = failure_now();
    if (why.empty()) __builtin_trap();  // a refusal always says why
    Compare none(nullptr);
    if (lumette::gdi::stream_bitmap_from_memory(data, size, 1, none) != lumette::gdi::Streamed::refused ||
        lumette::gdi::last_load_failure() != why)
      __builtin_trap();
    return 0;
  }
  BITMAP bm{};
  if (GetObjectW(bitmap, sizeof bm, &bm) != sizeof bm || bm.bmWidth <= 0 || bm.bmHeight <= 0 ||
      static_cast<std::uint64_t>(bm.bmWidth) * static_cast<std::uint64_t>(bm.bmHeight) >
          lumette::bmp::kMaxPixels)
    __builtin_trap();
  // Large pictures are decoded (above) but copied out once only, to keep
  // the run fast.
  const bool small =
      static_cast<std::uint64_t>(bm.bmWidth) * static_cast<std::uint64_t>(bm.bmHeight) <= (1u << 20);
  copy_out(dc, bitmap, bm, bm.bmWidth, bm.bmHeight, 24, 0, static_cast<UINT>(bm.bmHeight));
  if (small) {
    copy_out(dc, bitmap, bm, bm.bmWidth, -bm.bmHeight, 32, 0, static_cast<UINT>(bm.bmHeight));
    const UINT half = static_cast<UINT>(bm.bmHeight / 2);
    copy_out(dc, bitmap, bm, bm.bmWidth, bm.bmHeight, 24, half, static_cast<UINT>(bm.bmHeight));
    copy_out(dc, bitmap, bm, bm.bmWidth, -bm.bmHeight, 24, half, 1);
    copy_out(dc, bitmap, bm, bm.bmWidth / 2 + 1, bm.bmHeight / 2 + 1, 32, 0, static_cast<UINT>(bm.bmHeight));
    copy_out(dc, bitmap, bm, bm.bmWidth + 3, bm.bmHeight, 24, 0, static_cast<UINT>(bm.bmHeight));
  }
  if (small) {
    Compare same(&bm);
    const std::size_t stride = static_cast<std::size_t>(bm.bmWidthBytes);
    if (lumette::gdi::stream_bitmap_from_memory(data, size, 3 * stride + 1, same) !=
            lumette::gdi::Streamed::whole ||
        !same.complete())
      __builtin_trap();
  }
  if (!DeleteObject(bitmap)) __builtin_trap();
  return 0;
}
