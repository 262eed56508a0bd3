// The FTP page: controls, protocol rules, load and save of the "FTP" section.
#include "modules/ftpconfig/ufrmFTPConfigPlugin.h"

#include "modules/ftpconfig/ufrmFTPServerTest.h"

#include "framework/uConfigPageControls.h"
#include "modules/ftpconfig/ufrmSFTPSigKeys.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace ConfigPage;

namespace {

// These are the well-known default ports. PortValue falls back to 21 when the box cannot be read,
// and AdjustDefaultPort swaps only between these two, so a custom port survives a change of
// protocol.
constexpr int kFTPPort = 21;
constexpr int kSFTPPort = 22;
// These are the ids of the protocol radios in FProtocolButtons. SFTPSelected compares checkedId
// with kProtocolSFTP, so anything else counts as FTP.
constexpr int kProtocolFTP = 0;
constexpr int kProtocolSFTP = 1;

}  // namespace

TfrmFTPConfigPlugin::TfrmFTPConfigPlugin() {
  setObjectName(QStringLiteral("frmFTPConfigPlugin"));
  TIntegrationConfigPage::ApplyPageFont(this);
  setMinimumSize(600, 495);
  resize(584, 499);
  // The controls are built before FFTPSettings exists. UpdateKeyExistsLabel treats a missing
  // settings object as no key, so a call made during construction hides the note.
  CreateControls();
  FFTPSettings = std::make_unique<TFTPSettings>();
  ForwardPathsTo(FFTPSettings.get());
  // Both path tabs are shown until DoLoad reads the settings' switches.
  FShowUploadTab = true;
  FShowDownloadTab = true;
  // This brings the protocol-dependent controls in line with the FTP default checked while the
  // controls were built: block size hidden, passive and TLS shown, key sign-in disabled.
  UpdateProtocolControls();
}

TfrmFTPConfigPlugin::~TfrmFTPConfigPlugin() = default;

// The sizes are descending powers of two from 65536 to 1024. DoLoad selects the entry whose text
// equals the stored size, or index 0 (65536) when none does. CopyControlsTo turns the chosen text
// back into a number with toInt.
const QStringList& TfrmFTPConfigPlugin::BlockSizes() {
  static const QStringList sizes = {QStringLiteral("65536"), QStringLiteral("32768"), QStringLiteral("16384"),
                                    QStringLiteral("8192"),  QStringLiteral("4096"),  QStringLiteral("2048"),
                                    QStringLiteral("1024")};
  return sizes;
}

void TfrmFTPConfigPlugin::CreateControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);  // the host frames every page
  layout->addWidget(CreateConnectionGroup());
  // Stretch 1 gives the path tabs all spare height, while the connection group keeps its natural
  // size.
  layout->addWidget(CreatePathsGroup(), 1);

  // The controls sit in nested row layouts, so focus would otherwise follow creation order. Each
  // call links the first widget to the second, so the chain runs host, protocol, port, options,
  // credentials, keys, proxy, then the path tabs. A new control has to be spliced into this chain.
  QWidget::setTabOrder(FedtFTPHost, FradFTP);
  QWidget::setTabOrder(FradFTP, FradSFTP);
  QWidget::setTabOrder(FradSFTP, FedtFTPPort);
  QWidget::setTabOrder(FedtFTPPort, FchkFTPPassive);
  QWidget::setTabOrder(FchkFTPPassive, FchkFTPTLS);
  QWidget::setTabOrder(FchkFTPTLS, FcmbBlockSize);
  QWidget::setTabOrder(FcmbBlockSize, FedtFTPUsername);
  QWidget::setTabOrder(FedtFTPUsername, FbtnPassword);
  QWidget::setTabOrder(FbtnPassword, FedtFTPPassword);
  QWidget::setTabOrder(FedtFTPPassword, FbtnAuthKeys);
  QWidget::setTabOrder(FbtnAuthKeys, FbtnManageKeys);
  QWidget::setTabOrder(FbtnManageKeys, FedtFTPTLSFingerprint);
  QWidget::setTabOrder(FedtFTPTLSFingerprint, FcmbProxyType);
  QWidget::setTabOrder(FcmbProxyType, FedtProxyHost);
  QWidget::setTabOrder(FedtProxyHost, FedtProxyPort);
  QWidget::setTabOrder(FedtProxyPort, FedtProxyUsername);
  QWidget::setTabOrder(FedtProxyUsername, FedtProxyPassword);
  QWidget::setTabOrder(FedtProxyPassword, FpgcPaths);
  QWidget::setTabOrder(FpgcPaths, FedtFTPTempPath);
  QWidget::setTabOrder(FedtFTPTempPath, FedtFTPUploadPath);
  QWidget::setTabOrder(FedtFTPUploadPath, FedtFTPDownloadPath);
  QWidget::setTabOrder(FedtFTPDownloadPath, FchkFTPOverwriteDownloads);
  QWidget::setTabOrder(FchkFTPOverwriteDownloads, FradArchive);
  QWidget::setTabOrder(FradArchive, FradDelete);
  QWidget::setTabOrder(FradDelete, FedtFTPArchivePath);
}

