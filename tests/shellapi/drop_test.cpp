// Drops from the desktop: the drop object, reading a text/uri-list, and
// which window a drop reaches.
#include "shellapi/drop.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <memory>

#include "runtime/filename.h"
#include "support/platform_fixture.h"

using namespace runtime_test;
using lumette::testing::live_drops;

namespace {

// The handle takes over the Drop, so each drop made here lives until DragFinish is called on it.
HDROP make_drop(std::vector<std::u16string> names) {
  auto drop = std::make_unique<lumette::Drop>();
  drop->names = std::move(names);
  return lumette::make_handle<HDROP>(std::move(drop));
}

// An index of all ones asks for the number of names. With a null buffer the result is the name's
// length without the NUL; with a buffer it is the number of units copied, again without the NUL.
TEST_F(PlatformTest, DragQueryFileWFollowsThePlatformsRules) {
  HDROP drop = make_drop({u"/tmp/photo.bmp", u"", u"/second"});
  constexpr UINT kAll = 0xFFFFFFFFu;
  struct {
    const char* name;
    UINT index;
    bool with_buffer;
    UINT capacity;
    // "/tmp/photo.bmp" is 14 units long. Capacity 15 takes it whole, capacity 14 leaves room for
    // 13 and the NUL, and capacity 1 holds only the NUL, so the result is 0.
    UINT result;
    std::u16string text;  // what the buffer holds afterwards
  } cases[] = {
      {"count", kAll, false, 0, 3, u"untouched"},
      {"count with a buffer", kAll, true, 32, 3, u"untouched"},
      {"length without the NUL", 0, false, 0, 14, u"untouched"},
      {"roomy buffer", 0, true, 32, 14, u"/tmp/photo.bmp"},
      {"exact fit", 0, true, 15, 14, u"/tmp/photo.bmp"},
      {"one short", 0, true, 14, 13, u"/tmp/photo.bm"},
      {"capacity one", 0, true, 1, 0, u""},
      {"capacity zero", 0, true, 0, 0, u"untouched"},
      {"empty name", 1, true, 32, 0, u""},
      {"empty name's length", 1, false, 0, 0, u"untouched"},
      {"last name", 2, true, 32, 7, u"/second"},
      {"index past the end", 3, true, 32, 0, u"untouched"},
  };
  for (const auto& c : cases) {
    // The buffer starts as "untouched", its NUL at index 9, and then filler. A call that writes
    // nothing leaves that text to be compared.
    std::u16string buffer(40, u'#');
    std::u16string(u"untouched").copy(buffer.data(), 9);
    buffer[9] = 0;
    const UINT got = DragQueryFileW(drop, c.index, c.with_buffer ? buffer.data() : nullptr, c.capacity);
    EXPECT_EQ(got, c.result) << c.name;
    EXPECT_EQ(std::u16string(buffer.data()), c.text) << c.name;
    // The filler check starts beyond both the capacity and the ten units of the preset text: at 14
    // for capacity 14, but at 10 for capacity 1.
    for (std::size_t i = std::max<std::size_t>(c.capacity, 10); i < buffer.size(); ++i)
      ASSERT_EQ(buffer[i], u'#') << c.name << ": wrote past the capacity at " << i;
  }

  POINT pt{-1, -1};
  EXPECT_EQ(DragQueryPoint(drop, &pt), TRUE);
  EXPECT_EQ(live_drops(), 1u);
  DragFinish(drop);
  EXPECT_EQ(live_drops(), 0u);
  WCHAR buffer[8] = u"keep";
  // The handle value is kept after the finish and used again on purpose: queries through it answer
  // 0 or FALSE and leave the caller's buffer alone.
  EXPECT_EQ(DragQueryFileW(drop, kAll, nullptr, 0), 0u) << "a finished drop is stale";
  EXPECT_EQ(DragQueryFileW(drop, 0, buffer, 8), 0u);
  EXPECT_EQ(std::u16string(buffer), u"keep");
  EXPECT_EQ(DragQueryPoint(drop, &pt), FALSE);
  DragFinish(drop);  // a second finish finds nothing and harms nothing
  // A number that was never a handle is answered like a finished drop.
  EXPECT_EQ(DragQueryFileW(reinterpret_cast<HDROP>(std::uintptr_t{12345}), kAll, nullptr, 0), 0u);
}

// Escapes become single bytes with no regard to UTF-8, so %FF survives as 0xFF. An escaped %23
// stays in the name as "#", while a bare "#" or "?" ends it. A name with an encoded NUL is dropped
// whole, and a malformed escape is kept as typed.
TEST(UriList, OnlyLocalFilesCountAndEveryByteIsKept) {
  using V = std::vector<std::string>;
  struct {
    const char* name;
    std::string list;
    V paths;
  } cases[] = {
      {"escapes decoded from the bytes", "file:///tmp/a%20b%23c%25d%FF.bmp\r\n", {"/tmp/a b#c%d\xFF.bmp"}},
      {"drop order kept", "file:///c\r\nfile:///a\r\nfile:///b\r\n", {"/c", "/a", "/b"}},
      {"localhost, any case", "file://localhost/x\r\nFILE://LocalHost/y", {"/x", "/y"}},
      {"short form", "file:/short", {"/short"}},
      {"another host is not local", "file://elsewhere/x\r\n", {}},
      {"web links are not files", "http://example.com/a.bmp\r\nhttps://x/y\r\n", {}},
      {"comments and blank lines", "# a comment\r\n\r\nfile:///a\r\n", {"/a"}},
      {"bare line feeds", "file:///a\nfile:///b\n", {"/a", "/b"}},
      {"query and fragment are not the name", "file:///a?x=1\r\nfile:///b#top", {"/a", "/b"}},
      {"a NUL in the name", "file:///a%00b", {}},
      {"a stray percent stands for itself", "file:///50%\r\nfile:///a%zz%4", {"/50%", "/a%zz%4"}},
      {"upper and lower hex", "file:///%c3%A9", {"/\xC3\xA9"}},
      {"no path", "file://\r\nfile:\r\nfile:relative", {}},
      {"mixed", "http://x/\r\nfile:///keep\r\nmailto:a@b\r\n", {"/keep"}},
  };
  for (const auto& c : cases) EXPECT_EQ(lumette::local_files_from_uri_list(c.list), c.paths) << c.name;
}

// The search starts at the window under the drop and goes outward through its parents to the first
// one that accepts files. Acceptance can be withdrawn, and the drop then goes to the frame again.
TEST_F(PlatformTest, ADropReachesTheNearestWindowThatAcceptsFiles) {
  HWND frame = make_frame();
  HWND client = make_client(frame);
  HWND view = make_view(client);
  ASSERT_TRUE(frame && client && view);
  // A second frame outside the first one's tree, to show that acceptance does not spread between
  // top-level windows.
  HWND lone = make_frame();

  EXPECT_EQ(lumette::drop_target_for(view), nullptr) << "nobody accepts files yet";
  DragAcceptFiles(frame, TRUE);
  EXPECT_EQ(lumette::drop_target_for(client), frame) << "the empty MDI area leads to the frame";
  EXPECT_EQ(lumette::drop_target_for(view), frame);
  DragAcceptFiles(view, TRUE);
  EXPECT_EQ(lumette::drop_target_for(view), view);
  DragAcceptFiles(view, FALSE);
  EXPECT_EQ(lumette::drop_target_for(view), frame);
  EXPECT_EQ(lumette::drop_target_for(lone), nullptr);
  DragAcceptFiles(nullptr, TRUE);  // no window: nothing happens
}

TEST_F(PlatformTest, ADropIsPostedWithItsNamesInOrder) {
  HWND frame = make_frame();
  DragAcceptFiles(frame, TRUE);
  pump();
  std::vector<std::u16string> names;
  POINT where{};
  BOOL in_client = FALSE;
  // FrameProc calls this from within pump(). It refers to the test's locals, which is fine while
  // the test body runs; TearDown removes it before the platform is reset.
  record().on_message = [&](HWND, UINT message, WPARAM wParam) {
    if (message != WM_DROPFILES) return;
    HDROP drop = reinterpret_cast<HDROP>(wParam);
    const UINT n = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
      WCHAR name[260];
      DragQueryFileW(drop, i, name, 260);
      names.emplace_back(name);
    }
    in_client = DragQueryPoint(drop, &where);
    // Whoever receives the message owns the drop. Without this call live_drops() would not return
    // to 0 below.
    DragFinish(drop);
  };

