/*
 * Runs a TTransferCheck on a worker QThread and lists each step in a tree as the check reports it.
 * The worker never touches a widget: it posts every step and then the final result back to the
 * dialog's thread with queued invokeMethod calls. Start clears the list and launches the thread,
 * and Cancel only asks the check to stop. TestEnded joins the thread, sets the status line and
 * emits Finished. The host-key callback holds the worker on a BlockingQueuedConnection while the
 * question box is shown on the GUI thread.
 */
#include "modules/ftpconfig/ufrmFTPServerTest.h"

#include "framework/uSafeText.h"
#include "transfer/uFTPSettings.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

// The check is built here from settings, so later edits on the page do not change a test made by
// this dialog.
TfrmFTPServerTest::TfrmFTPServerTest(const TFTPSettings& settings, const QString& keyFolder, QWidget* parent)
    : QDialog(parent), FCheck(std::make_unique<TTransferCheck>(settings, keyFolder)), FHost(settings.HostName()) {
  setObjectName(QStringLiteral("frmFTPServerTest"));
  setWindowTitle(QStringLiteral("Test the Server"));
  resize(680, 300);
  auto* layout = new QVBoxLayout(this);
  lblTestStatus = new QLabel(this);
  lblTestStatus->setObjectName(QStringLiteral("lblTestStatus"));
  lblTestStatus->setWordWrap(true);
  tvTestSteps = new QTreeWidget(this);
  tvTestSteps->setObjectName(QStringLiteral("tvTestSteps"));
  tvTestSteps->setColumnCount(2);
  tvTestSteps->setHeaderLabels({QStringLiteral("Step"), QStringLiteral("Result")});
  tvTestSteps->setRootIsDecorated(false);
  tvTestSteps->setWordWrap(true);
  tvTestSteps->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  tvTestSteps->header()->setStretchLastSection(true);
  auto* buttons = new QDialogButtonBox(this);
  btnTestCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  btnTestCancel->setObjectName(QStringLiteral("btnTestCancel"));
  btnTestClose = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::AcceptRole);
  btnTestClose->setObjectName(QStringLiteral("btnTestClose"));
  layout->addWidget(lblTestStatus);
  layout->addWidget(tvTestSteps, 1);
  layout->addWidget(buttons);
  connect(btnTestCancel, &QPushButton::clicked, this, &TfrmFTPServerTest::Cancel);
  connect(btnTestClose, &QPushButton::clicked, this, &QDialog::accept);
  // Closed while it runs (Escape, the title bar): nothing more is tried on the server.
  connect(this, &QDialog::rejected, this, [this] {
    // This only signals the check; the thread ends later, and its queued TestEnded still arrives
    // to join it.
    if (Running()) FCheck->Cancel();
  });
  // An unknown SFTP host key is put to the person, as a run from the window does.
  FCheck->SetHostKeyQuestion([this](const THostKeyQuestion& question) {
    // accepted may be captured by reference because BlockingQueuedConnection keeps the worker
    // waiting until the lambda has run. This callback must therefore only be called from the
    // worker, never from the dialog's own thread.
    bool accepted = false;
    QMetaObject::invokeMethod(
        this, [this, &question, &accepted] { accepted = AskHostKey(question); }, Qt::BlockingQueuedConnection);
    return accepted;
  });
}

TfrmFTPServerTest::~TfrmFTPServerTest() {
  // Cancel comes first so that the wait lasts only until the check notices, not for the whole run.
  if (FThread) {
    FCheck->Cancel();
    FThread->wait();
  }
}