QWidget* TfrmFTPConfigPlugin::CreateConnectionGroup() {
  auto* group = new QGroupBox(QStringLiteral("FTP Connection"), this);
  group->setObjectName(QStringLiteral("grpFTPConnection"));
  auto* grid = new QGridLayout(group);
  // Column 0 holds the labels and column 1 takes all extra width.
  grid->setColumnStretch(1, 1);

  FedtFTPHost = namedEdit(QStringLiteral("edtFTPHost"), group);
  grid->addWidget(buddyLabel(QStringLiteral("Host:"), FedtFTPHost, group), 0, 0);

  // The protocol radio group: a captioned box with its items in two columns.
  FrgrpProtocol = new QGroupBox(QStringLiteral("Protocol"), group);
  FrgrpProtocol->setObjectName(QStringLiteral("rgrpProtocol"));
  auto* protocolLayout = new QGridLayout(FrgrpProtocol);
  FradFTP = new QRadioButton(QStringLiteral("FTP"), FrgrpProtocol);
  FradFTP->setObjectName(QStringLiteral("radFTP"));
  FradSFTP = new QRadioButton(QStringLiteral("SFTP"), FrgrpProtocol);
  FradSFTP->setObjectName(QStringLiteral("radSFTP"));
  protocolLayout->addWidget(FradFTP, 0, 0);
  protocolLayout->addWidget(FradSFTP, 0, 1);
  // The group gives the radios ids. That lets ProtocolClicked hang off idClicked and lets
  // SFTPSelected use checkedId.
  FProtocolButtons = new QButtonGroup(this);
  FProtocolButtons->addButton(FradFTP, kProtocolFTP);
  FProtocolButtons->addButton(FradSFTP, kProtocolSFTP);
  // FTP is the starting protocol until DoLoad replaces it. setChecked does not emit clicked, so
  // ProtocolClicked does not run here.
  FradFTP->setChecked(true);
  // The protocol sits beside the host it belongs to.
  auto* hostRow = new QHBoxLayout;
  hostRow->addWidget(FedtFTPHost, 1);
  hostRow->addSpacing(8);
  hostRow->addWidget(FrgrpProtocol);
  grid->addLayout(hostRow, 0, 1);

  FedtFTPPort = namedEdit(QStringLiteral("edtFTPPort"), group);
  // Only digits are accepted, but an empty box is still allowed. Empty text, or a number too large
  // for int, makes toInt fail, and PortValue then uses 21.
  FedtFTPPort->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), FedtFTPPort));
  FedtFTPPort->setMaximumWidth(90);
  FchkFTPPassive = new QCheckBox(QStringLiteral("Passive FTP:"), group);
  FchkFTPPassive->setObjectName(QStringLiteral("chkFTPPassive"));
  FchkFTPPassive->setLayoutDirection(Qt::RightToLeft);  // the text stands left of the box
  FchkFTPTLS = new QCheckBox(QStringLiteral("TLS:"), group);
  FchkFTPTLS->setObjectName(QStringLiteral("chkFTPTLS"));
  FchkFTPTLS->setLayoutDirection(Qt::RightToLeft);
  FchkFTPTLS->setToolTip(QStringLiteral("Explicit TLS (AUTH TLS): the password and the files travel encrypted."));
  // A server with a private certificate is trusted by its fingerprint instead of an
  // authority; it stands where the SFTP block size does, FTP having none.
  FedtFTPTLSFingerprint = namedEdit(QStringLiteral("edtFTPTLSFingerprint"), group);
  FedtFTPTLSFingerprint->setPlaceholderText(QStringLiteral("SHA-256, private certificates only"));
  FedtFTPTLSFingerprint->setToolTip(
      QStringLiteral("For a server whose certificate no authority signed: its SHA-256 fingerprint, as\n"
                     "openssl x509 -noout -fingerprint -sha256 prints it. Empty: the system's authorities decide."));
  // The label is kept as a member so UpdateProtocolControls can hide it together with its box.
  FlblTLSFingerprint = buddyLabel(QStringLiteral("Certificate:"), FedtFTPTLSFingerprint, group);
  FcmbBlockSize = new QComboBox(group);
  FcmbBlockSize->setObjectName(QStringLiteral("cmbBlockSize"));
  FcmbBlockSize->addItems(BlockSizes());
  FlblBlockSize = buddyLabel(QStringLiteral("Block Size:"), FcmbBlockSize, group);
  FlblBlockSize->setObjectName(QStringLiteral("lblBlockSize"));
  auto* portRow = new QHBoxLayout;
  portRow->addWidget(FedtFTPPort);
  portRow->addSpacing(16);
  portRow->addWidget(FchkFTPPassive);
  portRow->addSpacing(8);
  portRow->addWidget(FchkFTPTLS);
  portRow->addSpacing(8);
  portRow->addWidget(FlblTLSFingerprint);
  // Stretch 4 lets the fingerprint box take the spare width. In SFTP mode it and its label are
  // hidden, and the block size pair shows in the same row instead.
  portRow->addWidget(FedtFTPTLSFingerprint, 4);
  portRow->addWidget(FlblBlockSize);
  portRow->addWidget(FcmbBlockSize);
  portRow->addStretch(1);
  grid->addWidget(buddyLabel(QStringLiteral("Port:"), FedtFTPPort, group), 1, 0);
  grid->addLayout(portRow, 1, 1);

  FedtFTPUsername = namedEdit(QStringLiteral("edtFTPUsername"), group);
  grid->addWidget(buddyLabel(QStringLiteral("Username:"), FedtFTPUsername, group), 2, 0);
  FbtnTestServer = new QPushButton(QStringLiteral("&Test"), group);
  FbtnTestServer->setObjectName(QStringLiteral("btnTestServer"));
  FbtnTestServer->setToolTip(
      QStringLiteral("Connects with the values on this page and sends a probe file through the "
                     "temporary folder into the upload folder. Nothing is saved."));
  // The lambda drops the dialog pointer that TestServer returns, since the clicked signal has no
  // use for it.
  connect(FbtnTestServer, &QPushButton::clicked, this, [this] { TestServer(); });
  auto* userRow = new QHBoxLayout;
  userRow->addWidget(FedtFTPUsername, 1);
  userRow->addWidget(FbtnTestServer);
  grid->addLayout(userRow, 2, 1);

  FbtnPassword = new QRadioButton(QStringLiteral("Password:"), group);
  FbtnPassword->setObjectName(QStringLiteral("btnPassword"));
  FedtFTPPassword = namedEdit(QStringLiteral("edtFTPPassword"), group);
  FedtFTPPassword->setEchoMode(QLineEdit::Password);
  grid->addWidget(FbtnPassword, 3, 0);
  grid->addWidget(FedtFTPPassword, 3, 1);

  FbtnAuthKeys = new QRadioButton(QStringLiteral("Auth Keys:"), group);
  FbtnAuthKeys->setObjectName(QStringLiteral("btnAuthKeys"));
  // No ids are given here: AuthChoiceClicked and CopyControlsTo read FbtnAuthKeys->isChecked
  // directly. The group keeps the two sign-in choices exclusive.
  FAuthButtons = new QButtonGroup(this);
  FAuthButtons->addButton(FbtnPassword);
  FAuthButtons->addButton(FbtnAuthKeys);
  FbtnPassword->setChecked(true);
  FbtnManageKeys =
      new QPushButton(style()->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("Authorization Keys"), group);
  FbtnManageKeys->setObjectName(QStringLiteral("btnManageKeys"));
  // The button stays disabled until SFTP and Auth Keys are both chosen; UpdateProtocolControls and
  // AuthChoiceClicked keep it that way.
  FbtnManageKeys->setEnabled(false);
  FlblManageKeys = new QLabel(QStringLiteral("Generate or Import Signature Verification keys"), group);
  FlblManageKeys->setWordWrap(true);
  auto* keysRow = new QHBoxLayout;
  keysRow->addWidget(FbtnManageKeys);
  keysRow->addWidget(FlblManageKeys, 1);
  grid->addWidget(FbtnAuthKeys, 4, 0);
  grid->addLayout(keysRow, 4, 1);

  FlblKeyExists = new QLabel(QStringLiteral("Key file exists for this host."), group);
  FlblKeyExists->setObjectName(QStringLiteral("lblKeyExists"));
  QFont italic = FlblKeyExists->font();
  italic.setItalic(true);
  FlblKeyExists->setFont(italic);
  // The note is hidden until UpdateKeyExistsLabel finds a stored key for the text in the host box.
  FlblKeyExists->hide();
  grid->addWidget(FlblKeyExists, 5, 1);
  // The proxy row goes in row 6, below the key note in row 5.
  CreateProxyRow(group, grid, 6);

  // idClicked and clicked fire only on user action. For that reason DoLoad, which sets the radios
  // with setChecked, calls UpdateProtocolControls itself.
  connect(FProtocolButtons, &QButtonGroup::idClicked, this, &TfrmFTPConfigPlugin::ProtocolClicked);
  connect(FbtnPassword, &QRadioButton::clicked, this, &TfrmFTPConfigPlugin::AuthChoiceClicked);
  connect(FbtnAuthKeys, &QRadioButton::clicked, this, &TfrmFTPConfigPlugin::AuthChoiceClicked);
  // Keys are looked up by host, so every edit of the host text checks the key store again.
  connect(FedtFTPHost, &QLineEdit::textChanged, this, &TfrmFTPConfigPlugin::UpdateKeyExistsLabel);
  connect(FbtnManageKeys, &QPushButton::clicked, this, &TfrmFTPConfigPlugin::ManageKeysClicked);
  // toggled also fires on setChecked from code. So the TLS state set by DoLoad enables or disables
  // the fingerprint box at once.
  connect(FchkFTPTLS, &QCheckBox::toggled, this, &TfrmFTPConfigPlugin::UpdateProtocolControls);
  return group;
}

