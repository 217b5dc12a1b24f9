// Bitmap objects inside the layer: what a HBITMAP from LoadImageW stands
// for, and the layer's own ways in beside the Win32 calls (loading from
// bytes for tests and the fuzzer, the reason a load failed for bmpdump).
#pragma once

#include <cstddef>
#include <string>

#include "gdi/bmp_decode.h"
#include "win32.h"
#include "window/handles.h"

namespace lumette::gdi {

// A DIB section as LoadImageW makes it: whatever the file's depth, the
// pixels are kept as 24-bit rows, bottom row first, padded to four bytes.
struct Bitmap : Object {
  static constexpr ObjectKind kind_of = ObjectKind::bitmap;
  bmp::Image image;
};

inline Bitmap* bitmap_of(HBITMAP bitmap) {
  return from_handle<Bitmap>(bitmap);
}

// LoadImageW(..., IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE) on a file holding
// these bytes: the same checks, errors and reasons.
HBITMAP load_bitmap_from_memory(const void* data, std::size_t size);

// Why the last LoadImageW (or load_bitmap_from_memory) returned null, in
// one line; empty after a success.
const std::string& last_load_failure();

// Forgets the last failure (between tests).
void reset();

}  // namespace lumette::gdi