void TfrmFTPServerTest::Start() {
  // A second Start while running is ignored, so there is never more than one worker thread.
  if (Running()) return;
  tvTestSteps->clear();
  FPassed = false;
  lblTestStatus->setText(QStringLiteral("Testing %1 ...").arg(FHost));
  btnTestCancel->setEnabled(true);
  btnTestClose->setEnabled(false);
  TTransferCheck* check = FCheck.get();
  // This replaces the previous thread, which TestEnded has already joined. The worker reaches the
  // check through a raw pointer; FCheck lives as long as the dialog, and the destructor joins the
  // thread before the dialog goes.
  FThread.reset(QThread::create([this, check] {
    const bool passed = check->Run([this](const TTransferCheckStep& step) {
      // step is copied into the queued call because the worker's reference may be gone by the time
      // the call runs.
      QMetaObject::invokeMethod(
          this, [this, step] { AddStep(step); }, Qt::QueuedConnection);
    });
    // Queued calls from one thread to one receiver run in order, so every step is listed before
    // the end status appears.
    QMetaObject::invokeMethod(
        this, [this, passed] { TestEnded(passed); }, Qt::QueuedConnection);
  }));
  FThread->setObjectName(QStringLiteral("FTP server test"));
  FThread->start();
}

void TfrmFTPServerTest::Cancel() {
  // With nothing running, Cancel simply closes the dialog, and the rejected handler then finds
  // nothing to stop.
  if (!Running()) {
    reject();
    return;
  }
  FCheck->Cancel();
  lblTestStatus->setText(QStringLiteral("Canceling ..."));
  btnTestCancel->setEnabled(false);
}

bool TfrmFTPServerTest::AskHostKey(const THostKeyQuestion& question) {
  // Only Ok accepts the key. Cancel is the default button, so Enter and Escape both refuse it.
  return QMessageBox::question(this, QStringLiteral("Unknown SFTP server key"), question.Text(),
                               QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Ok;
}

void TfrmFTPServerTest::AddStep(const TTransferCheckStep& step) {
  // The detail carries the server's own words.
  const QString detail = SafeText::EscapeControlCharacters(step.Detail);
  // Passing steps carry an "OK: " prefix in the Result column, and StepLines relies on it to tell
  // a pass from a failure.
  auto* item = new QTreeWidgetItem(tvTestSteps, {step.Name, step.Ok ? QStringLiteral("OK: ") + detail : detail});
  item->setIcon(0, style()->standardIcon(step.Ok ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxCritical));
  item->setToolTip(1, detail);
  if (!step.Ok) item->setForeground(1, QColor(0xb0, 0x00, 0x20));
}

void TfrmFTPServerTest::TestEnded(bool passed) {
  // The worker posts this as its last act, so the wait is short. Afterwards Running() is false
  // before Finished is emitted.
  if (FThread) FThread->wait();
  FPassed = passed;
  // Canceled is consulted only when the check did not pass, so a check that passed despite a late
  // cancel still reports a pass.
  if (passed)
    lblTestStatus->setText(QStringLiteral("The server works with these settings."));
  else if (FCheck->Canceled())
    lblTestStatus->setText(QStringLiteral("The test was canceled."));
  else
    lblTestStatus->setText(QStringLiteral("The test failed: ") + SafeText::EscapeControlCharacters(FCheck->Summary()));
  btnTestCancel->setEnabled(false);
  btnTestClose->setEnabled(true);
  emit Finished(passed);
}

QStringList TfrmFTPServerTest::StepLines() const {
  QStringList lines;
  for (int i = 0; i < tvTestSteps->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = tvTestSteps->topLevelItem(i);
    // mid(4) strips the "OK: " prefix. For example, a row "Connect" with "OK: 220 ready" becomes
    // "OK Connect: 220 ready".
    const bool ok = item->text(1).startsWith(QStringLiteral("OK: "));
    lines << QStringLiteral("%1 %2: %3")
                 .arg(ok ? QStringLiteral("OK") : QStringLiteral("FAIL"), item->text(0),
                      ok ? item->text(1).mid(4) : item->text(1));
  }
  return lines;
}

QString TfrmFTPServerTest::StatusText() const { return lblTestStatus->text(); }
