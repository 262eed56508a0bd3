// The log page keeps a bounded list so a long session cannot grow the window without end.
#include "host/uLogPage.h"

#include "framework/uPlatform.h"
#include "framework/uThreadHandOver.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// The most lines the list holds; AddLine removes the oldest ones before adding once this is
// reached.
constexpr int kLogListLines = 10000;

}  // namespace

TLogPage::TLogPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("shtLogMessages"));
  auto* layout = new QVBoxLayout(this);
  lbLog = new QListWidget(this);
  lbLog->setObjectName(QStringLiteral("lbLog"));
  lbLog->setUniformItemSizes(true);
  edtLogDetail = new QLineEdit(this);
  edtLogDetail->setObjectName(QStringLiteral("edtLogDetail"));
  edtLogDetail->setReadOnly(true);
  layout->addWidget(lbLog, 1);
  layout->addWidget(edtLogDetail);
  // Shows the selected line in full below the list; no selection clears the field.
  connect(lbLog, &QListWidget::currentRowChanged, this, [this](int row) {
    QListWidgetItem* item = row >= 0 ? lbLog->item(row) : nullptr;
    edtLogDetail->setText(item ? item->text() : QString());
  });
}

void TLogPage::AddLine(const QString& line) {
  while (lbLog->count() >= kLogListLines) delete lbLog->takeItem(0);
  lbLog->addItem(line);
  lbLog->setCurrentRow(lbLog->count() - 1);  // the list follows the newest message
}

void viewLogs(QWidget* parent, const QString& logFolder) {
  QFileDialog dialog(parent, QStringLiteral("Select Log File"), logFolder);
  dialog.setNameFilter(QStringLiteral("Log files (*.log)"));
  dialog.setDefaultSuffix(QStringLiteral("log"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Cancelling, or accepting with nothing selected, opens nothing.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  Platform::openWithDesktop(dialog.selectedFiles().constFirst());
}

std::function<void(const QString&)> TLogPage::QueuedLineSink() {
  // Each call queues AddLine on the page's thread and returns at once, so the calling thread never
  // touches the widgets.
  return [page = this](const QString& line) {
    invokeOrdered(
        page, [page, line] { page->AddLine(line); }, Qt::QueuedConnection);
  };
}
