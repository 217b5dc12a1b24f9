// The program's own icon, built in as a Qt resource and drawn at the sizes
// a task bar or a caption asks for, so it needs no installed icon theme.
//
// Drawn while the frame is built, off the GUI thread: the frame shows it,
// but the first paint need not wait for ten SVG renderings.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QSvgRenderer>
#include <system_error>
#include <thread>
#include <vector>

#include "qt/desktop.h"

namespace lumette::qt {
namespace {

// Images, which any thread may draw; pixmaps are made of them on the GUI
// thread. None when the SVG cannot be read.
std::vector<QImage> draw_pictures() {
  QFile file(QStringLiteral(":/lumette/lumette.svg"));
  QSvgRenderer svg;
  if (file.open(QIODevice::ReadOnly)) svg.load(file.readAll());
  if (!svg.isValid()) return {};
  // The sizes of captions, menus and task bars, up to a large task bar's
  // at scale 2; Qt picks the nearest for anything else.
  std::vector<QImage> out;
  for (int size : {16, 20, 22, 24, 32, 40, 48, 64, 96, 128}) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    out.push_back(std::move(image));
  }
  return out;
}

struct Drawing {
  std::thread thread;
  std::vector<QImage> pictures;  // by the thread; none when it did not run
};

// Never destroyed: a program that ends without stop() while the icon is
// still being drawn must not end in std::terminate.
Drawing& drawing() {
  static auto* d = new Drawing;
  return *d;
}

void wait_for_drawing() {
  if (drawing().thread.joinable()) drawing().thread.join();
}

}  // namespace

void begin_app_icon() {
  Drawing& d = drawing();
  if (d.thread.joinable() || !backend_state().app_icon.isNull()) return;
  try {
    d.thread = std::thread([&d] { d.pictures = draw_pictures(); });
  } catch (const std::system_error&) {
  }
}

const QIcon& app_icon() {
  QIcon& icon = backend_state().app_icon;
  if (!icon.isNull()) return icon;
  wait_for_drawing();
  Drawing& d = drawing();
  std::vector<QImage> pictures = std::move(d.pictures);
  d.pictures.clear();
  if (pictures.empty()) pictures = draw_pictures();
  for (const QImage& image : pictures) icon.addPixmap(QPixmap::fromImage(image));
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_DesktopIcon);
  // Dialogs show it too.
  QApplication::setWindowIcon(icon);
  return icon;
}

void forget_app_icon() {
  wait_for_drawing();
  drawing().pictures.clear();
  backend_state().app_icon = QIcon();
}

}  // namespace lumette::qt
