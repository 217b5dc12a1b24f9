// What a window's surface holds before anything is drawn into it, and what
// a window does when the memory for its buffers cannot be had.
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "gl/fixture.h"

namespace gl_test {
namespace {

constexpr std::uint32_t kBlack = 0xff000000u, kRed = 0xffff0000u, kGreen = 0xff00ff00u;

using SurfaceTest = GlTest;

// Fills every buffer of the window's surface: colour, depth and stencil.
void fill_buffers(HWND hwnd, HGLRC rc, float r, float g, float b, double depth) {
  HDC dc = GetDC(hwnd);
  ASSERT_TRUE(wglMakeCurrent(dc, rc));
  glClearColor(r, g, b, 1.0f);
  glClearDepth(depth);
  glClearStencil(0xff);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  ReleaseDC(hwnd, dc);
}

// What a view without a picture does on every paint: its context current,
// nothing drawn, the buffers swapped.
BOOL present_untouched(HWND hwnd, HGLRC rc) {
  HDC dc = GetDC(hwnd);
  const BOOL ok = wglMakeCurrent(dc, rc) && SwapBuffers(dc);
  ReleaseDC(hwnd, dc);
  return ok;
}

// Draws a green square over the whole surface halfway into the depth range,
// under the default depth test: it shows only where the depth buffer says
// nothing nearer was drawn.
void draw_behind_nothing(HWND hwnd, HGLRC rc) {
  HDC dc = GetDC(hwnd);
  ASSERT_TRUE(wglMakeCurrent(dc, rc));
  RECT client{};
  GetClientRect(hwnd, &client);
  glViewport(0, 0, client.right, client.bottom);
  glEnable(GL_DEPTH_TEST);
  glColor3f(0, 1, 0);
  glRectf(-1, -1, 1, 1);
  glDisable(GL_DEPTH_TEST);
  ReleaseDC(hwnd, dc);
}

TEST_F(SurfaceTest, ANewWindowStartsBlackWhereAClosedOneDrew) {
  // Small windows, so that the driver's buffers for the new one come from
  // the very heap blocks the closed one has just given back.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    HWND gone = nullptr;
    HGLRC rc_gone = gl_window(gone, 64, 48);
    ASSERT_NE(rc_gone, nullptr);
    fill_buffers(gone, rc_gone, 1, 0, 0, 0.0);
    ASSERT_TRUE(swap(gone));
    ASSERT_TRUE(all_pixels(gone, kRed));
    ASSERT_TRUE(wglDeleteContext(rc_gone));
    ASSERT_TRUE(DestroyWindow(gone));

    HWND fresh = nullptr;
    HGLRC rc = gl_window(fresh, 64, 48);
    ASSERT_NE(rc, nullptr);
    ASSERT_TRUE(present_untouched(fresh, rc));
    EXPECT_TRUE(all_pixels(fresh, kBlack)) << "a new window shows what a closed one drew";
    draw_behind_nothing(fresh, rc);
    ASSERT_TRUE(swap(fresh));
    EXPECT_TRUE(all_pixels(fresh, kGreen)) << "a new window's depth buffer is not cleared";
  }
}

TEST_F(SurfaceTest, AGrownSurfaceStartsBlack) {
  HWND hwnd = nullptr;
  HGLRC rc = gl_window(hwnd, 80, 60);
  ASSERT_NE(rc, nullptr);
  fill_buffers(hwnd, rc, 1, 0, 0, 0.0);
  ASSERT_TRUE(swap(hwnd));
  ASSERT_TRUE(all_pixels(hwnd, kRed));

  ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER));
  ASSERT_TRUE(present_untouched(hwnd, rc));
  ASSERT_EQ(front(hwnd).width, client_size(hwnd).cx);
  EXPECT_TRUE(all_pixels(hwnd, kBlack)) << "the grown surface holds something nobody drew";
  draw_behind_nothing(hwnd, rc);
  ASSERT_TRUE(swap(hwnd));
  EXPECT_TRUE(all_pixels(hwnd, kGreen)) << "the grown surface's depth buffer is not cleared";
}

// Caps the address space the process may take at what it holds now plus
// `headroom`, for the object's life: large allocations then fail, as they
// do on a machine short of memory.
class AddressSpaceCap {
 public:
  explicit AddressSpaceCap(std::size_t headroom) {
    std::ifstream status("/proc/self/status");
    std::string line;
    std::size_t size = 0;
    while (std::getline(status, line))
      if (line.rfind("VmSize:", 0) == 0) size = std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
    ok_ = size > 0 && getrlimit(RLIMIT_AS, &saved_) == 0;
    if (!ok_) return;
    const rlimit capped{size + headroom, saved_.rlim_max};
    ok_ = setrlimit(RLIMIT_AS, &capped) == 0;
  }
  ~AddressSpaceCap() {
    if (ok_) setrlimit(RLIMIT_AS, &saved_);
  }
  AddressSpaceCap(const AddressSpaceCap&) = delete;
  AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

// The process's anonymous memory (RssAnon), in bytes.
std::size_t anonymous_memory() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("RssAnon:", 0) == 0) return std::strtoull(line.c_str() + 8, nullptr, 10) * 1024;
  return 0;
}

