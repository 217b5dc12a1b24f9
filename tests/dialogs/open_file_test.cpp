// GetOpenFileNameW on the null backend's dialog: what the dialog is asked to
// show, what OK and Cancel leave behind, and the loop that runs meanwhile.
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <optional>

#include "dialogs/file_dialog.h"
#include "runtime/filename.h"
#include "support/platform_fixture.h"

using namespace runtime_test;
using lumette::FileDialogRequest;
using lumette::FileDialogResult;
using lumette::testing::set_file_dialog_handler;

namespace {

// Returns an empty string when getcwd fails; the chdir in TearDown then fails too and is reported
// there.
std::string current_dir() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? buf : "";
}

// The application's request: one buffer for the path and the title.
struct AppRequest {
  WCHAR file[256] = u"*.BMP";
  WCHAR filter[400] = {};
  // The record holds pointers into this same object, so an AppRequest must stay where it was
  // built: a copy's ofn would still point at the first one's buffers.
  OPENFILENAMEW ofn{};
  explicit AppRequest(HWND owner, DWORD flags = OFN_FILEMUSTEXIST | OFN_LONGNAMES) {
    // The length is given because a plain pointer would stop at the first null. It counts 9 for
    // the label, 1 null, 5 for the pattern and 4 nulls: 19.
    const std::u16string f(u"BMP file:\0*.BMP\0\0\0\0", 19);
    f.copy(filter, f.size());
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.hInstance = GetModuleHandleW(nullptr);
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = 256;
    ofn.lpstrFileTitle = file;
    ofn.nMaxFileTitle = 256;
    ofn.lpstrTitle = u"BMP FILE TO LOAD";
    ofn.lpstrDefExt = u"BMP";
    ofn.Flags = flags;
  }
};

// A folder with one file in it, and the current directory put back after.
class DialogTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    saved_cwd_ = current_dir();
    // A writable array, since mkdtemp replaces the X's in place.
    char dir[] = "/tmp/lumette-dialog-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    // The byte FF cannot occur in UTF-8, so the name also checks that a path survives the trip to
    // UTF-16 and back.
    file_ = dir_ + "/photo \xFF.bmp";
    FILE* f = std::fopen(file_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    frame_ = make_frame();
  }
  void TearDown() override {
    // An accepted dialog can leave the process inside dir_, so it moves out before the folder is
    // removed. A failure is added rather than asserted, so the cleanup below still runs; the file
    // goes before rmdir, which needs an empty folder.
    if (chdir(saved_cwd_.c_str()) != 0) ADD_FAILURE() << "could not restore the current directory";
    unlink(file_.c_str());
    rmdir(dir_.c_str());
    PlatformTest::TearDown();
  }
  // Answers every dialog at once with `result`, keeping what was asked.
  void answer_now(FileDialogResult result) {
    // The result is captured by value because the handler outlives this call. It calls done before
    // it returns, so the dialog is already answered when the handler ends.
    set_file_dialog_handler([this, result](const FileDialogRequest& r, auto done) {
      asked_ = r;
      done(result);
    });
  }
  // The filter number counts from 1, like nFilterIndex. A default-made result, as in
  // answer_now({}), stands for Cancel.
  FileDialogResult ok(const std::string& path, int filter = 1) { return {true, path, filter}; }

  std::string saved_cwd_, dir_, file_;
  HWND frame_ = nullptr;
  // Empty until a dialog is asked for, which lets a test prove that none was.
  std::optional<FileDialogRequest> asked_;
};

