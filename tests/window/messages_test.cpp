/*
 * Exercises the window layer through its Win32-style calls: creation, queue order, handle checks,
 * properties, painting, dropped files and the reset between tests. Tests take windows from top(),
 * run the queue with pump() or fetch messages one at a time, and read back what the window
 * procedure recorded through seen() and count(). Timers come due when advance_clock moves the
 * time, so nothing waits. Where later messages are counted or fetched, pump() runs first to take
 * the paint left over from creation out of the queue.
 */
#include "fixture.h"
#include "gdi/bitmap.h"
#include "shellapi/drop.h"

using namespace core_test;

TEST_F(CoreTest, CreateRunsCreationMessagesBeforeReturning) {
  HWND w = top();
  ASSERT_NE(w, nullptr);
  // The size is asserted first because the checks below index entries 0 and 1. The test runs no
  // message loop, so both entries must have been sent directly during creation.
  ASSERT_GE(seen().size(), 2u);
  EXPECT_EQ(seen()[0].message, static_cast<UINT>(WM_NCCREATE));
  EXPECT_EQ(seen()[1].message, static_cast<UINT>(WM_CREATE));
  const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(seen()[1].lParam);
  (void)cs;  // only valid during the call; its arrival is what counts here
  EXPECT_TRUE(IsWindowVisible(w));
}

namespace {
LRESULT CALLBACK RefusingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Returning -1 from WM_CREATE makes CreateWindowExW destroy the half-made window and return
  // null; 0 would let creation go on.
  if (message == WM_CREATE) return -1;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}
}  // namespace

TEST_F(CoreTest, CreateFailsWhenCreationIsRefused) {
  register_class(u"Refuser", RefusingProc);
  EXPECT_EQ(CreateWindowExW(0, u"Refuser", u"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                            nullptr),
            nullptr);
  // A null result is not enough: the window that existed while WM_CREATE ran must also be gone
  // from the count.
  EXPECT_EQ(lumette::testing::live_windows(), 0u);
  // Class names are compared without case.
  EXPECT_EQ(RegisterClassExW(nullptr), 0);
  // Size and procedure are filled in so that the clash with "Refuser", registered above, is what
  // earns the 0.
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(WNDCLASSEXW);
  wc.lpfnWndProc = RefusingProc;
  wc.lpszClassName = u"REFUSER";
  EXPECT_EQ(RegisterClassExW(&wc), 0);
}

TEST_F(CoreTest, GetMessageOrdersPostedQuitPaintTimer) {
  HWND w = top();
  pump();  // the first paint
  // The sources are made ready in nearly the reverse of the order they must come out: timer,
  // paint, quit, then the two posts. Arrival order alone therefore cannot produce the expected
  // sequence.
  SetTimer(w, 7, 100, nullptr);
  lumette::testing::advance_clock(100);
  InvalidateRect(w, nullptr, FALSE);
  PostQuitMessage(3);
  PostMessageW(w, WM_USER + 1, 0, 0);
  PostMessageW(w, WM_USER + 2, 0, 0);

  MSG m;
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
  // GetMessageW returns 0 for WM_QUIT but still fills in m, with the exit code 3 in wParam. The
  // quit is used up by this call, so the next one goes on to the paint.
  EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
  // WM_PAINT is generated for as long as the window has an update region. Without this dispatch
  // the next GetMessageW would return the paint again and the timer would not be reached.
  DispatchMessageW(&m);  // validates
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(m.wParam, 7u);
}

TEST_F(CoreTest, MessageForDestroyedWindowIsDropped) {
  HWND w = top();
  HWND other = top();
  pump();
  // The doomed window's message is posted first, so if it were kept it would come out ahead of
  // WM_USER + 5.
  PostMessageW(w, WM_USER, 0, 0);
  PostMessageW(other, WM_USER + 5, 0, 0);
  DestroyWindow(w);
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 5));
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 0);
}

TEST_F(CoreTest, StaleAndMadeUpHandlesFailWithoutHarm) {
  HWND w = top();
  HMENU menu = CreateMenu();
  DestroyWindow(w);
  DestroyMenu(menu);
  HWND made_up = reinterpret_cast<HWND>(0x1234);
  HWND as_window = reinterpret_cast<HWND>(menu);  // a handle of another kind
  // Three ways to be wrong: a handle that was once a window, a number made up here, and a handle
  // issued for a menu, which by now is destroyed as well.
  for (HWND bad : {w, made_up, as_window}) {
    RECT r;
    PAINTSTRUCT ps;
    EXPECT_FALSE(IsWindow(bad));
    EXPECT_FALSE(DestroyWindow(bad));
    EXPECT_FALSE(GetWindowRect(bad, &r));
    EXPECT_FALSE(SetWindowPos(bad, nullptr, 0, 0, 1, 1, 0));
    EXPECT_FALSE(PostMessageW(bad, WM_USER, 0, 0));
    EXPECT_EQ(SetTimer(bad, 1, 100, nullptr), 0u);
    EXPECT_FALSE(SetPropW(bad, u"p", &r));
    EXPECT_EQ(GetPropW(bad, u"p"), nullptr);
    EXPECT_FALSE(InvalidateRect(bad, nullptr, TRUE));
    EXPECT_EQ(BeginPaint(bad, &ps), nullptr);
    EXPECT_EQ(GetDC(bad), nullptr);
    EXPECT_EQ(GetWindowDC(bad), nullptr);
    EXPECT_FALSE(SetMenu(bad, nullptr));
    EXPECT_EQ(CreateWindowExW(0, u"Recorder", u"", WS_CHILD, 0, 0, 1, 1, bad, nullptr, nullptr, nullptr),
              nullptr);
  }
  // -1 reports a bad menu; an empty but valid one would give 0.
  EXPECT_EQ(GetMenuItemCount(menu), -1);
  EXPECT_FALSE(AppendMenuW(menu, MF_STRING, 1, u"x"));
  EXPECT_EQ(ReleaseDC(nullptr, reinterpret_cast<HDC>(0x99)), 0);
  // The refused GetDC, GetWindowDC and BeginPaint calls must not leave a device context counted as
  // live.
  EXPECT_EQ(lumette::testing::live_dcs(), 0u);
}

