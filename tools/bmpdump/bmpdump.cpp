// bmpdump FILE: loads a bitmap the way Lumette does (LoadImageW's loader,
// its 24-bit rows as GetDIBits gives them), a band of rows at a time. On a terminal it prints one line: what
// the headers say (size, bits a pixel, compression) and that the file loads. Into a file or a pipe it writes
// the picture as a binary PPM, top row first. When the file is refused it prints why on stderr and exits with
// 1: the program itself says nothing when a bitmap does not load.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include "gdi/bitmap.h"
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

// Writes the picture as a PPM, top row first, a band of rows at a time as
// the loader hands them out: the picture is never held whole.
class PpmWriter final : public lumette::gdi::RowSink {
 public:
  bool begin(int width, int height, int band_rows) override {
    row_bytes_ = static_cast<std::size_t>(width) * 3;
    packed_.resize(row_bytes_ * static_cast<std::size_t>(band_rows));
    return std::printf("P6\n%d %d\n255\n", width, height) > 0;
  }
  bool rows(const lumette::bmp::Band& band) override {
    // Red, green, blue, the rows packed one after the other, top row first.
    unsigned char* out = packed_.data();
    for (int y = band.first + band.count - 1; y >= band.first; --y, out += row_bytes_)
      swap_red_blue(band.row(y), out, row_bytes_);
    const std::size_t bytes = static_cast<std::size_t>(out - packed_.data());
    return std::fwrite(packed_.data(), 1, bytes, stdout) == bytes;
  }

 private:
  std::size_t row_bytes_ = 0;
  std::vector<unsigned char> packed_;
};

// Takes the rows and keeps none: the file loads or it does not.
class Discard final : public lumette::gdi::RowSink {
 public:
  bool begin(int, int, int) override { return true; }
  bool rows(const lumette::bmp::Band&) override { return true; }
};

// A band of rows: small enough to stay in the processor's cache.
constexpr std::size_t kBandBytes = std::size_t{256} << 10;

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
  // Binary picture data is no use on a terminal (and can upset it): there
  // the answer is the line.
  const bool terminal = isatty(STDOUT_FILENO);
  PpmWriter ppm;
  Discard discard;
  lumette::gdi::RowSink& sink = terminal ? static_cast<lumette::gdi::RowSink&>(discard) : ppm;
  const lumette::gdi::Streamed result = lumette::gdi::stream_bitmap_file(path, kBandBytes, sink);
  if (result == lumette::gdi::Streamed::refused) {
    const std::string& why = lumette::gdi::last_load_failure();
    const std::string facts = describe(path);
    std::fprintf(stderr, "bmpdump: %s: %s%s\n", path, facts.empty() ? "" : (facts + ": refused: ").c_str(),
                 why.empty() ? "cannot load the bitmap" : why.c_str());
    return 1;
  }
  if (terminal) {
    std::printf("%s: %s: loads\n", path, describe(path).c_str());
    return 0;
  }
  if (result != lumette::gdi::Streamed::whole || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "bmpdump: cannot write the picture\n");
    return 1;
  }
  return 0;
}