// A store network that reaches the internet only through a proxy: both protocols go
// through the one chosen here.
void TfrmFTPConfigPlugin::CreateProxyRow(QWidget* group, QGridLayout* grid, int row) {
  FcmbProxyType = new QComboBox(group);
  FcmbProxyType->setObjectName(QStringLiteral("cmbProxyType"));
  // Items 0 to 2 carry their TProxyKind as data. LoadProxy may add a fourth item with data -1,
  // whose kind CopyProxyTo does not write.
  for (const TProxyKind kind : {pkNone, pkHTTP, pkSOCKS5}) FcmbProxyType->addItem(ProxyKindText(kind), kind);
  FcmbProxyType->setToolTip(
      QStringLiteral("None: straight to the server. HTTP: an HTTP proxy that allows CONNECT to the server's port "
                     "(FTP then needs passive mode). SOCKS5: a SOCKS5 proxy, which also looks up the server's name."));
  FedtProxyHost = namedEdit(QStringLiteral("edtProxyHost"), group);
  FedtProxyHost->setPlaceholderText(QStringLiteral("proxy host"));
  FedtProxyPort = namedEdit(QStringLiteral("edtProxyPort"), group);
  FedtProxyPort->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), FedtProxyPort));
  FedtProxyPort->setPlaceholderText(QStringLiteral("port"));
  FedtProxyPort->setMaximumWidth(70);
  FedtProxyUsername = namedEdit(QStringLiteral("edtProxyUsername"), group);
  FedtProxyUsername->setPlaceholderText(QStringLiteral("proxy user (optional)"));
  FedtProxyPassword = namedEdit(QStringLiteral("edtProxyPassword"), group);
  FedtProxyPassword->setEchoMode(QLineEdit::Password);
  FedtProxyPassword->setPlaceholderText(QStringLiteral("proxy password"));
  auto* proxyRow = new QHBoxLayout;
  proxyRow->addWidget(FcmbProxyType);
  proxyRow->addWidget(FedtProxyHost, 2);
  proxyRow->addWidget(FedtProxyPort);
  proxyRow->addWidget(FedtProxyUsername, 1);
  proxyRow->addWidget(FedtProxyPassword, 1);
  grid->addWidget(buddyLabel(QStringLiteral("Proxy:"), FcmbProxyType, group), row, 0);
  grid->addLayout(proxyRow, row, 1);
  connect(FcmbProxyType, &QComboBox::currentIndexChanged, this, &TfrmFTPConfigPlugin::UpdateProxyControls);
  // The first item is None, so the four proxy boxes start disabled.
  UpdateProxyControls();
}

