// The program's own icon, built in as a Qt resource and drawn at the sizes
// a task bar or a caption asks for, so it needs no installed icon theme.
#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QSvgRenderer>

#include "qt/desktop.h"

namespace lumette::qt {

QIcon load_app_icon() {
  QFile file(QStringLiteral(":/lumette/lumette.svg"));
  QSvgRenderer svg;
  if (file.open(QIODevice::ReadOnly)) svg.load(file.readAll());
  if (!svg.isValid()) return QApplication::style()->standardIcon(QStyle::SP_DesktopIcon);
  // The sizes of captions, menus and task bars, up to a large task bar's
  // at scale 2; Qt picks the nearest for anything else.
  QIcon icon;
  for (int size : {16, 20, 22, 24, 32, 40, 48, 64, 96, 128}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace lumette::qt