bool under_address_sanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

// Windows drawn in turn, their frames read off the GUI thread, then closed:
// what their surfaces and front images took goes back to the system.
TEST_F(SurfaceTest, ClosedWindowsGiveTheirBuffersBack) {
  if (under_address_sanitizer()) GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine";
  auto round = [this](int count) {
    std::vector<HWND> windows(count);
    std::vector<HGLRC> made;
    made.reserve(windows.size());
    for (HWND& hwnd : windows) made.push_back(gl_window(hwnd, 640, 480));
    for (int frame = 0; frame < 2; ++frame)
      for (int i = 0; i < count; ++i) {
        fill_buffers(windows[i], made[i], 0, 0, 1, 1.0);
        ASSERT_TRUE(swap(windows[i]));
      }
    wglMakeCurrent(nullptr, nullptr);
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(all_pixels(windows[i], 0xff0000ffu));
      ASSERT_TRUE(wglDeleteContext(made[i]));
      ASSERT_TRUE(DestroyWindow(windows[i]));
    }
  };
  round(2);  // the driver loaded, its caches made
  const std::size_t before = anonymous_memory();
  // 8 windows of 640 x 480 take 29 MiB: colour, depth and front image.
  round(8);
  const std::size_t after = anonymous_memory();
  EXPECT_LT(after, before + (2u << 20)) << "kept " << (after - before) / 1024 << " KiB after closing";
}

// A window grown past what memory allows, and a new one that big: neither
// throws nor crashes, the grown one keeps showing its last frame, and both
// draw again once the memory is there.
TEST_F(SurfaceTest, AWindowWhoseBuffersCannotBeHadKeepsItsLastFrameUntilMemoryComesBack) {
  if (under_address_sanitizer()) GTEST_SKIP() << "AddressSanitizer needs the address space a cap takes away";
  HWND grown = nullptr;
  HGLRC rc = gl_window(grown, 160, 120);
  ASSERT_NE(rc, nullptr);
  fill_buffers(grown, rc, 1, 0, 0, 1.0);
  ASSERT_TRUE(swap(grown));
  const SIZE small = client_size(grown);
  HWND born_big = window(4000, 3000);
  ASSERT_NE(born_big, nullptr);
  HGLRC rc_big = nullptr;
  {
    // 4000 x 3000 takes 48 MB for each of colour, depth and front image.
    AddressSpaceCap cap(32u << 20);
    ASSERT_TRUE(cap.ok());
    ASSERT_TRUE(SetWindowPos(grown, nullptr, 0, 0, 4000, 3000, SWP_NOMOVE | SWP_NOZORDER));
    HDC dc = GetDC(grown);
    EXPECT_FALSE(wglMakeCurrent(dc, rc)) << "a surface was bound that memory cannot hold";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    glClear(GL_COLOR_BUFFER_BIT);  // with nothing current: goes nowhere
    EXPECT_FALSE(SwapBuffers(dc));
    ReleaseDC(grown, dc);
    EXPECT_EQ(front(grown).width, small.cx);
    EXPECT_TRUE(all_pixels(grown, kRed)) << "the last frame was not kept";

    // The pixel format and a context need no buffers yet.
    HDC big_dc = GetDC(born_big);
    const PIXELFORMATDESCRIPTOR pfd = view_request();
    EXPECT_TRUE(SetPixelFormat(big_dc, ChoosePixelFormat(big_dc, &pfd), &pfd));
    rc_big = wglCreateContext(big_dc);
    EXPECT_NE(rc_big, nullptr);
    if (rc_big) contexts_.push_back(rc_big);
    EXPECT_FALSE(wglMakeCurrent(big_dc, rc_big));
    EXPECT_FALSE(SwapBuffers(big_dc));
    ReleaseDC(born_big, big_dc);
    EXPECT_EQ(front(born_big).serial, 0u) << "a window whose buffers cannot be had presented a frame";
  }
  ASSERT_NE(rc_big, nullptr);
  for (auto [hwnd, context] : {std::pair{grown, rc}, std::pair{born_big, rc_big}}) {
    fill_buffers(hwnd, context, 0, 1, 0, 1.0);
    ASSERT_TRUE(swap(hwnd));
    EXPECT_EQ(front(hwnd).width, client_size(hwnd).cx);
    EXPECT_TRUE(all_pixels(hwnd, kGreen)) << "the window did not come back with the memory";
  }
}

}  // namespace
}  // namespace gl_test