void TfrmFTPConfigPlugin::LoadProxy() {
  const TTransferProxy proxy = FFTPSettings->Proxy();
  // A type the page does not know stays as the file holds it until another is chosen.
  while (FcmbProxyType->count() > 3) FcmbProxyType->removeItem(3);
  // The loop above first removes any marker from an earlier load, so at most one marker ever
  // exists, always at index 3.
  if (!proxy.Problem.isEmpty()) FcmbProxyType->addItem(QStringLiteral("(unknown type in the settings file)"), -1);
  FcmbProxyType->setCurrentIndex(proxy.Problem.isEmpty() ? FcmbProxyType->findData(proxy.Kind) : 3);
  FedtProxyHost->setText(FFTPSettings->ProxyHost());
  // A stored port of 0 shows as an empty box. Saving an empty box writes 0 again, because toInt of
  // empty text gives 0.
  FedtProxyPort->setText(FFTPSettings->ProxyPort() == 0 ? QString() : QString::number(FFTPSettings->ProxyPort()));
  FedtProxyUsername->setText(FFTPSettings->ProxyUserName());
  FedtProxyPassword->setText(FFTPSettings->ProxyPassword());
  // This is called explicitly because setCurrentIndex to the index already selected emits no
  // currentIndexChanged.
  UpdateProxyControls();
}

