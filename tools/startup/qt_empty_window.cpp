// The start-up reference: the least a Qt Widgets program does to show a main
// window, placed as Lumette places its frame (50 pixels in from every edge
// of the desktop).
#include <QApplication>
#include <QMainWindow>
#include <QScreen>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Empty"));
  window.setGeometry(window.screen()->availableGeometry().adjusted(50, 50, -50, -50));
  window.show();
  return app.exec();
}
