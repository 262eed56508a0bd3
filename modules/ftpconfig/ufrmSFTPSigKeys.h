// The SFTP key manager: generates a client key pair or imports a private key for one
// host name, so SFTP uploads can sign in with a key instead of a password.
#pragma once

#include "transfer/uFTPSettings.h"

#include <QDialog>
#include <QPointer>
#include <QThread>
#include <functional>

class QAction;

class TfrmSFTPSigKeys : public QDialog {
  Q_OBJECT

public:
  // FTPSettings is not owned and must outlive the dialog; HostName names the key.
  TfrmSFTPSigKeys(TFTPSettings& FTPSettings, const QString& HostName, QWidget* parent = nullptr);
  // Waits for a key operation that is still running.
  ~TfrmSFTPSigKeys() override;

  // Shows the dialog modally over parent's window. True when it closed itself after a
  // key was generated or imported, false when the user closed it.
  static bool ManageKeys(TFTPSettings& FTPSettings, const QString& HostName, QWidget* parent = nullptr);

  QAction* actGenerateKeys() const { return FactGenerateKeys; }
  QAction* actImportKey() const { return FactImportKey; }
  QAction* actClose() const { return FactClose; }
  // Whether a key operation is running on its worker.
  bool Busy() const { return FWorker != nullptr; }

  // The title, filter and folder of the import dialog.
  static QString ImportDialogTitle() { return QStringLiteral("Import Private Key File"); }
  static QString ImportDialogFilter() { return QStringLiteral("Key files (*.key);;All files (*)"); }

public slots:
  // Ignored while a key operation runs: its result still has to be shown.
  void reject() override;

private:
  void CreateControls();
  void GenerateKeys();
  void ImportKey();
  // Runs operation on a copy of the settings on a worker thread, so the window keeps
  // painting; the result is shown here on the main thread.
  void RunKeyOperation(std::function<TKeyOperationResult(TFTPSettings&)> operation);
  void KeyOperationDone(const TKeyOperationResult& result);
  void SetBusy(bool busy);

  TFTPSettings* FSFTPSettings;
  QString FHostName;
  QPointer<QThread> FWorker;
  QAction* FactGenerateKeys = nullptr;
  QAction* FactImportKey = nullptr;
  QAction* FactClose = nullptr;
};
