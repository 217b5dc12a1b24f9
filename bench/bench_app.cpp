// The application's own hot paths on the null backend and real rendering:
// one timer tick of a textured view (ViewWndProc's WM_TIMER, then WM_PAINT
// with DrawScene and SwapBuffers), and LoadBitmapTexture from a file on disk
// (decode, one copy into the 24-bit rows, one upload).
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/frame.h"
#include "testing.h"
#include "texture/texture.h"
#include "tools/bmp_writer/bmp_writer.h"
#include "view/view.h"
#include "win32.h"

namespace {

namespace lt = lumette::testing;

// Drains the queue without blocking and returns once it is empty. WM_QUIT is dropped, so a
// leftover quit message cannot end the run.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE))
    if (msg.message != WM_QUIT) DispatchMessageW(&msg);
}

// The program with one view of the given client size.
HWND StartWithView(int width, int height) {
  lt::use_null_backend();
  lt::reset_platform();
  // Queued before WinMain runs, so its message loop ends at once and control returns here with the
  // frame still up.
  PostQuitMessage(0);
  WinMain(nullptr, nullptr, nullptr, SW_SHOWDEFAULT);
  HWND view = CreateViewWindow();
  RECT outer, client;
  GetWindowRect(view, &outer);
  GetClientRect(view, &client);
  // The outer size less the client size is the border, added back so that the client area gets the
  // requested size: 316 outside and 300 inside adds 16.
  MoveWindow(view, 0, 0, width + (outer.right - outer.left) - client.right,
             height + (outer.bottom - outer.top) - client.bottom, TRUE);
  Pump();
  return view;
}

std::string WriteBmp(int width, int height, int bits) {
  bmp_writer::Layout bmp;
  bmp.width = width;
  bmp.height = height;
  bmp.bits = bits;
  if (bits == 8)
    for (std::uint32_t i = 0; i < 256; ++i) bmp.palette.push_back(i * 0x010101u);
  // Pixels start after 54 header bytes and four bytes for each palette entry: 54 for 24-bit, 1078
  // for 8-bit.
  const std::size_t offset = 54 + bmp.palette.size() * 4, size = bmp_writer::stride(width, bits) * height;
  bmp.image_size = static_cast<std::uint32_t>(size);
  for (std::size_t i = 0; i < size; ++i) bmp.data.push_back(static_cast<unsigned char>((offset + i) * 31));
  char name[] = "/tmp/lumette-bench-XXXXXX.bmp";
  // The 4 is the length of ".bmp", which mkstemps leaves in place while filling in the X's.
  const int fd = mkstemps(name, 4);
  if (fd >= 0) {
    close(fd);
    if (!bmp_writer::save(name, bmp_writer::write(bmp))) std::perror(name);
  }
  return name;
}

// Widens byte by byte, which is right only for ASCII paths such as WriteBmp's.
std::u16string Wide(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

void ViewTick(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  HWND view = StartWithView(width, height);
  const std::string path = WriteBmp(256, 256, 24);
  ReplaceViewTexture(view, Wide(path).c_str());
  // Handles pending messages now, outside the timed loop.
  Pump();
  for (auto _ : state) {
    // Sent straight to the window procedure, so no iteration waits for a real timer to expire.
    SendMessageW(view, WM_TIMER, VIEW_TIMER_ID, 0);
    Pump();
  }
  lt::reset_platform();
  std::remove(path.c_str());
}
BENCHMARK(ViewTick)->Args({300, 300})->Args({1024, 768})->UseRealTime()->Unit(benchmark::kMillisecond);

void LoadTexture(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0)), bits = static_cast<int>(state.range(1));
  HWND view = StartWithView(64, 64);
  OurDataStructure* data = GetViewRecord(view);
  const std::string path = WriteBmp(side, side, bits);
  const std::u16string name = Wide(path);
  for (auto _ : state) {
    UINT texture = LoadBitmapTexture(name.c_str(), view, data);
    benchmark::DoNotOptimize(texture);
    // Inside the timed loop, so textures do not pile up across iterations, and its cost is
    // counted.
    glDeleteTextures(1, &texture);
  }
  // Counts decoded 24-bit pixels whatever the file's depth, so 8-bit and 24-bit rates compare
  // directly: side 1024 gives 3,145,728 bytes an iteration.
  state.SetBytesProcessed(state.iterations() * std::int64_t{side} * side * 3);
  lt::reset_platform();
  std::remove(path.c_str());
}
BENCHMARK(LoadTexture)
    ->Args({256, 24})
    ->Args({1024, 24})
    ->Args({1024, 8})
    ->Args({2048, 24})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