void TfrmFTPConfigPlugin::CopyProxyTo(TFTPSettings& settings) const {
  const int kind = FcmbProxyType->currentData().toInt();
  if (kind >= 0) settings.SetProxyKind(static_cast<TProxyKind>(kind));
  // The host is trimmed, while the user name and password are stored exactly as typed.
  settings.SetProxyHost(FedtProxyHost->text().trimmed());
  settings.SetProxyPort(FedtProxyPort->text().toInt());
  settings.SetProxyUserName(FedtProxyUsername->text());
  settings.SetProxyPassword(FedtProxyPassword->text());
}

void TfrmFTPConfigPlugin::UpdateProxyControls() {
  // Any type other than None enables host, port, user and password. With None they are disabled
  // but keep their text, which CopyProxyTo still saves.
  const bool used = FcmbProxyType->currentData().toInt() != pkNone;
  for (QLineEdit* edit : {FedtProxyHost, FedtProxyPort, FedtProxyUsername, FedtProxyPassword}) edit->setEnabled(used);
}

QWidget* TfrmFTPConfigPlugin::CreatePathsGroup() {
  auto* group = new QGroupBox(QStringLiteral("Paths and File Options"), this);
  group->setObjectName(QStringLiteral("grpPaths"));
  auto* groupLayout = new QVBoxLayout(group);
  FpgcPaths = new QTabWidget(group);
  FpgcPaths->setObjectName(QStringLiteral("pgcPaths"));
  groupLayout->addWidget(FpgcPaths);

  FshtUpload = new QWidget(FpgcPaths);
  FshtUpload->setObjectName(QStringLiteral("shtUpload"));
  auto* upload = new QGridLayout(FshtUpload);
  upload->setColumnStretch(1, 1);
  upload->setVerticalSpacing(4);  // the notes stay close to their boxes
  FedtFTPTempPath = namedEdit(QStringLiteral("edtFTPTempPath"), FshtUpload);
  upload->addWidget(buddyLabel(QStringLiteral("&Temp Path:"), FedtFTPTempPath, FshtUpload), 0, 0);
  upload->addWidget(FedtFTPTempPath, 0, 1);
  upload->addWidget(
      hintLabel(QStringLiteral("This is the temporary path for uploading files to the  FTP site."), FshtUpload), 1, 1);
  upload->addWidget(
      hintLabel(QStringLiteral("If left blank, files will be uploaded directly to the Upload Path below."), FshtUpload),
      2, 1);
  FedtFTPUploadPath = namedEdit(QStringLiteral("edtFTPUploadPath"), FshtUpload);
  upload->addWidget(buddyLabel(QStringLiteral("&Upload Path:"), FedtFTPUploadPath, FshtUpload), 3, 0);
  upload->addWidget(FedtFTPUploadPath, 3, 1);
  upload->addWidget(
      hintLabel(QStringLiteral("This is the final destination of uploaded files on the  FTP site."), FshtUpload), 4, 1);
  // Row 5 takes the spare height, so the rows stay packed at the top of the tab.
  upload->setRowStretch(5, 1);
  FpgcPaths->addTab(FshtUpload, QStringLiteral("Upload"));

  FshtDownload = new QWidget(FpgcPaths);
  FshtDownload->setObjectName(QStringLiteral("shtDownload"));
  auto* download = new QGridLayout(FshtDownload);
  download->setColumnStretch(1, 1);
  download->setVerticalSpacing(4);
  FedtFTPDownloadPath = namedEdit(QStringLiteral("edtFTPDownloadPath"), FshtDownload);
  download->addWidget(buddyLabel(QStringLiteral("&Download Path:"), FedtFTPDownloadPath, FshtDownload), 0, 0);
  download->addWidget(FedtFTPDownloadPath, 0, 1);
  download->addWidget(
      hintLabel(QStringLiteral("This is the path on the FTP site from which to download files."), FshtDownload), 1, 1);
  FchkFTPOverwriteDownloads = new QCheckBox(QStringLiteral("Overwrite Downloads"), FshtDownload);
  FchkFTPOverwriteDownloads->setObjectName(QStringLiteral("chkFTPOverwriteDownloads"));
  download->addWidget(FchkFTPOverwriteDownloads, 2, 1);
  // What happens after a download is not stored: these two only show the choice.
  FradArchive = new QRadioButton(QStringLiteral("Archive"), FshtDownload);
  FradArchive->setObjectName(QStringLiteral("radArchive"));
  FradArchive->setChecked(true);
  FradDelete = new QRadioButton(QStringLiteral("Delete"), FshtDownload);
  FradDelete->setObjectName(QStringLiteral("radDelete"));
  auto* afterRow = new QHBoxLayout;
  afterRow->addWidget(FradArchive);
  afterRow->addWidget(FradDelete);
  afterRow->addStretch(1);
  download->addWidget(new QLabel(QStringLiteral("After downloading:"), FshtDownload), 3, 0);
  download->addLayout(afterRow, 3, 1);
  FedtFTPArchivePath = namedEdit(QStringLiteral("edtFTPArchivePath"), FshtDownload);
  download->addWidget(buddyLabel(QStringLiteral("&Archive Path:"), FedtFTPArchivePath, FshtDownload), 4, 0);
  download->addWidget(FedtFTPArchivePath, 4, 1);
  download->addWidget(
      hintLabel(QStringLiteral("This is the path on the FTP site to move the files after downloading."), FshtDownload),
      5, 1);
  download->setRowStretch(6, 1);
  FpgcPaths->addTab(FshtDownload, QStringLiteral("Download"));
  return group;
}

