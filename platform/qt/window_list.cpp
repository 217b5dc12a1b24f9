// The MDI window list's "More Windows..." dialog: every child by its
// number and caption, the active one selected; OK, Enter or a double click chooses,
// Cancel or Escape chooses none. Window-modal to its owner and opened with
// open(), so the core's loop keeps running while it is up.
#include "window/window_list.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

#include "qt/desktop.h"

namespace lumette::qt {

bool begin_window_list(QWidget* owner, const WindowListRequest& request, std::function<void(int)> done) {
  auto* dialog = new QDialog(owner);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(to_qstring(request.title));
  dialog->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
  auto* list = new QListWidget(dialog);
  // Numbered as the window list in the menu numbers them, so that views of
  // one caption can be told apart (a screen reader reads the number too).
  for (std::size_t i = 0; i < request.captions.size(); ++i)
    list->addItem(QStringLiteral("%1 %2").arg(i + 1).arg(to_qstring(request.captions[i])));
  if (request.selected >= 0 && request.selected < list->count()) list->setCurrentRow(request.selected);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(list);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemActivated, dialog, &QDialog::accept);

  // `done` is called once: on OK, on Cancel, or as Cancel when the dialog
  // goes away some other way. Not after the core closed it.
  auto answer = std::make_shared<std::function<void(int)>>(std::move(done));
  auto give = [answer](int chosen) {
    if (!*answer) return;
    auto call = std::move(*answer);
    *answer = nullptr;
    call(chosen);
  };
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [give, list](int code) { give(code == QDialog::Accepted ? list->currentRow() : -1); });
  QObject::connect(dialog, &QObject::destroyed, [give] { give(-1); });
  QPointer<QDialog> guard(dialog);
  *request.close = [guard, answer] {
    *answer = nullptr;
    if (guard) guard->reject();
  };
  dialog->open();
  list->setFocus(Qt::OtherFocusReason);
  return true;
}

}  // namespace lumette::qt
