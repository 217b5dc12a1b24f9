// Endurance: the program, in-process on the null backend with real OpenGL,
// opens 200 view windows, puts pictures on them by every road the user has
// (a drop on the frame, a drop on a view, File > Load Bitmap, a replacement,
// a file that does not load), starts their timers from the Timers menu, lets
// them turn, closes them all, and does it again. After every round and at
// the end nothing may be left alive: no view, device context, rendering or
// EGL context, bitmap or drop object; and the memory in use after a round
// does not grow from round to round.
//
// The short form (2 rounds) runs with the suite; LUMETTE_ENDURANCE=long runs
// 20 rounds of 30 ticks. Built a second time with AddressSanitizer and UBSan
// (app.endurance_asan), which must report nothing.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_support.h"
#include "shell/frame.h"
#include "shellapi/drop.h"
#include "testing.h"
#include "texture/texture.h"
#include "tools/bmp_writer/bmp_writer.h"
#include "view/view.h"
#include "win32.h"
#include "window/window.h"

namespace {

namespace lt = lumette::testing;

constexpr int kViews = 200;
// Allowed growth of memory in use after the first round.
constexpr double kGrowthMiB = 16;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct Plan {
  int rounds;
  int ticks;
};

Plan PlanFromEnvironment() {
  const char* mode = std::getenv("LUMETTE_ENDURANCE");
  if (mode && std::strcmp(mode, "long") == 0) return {20, 30};
  return {2, 3};
}

// A small BMP: 24 bits a pixel, or 8 with a palette of 16 colours.
void WriteBmp(const std::string& path, int width, int height, int bits, std::uint32_t seed) {
  bmp_writer::Layout bmp;
  bmp.width = width;
  bmp.height = height;
  bmp.bits = bits;
  bmp.image_size = static_cast<std::uint32_t>(bmp_writer::stride(width, bits) * height);
  if (bits == 8)
    for (std::uint32_t i = 0; i < 16; ++i) bmp.palette.push_back((i * 0x10 + seed) * 0x010307 & 0xffffff);
  for (int y = 0; y < height; ++y) {
    bmp_writer::Bytes row;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = (x * 7 + y * 13 + seed) & 0xff;
      if (bits == 8)
        row.push_back(static_cast<std::uint8_t>(v & 15));
      else
        row.push_back(static_cast<std::uint8_t>(v)), row.push_back(static_cast<std::uint8_t>(v ^ 0x55)),
            row.push_back(static_cast<std::uint8_t>(255 - v));
    }
    bmp.rows.push_back(std::move(row));
  }
  ASSERT_TRUE(bmp_writer::save(path, bmp_writer::write(bmp))) << path;
}