void TfrmFTPConfigPlugin::DoLoad() {
  // If Load throws, the exception leaves this method before any control has changed.
  FFTPSettings->Load();
  FedtFTPHost->setText(FFTPSettings->HostName());
  FedtFTPPort->setText(QString::number(FFTPSettings->Port()));
  FedtFTPUsername->setText(FFTPSettings->UserName());
  FedtFTPPassword->setText(FFTPSettings->Password());
  (FFTPSettings->UseSFTP() ? FradSFTP : FradFTP)->setChecked(true);
  FchkFTPPassive->setChecked(FFTPSettings->PassiveMode());
  // Setting TLS can emit toggled and run UpdateProtocolControls early. The protocol is set just
  // above so that early run already sees it.
  FchkFTPTLS->setChecked(FFTPSettings->UseTLS());
  FedtFTPTLSFingerprint->setText(FFTPSettings->TLSCertificateFingerprint());
  FedtFTPTempPath->setText(FFTPSettings->TempUploadPath());
  FedtFTPUploadPath->setText(FFTPSettings->UploadPath());
  FedtFTPDownloadPath->setText(FFTPSettings->DownloadPath());
  FedtFTPArchivePath->setText(FFTPSettings->ArchivePath());
  FchkFTPOverwriteDownloads->setChecked(FFTPSettings->OverwriteDownloads());
  const int blockIndex = FcmbBlockSize->findText(QString::number(FFTPSettings->BlockSize()), Qt::MatchExactly);
  // A stored size missing from BlockSizes, such as 512, selects index 0, which is 65536; the next
  // save writes 65536.
  FcmbBlockSize->setCurrentIndex(blockIndex >= 0 ? blockIndex : 0);
  (FFTPSettings->UseSFTPAuthKeys() ? FbtnAuthKeys : FbtnPassword)->setChecked(true);
  LoadProxy();
  FShowUploadTab = FFTPSettings->ShowUploadPaths();
  FShowDownloadTab = FFTPSettings->ShowDownloadPaths();
  // Shown pages follow the switches now; hidden ones do when they are next shown.
  if (isVisible()) ApplyTabVisibility();
  // This runs last so that visibility and enabled states reflect every loaded value, the sign-in
  // choice included.
  UpdateProtocolControls();
}