TEST_F(DialogTest, TheDialogShowsWhatTheCallerAsked) {
  // Cancel is enough here: the request is recorded before the answer is given.
  answer_now({});
  AppRequest app(frame_);
  EXPECT_EQ(GetOpenFileNameW(&app.ofn), FALSE);
  ASSERT_TRUE(asked_);
  EXPECT_EQ(asked_->owner, frame_);
  EXPECT_EQ(asked_->title, u"BMP FILE TO LOAD");
  ASSERT_EQ(asked_->filters.size(), 1u);
  EXPECT_EQ(asked_->filters[0].first, u"BMP file:");
  EXPECT_EQ(asked_->filters[0].second, u"*.BMP");
  EXPECT_EQ(asked_->filter_index, 1);
  EXPECT_EQ(asked_->initial_name, u"*.BMP");
  EXPECT_EQ(asked_->initial_dir, "");
  EXPECT_EQ(asked_->default_ext, u"BMP");
  EXPECT_TRUE(asked_->flags & OFN_FILEMUSTEXIST);

  // Several pairs, a later index, a name with a folder, no title.
  WCHAR file[64] = u"/srv/pictures/old.bmp";
  // Two pairs this time: 7+1+11+1 for the first, 9+1+3+1 for the second, and 2 closing nulls make
  // 36.
  const std::u16string filters(u"Bitmaps\0*.bmp;*.dib\0All files\0*.*\0\0\0", 36);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = filters.c_str();
  ofn.nFilterIndex = 2;
  ofn.lpstrFile = file;
  ofn.nMaxFile = 64;
  // The leading dot is expected to be dropped: the dialog gets "bmp".
  ofn.lpstrDefExt = u".bmp";
  EXPECT_EQ(GetOpenFileNameW(&ofn), FALSE);
  ASSERT_EQ(asked_->filters.size(), 2u);
  EXPECT_EQ(asked_->filters[1], (std::pair<std::u16string, std::u16string>{u"All files", u"*.*"}));
  EXPECT_EQ(asked_->filters[0].second, u"*.bmp;*.dib");
  EXPECT_EQ(asked_->filter_index, 2);
  EXPECT_EQ(asked_->initial_dir, "/srv/pictures");
  EXPECT_EQ(asked_->initial_name, u"old.bmp");
  EXPECT_EQ(asked_->default_ext, u"bmp");
  EXPECT_EQ(asked_->title, u"Open");
  EXPECT_EQ(asked_->owner, nullptr);

  // An index outside the list falls back to the first pair.
  ofn.nFilterIndex = 7;
  GetOpenFileNameW(&ofn);
  EXPECT_EQ(asked_->filter_index, 1);
}

TEST_F(DialogTest, OkWritesThePathThenTheTitleAndMovesToTheFolder) {
  answer_now(ok(file_));
  AppRequest app(frame_);
  // Starts at 0 so that the 1 found afterwards must have been written back from the dialog's
  // answer.
  app.ofn.nFilterIndex = 0;
  ASSERT_EQ(GetOpenFileNameW(&app.ofn), TRUE);
  EXPECT_EQ(std::u16string(app.file), lumette::utf16_from_fs("photo \xFF.bmp"))
      << "with one buffer for both, the title is written last";
  EXPECT_EQ(app.ofn.nFilterIndex, 1u);
  EXPECT_EQ(current_dir(), dir_) << "without OFN_NOCHANGEDIR the file's folder becomes current";
  FILE* f = std::fopen(lumette::fs_from_utf16(app.file).c_str(), "rb");
  EXPECT_NE(f, nullptr) << "the bare title opens the file from the new current directory";
  if (f) std::fclose(f);

  // Separate buffers: the full path and the title, and the offsets.
  ASSERT_EQ(chdir("/"), 0);
  answer_now(ok(file_, 2));
  WCHAR path[256] = u"*.BMP", title[64] = u"";
  // These flags replace the default ones, and the two pointers set next split the path from the
  // title.
  AppRequest other(frame_, OFN_NOCHANGEDIR);
  other.ofn.lpstrFile = path;
  other.ofn.lpstrFileTitle = title;
  other.ofn.nMaxFileTitle = 64;
  ASSERT_EQ(GetOpenFileNameW(&other.ofn), TRUE);
  const std::u16string full = lumette::utf16_from_fs(file_);
  EXPECT_EQ(std::u16string(path), full);
  EXPECT_EQ(std::u16string(title), lumette::utf16_from_fs("photo \xFF.bmp"));
  EXPECT_EQ(other.ofn.nFilterIndex, 2u);
  // Both offsets count characters from the start of the path: one lands on the file name, the
  // other just past the last dot.
  EXPECT_EQ(std::u16string(path + other.ofn.nFileOffset), std::u16string(title));
  EXPECT_EQ(std::u16string(path + other.ofn.nFileExtension), u"bmp");
  EXPECT_EQ(current_dir(), "/") << "OFN_NOCHANGEDIR keeps the current directory";
}

