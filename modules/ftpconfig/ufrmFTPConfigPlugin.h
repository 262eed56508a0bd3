// The "FTP Settings" configuration page: server, protocol, account, SFTP key choice and
// the remote folders that both exports use, with the key manager for SFTP keys.
#pragma once

#include "framework/uIntegrationConfigPage.h"
#include "modules/ftpconfig/ufrmFTPServerTest.h"
#include "transfer/uFTPSettings.h"

#include <QPointer>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

class TfrmFTPConfigPlugin : public TIntegrationConfigPage {
  Q_OBJECT

public:
  TfrmFTPConfigPlugin();
  ~TfrmFTPConfigPlugin() override;

  bool ShowUploadTab() const { return FShowUploadTab; }
  void SetShowUploadTab(bool value) { FShowUploadTab = value; }
  bool ShowDownloadTab() const { return FShowDownloadTab; }
  void SetShowDownloadTab(bool value) { FShowDownloadTab = value; }

  // The block sizes offered, largest first.
  static const QStringList& BlockSizes();

  // The controls, for the tests.
  QLineEdit* edtFTPHost() const { return FedtFTPHost; }
  QGroupBox* rgrpProtocol() const { return FrgrpProtocol; }
  QRadioButton* radFTP() const { return FradFTP; }
  QRadioButton* radSFTP() const { return FradSFTP; }
  QLineEdit* edtFTPPort() const { return FedtFTPPort; }
  QCheckBox* chkFTPPassive() const { return FchkFTPPassive; }
  QCheckBox* chkFTPTLS() const { return FchkFTPTLS; }
  QLineEdit* edtFTPTLSFingerprint() const { return FedtFTPTLSFingerprint; }
  QLabel* lblBlockSize() const { return FlblBlockSize; }
  QComboBox* cmbBlockSize() const { return FcmbBlockSize; }
  QLineEdit* edtFTPUsername() const { return FedtFTPUsername; }
  QRadioButton* btnPassword() const { return FbtnPassword; }
  QLineEdit* edtFTPPassword() const { return FedtFTPPassword; }
  QRadioButton* btnAuthKeys() const { return FbtnAuthKeys; }
  QPushButton* btnManageKeys() const { return FbtnManageKeys; }
  QLabel* lblKeyExists() const { return FlblKeyExists; }
  QTabWidget* pgcPaths() const { return FpgcPaths; }
  QLineEdit* edtFTPTempPath() const { return FedtFTPTempPath; }
  QLineEdit* edtFTPUploadPath() const { return FedtFTPUploadPath; }
  QLineEdit* edtFTPDownloadPath() const { return FedtFTPDownloadPath; }
  QCheckBox* chkFTPOverwriteDownloads() const { return FchkFTPOverwriteDownloads; }
  QLineEdit* edtFTPArchivePath() const { return FedtFTPArchivePath; }
  QPushButton* btnTestServer() const { return FbtnTestServer; }
  QComboBox* cmbProxyType() const { return FcmbProxyType; }
  QLineEdit* edtProxyHost() const { return FedtProxyHost; }
  QLineEdit* edtProxyPort() const { return FedtProxyPort; }
  QLineEdit* edtProxyUsername() const { return FedtProxyUsername; }
  QLineEdit* edtProxyPassword() const { return FedtProxyPassword; }

  // "Test": the file server checks of "quayhost --check" with the values on the page
  // (the settings without a control as the file holds them), in a dialog that shows each
  // step; nothing is saved. Returns the dialog (owned by the page), already running.
  TfrmFTPServerTest* TestServer();
  TfrmFTPServerTest* ServerTest() const { return FServerTest; }

protected:
  QString ConfigCaptionText() const override { return QStringLiteral("FTP Settings"); }
  void DoLoad() override;
  void DoSave() override;
  void OnShow() override;

private:
  void CreateControls();
  QWidget* CreateConnectionGroup();
  QWidget* CreatePathsGroup();
  void ApplyTabVisibility();
  // The proxy row: its type, host, port, user and password.
  void CreateProxyRow(QWidget* group, QGridLayout* grid, int row);
  void LoadProxy();
  void CopyProxyTo(TFTPSettings& settings) const;
  void UpdateProxyControls();
  // Shows and enables the controls that belong to the chosen protocol and sign-in.
  void UpdateProtocolControls();
  // Switches 21 and 22 with the protocol; any other port stays.
  void AdjustDefaultPort();
  void ProtocolClicked();
  void AuthChoiceClicked();
  void UpdateKeyExistsLabel();
  void ManageKeysClicked();
  // The page's values over the settings the file holds.
  void CopyControlsTo(TFTPSettings& settings) const;
  bool SFTPSelected() const;
  // The port box as a number; 21 when it is no whole number.
  int PortValue() const;

  std::unique_ptr<TFTPSettings> FFTPSettings;
  bool FShowUploadTab = true;
  bool FShowDownloadTab = true;

  QLineEdit* FedtFTPHost = nullptr;
  QGroupBox* FrgrpProtocol = nullptr;
  QButtonGroup* FProtocolButtons = nullptr;
  QRadioButton* FradFTP = nullptr;
  QRadioButton* FradSFTP = nullptr;
  QLineEdit* FedtFTPPort = nullptr;
  QCheckBox* FchkFTPPassive = nullptr;
  QCheckBox* FchkFTPTLS = nullptr;
  QLabel* FlblTLSFingerprint = nullptr;
  QLineEdit* FedtFTPTLSFingerprint = nullptr;
  QLabel* FlblBlockSize = nullptr;
  QComboBox* FcmbBlockSize = nullptr;
  QLineEdit* FedtFTPUsername = nullptr;
  QButtonGroup* FAuthButtons = nullptr;
  QRadioButton* FbtnPassword = nullptr;
  QLineEdit* FedtFTPPassword = nullptr;
  QRadioButton* FbtnAuthKeys = nullptr;
  QPushButton* FbtnManageKeys = nullptr;
  QLabel* FlblManageKeys = nullptr;
  QLabel* FlblKeyExists = nullptr;
  QTabWidget* FpgcPaths = nullptr;
  QWidget* FshtUpload = nullptr;
  QWidget* FshtDownload = nullptr;
  QLineEdit* FedtFTPTempPath = nullptr;
  QLineEdit* FedtFTPUploadPath = nullptr;
  QLineEdit* FedtFTPDownloadPath = nullptr;
  QCheckBox* FchkFTPOverwriteDownloads = nullptr;
  QRadioButton* FradArchive = nullptr;
  QRadioButton* FradDelete = nullptr;
  QLineEdit* FedtFTPArchivePath = nullptr;
  QPushButton* FbtnTestServer = nullptr;
  QComboBox* FcmbProxyType = nullptr;
  QLineEdit* FedtProxyHost = nullptr;
  QLineEdit* FedtProxyPort = nullptr;
  QLineEdit* FedtProxyUsername = nullptr;
  QLineEdit* FedtProxyPassword = nullptr;
  QPointer<TfrmFTPServerTest> FServerTest;
};
