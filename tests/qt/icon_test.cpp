// The program's own icon, drawn while the frame is built: once a frame is
// made it is the frame's, the MDI children's and the application's (which
// dialogs show), at the sizes captions and task bars ask for, each showing
// the picture of data/lumette.svg.
#include <QImage>
#include <QPixmap>

#include "fixture.h"

namespace lumette::testqt {
namespace {

using Icon = QtBackendTest;

TEST_F(Icon, TheFramesChildrensAndApplicationsIconIsTheProgramsOwn) {
  HWND view = child(u"View");
  ASSERT_TRUE(view);
  const QIcon app = QApplication::windowIcon();
  ASSERT_FALSE(app.isNull());
  EXPECT_EQ(qt::native_of(frame)->frame->windowIcon().cacheKey(), app.cacheKey());
  EXPECT_EQ(sub(view)->windowIcon().cacheKey(), app.cacheKey());

  const QList<QSize> sizes = app.availableSizes();
  for (int size : {16, 20, 22, 24, 32, 40, 48, 64, 96, 128})
    EXPECT_TRUE(sizes.contains(QSize(size, size))) << size << " x " << size << " is missing";
  // At 128 x 128, one pixel to each of the SVG's units: its dark window
  // body beside the cube, the blue title bar, the front face's red quadrant.
  const QImage big = app.pixmap(QSize(128, 128)).toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(big.size(), QSize(128, 128));
  EXPECT_EQ(big.pixel(12, 112), 0xff23272eu);
  EXPECT_EQ(big.pixel(64, 20), 0xff3584e4u);
  EXPECT_EQ(big.pixel(40, 60), 0xffe01b24u);
  // The smallest is drawn at its size, not scaled down: its body too.
  const QImage small = app.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(small.pixel(2, 13), 0xff23272eu);
}

}  // namespace
}  // namespace lumette::testqt