TEST_F(CoreTest, PropertiesStoreUnderANameUntilRemoved) {
  HWND w = top();
  int a = 1, b = 2;
  EXPECT_EQ(GetPropW(w, u"OurDataStructure"), nullptr);
  EXPECT_TRUE(SetPropW(w, u"OurDataStructure", &a));
  EXPECT_TRUE(SetPropW(w, u"Other", &b));
  EXPECT_EQ(GetPropW(w, u"OurDataStructure"), &a);
  // Setting a name again replaces its pointer. One removal then returns &b and leaves the name
  // empty, so the older &a does not come back, and "Other" is untouched.
  EXPECT_TRUE(SetPropW(w, u"OurDataStructure", &b));
  EXPECT_EQ(GetPropW(w, u"OurDataStructure"), &b);
  EXPECT_EQ(RemovePropW(w, u"OurDataStructure"), &b);
  EXPECT_EQ(GetPropW(w, u"OurDataStructure"), nullptr);
  EXPECT_EQ(GetPropW(w, u"Other"), &b);
}

TEST_F(CoreTest, PaintValidatesAndErasesOnlyWhenAsked) {
  HWND w = top();
  pump();
  seen().clear();
  InvalidateRect(w, nullptr, FALSE);
  pump();
  EXPECT_EQ(count(WM_PAINT, w), 1);
  EXPECT_EQ(count(WM_ERASEBKGND, w), 0);
  // The record is not cleared between the two rounds, so the counts add up: paints go from 1 to 2,
  // while erases go from 0 to 1 because only this call asks for one.
  InvalidateRect(w, nullptr, TRUE);
  pump();
  EXPECT_EQ(count(WM_PAINT, w), 2);
  EXPECT_EQ(count(WM_ERASEBKGND, w), 1);
  EXPECT_EQ(pump(), 0) << "a validated window must not paint again";
  HDC a = GetDC(w), b = GetWindowDC(w);
  EXPECT_EQ(lumette::testing::live_dcs(), 2u);
  EXPECT_EQ(WindowFromDC(b), w);
  EXPECT_EQ(ReleaseDC(w, a), 1);
  EXPECT_EQ(ReleaseDC(w, b), 1);
  // A second release of the same handle reports 0 and must not lower the live count again.
  EXPECT_EQ(ReleaseDC(w, b), 0);
  EXPECT_EQ(lumette::testing::live_dcs(), 0u);
}

TEST_F(CoreTest, DropPostedToAWindowThatDiesIsFreed) {
  HWND w = top();
  pump();
  DragAcceptFiles(w, TRUE);
  ASSERT_TRUE(lumette::post_drop(w, {"/tmp/a.bmp"}, POINT{1, 1}, {}));
  EXPECT_EQ(lumette::testing::live_drops(), 1u);
  // The receiver of WM_DROPFILES normally frees the drop with DragFinish. Here the message is
  // never dispatched, so the count has to fall to 0 without the receiver's help.
  DestroyWindow(w);
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(lumette::testing::live_drops(), 0u);
}

TEST_F(CoreTest, ResetLeavesNothingOfTheLastTestBehind) {
  // What one test can leave set for the next, layer-wide.
  lumette::testing::fail_next_heap_allocs(3);
  EXPECT_EQ(LoadImageW(nullptr, u"/nonexistent/picture.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  ASSERT_FALSE(lumette::gdi::last_load_failure().empty());
  OPENFILENAMEW ofn{};
  ofn.lStructSize = 3;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  ASSERT_EQ(CommDlgExtendedError(), 0x0001u);  // CDERR_STRUCTSIZE
  SetLastError(5);
  HINSTANCE self = GetModuleHandleW(nullptr);
  // Stock objects are made to exist first; otherwise the zero counts after the reset would prove
  // nothing.
  ASSERT_NE(GetStockObject(NULL_BRUSH), nullptr);
  ASSERT_NE(LoadIconW(nullptr, IDI_APPLICATION), nullptr);
  ASSERT_NE(LoadCursorW(nullptr, IDC_ARROW), nullptr);

  lumette::testing::reset_platform();

  void* block = HeapAlloc(GetProcessHeap(), 0, 16);
  EXPECT_NE(block, nullptr) << "a heap failure asked for before the reset outlived it";
  HeapFree(GetProcessHeap(), 0, block);
  EXPECT_EQ(lumette::gdi::last_load_failure(), "");
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(GetLastError(), 0u);
  // These counts come before anything is asked for again, since the calls below bring such objects
  // back.
  for (lumette::ObjectKind kind :
       {lumette::ObjectKind::brush, lumette::ObjectKind::icon, lumette::ObjectKind::instance})
    EXPECT_EQ(lumette::core::live(kind), 0u)
        << "stock objects of kind " << int(kind) << " outlived the reset";
  // Asked for again, they are there, and the module handle is a new one.
  EXPECT_NE(GetStockObject(NULL_BRUSH), nullptr);
  EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
  EXPECT_NE(GetModuleHandleW(nullptr), self);
}