  const auto paths = lumette::local_files_from_uri_list(
      "file:///tmp/one.bmp\r\nhttp://x/skip\r\nfile:///tmp/two%20words.bmp\r\nfile:///tmp/three\r\n");
  // Only queues the message; the names are collected when pump() dispatches it.
  ASSERT_TRUE(lumette::post_drop(frame, paths, POINT{30, 40}, {}));
  pump();
  EXPECT_EQ(record().count(WM_DROPFILES, frame), 1);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"/tmp/one.bmp", u"/tmp/two words.bmp", u"/tmp/three"}));
  EXPECT_EQ(where.x, 30);
  EXPECT_EQ(where.y, 40);
  EXPECT_EQ(in_client, TRUE);
  EXPECT_EQ(live_drops(), 0u);

  // A drop with no local file posts nothing.
  EXPECT_FALSE(lumette::post_drop(frame, lumette::local_files_from_uri_list("http://x/a.bmp\r\n"), {}, {}));
  pump();
  // Still the one message from the first drop.
  EXPECT_EQ(record().count(WM_DROPFILES), 1);
  EXPECT_EQ(live_drops(), 0u);

  // A point outside the client area is reported as such.
  ASSERT_TRUE(lumette::post_drop(frame, {"/x"}, POINT{-5, 3}, {}));
  // The x of -5 lies left of the client area. The message is delivered all the same, and in_client
  // changes from the TRUE of the first drop to FALSE.
  pump();
  EXPECT_EQ(in_client, FALSE);
}

