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

// Where stream_bitmap_file hands a picture's rows, a band at a time.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // Before any rows: the picture's size, and the most rows a band holds.
  // False stops the load.
  virtual bool begin(int width, int height, int band_rows) = 0;
  // The next rows in the stored form (24-bit rows, bottom row of the band
  // first, as a Bitmap keeps them), the top band first and each band right
  // below the one before. The rows are only good until this returns.
  // False stops the load.
  virtual bool rows(const bmp::Band& band) = 0;
};

enum class Streamed {
  whole,    // every row went to the sink
  refused,  // the file does not load (last_load_failure() says why), or
            // changed while it was read: the sink may have had some rows
  stopped,  // the sink said stop
};

// What LoadImageW does with the file at `path` (the same checks, the same
// rows, the same errors and reasons), but its rows go to `sink` in bands
// of about `band_bytes` (at least a row) instead of into a bitmap that
// holds them all: a picture of any size costs a band. The rows of an RLE
// file are decoded whole first, and handed out from there.
Streamed stream_bitmap_file(const std::string& path, std::size_t band_bytes, RowSink& sink);
// The same for a file that holds these bytes.
Streamed stream_bitmap_from_memory(const void* data, std::size_t size, std::size_t band_bytes, RowSink& sink);

// Why the last LoadImageW (or load_bitmap_from_memory) returned null, or
// the last stream was refused, in one line; empty after a success.
const std::string& last_load_failure();

// Forgets the last failure (between tests).
void reset();

}  // namespace lumette::gdi
