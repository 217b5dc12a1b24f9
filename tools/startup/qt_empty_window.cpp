// The start-up reference: the least a Qt Widgets program does to show a main
// window, placed as Lumette places its frame (50 pixels in from every edge
// of the desktop).
//
// With --mdi-frame it also builds, in plain Qt, the widgets Lumette's frame
// shows: a menu bar of the same three menus with the same items, an MDI
// area, a window that takes drops, and the program's own icon (the same
// SVG, built in as a resource, given to Qt as a plain Qt program gives
// it). That tells Qt's own cost for them apart from the cost of the layer.
#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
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
    // Lumette's menu bar: each popup's title, then its items, an empty
    // text for a separator.
    static const char* const kMenus[][5] = {{"&File", "&Load Bitmap", "", "E&xit"},
                                            {"&Timers", "&Start Timer", "Stop &Timer"},
                                            {"&Windows", "&New OpenGL window", "", "&Tile", "&Cascade"}};
    for (const auto& popup : kMenus) {
      QMenu* menu = window.menuBar()->addMenu(QString::fromLatin1(popup[0]));
      for (int i = 1; i < 5 && popup[i]; ++i)
        if (*popup[i])
          menu->addAction(QString::fromLatin1(popup[i]));
        else
          menu->addSeparator();
    }
    window.setCentralWidget(new QMdiArea);
    window.setAcceptDrops(true);
  }
  window.setGeometry(window.screen()->availableGeometry().adjusted(50, 50, -50, -50));
  window.show();
  return app.exec();
}