void TfrmFTPConfigPlugin::DoSave() {
  // The controls are copied into the object Load filled. Keys that have no control therefore keep
  // the values Load read when they are written back.
  CopyControlsTo(*FFTPSettings);
  FFTPSettings->Save();
}

TfrmFTPServerTest* TfrmFTPConfigPlugin::TestServer() {
  delete FServerTest;  // a finished or canceled test of other values
  // The test uses a fresh object rather than FFTPSettings, so running it changes nothing that
  // DoSave would write.
  auto settings = std::make_unique<TFTPSettings>();
  settings->SetAppDataPath(AppDataPath());
  // The test object points at the same file as the page so that Load can read the keys mentioned
  // below.
  settings->SetConfigFilename(FFTPSettings->GetConfigFilename());
  try {
    // Keys without a control (host key pin, key store) as the file holds them; a file
    // that cannot be read leaves their defaults.
    settings->Load();
  } catch (const std::exception&) {
  }
  // The control values then override what was read, so the test uses the unsaved edits.
  CopyControlsTo(*settings);
  FServerTest = new TfrmFTPServerTest(*settings, AppDataPath(), this);
  // The dialog is window-modal: it blocks the page's window, but show returns at once and Start
  // begins the test while the dialog is open.
  FServerTest->setWindowModality(Qt::WindowModal);
  FServerTest->show();
  FServerTest->Start();
  // The dialog's parent is this page, and the next TestServer call deletes it.
  return FServerTest;
}

void TfrmFTPConfigPlugin::CopyControlsTo(TFTPSettings& settings) const {
  settings.SetHostName(FedtFTPHost->text());
  // PortValue is used here, so an empty or unreadable box is saved as 21 even when SFTP is chosen.
  settings.SetPort(PortValue());
  settings.SetUserName(FedtFTPUsername->text());
  // Kept also while the box is disabled (key sign-in): the transfer uses a password
  // whenever one is stored.
  settings.SetPassword(FedtFTPPassword->text());
  settings.SetUseSFTP(SFTPSelected());
  settings.SetPassiveMode(FchkFTPPassive->isChecked());
  settings.SetUseTLS(FchkFTPTLS->isChecked());
  settings.SetTLSCertificateFingerprint(FedtFTPTLSFingerprint->text().trimmed());
  // This is true only under SFTP, because UpdateProtocolControls checks Password whenever FTP is
  // chosen.
  settings.SetUseSFTPAuthKeys(FbtnAuthKeys->isChecked());
  // The combo text is always an entry of BlockSizes, so toInt succeeds. The size is also written
  // for FTP, where the box is hidden.
  settings.SetBlockSize(FcmbBlockSize->currentText().toInt());
  settings.SetTempUploadPath(FedtFTPTempPath->text());
  settings.SetUploadPath(FedtFTPUploadPath->text());
  settings.SetDownloadPath(FedtFTPDownloadPath->text());
  settings.SetArchivePath(FedtFTPArchivePath->text());
  settings.SetOverwriteDownloads(FchkFTPOverwriteDownloads->isChecked());
  CopyProxyTo(settings);
}

// This pairs with DoLoad: switches read while the page was hidden take effect here.
void TfrmFTPConfigPlugin::OnShow() { ApplyTabVisibility(); }

void TfrmFTPConfigPlugin::ApplyTabVisibility() {
  // indexOf still finds a hidden tab, because setTabVisible hides a tab without removing it.
  FpgcPaths->setTabVisible(FpgcPaths->indexOf(FshtUpload), FShowUploadTab);
  FpgcPaths->setTabVisible(FpgcPaths->indexOf(FshtDownload), FShowDownloadTab);
}