TEST_F(DialogTest, APathThatDoesNotFitIsRefused) {
  const std::u16string full = lumette::utf16_from_fs(file_);
  answer_now(ok(file_));
  // The capacity includes the closing null: a path of n characters fits in n + 1 and is refused at
  // n.
  struct {
    const char* name;
    DWORD capacity;
    BOOL result;
    DWORD error;
  } cases[] = {
      {"exact fit", static_cast<DWORD>(full.size() + 1), TRUE, 0},
      {"one short", static_cast<DWORD>(full.size()), FALSE, FNERR_BUFFERTOOSMALL},
      {"tiny", 2, FALSE, FNERR_BUFFERTOOSMALL},
  };
  for (const auto& c : cases) {
    // The case that succeeds moves into the file's folder, so each round starts again from the
    // root.
    ASSERT_EQ(chdir("/"), 0);
    // The buffer is larger than the capacities passed, and the filler beyond nMaxFile shows a
    // write past the limit. The short name "x" with its null fits even the capacity of 2.
    std::u16string buffer(300, u'#');
    buffer[0] = u'x';
    buffer[1] = 0;
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = c.capacity;
    ofn.nFilterIndex = 5;
    EXPECT_EQ(GetOpenFileNameW(&ofn), c.result) << c.name;
    EXPECT_EQ(CommDlgExtendedError(), c.error) << c.name;
    for (std::size_t i = c.capacity; i < buffer.size(); ++i)
      ASSERT_EQ(buffer[i], u'#') << c.name << ": wrote past nMaxFile";
    if (c.result) {
      EXPECT_EQ(std::u16string(buffer.data()), full) << c.name;
    } else {
      // On refusal the first character carries a number, not text: the path length plus one for
      // the null.
      EXPECT_EQ(buffer[0], static_cast<WCHAR>(full.size() + 1)) << c.name << ": the size needed";
      EXPECT_EQ(ofn.nFilterIndex, 5u) << c.name;
      EXPECT_EQ(current_dir(), "/") << c.name;
    }
  }
}

TEST_F(DialogTest, CancelAndFailureChangeNothing) {
  ASSERT_EQ(chdir("/"), 0);
  AppRequest app(frame_);
  app.ofn.nFilterIndex = 3;

  answer_now({});  // Cancel
  EXPECT_EQ(GetOpenFileNameW(&app.ofn), FALSE);
  EXPECT_EQ(CommDlgExtendedError(), 0u) << "Cancel is not an error";
  EXPECT_EQ(std::u16string(app.file), u"*.BMP");
  EXPECT_EQ(app.ofn.nFilterIndex, 3u);
  EXPECT_EQ(current_dir(), "/");

  set_file_dialog_handler(nullptr);  // no dialog can be shown
  EXPECT_EQ(GetOpenFileNameW(&app.ofn), FALSE);
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_INITIALIZATION));

  // An OK is ready and the earlier request is cleared, so if the bad record did get through, both
  // asked_ and the file buffer would show it.
  answer_now(ok(file_));
  asked_.reset();
  app.ofn.lStructSize = 12;
  EXPECT_EQ(GetOpenFileNameW(&app.ofn), FALSE);
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
  EXPECT_FALSE(asked_) << "a bad record never reaches the dialog";
  EXPECT_EQ(GetOpenFileNameW(nullptr), FALSE);
  EXPECT_EQ(std::u16string(app.file), u"*.BMP");
}

