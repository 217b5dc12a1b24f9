// The start-up reference: the least a Qt Widgets program does to show a main
// window, placed as Lumette places its frame (50 pixels in from every edge
// of the desktop).
//
// With --mdi-frame it also builds, in plain Qt, the widgets Lumette's frame
// shows: a menu bar of three menus, an MDI area, and the program's own icon
// (the same SVG, built in as a resource, given to Qt as a plain Qt program
// gives it). That tells Qt's own cost for them apart from the cost of the
// layer.
#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QScreen>
#include <cstring>

int main(int argc, char** argv) {
  const bool mdi_frame = argc > 1 && std::strcmp(argv[1], "--mdi-frame") == 0;
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Empty"));
  if (mdi_frame) {
    window.setWindowIcon(QIcon(QStringLiteral(":/lumette/lumette.svg")));
    for (const char* title : {"&File", "&Timers", "&Windows"})
      window.menuBar()->addMenu(QString::fromLatin1(title));
    window.setCentralWidget(new QMdiArea);
  }
  window.setGeometry(window.screen()->availableGeometry().adjusted(50, 50, -50, -50));
  window.show();
  return app.exec();
}