bool TfrmFTPConfigPlugin::SFTPSelected() const { return FProtocolButtons->checkedId() == kProtocolSFTP; }

// toInt fails on empty text and on values outside int. For example, "" gives 21, "2222" gives 2222
// and "0" gives 0.
int TfrmFTPConfigPlugin::PortValue() const {
  bool ok = false;
  const int port = FedtFTPPort->text().toInt(&ok);
  return ok ? port : kFTPPort;
}

void TfrmFTPConfigPlugin::UpdateProtocolControls() {
  const bool sftp = SFTPSelected();
  FlblBlockSize->setVisible(sftp);
  FcmbBlockSize->setVisible(sftp);
  FchkFTPPassive->setVisible(!sftp);
  FchkFTPTLS->setVisible(!sftp);
  FlblTLSFingerprint->setVisible(!sftp);
  FedtFTPTLSFingerprint->setVisible(!sftp);
  // The fingerprint box can be edited only with TLS on; its text is kept and saved either way.
  FedtFTPTLSFingerprint->setEnabled(FchkFTPTLS->isChecked());
  // FTP has no key sign-in, so switching to FTP forces Password. The key choice is not restored
  // when SFTP is chosen again.
  if (!sftp) FbtnPassword->setChecked(true);
  FbtnAuthKeys->setEnabled(sftp);
  FbtnManageKeys->setEnabled(sftp && FbtnAuthKeys->isChecked());
  // The password box follows the radio, including the forced change above.
  FedtFTPPassword->setEnabled(FbtnPassword->isChecked());
  UpdateKeyExistsLabel();
}

void TfrmFTPConfigPlugin::AdjustDefaultPort() {
  const int port = PortValue();
  // Only a port equal to one of the two defaults is replaced. For example, 21 under SFTP becomes
  // 22, 22 under FTP becomes 21, and 2121 stays. An empty box counts as 21 and so becomes the
  // default of the chosen protocol.
  if (port == kFTPPort || port == kSFTPPort)
    FedtFTPPort->setText(QString::number(SFTPSelected() ? kSFTPPort : kFTPPort));
}

void TfrmFTPConfigPlugin::ProtocolClicked() {
  UpdateProtocolControls();
  // This runs only on user clicks, so loading a file never rewrites its stored port.
  AdjustDefaultPort();
}

void TfrmFTPConfigPlugin::AuthChoiceClicked() {
  const bool keys = FbtnAuthKeys->isChecked();
  FedtFTPPassword->setEnabled(!keys);
  // FbtnAuthKeys is enabled only under SFTP, so Manage Keys stays disabled for FTP even while Auth
  // Keys is checked.
  FbtnManageKeys->setEnabled(keys && FbtnAuthKeys->isEnabled());
  UpdateKeyExistsLabel();
}

void TfrmFTPConfigPlugin::UpdateKeyExistsLabel() {
  bool exists = false;
  // This guards calls made while the constructor builds the controls, before FFTPSettings exists.
  if (FFTPSettings) {
    TSSHKeyStorage storage;
    // A temporary store is prepared from the settings on each call, and the lookup uses the host
    // text exactly as typed, without trimming.
    FFTPSettings->PrepareKeyStorage(storage);
    exists = storage.KeyExists(FedtFTPHost->text());
  }
  FlblKeyExists->setVisible(exists);
  // The note greys out when key management is unavailable, but it stays visible while a key
  // exists.
  FlblKeyExists->setEnabled(FbtnManageKeys->isEnabled());
}

void TfrmFTPConfigPlugin::ManageKeysClicked() {
  // The trimmed check rejects a blank or space-only host, while the untrimmed text is what gets
  // passed on.
  if (FedtFTPHost->text().trimmed().isEmpty()) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("FTP Settings"),
                    QStringLiteral("Keys are tied to the host name--please enter a valid host name."), QMessageBox::Ok,
                    this);
    box.setObjectName(QStringLiteral("dlgHostNameMissing"));
    box.exec();
    return;
  }
  // The key note is refreshed only when ManageKeys returns true.
  if (TfrmSFTPSigKeys::ManageKeys(*FFTPSettings, FedtFTPHost->text(), this)) UpdateKeyExistsLabel();
}
