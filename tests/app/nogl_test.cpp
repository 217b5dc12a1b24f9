// Without OpenGL a view still opens and every handler runs; it just draws
// nothing and holds no context or texture.
#include <cstdlib>

#include "app/app_support.h"
#include "shellapi/drop.h"

using namespace app_test;
namespace lt = lumette::testing;

namespace {

// Before main(), so before anything can open the GL module.
const bool kGlSwitchedOff = setenv("LUMETTE_GL", "none", 1) == 0;

using NoGlTest = AppTest;

TEST_F(NoGlTest, ViewOpensRunsItsHandlersAndDrawsNothing) {
  ASSERT_TRUE(kGlSwitchedOff);
  TempDir dir;
  WriteBmp(dir / "a.bmp", 2, 2, kQuadrants);

  HWND view = OpenView();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(Record(view), nullptr);
  EXPECT_EQ(Record(view)->hRC, nullptr);
  EXPECT_EQ(lt::live_gl_contexts(), 0u);

  Command(IDM_START_TIMER);
  Ticks(3);
  EXPECT_EQ(Record(view)->xrot, 3.0f);
  EXPECT_EQ(Record(view)->yrot, 3.0f);

  // Neither a drop nor Load Bitmap can make a texture without a context.
  ASSERT_TRUE(lumette::post_drop(view, {dir / "a.bmp"}, POINT{1, 1}, {}));
  Pump();
  EXPECT_EQ(Record(view)->texture, 0u);
  lt::set_file_dialog_handler([&](const lumette::FileDialogRequest&, auto done) {
    lumette::FileDialogResult result;
    result.ok = true;
    result.path = dir / "a.bmp";
    done(result);
  });
  Command(IDM_LOAD_BITMAP);
  EXPECT_EQ(Record(view)->texture, 0u);
  SetWindowPos(view, NULL, 0, 0, 123, 145, SWP_NOMOVE | SWP_NOZORDER);
  InvalidateRect(view, NULL, TRUE);
  Pump();
  EXPECT_EQ(lumette::window_of(view)->front.serial, 0u) << "something was presented";
  EXPECT_TRUE(lumette::window_of(view)->front.pixels.empty());
  EXPECT_FALSE(GetUpdateRect(view, NULL, FALSE));

  DestroyWindow(view);
  EXPECT_EQ(ViewCount(), 0u);
  EXPECT_EQ(lt::live_dcs(), 0u);
  EXPECT_EQ(lt::live_bitmaps(), 0u);
}

}  // namespace
