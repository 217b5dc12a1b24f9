// The open-file dialog on QFileDialog: what it shows, and what OK, Cancel
// and closing it from outside report.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the heap in use (its interface header
// does not come with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <cstddef>
#include <cstdio>
#include <optional>

#include "qt/file_dialog.h"

using lumette::FileDialogRequest;
using lumette::FileDialogResult;

namespace {

// Bytes of heap in use.
std::size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

class QtFileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/lumette-qtdialog-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    ASSERT_EQ(mkdir((dir_ + "/pics.d").c_str(), 0700), 0);
    for (const char* name : {"photo.bmp", "notes.txt", "pics.d/quad.bmp"}) touch(dir_ + "/" + name);
    request_.title = u"BMP FILE TO LOAD";
    request_.filters = {{u"BMP file:", u"*.BMP"}, {u"Everything", u"*.*"}};
    request_.filter_index = 1;
    request_.initial_name = u"*.BMP";
    request_.initial_dir = dir_;
    request_.default_ext = u"BMP";
    request_.flags = OFN_FILEMUSTEXIST;
  }
  void TearDown() override {
    // A dialog takes its own windows (the name box's completion list) with
    // it, so they are held by guarded pointers.
    QList<QPointer<QFileDialog>> dialogs;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w)) dialogs << d;
    for (const QPointer<QFileDialog>& d : dialogs) delete d.data();
    for (const char* name : {"photo.bmp", "notes.txt", "pics.d/quad.bmp"})
      unlink((dir_ + "/" + name).c_str());
    rmdir((dir_ + "/pics.d").c_str());
    rmdir(dir_.c_str());
  }
  static void touch(const std::string& path) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) std::fclose(f);
  }

  // Opens the dialog and returns it; the answer lands in result_.
  QFileDialog* open(QWidget* owner = nullptr) {
    EXPECT_TRUE(lumette::qt::begin_file_dialog(owner, request_, [this](const FileDialogResult& r) {
      ++answers_;
      result_ = r;
    }));
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    for (QWidget* w : QApplication::allWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    ADD_FAILURE() << "no dialog is showing";
    return nullptr;
  }
  static QLineEdit* name_box(QFileDialog* d) {
    return d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  }
  // Types into the name box and presses Enter there, as a user would. A
  // name the dialog does not find brings up Qt's modal "File not found"
  // box: it is closed again and the answer is false.
  static bool type_and_accept(QFileDialog* d, const QString& text) {
    bool not_found = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        not_found = true;
        box->reject();
      }
    });
    closer.start(20);
    name_box(d)->setText(text);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(name_box(d), &press);
    QApplication::processEvents();
    return !not_found;
  }

  std::string dir_;
  FileDialogRequest request_;
  std::optional<FileDialogResult> result_;
  int answers_ = 0;
};

TEST_F(QtFileDialogTest, ShowsTheTitleFiltersAndInitialName) {
  QFileDialog* d = open();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->windowTitle(), QStringLiteral("BMP FILE TO LOAD"));
  EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(d->defaultSuffix(), QStringLiteral("BMP"));
  EXPECT_EQ(QDir(d->directory()).absolutePath(), QString::fromStdString(dir_));
  EXPECT_EQ(name_box(d)->text(), QStringLiteral("*.BMP"));
  EXPECT_EQ(name_box(d)->selectedText(), QStringLiteral("*.BMP")) << "typing replaces the initial name";

  auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_TRUE(types);
  ASSERT_EQ(types->count(), 2);
  EXPECT_EQ(types->itemText(0), QStringLiteral("BMP file:")) << "descriptions are shown as given";
  EXPECT_EQ(types->itemText(1), QStringLiteral("Everything"));

  // The patterns behind them ignore case; "*.*" takes every name.
  const QStringList filters = d->nameFilters();
  ASSERT_EQ(filters.size(), 2);
  const auto patterns = [](const QString& filter) {
    return filter.mid(filter.lastIndexOf('(') + 1).chopped(1).split(' ');
  };
  EXPECT_TRUE(QDir::match(patterns(filters[0]), QStringLiteral("photo.bmp")));
  EXPECT_TRUE(QDir::match(patterns(filters[0]), QStringLiteral("PHOTO.BMP")));
  EXPECT_FALSE(QDir::match(patterns(filters[0]), QStringLiteral("notes.txt")));
  EXPECT_TRUE(QDir::match(patterns(filters[1]), QStringLiteral("README")));
  EXPECT_EQ(types->currentIndex(), 0) << "nFilterIndex 1 selects the first pair";
}

