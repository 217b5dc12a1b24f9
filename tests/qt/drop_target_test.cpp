// Qt drag events on a window's widget become WM_DROPFILES for the window
// that accepts files, or are refused.
#include "qt/drop_target.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include "support/platform_fixture.h"

using namespace runtime_test;

namespace {

// Drag data that counts the requests for its contents: a real drag source
// has to be asked for them over the display connection, and one that does
// not answer holds up whoever asks.
class CountingMimeData : public QMimeData {
 public:
  // The overridden retrieveData is const, so the counter has to be mutable.
  mutable int requests = 0;

 protected:
  // Qt calls this when somebody reads the contents, while asking which formats are offered goes
  // through formats() and leaves the count alone. That difference is what drag() checks.
  QVariant retrieveData(const QString& type, QMetaType meta) const override {
    ++requests;
    return QMimeData::retrieveData(type, meta);
  }
};

class QtDropTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    frame_ = make_frame();
    client_ = make_client(frame_);
    view_ = make_view(client_);
    ASSERT_TRUE(frame_ && client_ && view_);
    pump();
    // Each drop is unpacked inside the handler, since the HDROP is no longer valid after
    // DragFinish. The tests only look at the copies in drops_.
    record().on_message = [this](HWND hwnd, UINT message, WPARAM wParam) {
      if (message != WM_DROPFILES) return;
      HDROP drop = reinterpret_cast<HDROP>(wParam);
      Got got{hwnd, {}};
      // Index 0xFFFFFFFF asks for the number of files instead of a name.
      for (UINT i = 0; i < DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0); ++i) {
        WCHAR name[260];
        DragQueryFileW(drop, i, name, 260);
        got.names.emplace_back(name);
      }
      // The point is in client coordinates of the window that got the message, not of the widget
      // the drag was over.
      DragQueryPoint(drop, &got.point);
      drops_.push_back(got);
      // Whoever receives WM_DROPFILES owns the handle; without this call the live_drops() check in
      // the first test would not come to zero.
      DragFinish(drop);
    };
  }

  // Enters, moves over and drops on the widget of `hwnd`; true when the
  // drag was accepted all the way. Entering and moving decide from the
  // offered formats alone; only the drop asks for the data, once.
  bool drag(HWND hwnd, const QByteArray& uri_list, QPoint at = {5, 5}) {
    CountingMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), uri_list);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(lumette::qt::handle_drag_event(hwnd, &enter));
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    lumette::qt::handle_drag_event(hwnd, &move);
    EXPECT_EQ(mime.requests, 0) << "entering or moving asked the drag source for its data";
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    lumette::qt::handle_drag_event(hwnd, &drop);
    EXPECT_LE(mime.requests, 1) << "the drop asked for the data more than once";
    // Runs the message loop before returning, so that callers can check drops_ straight away.
    pump();
    const bool accepted = enter.isAccepted() && move.isAccepted() && drop.isAccepted();
    if (accepted) {
      EXPECT_EQ(drop.dropAction(), Qt::CopyAction) << "a drop copies; it never moves the files";
    }
    return accepted;
  }

  struct Got {
    HWND hwnd;
    std::vector<std::u16string> names;
    POINT point{};
  };
  HWND frame_ = nullptr, client_ = nullptr, view_ = nullptr;
  // Grows over a whole test and is not cleared between drags, so a second drop is found at index
  // 1.
  std::vector<Got> drops_;
};

TEST_F(QtDropTest, ADropReachesTheWindowThatAcceptsFiles) {
  DragAcceptFiles(frame_, TRUE);
  DragAcceptFiles(view_, TRUE);
  // The escapes are decoded to bytes: %20 becomes a space, while %FF is not valid UTF-8 and
  // arrives as the lone surrogate 0xDC00 + 0xFF = 0xDCFF, so the odd byte is not lost.
  const QByteArray three = "file:///tmp/1.bmp\r\nfile:///tmp/2%20two.bmp\r\nfile:///tmp/3%FF.bmp\r\n";

  // Both view_ and frame_ accept files here; the nearest one, view_, must win, and the point (7,
  // 9) stays as it was.
  ASSERT_TRUE(drag(view_, three, {7, 9}));
  ASSERT_EQ(drops_.size(), 1u);
  EXPECT_EQ(drops_[0].hwnd, view_);
  EXPECT_EQ(drops_[0].names,
            (std::vector<std::u16string>{u"/tmp/1.bmp", u"/tmp/2 two.bmp", u"/tmp/3\xDCFF.bmp"}));
  EXPECT_EQ(drops_[0].point.x, 7);
  EXPECT_EQ(drops_[0].point.y, 9);

  // client_ itself has not asked for files, so the search goes on to its parent.
  ASSERT_TRUE(drag(client_, "file:///tmp/on-the-area.bmp\r\n"));
  ASSERT_EQ(drops_.size(), 2u);
  EXPECT_EQ(drops_[1].hwnd, frame_) << "a drop on the empty MDI area reaches the frame";
  EXPECT_EQ(lumette::testing::live_drops(), 0u);
}

TEST_F(QtDropTest, APointOnAnotherWidgetIsMappedThroughTheScreen) {
  DragAcceptFiles(frame_, TRUE);
  // A top-level widget apart from the frame, so its coordinates have only the screen in common
  // with the frame's.
  QWidget receiver;
  receiver.setGeometry(100, 50, 80, 60);
  receiver.show();
  QMimeData mime;
  mime.setData(QStringLiteral("text/uri-list"), "file:///tmp/a.bmp\r\n");
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  lumette::qt::handle_drag_event(client_, &receiver, &drop);
  pump();
  ASSERT_EQ(drops_.size(), 1u);
  // The expected point takes the same route: receiver to screen, then screen to the client area of
  // frame_, which receives the drop.
  const QPoint global = receiver.mapToGlobal(QPoint(5, 5));
  POINT expected{global.x(), global.y()};
  ScreenToClient(frame_, &expected);
  EXPECT_EQ(drops_[0].point.x, expected.x);
  EXPECT_EQ(drops_[0].point.y, expected.y);
}

TEST_F(QtDropTest, DragsWithNothingToTakeAreRefused) {
  EXPECT_FALSE(drag(view_, "file:///tmp/a.bmp\r\n")) << "no window accepts files yet";
  DragAcceptFiles(frame_, TRUE);
  // The list does offer text/uri-list, so the refusal can only come with the drop, once the data
  // is read: one entry is a web address and the other names a foreign host.
  EXPECT_FALSE(drag(view_, "https://example.com/a.bmp\r\nfile://elsewhere/b.bmp\r\n"))
      << "a list without a local file is refused when dropped";
  EXPECT_TRUE(drops_.empty());

  QMimeData text_only;
  text_only.setText(QStringLiteral("/tmp/a.bmp"));
  QDragEnterEvent enter({1, 1}, Qt::CopyAction, &text_only, Qt::LeftButton, Qt::NoModifier);
  // The return value says that the event was a drag event and was dealt with; whether the drag is
  // taken is told by isAccepted() alone.
  EXPECT_TRUE(lumette::qt::handle_drag_event(view_, &enter));
  EXPECT_FALSE(enter.isAccepted()) << "plain text is not a file";

  QEvent other(QEvent::MouseMove);
  EXPECT_FALSE(lumette::qt::handle_drag_event(view_, &other)) << "only drag events are handled";
  pump();
  EXPECT_TRUE(drops_.empty());
}

}  // namespace
