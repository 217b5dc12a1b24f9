// The open-file dialog on QFileDialog: Qt's own widget dialog rather than the
// desktop's native one, so it behaves the same everywhere and can be driven
// by keyboard alone.
//
// Implemented:
//  [x] Window-modal to its owner, opened with open(), so the caller's message
//      loop keeps running while it is up; closed from outside without an
//      answer; Cancel when its owner goes away.
//  [x] Filters: descriptions shown as given (the patterns are hidden);
//      patterns match without regard to case, as the platform's do: "*.BMP"
//      becomes "*.[bB][mM][pP]", and "*.*" matches every name. The chosen
//      filter is reported by its position.
//  [x] Title, initial folder, initial text of the name box (selected, so
//      typing replaces it), existing files only with OFN_FILEMUSTEXIST.
//  [x] The default extension is appended to a typed name that has none;
//      when that exact name does not exist but one differing only in case
//      does (the user typed "photo", the folder has "photo.bmp"), that one
//      is taken. Only the name's last component counts as its extension.
//  [x] One dialog per owner, made at its first use and kept hidden between
//      uses, so opening and cancelling it again and again keeps no memory.
//  [x] A new dialog is not made (the call fails) when too few file
//      descriptors are left for its threads.
//  [x] The side bar of places takes no drops: Qt's asks the drag source for
//      its data on entering, which a source that never answers turned into
//      a 5 s wait.
// Missing:
//  [ ] Qt's own file listing leaves out names that are not valid UTF-8, so
//      such a file cannot be picked here (dropping it works).
#include "qt/file_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QIdentityProxyModel>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <algorithm>
#include <memory>

#include "qt/desktop.h"
#include "runtime/descriptors.h"

namespace lumette::qt {
namespace {

QString qstring_of(const std::u16string& s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

std::string fs_path_of(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

// "*.BMP;*.dib" as Qt's space-separated patterns that ignore case.
QString caseless_patterns(const std::u16string& patterns) {
  QStringList out;
  for (QString p : qstring_of(patterns).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    p = p.trimmed();
    if (p == QLatin1String("*.*")) p = QStringLiteral("*");
    QString caseless;
    bool in_class = false;
    for (QChar c : p) {
      if (c == QLatin1Char('[')) in_class = true;
      if (c == QLatin1Char(']')) in_class = false;
      const QChar lower = c.toLower(), upper = c.toUpper();
      if (!in_class && lower != upper)
        caseless += QLatin1Char('[') + lower + upper + QLatin1Char(']');
      else
        caseless += c;
    }
    if (!caseless.isEmpty()) out << caseless;
  }
  return out.isEmpty() ? QStringLiteral("*") : out.join(QLatin1Char(' '));
}

class OpenFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  // The file chosen, as file-system bytes, once the dialog is accepted.
  std::string chosen;

  // Each time the dialog's window becomes the active one, Qt connects its
  // focus-object signal to the application again, and the dialog's closing
  // leaves the connection behind: one more for every use of a kept dialog.
  // Once the window has lost the focus, none of them is needed any more.
  void drop_stale_connections() {
    QWindow* window = windowHandle();
    if (!isVisible() && window && QGuiApplication::focusWindow() != window)
      QObject::disconnect(window, &QWindow::focusObjectChanged, qApp, nullptr);
  }

  void accept() override {
    const QStringList files = selectedFiles();
    if (files.size() == 1 && !QFileInfo(files.front()).isDir()) {
      QString file = files.front();
      const QString typed = name_box() ? name_box()->text() : QString();
      // Only the name's last part says whether it has an extension: a folder
      // on the way ("pics.d/quad") does not.
      if (!QFileInfo::exists(file) && !defaultSuffix().isEmpty() &&
          !QFileInfo(typed).fileName().contains(QLatin1Char('.')))
        file = differing_in_case(file);
      if (file != files.front() && name_box()) name_box()->setText(file);
    }
    // QFileDialog::accept() finishes the dialog before it returns.
    const QStringList accepted = selectedFiles();
    chosen = accepted.isEmpty() ? std::string() : fs_path_of(accepted.front());
    QFileDialog::accept();
  }

  QLineEdit* name_box() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

  // 1-based index of the filter in use. With the details hidden Qt reports
  // the filter by its description alone, which need not be unique, so the
  // list's own position is asked first.
  int filter_index(const QStringList& filters) const {
    if (auto* list = findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        list && list->currentIndex() >= 0 && list->currentIndex() < filters.size())
      return list->currentIndex() + 1;
    const QString shown = selectedNameFilter();
    for (int i = 0; i < filters.size(); ++i)
      if (filters[i] == shown || filters[i].startsWith(shown + QStringLiteral(" ("))) return i + 1;
    return 1;
  }

 private:
  // The one file in the same folder whose name differs from `file` only in
  // case, or `file` itself.
  static QString differing_in_case(const QString& file) {
    const QFileInfo info(file);
    const QDir dir = info.dir();
    QString found;
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
      if (entry.compare(info.fileName(), Qt::CaseInsensitive) != 0) continue;
      if (!found.isEmpty()) return file;  // more than one: the user must say which
      found = entry;
    }
    return found.isEmpty() ? file : dir.filePath(found);
  }
};

// The file list's model hands its header a new picture on every paint, and
// each one leaves a key in Qt's pixmap cache for good: the first one is kept
// and handed out again.
class SteadyHeaderPicture : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DecorationRole || orientation != Qt::Horizontal)
      return QIdentityProxyModel::headerData(section, orientation, role);
    if (!pictures_.contains(section)) {
      const QVariant v = QIdentityProxyModel::headerData(section, orientation, role);
      QIcon icon;
      if (v.canConvert<QImage>() && !v.value<QImage>().isNull())
        icon = QIcon(QPixmap::fromImage(v.value<QImage>()));
      else if (v.canConvert<QIcon>())
        icon = v.value<QIcon>();
      pictures_.insert(section, icon);
    }
    const QIcon& icon = pictures_[section];
    return icon.isNull() ? QVariant() : QVariant(icon);
  }

 private:
  mutable QHash<int, QIcon> pictures_;
};