// Follows one name through the whole chain: escaped URI, bytes, UTF-16 in the message, and back to
// bytes that must open the file.
TEST_F(PlatformTest, DroppedNamesWithAwkwardBytesOpenTheSameFile) {
  char dir[] = "/tmp/lumette-drop-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/a b#c%d\xFF.bmp";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("BM", f);
  std::fclose(f);

  // The URI a file manager sends: every byte outside the unreserved set escaped.
  std::string uri = "file://";
  // The unsigned type matters: as a negative char, 0xFF would be out of range for isalnum and
  // would print as more than two hex digits.
  for (unsigned char ch : path) {
    if (std::isalnum(ch) || ch == '/' || ch == '.' || ch == '-' || ch == '_') {
      uri.push_back(static_cast<char>(ch));
    } else {
      // Room for the percent sign, two digits and the NUL, as in "%FF".
      char esc[4];
      std::snprintf(esc, sizeof esc, "%%%02X", ch);
      uri += esc;
    }
  }
  HWND frame = make_frame();
  DragAcceptFiles(frame, TRUE);
  std::u16string name;
  record().on_message = [&](HWND, UINT message, WPARAM wParam) {
    if (message != WM_DROPFILES) return;
    WCHAR buffer[260];
    DragQueryFileW(reinterpret_cast<HDROP>(wParam), 0, buffer, 260);
    name = buffer;
    DragFinish(reinterpret_cast<HDROP>(wParam));
  };
  ASSERT_TRUE(lumette::post_drop(frame, lumette::local_files_from_uri_list(uri + "\r\n"), {}, {}));
  pump();
  EXPECT_EQ(name, lumette::utf16_from_fs(path));
  FILE* again = std::fopen(lumette::fs_from_utf16(name.c_str()).c_str(), "rb");
  // A failure here does not end the test, so the file and directory are still removed.
  EXPECT_NE(again, nullptr) << "the dropped name does not open the dropped file";
  if (again) std::fclose(again);
  unlink(path.c_str());
  rmdir(dir);
}

}  // namespace