// The dialog stays open until a timer tick of another window closes it.
TEST_F(DialogTest, TimersAndPaintsGoOnWhileTheDialogIsOpen) {
  HWND view = make_frame();
  pump();
  std::function<void(const FileDialogResult&)> pending;
  // Keeping done without calling it leaves the dialog open, so GetOpenFileNameW must go on running
  // messages until a tick answers.
  set_file_dialog_handler([&](const FileDialogRequest&, auto done) { pending = done; });
  int ticks_while_open = 0;
  record().on_message = [&](HWND hwnd, UINT message, WPARAM) {
    if (message == WM_TIMER && hwnd == view && pending) {
      // Invalidating on the first tick leaves four more periods for the paint to arrive before the
      // fifth tick answers OK.
      if (++ticks_while_open == 1) InvalidateRect(view, nullptr, TRUE);
      if (ticks_while_open == 5) pending(ok(file_));
    }
  };
  SetTimer(view, 1, 100, nullptr);
  const std::int64_t start = lumette::testing::clock_ms();
  AppRequest app(frame_);
  ASSERT_EQ(GetOpenFileNameW(&app.ofn), TRUE);
  EXPECT_EQ(ticks_while_open, 5);
  // Five periods of 100 ms give 500, compared exactly, so a late or doubled tick fails the test.
  EXPECT_EQ(lumette::testing::clock_ms() - start, 500) << "one tick per period while the dialog is open";
  EXPECT_GE(record().count(WM_PAINT, view), 1) << "the view repainted while the dialog was open";
  EXPECT_EQ(std::u16string(app.file), lumette::utf16_from_fs("photo \xFF.bmp"));
}

TEST_F(DialogTest, AQuitInsideTheDialogEndsItAndReachesTheOuterLoop) {
  HWND view = make_frame();
  pump();
  std::function<void(const FileDialogResult&)> pending;
  bool closed_by_caller = false;
  set_file_dialog_handler([&](const FileDialogRequest& r, auto done) {
    pending = done;
    // The handler supplies close, which the waiting call uses to take the dialog down when it ends
    // without an answer.
    r.control->close = [&] { closed_by_caller = true; };
  });
  record().on_message = [&](HWND hwnd, UINT message, WPARAM) {
    if (message == WM_TIMER && hwnd == view) PostQuitMessage(7);
  };
  SetTimer(view, 1, 100, nullptr);
  AppRequest app(frame_);
  EXPECT_EQ(GetOpenFileNameW(&app.ofn), FALSE);
  EXPECT_TRUE(closed_by_caller) << "the dialog was left open";
  EXPECT_EQ(std::u16string(app.file), u"*.BMP");
  // Each tick posts a quit, so the timer stops here; the quit read below is then the one handed on
  // from the dialog's loop.
  KillTimer(view, 1);

  pending(ok(file_));  // a late answer is ignored
  EXPECT_EQ(std::u16string(app.file), u"*.BMP");
  MSG msg;
  // GetMessageW returns 0 for WM_QUIT, and wParam carries the exit code 7 given to
  // PostQuitMessage.
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE) << "the quit message was not posted again";
  EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(DialogTest, TheDialogEndsWhenItsOwnerIsDestroyed) {
  HWND owner = make_frame();
  pump();
  bool closed_by_caller = false;
  // The done callback is ignored, so no answer can end this dialog; the owner's destruction has
  // to.
  set_file_dialog_handler(
      [&](const FileDialogRequest& r, auto) { r.control->close = [&] { closed_by_caller = true; }; });
  record().on_message = [&](HWND hwnd, UINT message, WPARAM) {
    if (message == WM_TIMER && hwnd == frame_) DestroyWindow(owner);
  };
  // The timer belongs to frame_, not to the owner that its tick destroys.
  SetTimer(frame_, 1, 100, nullptr);
  AppRequest app(owner);
  EXPECT_EQ(GetOpenFileNameW(&app.ofn), FALSE);
  EXPECT_TRUE(closed_by_caller);
}

TEST(CommonControls, InitialisationChecksOnlyTheRecord) {
  InitCommonControls();
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_DATE_CLASSES | ICC_COOL_CLASSES};
  EXPECT_EQ(InitCommonControlsEx(&icc), TRUE);
  // Smaller than the real record, so the size check must refuse it although the class bits are
  // unchanged.
  icc.dwSize = 4;
  EXPECT_EQ(InitCommonControlsEx(&icc), FALSE);
  EXPECT_EQ(InitCommonControlsEx(nullptr), FALSE);
}

}  // namespace
