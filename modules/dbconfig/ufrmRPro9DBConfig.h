// The "Retail Pro 9" configuration page: the database settings (location, port,
// subsidiary), the connection test and, where the settings allow it, the ECM options.
#pragma once

#include "framework/uExceptions.h"
#include "framework/uIntegrationConfigPage.h"
#include "rpro9/uRPro9DBSettings.h"

#include <QPointer>
#include <QThread>
#include <memory>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

// A number box holds text that is not a whole number.
class EConvertError : public Exception {
  using Exception::Exception;
};

class TfrmRPro9DBConfig : public TIntegrationConfigPage {
  Q_OBJECT

public:
  TfrmRPro9DBConfig();
  // Waits for a connection test that is still running.
  ~TfrmRPro9DBConfig() override;

  static QString ConnectedText() { return QStringLiteral("Database connected successfully."); }
  static QString NotConnectedText() { return QStringLiteral("Could not connect using these settings."); }

  // Whether a connection test is running on its worker.
  bool Testing() const { return FTestWorker != nullptr; }
  // Why the last Test Connection failed (empty after a success): shown below the fixed
  // message.
  const QString& LastTestReason() const { return FLastTestReason; }

  // The controls, for the tests.
  QTabWidget* pgcDBConfig() const { return FpgcDBConfig; }
  QWidget* shtRetailPro() const { return FshtRetailPro; }
  QWidget* shtECM() const { return FshtECM; }
  QRadioButton* radRPro9Local() const { return FradRPro9Local; }
  QRadioButton* radRPro9Remote() const { return FradRPro9Remote; }
  QLineEdit* edtOracleHost() const { return FedtOracleHost; }
  QLabel* lblRemoteRProExplain() const { return FlblRemoteRProExplain; }
  QLineEdit* edtOraclePort() const { return FedtOraclePort; }
  QPushButton* btnTest() const { return FbtnTest; }
  QLineEdit* edtRProSBSNum() const { return FedtRProSBSNum; }
  QLineEdit* edtECMImportFilePath() const { return FedtECMImportFilePath; }
  QLineEdit* edtECMArchivePath() const { return FedtECMArchivePath; }
  QCheckBox* chkECMProcessIn() const { return FchkECMProcessIn; }
  QLineEdit* edtECMAppPath() const { return FedtECMAppPath; }
  QToolButton* btnBrowseECMPath() const { return FbtnBrowseECMPath; }
  QLineEdit* edtECMUsername() const { return FedtECMUsername; }
  QLineEdit* edtECMPassword() const { return FedtECMPassword; }
  QLineEdit* edtECMStationID() const { return FedtECMStationID; }
  QLabel* lblECMStationExample() const { return FlblECMStationExample; }
  QAction* actBrowseECMPath() const { return FactBrowseECMPath; }
  QAction* actBrowseECMImportPath() const { return FactBrowseECMImportPath; }
  QAction* actBrowseECMArchivePath() const { return FactBrowseECMArchivePath; }

protected:
  QString ConfigCaptionText() const override { return QStringLiteral("Retail Pro 9"); }
  void DoLoad() override;
  void DoSave() override;
  void OnDestroy() override;

private:
  void CreateControls();
  QWidget* CreateRetailProSheet();
  QWidget* CreateECMSheet();
  QAction* BrowseAction(const QString& name, const QString& caption, QLineEdit* edit);
  void BrowseFolder(const QString& caption, QLineEdit* edit);
  void LocalClicked();
  void RemoteClicked();
  void UpdateHostEnabled();
  // Enables the controls that only matter when ECM processes the imports in.
  void ECMProcessInChanged(bool on);
  void TestConnectionClicked();
  void ConnectionTested(bool connected, const QString& reason);
  void WaitForTest();

  std::unique_ptr<TRPro9DBSettings> FRPro9DBSettings;
  QPointer<QThread> FTestWorker;
  QString FLastTestReason;

  QTabWidget* FpgcDBConfig = nullptr;
  QWidget* FshtRetailPro = nullptr;
  QWidget* FshtECM = nullptr;
  QRadioButton* FradRPro9Local = nullptr;
  QRadioButton* FradRPro9Remote = nullptr;
  QLineEdit* FedtOracleHost = nullptr;
  QLabel* FlblRemoteRProExplain = nullptr;
  QLineEdit* FedtOraclePort = nullptr;
  QPushButton* FbtnTest = nullptr;
  QLineEdit* FedtRProSBSNum = nullptr;
  QLineEdit* FedtECMImportFilePath = nullptr;
  QLineEdit* FedtECMArchivePath = nullptr;
  QCheckBox* FchkECMProcessIn = nullptr;
  QLineEdit* FedtECMAppPath = nullptr;
  QToolButton* FbtnBrowseECMPath = nullptr;
  QLineEdit* FedtECMUsername = nullptr;
  QLineEdit* FedtECMPassword = nullptr;
  QLineEdit* FedtECMStationID = nullptr;
  QLabel* FlblECMStationExample = nullptr;
  QAction* FactBrowseECMPath = nullptr;
  QAction* FactBrowseECMImportPath = nullptr;
  QAction* FactBrowseECMArchivePath = nullptr;
};