TEST_F(QtFileDialogTest, TheListsColumnsAreWideEnoughForWhatTheyShow) {
  // A picture of some kilobytes, so that its size reads like "48.05 KiB".
  if (FILE* f = std::fopen((dir_ + "/photo.bmp").c_str(), "wb")) {
    const std::string bytes(49200, 'x');
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  QFileDialog* d = open();
  ASSERT_TRUE(d);
  auto* tree = d->findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_TRUE(tree);
  // The folder is read on Qt's threads; the columns are sized once it is in
  // (the type and the date are known then too).
  QAbstractItemModel* model = tree->model();
  QElapsedTimer clock;
  clock.start();
  auto shown = [&] {
    const QModelIndex root = tree->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row)
      if (model->index(row, 0, root).data().toString() == QStringLiteral("photo.bmp") &&
          !model->index(row, 2, root).data().toString().isEmpty())
        return true;
    return false;
  };
  while (!shown() && clock.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(shown()) << "the folder's listing never came in";
  const QModelIndex root = tree->rootIndex();
  const QFontMetrics metrics(tree->font());
  const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
  int cells = 0;
  for (int row = 0; row < model->rowCount(root); ++row)
    for (int column = 0; column < model->columnCount(root); ++column) {
      if (tree->header()->isSectionHidden(column)) continue;
      const QString text = model->index(row, column, root).data().toString();
      SCOPED_TRACE(text.toStdString());
      // A cell's text stands inside a margin on each side; the name
      // column's icon comes on top.
      const int needs =
          metrics.horizontalAdvance(text) + 2 * margin + (column == 0 ? tree->iconSize().width() : 0);
      EXPECT_GE(tree->header()->sectionSize(column), needs) << "column " << column << " cuts it short";
      ++cells;
    }
  EXPECT_GE(cells, 8) << "the list shows a name, a size, a type and a date for each entry";
}

TEST_F(QtFileDialogTest, OkReportsThePathAndTheFilter) {
  struct {
    const char* name;
    QString typed;
    std::string path;
  } cases[] = {
      {"full name", QString::fromStdString(dir_ + "/photo.bmp"), dir_ + "/photo.bmp"},
      {"no extension: the default one, in the case on disk", QString::fromStdString(dir_ + "/photo"),
       dir_ + "/photo.bmp"},
      {"no extension, in a folder whose name has a dot", QString::fromStdString(dir_ + "/pics.d/quad"),
       dir_ + "/pics.d/quad.bmp"},
  };
  for (const auto& c : cases) {
    result_.reset();
    answers_ = 0;
    QFileDialog* d = open();
    ASSERT_TRUE(d) << c.name;
    EXPECT_TRUE(type_and_accept(d, c.typed)) << c.name << ": the dialog did not find the file";
    ASSERT_EQ(answers_, 1) << c.name;
    EXPECT_TRUE(result_->ok) << c.name;
    EXPECT_EQ(result_->path, c.path) << c.name;
    EXPECT_EQ(result_->filter_index, 1) << c.name;
  }

  request_.filter_index = 2;
  QFileDialog* d = open();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentIndex(), 1);
  EXPECT_TRUE(type_and_accept(d, QString::fromStdString(dir_ + "/notes.txt")));
  ASSERT_TRUE(result_ && result_->ok);
  EXPECT_EQ(result_->filter_index, 2);
}

TEST_F(QtFileDialogTest, CancelAndClosingReportNoFile) {
  QFileDialog* d = open();
  ASSERT_TRUE(d);
  d->reject();
  QApplication::processEvents();
  ASSERT_EQ(answers_, 1);
  EXPECT_FALSE(result_->ok);

  // Closed by the caller: no answer at all.
  answers_ = 0;
  QPointer<QFileDialog> closing = open();
  ASSERT_TRUE(closing);
  request_.control->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(!closing || !closing->isVisible()) << "the dialog is still up";
  EXPECT_EQ(answers_, 0);

  // The owner goes away with the dialog open: Cancel.
  request_.control = std::make_shared<lumette::FileDialogControl>();
  auto* owner = new QWidget;
  owner->show();
  d = open(owner);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->parentWidget(), owner);
  EXPECT_EQ(d->windowModality(), Qt::WindowModal);
  delete owner;
  ASSERT_EQ(answers_, 1);
  EXPECT_FALSE(result_->ok);
}

// The dialog is kept between uses; each use shows its own request, not
// what the last one left.
TEST_F(QtFileDialogTest, EachUseShowsItsOwnRequest) {
  QFileDialog* first = open();
  ASSERT_TRUE(first);
  first->reject();
  QApplication::processEvents();

  request_.title = u"Another title";
  request_.filters.clear();
  request_.default_ext.clear();
  request_.initial_name = u"start";
  request_.flags = 0;
  QFileDialog* second = open();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->windowTitle(), QStringLiteral("Another title"));
  EXPECT_EQ(second->defaultSuffix(), QString());
  EXPECT_EQ(second->fileMode(), QFileDialog::AnyFile);
  EXPECT_EQ(second->nameFilters(), QFileDialog().nameFilters())
      << "a request without filters lists what Qt lists";
  EXPECT_EQ(name_box(second)->text(), QStringLiteral("start"));
  second->reject();
  QApplication::processEvents();
  EXPECT_EQ(answers_, 2);
}

// Opening and cancelling the dialog over and over keeps no memory: a new
// dialog for each use left about 18 KB behind every time (icons loaded
// afresh, whose keys Qt's pixmap cache keeps for good). What a round may
// leave is Qt's offscreen platform's own bookkeeping, a few dozen bytes.
TEST_F(QtFileDialogTest, OpeningAndCancellingKeepsNoMemory) {
  const auto round = [this] {
    QFileDialog* d = open();
    if (!d) return false;
    for (int i = 0; i < 3; ++i) QApplication::processEvents();  // shown and painted
    d->reject();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
  };
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(round());
  const std::size_t before = HeapInUse();
  constexpr int kRounds = 200;
  for (int i = 0; i < kRounds; ++i) ASSERT_TRUE(round());
  const long long growth = static_cast<long long>(HeapInUse()) - static_cast<long long>(before);
  EXPECT_EQ(answers_, 20 + kRounds) << "every round answers once, as Cancel";
  EXPECT_LT(growth / kRounds, 1024) << growth << " bytes kept over " << kRounds << " rounds";
}

}  // namespace
