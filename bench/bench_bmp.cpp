// Loading a bitmap as the texture loader does (LoadImageW, then GetDIBits
// to 24-bit rows), for a 4096 x 4096 24-bit file and an 8-bit palette file
// of the same size; beside stb_image decoding the same files to RGB, and a
// memcpy of as many bytes as each file holds.
//
// Goals: faster than stb_image on both files; within 3 x the memcpy time
// for the 24-bit file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gdi/dib_request.h"
#include "runtime/filename.h"
#include "tools/bmp_writer/bmp_writer.h"
#include "win32.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_BMP
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

constexpr int kSide = 4096;

// A picture with something in it: gradients and a little noise, so that
// neither file is mostly zeros.
std::vector<std::uint8_t> make_file(int bits) {
  bmp_writer::Layout bmp;
  bmp.width = bmp.height = kSide;
  bmp.bits = bits;
  bmp.image_size = 0;
  if (bits == 8)
    for (std::uint32_t i = 0; i < 256; ++i) bmp.palette.push_back(i | (255 - i) << 8 | (i * 7 & 0xff) << 16);
  std::uint32_t noise = 12345;
  for (int y = 0; y < kSide; ++y) {
    bmp_writer::Bytes row(static_cast<std::size_t>(kSide) * bits / 8);
    for (std::size_t x = 0; x < row.size(); ++x) {
      noise = noise * 1103515245 + 12345;
      row[x] = static_cast<std::uint8_t>(x + y + (noise >> 28));
    }
    bmp.rows.push_back(std::move(row));
  }
  return bmp_writer::write(bmp);
}

struct Files {
  std::string rgb24, pal8;
  std::size_t size24 = 0, size8 = 0;
  Files() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/lumette-bench-" + std::to_string(::getpid());
    rgb24 = dir + "-rgb24.bmp";
    pal8 = dir + "-pal8.bmp";
    size24 = save(rgb24, make_file(24));
    size8 = save(pal8, make_file(8));
  }
  ~Files() {
    ::unlink(rgb24.c_str());
    ::unlink(pal8.c_str());
  }
  static std::size_t save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    if (!bmp_writer::save(path, bytes)) std::abort();
    return bytes.size();
  }
};

const Files& files() {
  static Files f;
  return f;
}

// LoadImageW + GetDIBits into 24-bit rows, as the texture loader asks.
void load_with_lumette(benchmark::State& state, const std::string& path, std::size_t file_size) {
  const std::u16string name = lumette::utf16_from_fs(path);
  HDC dc = GetDC(nullptr);
  const std::size_t stride = (static_cast<std::size_t>(kSide) * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> rows(stride * kSide);
  for (auto _ : state) {
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageW(nullptr, name.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (!bitmap) {
      state.SkipWithError("LoadImageW failed");
      break;
    }
    BITMAP bm{};
    GetObjectW(bitmap, sizeof bm, &bm);
    BITMAPINFO bmi = bmptest::dib_request(bm.bmWidth, bm.bmHeight, 24);
    bmi.bmiHeader.biSizeImage = static_cast<DWORD>(rows.size());
    const int lines =
        GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight), rows.data(), &bmi, DIB_RGB_COLORS);
    benchmark::DoNotOptimize(lines);
    benchmark::DoNotOptimize(rows.data());
    benchmark::ClobberMemory();
    DeleteObject(bitmap);
  }
  ReleaseDC(nullptr, dc);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
}

void load_with_stb(benchmark::State& state, const std::string& path, std::size_t file_size) {
  for (auto _ : state) {
    int w = 0, h = 0, n = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &n, 3);
    if (!pixels) {
      state.SkipWithError("stb_image failed");
      break;
    }
    // A copy goes to DoNotOptimize, which may (as far as the compiler knows)
    // change it: the pointer freed must be the one stb returned.
    stbi_uc* seen = pixels;
    benchmark::DoNotOptimize(seen);
    benchmark::ClobberMemory();
    stbi_image_free(pixels);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
}

void copy_bytes(benchmark::State& state, std::size_t size) {
  std::vector<std::uint8_t> from(size, 1), to(size, 2);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), size);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_Lumette_24bit(benchmark::State& s) {
  load_with_lumette(s, files().rgb24, files().size24);
}
void BM_Stb_24bit(benchmark::State& s) {
  load_with_stb(s, files().rgb24, files().size24);
}
void BM_Memcpy_24bit(benchmark::State& s) {
  copy_bytes(s, files().size24);
}
void BM_Lumette_8bit(benchmark::State& s) {
  load_with_lumette(s, files().pal8, files().size8);
}
void BM_Stb_8bit(benchmark::State& s) {
  load_with_stb(s, files().pal8, files().size8);
}
void BM_Memcpy_8bit(benchmark::State& s) {
  copy_bytes(s, files().size8);
}

BENCHMARK(BM_Lumette_24bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stb_24bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy_24bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lumette_8bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stb_8bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy_8bit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