class Endurance : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    saved_cwd_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
    char pattern[] = "/tmp/lumette-endurance-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    WriteBmp(dir_ + "/bands.bmp", 33, 20, 24, 1);
    WriteBmp(dir_ + "/palette.bmp", 16, 16, 8, 2);
    WriteBmp(dir_ + "/other.BMP", 64, 8, 24, 3);
    std::ofstream(dir_ + "/broken.bmp") << "BM this is not a bitmap";
    std::ofstream(dir_ + "/notes.txt") << "not a picture";

    lt::use_null_backend();
    lt::reset_platform();
    lt::set_file_dialog_handler([this](const lumette::FileDialogRequest&, auto done) {
      lumette::FileDialogResult result;
      result.ok = true;
      result.path = dialog_pick_;
      done(result);
    });
    PostQuitMessage(0);
    ASSERT_EQ(WinMain(nullptr, nullptr, nullptr, SW_SHOWDEFAULT), 0);
    ASSERT_NE(g_hwndMDIClient, nullptr);
    frame_ = GetParent(g_hwndMDIClient);
    Pump();
  }

  void TearDown() override {
    lt::set_file_dialog_handler({});
    lt::reset_platform();
    g_hwndMDIClient = NULL;
    if (chdir(saved_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << saved_cwd_;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  static void Pump() { app_test::PumpMessages(); }
  void Command(UINT id) {
    SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    Pump();
  }
  static HWND ActiveView() {
    return reinterpret_cast<HWND>(SendMessageW(g_hwndMDIClient, WM_MDIGETACTIVE, 0, 0));
  }
  void Drop(HWND target, const std::string& name) {
    ASSERT_TRUE(lumette::post_drop(target, {dir_ + "/" + name}, POINT{10, 10}, {}));
    Pump();
  }

  // Opens view number `i` and puts a picture on it, by one of the roads in
  // turn. Returns the view, or null (with a failure recorded).
  HWND OpenViewWithPicture(int i) {
    const HWND before = ActiveView();
    switch (i % 5) {
      case 0:  // dropped on the frame: a new view shows it
        Drop(frame_, "bands.bmp");
        break;
      case 1:  // a new view, then a file dropped on it
        Command(IDM_NEW_WINDOW);
        Drop(ActiveView(), "palette.bmp");
        break;
      case 2:  // a new view, then File > Load Bitmap puts one on it
        Command(IDM_NEW_WINDOW);
        dialog_pick_ = dir_ + "/other.BMP";
        Command(IDM_LOAD_BITMAP);
        break;
      case 3:  // a picture, then another in its place
        Command(IDM_NEW_WINDOW);
        Drop(ActiveView(), "bands.bmp");
        Drop(ActiveView(), "palette.bmp");
        break;
      case 4:  // a file that does not load, a name that is no bitmap's, then a good one
        Command(IDM_NEW_WINDOW);
        Drop(ActiveView(), "broken.bmp");
        EXPECT_EQ(GetViewRecord(ActiveView())->texture, 0u) << "broken.bmp gave view " << i << " a texture";
        Drop(ActiveView(), "notes.txt");
        Drop(frame_, "notes.txt");
        Drop(ActiveView(), "bands.bmp");
        break;
    }
    const HWND view = ActiveView();
    EXPECT_NE(view, before) << "no new active view for view " << i;
    return view;
  }

  std::string dir_;
  std::string dialog_pick_;
  HWND frame_ = nullptr;

 private:
  std::string saved_cwd_;
};

// Memory still in use, in MiB: resident size once the allocator has handed
// back what is free (it keeps freed blocks otherwise, which would hide a
// leak or show one that is not there).
double ResidentMiB() {
  malloc_trim(0);
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
  return 0;
}

void ExpectNothingAlive(const char* when, int round) {
  EXPECT_EQ(lt::live_dcs(), 0u) << "device contexts alive " << when << " round " << round;
  EXPECT_EQ(lt::live_gl_contexts(), 0u) << "rendering contexts alive " << when << " round " << round;
  EXPECT_EQ(lt::live_egl_contexts(), 0u) << "EGL contexts alive " << when << " round " << round;
  EXPECT_EQ(lt::live_bitmaps(), 0u) << "bitmaps alive " << when << " round " << round;
  EXPECT_EQ(lt::live_drops(), 0u) << "drop objects alive " << when << " round " << round;
}

TEST_F(Endurance, TwoHundredViewsOpenTurnAndCloseLeavingNothingAlive) {
  const Plan plan = PlanFromEnvironment();
  const std::size_t frame_and_client = lt::live_windows();
  ASSERT_EQ(frame_and_client, 2u);
  std::vector<HWND> closed;
  double first_round_mib = 0;

  for (int round = 0; round < plan.rounds; ++round) {
    std::vector<HWND> views;
    for (int i = 0; i < kViews; ++i) {
      const HWND view = OpenViewWithPicture(i);
      ASSERT_NE(view, nullptr) << "round " << round << ", view " << i;
      views.push_back(view);
      // Tiled as they come, so that 200 views stay a screenful.
      if (i % 25 == 24) Command(IDM_TILE);
    }
    ASSERT_EQ(lt::live_windows(), frame_and_client + kViews) << "round " << round;
    ASSERT_EQ(lt::live_gl_contexts(), static_cast<std::size_t>(kViews)) << "round " << round;
    EXPECT_EQ(lt::live_bitmaps(), 0u) << "a loader kept its bitmap, round " << round;
    EXPECT_EQ(lt::live_dcs(), 0u) << "a handler kept its device context, round " << round;
    EXPECT_EQ(lt::live_drops(), 0u) << "a drop was not finished, round " << round;

    // Timers > Start Timer on each view in turn, then the ticks.
    std::vector<std::uint64_t> frames_before;
    for (HWND view : views) {
      EXPECT_NE(GetViewRecord(view)->texture, 0u) << "a view without its picture, round " << round;
      SendMessageW(g_hwndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(view), 0);
      Command(IDM_START_TIMER);
      frames_before.push_back(lumette::window_of(view)->front.serial);
    }
    for (int t = 0; t < plan.ticks; ++t) {
      lt::advance_clock(VIEW_TIMER_MS);
      Pump();
    }
    for (std::size_t i = 0; i < views.size(); ++i) {
      const OurDataStructure* data = GetViewRecord(views[i]);
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(data->xrot, static_cast<float>(plan.ticks))
          << "view " << i << " missed ticks, round " << round;
      EXPECT_EQ(data->yrot, static_cast<float>(plan.ticks))
          << "view " << i << " missed ticks, round " << round;
      EXPECT_GE(lumette::window_of(views[i])->front.serial, frames_before[i] + plan.ticks)
          << "view " << i << " did not paint every tick, round " << round;
    }
    EXPECT_EQ(lt::live_dcs(), 0u) << "a paint kept its device context, round " << round;

    // Closed as the user closes them: half from their caption (the system
    // command), half by the MDI client's own message, some while turning.
    for (std::size_t i = 0; i < views.size(); ++i) {
      if (i % 2 == 0)
        PostMessageW(views[i], WM_SYSCOMMAND, SC_CLOSE, 0);
      else
        SendMessageW(g_hwndMDIClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(views[i]), 0);
      if (i % 50 == 0) {
        lt::advance_clock(VIEW_TIMER_MS);
        Pump();
      }
    }
    Pump();
    EXPECT_EQ(lt::live_windows(), frame_and_client) << "views left open after round " << round;
    EXPECT_EQ(ActiveView(), nullptr) << "an active view after round " << round;
    ExpectNothingAlive("after", round);
    closed.insert(closed.end(), views.begin(), views.end());
    if (::testing::Test::HasFailure()) return;

    // What a round leaves behind must not grow from one round to the next
    // (surfaces or buffers kept for closed views would add megabytes each).
    // AddressSanitizer keeps freed memory in quarantine: not measured there.
    if (!kSanitized) {
      const double resident = ResidentMiB();
      std::printf("round %d: %.1f MiB in use with no view open\n", round + 1, resident);
      if (round == 0)
        first_round_mib = resident;
      else
        EXPECT_LE(resident, first_round_mib + kGrowthMiB) << "memory grew after round " << round + 1;
    }
  }

  // Handles of closed views stay dead, and the loop goes quiet without them.
  for (HWND view : closed) ASSERT_EQ(GetViewRecord(view), nullptr);
  lt::advance_clock(std::int64_t{10} * VIEW_TIMER_MS);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, NULL, 0, 0, PM_NOREMOVE))
      << "a message for nobody, message " << msg.message;

  // File > Exit ends the program: nothing at all is left.
  Command(IDM_EXIT);
  EXPECT_EQ(lt::live_windows(), 0u);
  EXPECT_EQ(lt::live_menus(), 0u);
  ExpectNothingAlive("at the end,", plan.rounds);
}

}  // namespace
