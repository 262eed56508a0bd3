// The FTP page's server test: the checks of "quayhost --check" for the file server, run
// with the values on the page on a worker thread, each step shown as it ends with OK or
// the reason; Cancel stops it. Nothing is written to the settings file.
#pragma once

#include "transfer/uTransferCheck.h"

#include <QDialog>
#include <QThread>
#include <memory>

class QLabel;
class QPushButton;
class QTreeWidget;
class TFTPSettings;

class TfrmFTPServerTest : public QDialog {
  Q_OBJECT

public:
  // Takes the values of settings now; keyFolder holds the SSH keys and known hosts.
  TfrmFTPServerTest(const TFTPSettings& settings, const QString& keyFolder, QWidget* parent = nullptr);
  // Cancels a test still running and waits for its thread (at most the server's time
  // limits).
  ~TfrmFTPServerTest() override;

  // Starts the test; the dialog shows the steps as they end.
  void Start();
  void Cancel();
  bool Running() const { return FThread && FThread->isRunning(); }
  // Whether the last test passed (false while it runs).
  bool Passed() const { return FPassed; }

  // "OK" or "FAIL", a blank, the step's name, ": " and its detail; one line per step.
  QStringList StepLines() const;
  QString StatusText() const;

signals:
  void Finished(bool passed);

private:
  void AddStep(const TTransferCheckStep& step);
  void TestEnded(bool passed);
  bool AskHostKey(const THostKeyQuestion& question);

  std::unique_ptr<TTransferCheck> FCheck;
  std::unique_ptr<QThread> FThread;
  bool FPassed = false;
  QString FHost;

  QTreeWidget* tvTestSteps = nullptr;
  QLabel* lblTestStatus = nullptr;
  QPushButton* btnTestCancel = nullptr;
  QPushButton* btnTestClose = nullptr;
};
