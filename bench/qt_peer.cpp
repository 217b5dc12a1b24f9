// The plain Qt peer of bench_views: the program a Linux developer would
// write instead of Lumette. A QMainWindow with Lumette's menu bar and icon
// (the same SVG, given to Qt as a plain Qt program gives it) and a QMdiArea
// of QOpenGLWidget views, one QTimer each, drawing the same cube with the
// same projection and picture at the same sizes: each view three quarters
// of the MDI area, cascaded as Lumette cascades them, its viewport the
// subwindow's outer size as Lumette's ResizeView sets it. The cube is
// Lumette's own drawing (view/scene.cpp), which needs nothing but OpenGL. Prints the same
// JSON object as bench_views.
//
//   qt_peer [--views N] [--seconds S] [--warmup S] [--tile] [--still]
#include <GL/gl.h>
#include <GL/glu.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QOpenGLWidget>
#include <QScreen>
#include <QSurfaceFormat>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/memory_figures.h"
#include "view/cube.h"

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for `ms` milliseconds, as app.exec() would run it.
void Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

class CubeView : public QOpenGLWidget {
 public:
  CubeView(const QImage& picture, bool turning) : picture_(picture) {
    connect(&timer_, &QTimer::timeout, this, [this] {
      xrot += 1.0f;
      yrot += 1.0f;
      update();
    });
    if (turning) timer_.start(100);
  }
  ~CubeView() override {
    makeCurrent();
    if (texture_) glDeleteTextures(1, &texture_);
    doneCurrent();
  }
  long long frames = 0;
  float xrot = 0, yrot = 0;

 protected:
  void initializeGL() override {
    SetCubeState();
    // Rows bottom first, as Lumette's loader hands them over.
    const QImage rows = picture_.convertToFormat(QImage::Format_RGB888).mirrored();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, rows.width(), rows.height(), 0, GL_RGB, GL_UNSIGNED_BYTE,
                 rows.constBits());
  }
  void resizeGL(int, int) override {
    // Lumette's viewport is the view window's outer size, caption included.
    const QWidget* outer = parentWidget() ? parentWidget() : this;
    const int width = outer->width(), height = std::max(1, outer->height());
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, double(float(width) / float(height)), double(0.1f), 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  void paintGL() override {
    ++frames;
    DrawCube(texture_, xrot, yrot);
  }

 private:
  QImage picture_;
  QTimer timer_;
  GLuint texture_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int views = 1;
  double seconds = 10, warmup = 2;
  bool tile = false, still = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--tile")
      tile = true;
    else if (a == "--still")
      still = true;
    else if (i + 1 < argc && a == "--views")
      views = std::max(1, std::atoi(argv[++i]));
    else if (i + 1 < argc && a == "--seconds")
      seconds = std::max(1.0, std::atof(argv[++i]));
    else if (i + 1 < argc && a == "--warmup")
      warmup = std::max(0.5, std::atof(argv[++i]));
  }
  // What Lumette's views ask for: 24-bit depth, 8-bit stencil.
  QSurfaceFormat format;
  format.setDepthBufferSize(24);
  format.setStencilBufferSize(8);
  QSurfaceFormat::setDefaultFormat(format);
  QApplication app(argc, argv);

  char dir_pattern[] = "/tmp/lumette-peer-XXXXXX";
  if (!mkdtemp(dir_pattern)) return 1;
  const std::string path = std::string(dir_pattern) + "/picture.bmp";
  if (!bench::WritePicture(path, 64)) return 1;
  const QImage picture(QString::fromStdString(path));
  unlink(path.c_str());
  rmdir(dir_pattern);
  if (picture.isNull()) {
    std::fprintf(stderr, "qt_peer: the picture does not load\n");
    return 1;
  }

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Lumette Example"));
  window.setWindowIcon(QIcon(QStringLiteral(":/lumette/lumette.svg")));
  for (const char* title : {"&File", "&Timers", "&Windows"})
    window.menuBar()->addMenu(QString::fromLatin1(title));
  auto* area = new QMdiArea;
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  window.setCentralWidget(area);
  window.setGeometry(window.screen()->geometry().adjusted(50, 50, -50, -50));
  window.show();
  Wait(1000);
  const bench::Memory before = bench::ReadMemory();

  // Lumette's default place for a new view: three quarters of the area,
  // stepping down and right by 26 pixels until the next would not fit.
  const QSize viewport = area->viewport()->size();
  const int width = std::max(200, viewport.width() * 3 / 4),
            height = std::max(150, viewport.height() * 3 / 4);
  const int step = 26;
  const int places =
      std::max(1, std::min((viewport.width() - width) / step, (viewport.height() - height) / step) + 1);
  std::vector<CubeView*> cubes;
  std::vector<QMdiSubWindow*> subs;
  for (int i = 0; i < views; ++i) {
    auto* cube = new CubeView(picture, !still);
    QMdiSubWindow* sub = area->addSubWindow(cube);
    sub->setWindowTitle(QStringLiteral("Lumette Client"));
    sub->setGeometry((i % places) * step, (i % places) * step, width, height);
    sub->show();
    cubes.push_back(cube);
    subs.push_back(sub);
    QApplication::processEvents();
  }
  if (tile) area->tileSubWindows();
  const QSize client = cubes.back()->size(), outer = subs.back()->size(), screen = window.screen()->size();

  Wait(int(warmup * 1000));
  std::vector<std::pair<long long, float>> start;
  start.reserve(cubes.size());
  for (CubeView* c : cubes) start.emplace_back(c->frames, c->xrot);
  const double cpu0 = CpuSeconds();
  QElapsedTimer clock;
  clock.start();
  Wait(int(seconds * 1000));
  const double wall = double(clock.nsecsElapsed()) / 1e9;
  const double cpu = CpuSeconds() - cpu0;
  double min_fps = 1e9, max_fps = 0, min_angle = 1e9, max_angle = 0;
  long long frames = 0;
  for (std::size_t i = 0; i < cubes.size(); ++i) {
    const double fps = double(cubes[i]->frames - start[i].first) / wall;
    const double angle = double(cubes[i]->xrot - start[i].second) / wall;
    frames += cubes[i]->frames - start[i].first;
    min_fps = std::min(min_fps, fps), max_fps = std::max(max_fps, fps);
    min_angle = std::min(min_angle, angle), max_angle = std::max(max_angle, angle);
  }
  const bench::Memory open = bench::ReadMemory();

  for (QMdiSubWindow* sub : subs) delete sub;
  Wait(1000);
  const bench::Memory after = bench::ReadMemory();

  std::printf(
      "{\"who\": \"peer\", \"views\": %d, \"tiled\": %s, \"still\": %s, \"screen\": [%d, %d], "
      "\"area\": [%d, %d], \"outer\": [%d, %d], \"client\": [%d, %d], \"seconds\": %.2f, "
      "\"textured\": true, \"min_fps\": %.3f, \"max_fps\": %.3f, \"min_angle_s\": %.3f, \"max_angle_s\": "
      "%.3f, "
      "\"frames\": %lld, \"cpu_s\": %.3f, \"cpu_ms_per_frame\": %.3f, %s}\n",
      views, tile ? "true" : "false", still ? "true" : "false", screen.width(), screen.height(),
      viewport.width(), viewport.height(), outer.width(), outer.height(), client.width(), client.height(),
      wall, min_fps, max_fps, min_angle, max_angle, frames, cpu, frames ? cpu * 1000.0 / double(frames) : 0.0,
      bench::MemoryJson(before, open, after).c_str());
  return 0;
}
