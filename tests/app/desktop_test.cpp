// The whole program on the Qt desktop backend (Qt's offscreen platform), on
// the real clock: WinMain's own loop waits in the backend, the view's timer
// ticks arrive and a dropped picture shows, until Exit ends it with 0.
#include <stdlib.h>

#include <array>
#include <memory>

#include "app/app_support.h"
#include "qt/session.h"
#include "shellapi/drop.h"
#include "window/core.h"

using namespace app_test;
namespace lt = lumette::testing;

namespace {

// What the script saw; filled from inside WinMain's loop.
struct ScriptRun {
  std::string picture;
  HWND frame = nullptr;
  HWND view = nullptr;
  int script_ticks = 0;
  float xrot_seen = 0;
  // Around the centre of the view: top left, top right, bottom left, bottom
  // right.
  std::array<std::uint32_t, 4> quadrants_seen{};
  RECT frame_rect{}, desktop{};
};
ScriptRun* g_run = nullptr;

// Steps through the run every 50 ms: drop the picture on the frame and
// start its timer, wait for three ticks of the view, then Exit.
void CALLBACK Script(HWND frame, UINT, UINT_PTR, DWORD) {
  ScriptRun& run = *g_run;
  ++run.script_ticks;
  if (run.script_ticks == 1) {
    GetWindowRect(frame, &run.frame_rect);
    GetClientRect(GetDesktopWindow(), &run.desktop);
    lumette::post_drop(frame, {run.picture}, POINT{20, 20}, {});
    PostMessageW(frame, WM_COMMAND, IDM_START_TIMER, 0);
    return;
  }
  run.view = reinterpret_cast<HWND>(SendMessageW(g_hwndMDIClient, WM_MDIGETACTIVE, 0, 0));
  const OurDataStructure* data = run.view ? GetViewRecord(run.view) : nullptr;
  const bool done = data && data->xrot >= 3.0f;
  if (done) {
    run.xrot_seen = data->xrot;
    // The cube has turned a few degrees: its front face still covers these,
    // a tenth of the view's height from the centre each way.
    RECT r;
    GetWindowRect(run.view, &r);
    const int cx = (r.right - r.left) / 2, cy = (r.bottom - r.top) / 2, d = (r.bottom - r.top) / 10;
    run.quadrants_seen = {FrontPixel(run.view, cx - d, cy + d), FrontPixel(run.view, cx + d, cy + d),
                          FrontPixel(run.view, cx - d, cy - d), FrontPixel(run.view, cx + d, cy - d)};
  }
  if (done || run.script_ticks > 200) {
    KillTimer(frame, 1);
    PostMessageW(frame, WM_COMMAND, IDM_EXIT, 0);
  }
}

void StartScriptAtFrameCreation(HWND hwnd, UINT message, WPARAM, LPARAM) {
  WCHAR name[64] = {};
  if (message != WM_CREATE || !GetClassNameW(hwnd, name, 64) || std::u16string(name) != u"Windows Tessel")
    return;
  g_run->frame = hwnd;
  SetTimer(hwnd, 1, 50, Script);
}

TEST(DesktopTest, ProgramRunsOnTheQtBackendUntilExit) {
  static int argc = 1;
  static char arg0[] = "test_app";
  static char* argv[] = {arg0, nullptr};
  std::string why;
  // Qt's offscreen platform unless told otherwise, also when the program
  // runs outside ctest, which sets it.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ASSERT_TRUE(lumette::qt::start(argc, argv, why)) << why;

  TempDir dir;
  ScriptRun run;
  run.picture = dir / "quadrants.bmp";
  WriteBmp(run.picture, 2, 2, kQuadrants);
  g_run = &run;
  lumette::core::set_message_observer(StartScriptAtFrameCreation);
  const int result = WinMain(nullptr, nullptr, nullptr, SW_SHOWDEFAULT);
  lumette::core::set_message_observer(nullptr);
  g_run = nullptr;

  EXPECT_EQ(result, 0);
  EXPECT_LE(run.script_ticks, 200) << "the view's timer never advanced it";
  EXPECT_GE(run.xrot_seen, 3.0f);
  // The dropped picture, upright on the front face.
  EXPECT_EQ(run.quadrants_seen, (std::array<std::uint32_t, 4>{kBlue, kYellow, kRed, kGreen}))
      << "the dropped picture did not show as it is";
  EXPECT_EQ(run.frame_rect.left, run.desktop.left + 50);
  EXPECT_EQ(run.frame_rect.bottom, run.desktop.bottom - 50);
  EXPECT_EQ(lt::live_windows(), 0u);
  EXPECT_EQ(lt::live_gl_contexts(), 0u);
  EXPECT_EQ(lt::live_dcs(), 0u);
  lumette::qt::stop();
  lt::use_null_backend();
  lt::reset_platform();
  g_hwndMDIClient = NULL;
}

}  // namespace