// The list's columns as wide as what they show ("48.0 KiB", "Windows BMP
// image", a date and time), the names taking the rest: Qt sizes them once,
// before the folder is read, and cuts the size and the type short.
void fit_columns(QTreeView* tree) {
  QHeaderView* header = tree->header();
  const int columns = header->count();
  if (columns < 2) return;
  int others = 0;
  for (int c = 1; c < columns; ++c) {
    if (header->isSectionHidden(c)) continue;
    tree->resizeColumnToContents(c);
    others += header->sectionSize(c);
  }
  tree->resizeColumnToContents(0);
  header->resizeSection(0, std::max(header->sectionSize(0), tree->viewport()->width() - others));
}

// The dialog is made once per owner and kept, hidden, between uses. A new
// QFileDialog loads all its icons afresh, and Qt's pixmap cache keeps a key
// for every icon it has drawn, so a dialog made for each use left memory
// behind on every open.
struct KeptDialog {
  QPointer<OpenFileDialog> dialog;
  QStringList default_filters;  // what a new dialog lists without filters
  bool busy = false;
};

KeptDialog& kept() {
  static KeptDialog k;
  return k;
}

// A new dialog takes 8 descriptors on X11 (its file list's reader and
// watcher threads, each with a wake-up descriptor, the watcher's inotify, the
// MIME database); a few more than that must be free to make one.
constexpr std::size_t kDialogDescriptors = 12;

// The kept dialog for `owner`, or a new one. One that is still open (a
// dialog opened from inside another's wait) gets a new one of its own,
// deleted when it closes. Null when too few descriptors are left for a new
// one: a thread that cannot have one ends the process.
OpenFileDialog* dialog_for(QWidget* owner, QStringList& default_filters) {
  KeptDialog& k = kept();
  if (k.dialog && !k.busy && k.dialog->parentWidget() != owner) {
    OpenFileDialog* other = k.dialog;  // kept for another owner
    k.dialog = nullptr;
    delete other;
  }
  if (k.dialog && !k.busy) {
    k.busy = true;
    default_filters = k.default_filters;
    return k.dialog;
  }
  if (free_descriptors() < kDialogDescriptors) return nullptr;
  app_icon();  // the dialog shows the application's
  auto* dialog = new OpenFileDialog(owner);
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setOption(QFileDialog::HideNameFilterDetails, true);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setProxyModel(new SteadyHeaderPicture(dialog));
  // Qt's side bar of places asks a drag for its data as soon as it enters
  // (to see whether it brings folders), and a drag source that never
  // answers held the dialog up for 5 s each time. It takes no drops.
  if (auto* places = dialog->findChild<QAbstractItemView*>(QStringLiteral("sidebar")))
    places->setDragDropMode(QAbstractItemView::NoDragDrop);
  if (auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView")))
    if (auto* files = dialog->findChild<QFileSystemModel*>())
      QObject::connect(files, &QFileSystemModel::directoryLoaded, tree, [tree] { fit_columns(tree); });
  // Wide enough for the columns of a folder of pictures with names of a
  // usual length.
  dialog->resize(std::max(dialog->width(), 800), dialog->height());
  default_filters = dialog->nameFilters();
  if (k.dialog) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
  } else {
    k = KeptDialog{dialog, default_filters, true};
  }
  return dialog;
}

void release(OpenFileDialog* dialog) {
  if (kept().dialog != dialog) return;
  kept().busy = false;
  QPointer<OpenFileDialog> guard(dialog);
  QTimer::singleShot(0, dialog, [guard] {
    if (guard && !kept().busy) guard->drop_stale_connections();
  });
}

}  // namespace

void forget_file_dialog() {
  delete kept().dialog;
  kept() = KeptDialog{};
}

bool begin_file_dialog(QWidget* owner, const FileDialogRequest& request,
                       std::function<void(const FileDialogResult&)> done) {
  QStringList default_filters;
  OpenFileDialog* dialog = dialog_for(owner, default_filters);
  if (!dialog) return false;
  dialog->chosen.clear();
  dialog->setFileMode((request.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog->setWindowTitle(qstring_of(request.title));
  dialog->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);

  QStringList filters;
  for (const auto& [description, patterns] : request.filters)
    filters << qstring_of(description) + QStringLiteral(" (") + caseless_patterns(patterns) +
                   QLatin1Char(')');
  dialog->setNameFilters(filters.isEmpty() ? default_filters : filters);
  if (!filters.isEmpty()) {
    const int index =
        request.filter_index >= 1 && request.filter_index <= filters.size() ? request.filter_index : 1;
    dialog->selectNameFilter(filters[index - 1]);
  }
  dialog->setDirectory(request.initial_dir.empty()
                           ? QDir::currentPath()
                           : QFile::decodeName(QByteArray::fromStdString(request.initial_dir)));
  dialog->setDefaultSuffix(qstring_of(request.default_ext));

  // `done` is called once: on OK, on Cancel, or as Cancel when the dialog
  // goes away some other way (its owner was destroyed). Not after close().
  struct Answer {
    std::function<void(const FileDialogResult&)> done;
    void give(const FileDialogResult& r) {
      if (!done) return;
      auto call = std::move(done);
      done = nullptr;
      call(r);
    }
  };
  auto answer = std::make_shared<Answer>();
  answer->done = std::move(done);

  // This use's connections live on a child of the dialog: it goes when the
  // dialog closes, or with the dialog when its owner takes it away (which
  // answers as Cancel).
  auto* use = new QObject(dialog);
  QObject::connect(dialog, &QDialog::finished, use, [dialog, filters, answer, use](int code) {
    // The name box's completion list can outlive the dialog's closing and
    // keep the pointer grabbed, swallowing the user's next click.
    for (QCompleter* completer : dialog->findChildren<QCompleter*>())
      if (QWidget* popup = completer->popup(); popup && popup->isVisible()) popup->hide();
    FileDialogResult result;
    if (code == QDialog::Accepted && !dialog->chosen.empty()) {
      result.ok = true;
      result.path = dialog->chosen;
      result.filter_index = dialog->filter_index(filters);
    }
    release(dialog);
    use->deleteLater();
    answer->give(result);
  });
  QObject::connect(use, &QObject::destroyed, [answer] { answer->give(FileDialogResult{}); });
  QPointer<QFileDialog> guard(dialog);
  request.control->close = [guard, answer] {
    answer->done = nullptr;
    if (guard) guard->reject();
  };

  dialog->open();
  if (QLineEdit* box = dialog->name_box()) {
    box->setText(qstring_of(request.initial_name));
    box->selectAll();
    box->setFocus(Qt::OtherFocusReason);
  }
  return true;
}

}  // namespace lumette::qt
