// The Retail Pro 9 page: controls, load and save of the "RetailPro9DB" section, and the
// connection test on a worker thread with its message shown on the main thread.
#include "modules/dbconfig/ufrmRPro9DBConfig.h"

#include "framework/uConfigPageControls.h"
#include "framework/uExceptions.h"
#include "framework/uSafeText.h"
#include "rpro9/udmRPro9DBAccess.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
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
#include <QToolButton>
#include <QVBoxLayout>

using namespace ConfigPage;

namespace {

// Title of every message box this page shows.
const QString kCaption = QStringLiteral("Retail Pro 9");

// A box for up to nine digits.
QLineEdit* NumberEdit(const QString& name, const QString& hint, QWidget* parent) {
  auto* edit = namedEdit(name, parent);
  edit->setMaxLength(9);
  // Nine digits stay below the int maximum of 2147483647, so any non-empty text the validator lets
  // through converts in ToInteger; an empty box is still allowed here.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), edit));
  edit->setPlaceholderText(hint);
  edit->setMaximumWidth(120);
  return edit;
}

// The whole text as a number, as the settings keep it.
int ToInteger(const QString& text, const QString& field) {
  bool ok = false;
  // toInt fails on empty text or anything that is not a whole number, such as "" or "15a". The
  // field name ends with its own period, so "Port Number." gives "'' is not a valid integer value
  // for Port Number. Enter a whole number."
  const int value = text.toInt(&ok);
  if (!ok)
    throw EConvertError(
        QStringLiteral("'%1' is not a valid integer value for %2 Enter a whole number.").arg(text, field));
  return value;
}

}  // namespace

// The settings object is created after the controls and handed to ForwardPathsTo; DoLoad and
// DoSave read and write through it.
TfrmRPro9DBConfig::TfrmRPro9DBConfig() {
  setObjectName(QStringLiteral("frmRPro9DBConfig"));
  TIntegrationConfigPage::ApplyPageFont(this);
  setMinimumSize(600, 490);
  resize(607, 486);
  CreateControls();
  FRPro9DBSettings = std::make_unique<TRPro9DBSettings>();
  ForwardPathsTo(FRPro9DBSettings.get());
}

// Both the destructor and OnDestroy wait for a running test, so the worker thread is never
// destroyed while it still runs.
TfrmRPro9DBConfig::~TfrmRPro9DBConfig() { WaitForTest(); }

void TfrmRPro9DBConfig::OnDestroy() { WaitForTest(); }

// Does nothing when no test runs. Otherwise blocks until the worker ends, deletes it directly and
// restores the cursor that TestConnectionClicked overrode.
void TfrmRPro9DBConfig::WaitForTest() {
  if (!FTestWorker) return;
  // The test ends within the connect timeout; nobody is left to hear its result.
  FTestWorker->wait();
  delete FTestWorker.data();
  QApplication::restoreOverrideCursor();
}

// ECMProcessInChanged(false) is called by hand so the process-in fields start disabled to match
// the unchecked box; toggled is only emitted on a change.
void TfrmRPro9DBConfig::CreateControls() {
  FpgcDBConfig = new QTabWidget(this);
  FpgcDBConfig->setObjectName(QStringLiteral("pgcDBConfig"));
  FshtRetailPro = CreateRetailProSheet();
  FshtECM = CreateECMSheet();
  FpgcDBConfig->addTab(FshtRetailPro, QStringLiteral("Retail Pro"));
  FpgcDBConfig->addTab(FshtECM, QStringLiteral("ECM"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);  // the host frames every page
  layout->addWidget(FpgcDBConfig);
  ECMProcessInChanged(false);
}

QWidget* TfrmRPro9DBConfig::CreateRetailProSheet() {
  auto* sheet = new QWidget(this);
  sheet->setObjectName(QStringLiteral("shtRetailPro"));
  auto* sheetLayout = new QVBoxLayout(sheet);

  auto* database = new QGroupBox(QStringLiteral("Oracle Database"), sheet);
  database->setObjectName(QStringLiteral("grpOracleDatabase"));
  auto* grid = new QGridLayout(database);
  grid->setColumnStretch(1, 1);
  FradRPro9Local = new QRadioButton(QStringLiteral("Local"), database);
  FradRPro9Local->setObjectName(QStringLiteral("radRPro9Local"));
  // Local is checked from the start, with the host and port boxes disabled.
  FradRPro9Local->setChecked(true);
  FradRPro9Remote = new QRadioButton(QStringLiteral("Remote"), database);
  FradRPro9Remote->setObjectName(QStringLiteral("radRPro9Remote"));
  // The connection always goes to the local service; the choice is shown, not offered.
  FradRPro9Remote->setEnabled(false);
  auto* placeRow = new QHBoxLayout;
  placeRow->addWidget(FradRPro9Local);
  placeRow->addWidget(FradRPro9Remote);
  placeRow->addStretch(1);
  grid->addWidget(new QLabel(QStringLiteral("Retail Pro 9 Database:"), database), 0, 0);
  grid->addLayout(placeRow, 0, 1);

  FedtOracleHost = namedEdit(QStringLiteral("edtOracleHost"), database);
  FedtOracleHost->setText(QStringLiteral("RPROODS"));
  FedtOracleHost->setPlaceholderText(QStringLiteral("Server Name or IP Address"));
  FedtOracleHost->setEnabled(false);
  grid->addWidget(buddyLabel(QStringLiteral("Host Name:"), FedtOracleHost, database), 1, 0);
  grid->addWidget(FedtOracleHost, 1, 1);
  FlblRemoteRProExplain =
      hintLabel(QStringLiteral("Enter the host name or IP Address of the Retail Pro 9 Oracle database."), database);
  FlblRemoteRProExplain->setObjectName(QStringLiteral("lblRemoteRProExplain"));
  FlblRemoteRProExplain->setEnabled(false);
  grid->addWidget(FlblRemoteRProExplain, 2, 1);

  // The placeholder is only a hint: an empty port box still fails ToInteger on save.
  FedtOraclePort = NumberEdit(QStringLiteral("edtOraclePort"), QStringLiteral("1521"), database);
  FedtOraclePort->setEnabled(false);
  grid->addWidget(buddyLabel(QStringLiteral("Port Number:"), FedtOraclePort, database), 3, 0);
  grid->addWidget(FedtOraclePort, 3, 1, Qt::AlignLeft);

  FbtnTest = new QPushButton(QStringLiteral("Test Connection"), database);
  FbtnTest->setObjectName(QStringLiteral("btnTest"));
  grid->addWidget(FbtnTest, 4, 1, Qt::AlignLeft);
  sheetLayout->addWidget(database);

  auto* subsidiary = new QGroupBox(QStringLiteral("Retail Pro Subsidiary"), sheet);
  subsidiary->setObjectName(QStringLiteral("grpSubsidiary"));
  auto* sbsGrid = new QGridLayout(subsidiary);
  sbsGrid->setColumnStretch(1, 1);
  // The two groups' labels share one column width, so their boxes line up.
  const int labelWidth = grid->itemAtPosition(0, 0)->widget()->sizeHint().width();
  grid->setColumnMinimumWidth(0, labelWidth);
  sbsGrid->setColumnMinimumWidth(0, labelWidth);
  FedtRProSBSNum = NumberEdit(QStringLiteral("edtRProSBSNum"), QStringLiteral("1"), subsidiary);
  sbsGrid->addWidget(buddyLabel(QStringLiteral("SBS Num:"), FedtRProSBSNum, subsidiary), 0, 0);
  sbsGrid->addWidget(FedtRProSBSNum, 0, 1, Qt::AlignLeft);
  sheetLayout->addWidget(subsidiary);
  sheetLayout->addStretch(1);

  QWidget::setTabOrder(FradRPro9Local, FradRPro9Remote);
  QWidget::setTabOrder(FradRPro9Remote, FedtOracleHost);
  QWidget::setTabOrder(FedtOracleHost, FedtOraclePort);
  QWidget::setTabOrder(FedtOraclePort, FbtnTest);
  QWidget::setTabOrder(FbtnTest, FedtRProSBSNum);

  // clicked rather than toggled: only a user's click runs these, so the setChecked in DoLoad does
  // not run LocalClicked and overwrite the loaded host.
  connect(FradRPro9Local, &QRadioButton::clicked, this, &TfrmRPro9DBConfig::LocalClicked);
  connect(FradRPro9Remote, &QRadioButton::clicked, this, &TfrmRPro9DBConfig::RemoteClicked);
  connect(FbtnTest, &QPushButton::clicked, this, &TfrmRPro9DBConfig::TestConnectionClicked);
  return sheet;
}

QWidget* TfrmRPro9DBConfig::CreateECMSheet() {
  auto* sheet = new QWidget(this);
  sheet->setObjectName(QStringLiteral("shtECM"));
  auto* sheetLayout = new QVBoxLayout(sheet);
  auto* group = new QGroupBox(QStringLiteral("Enterprise Communication Manager"), sheet);
  group->setObjectName(QStringLiteral("grpECM"));
  auto* grid = new QGridLayout(group);
  grid->setColumnStretch(1, 1);
  // row counts grid rows as the helpers below fill them in order.
  int row = 0;

  // Lays out label, edit and browse button on the current row and moves on; the button is named
  // "btn" plus the action name after its first three letters, so "actBrowseECMPath" gives
  // "btnBrowseECMPath".
  const auto addPath = [&](const QString& label, QLineEdit* edit, QAction* browse) {
    auto* button = new QToolButton(group);
    button->setDefaultAction(browse);
    button->setObjectName(QStringLiteral("btn") + browse->objectName().mid(3));
    grid->addWidget(buddyLabel(label, edit, group), row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(button, row, 2);
    ++row;
    return button;
  };
  // A note sits under the edit and spans the edit and button columns.
  const auto addNote = [&](const QString& text) { grid->addWidget(hintLabel(text, group), row++, 1, 1, 2); };

  FedtECMImportFilePath = namedEdit(QStringLiteral("edtECMImportFilePath"), group);
  FactBrowseECMImportPath =
      BrowseAction(QStringLiteral("actBrowseECMImportPath"),
                   QStringLiteral("Select the path to place import files for ECM"), FedtECMImportFilePath);
  addPath(QStringLiteral("ECM Import File Path:"), FedtECMImportFilePath, FactBrowseECMImportPath);
  addNote(QStringLiteral("This is where import files are placed so they can be processed in by ECM"));

  FedtECMArchivePath = namedEdit(QStringLiteral("edtECMArchivePath"), group);
  FactBrowseECMArchivePath =
      BrowseAction(QStringLiteral("actBrowseECMArchivePath"),
                   QStringLiteral("Select the archive path for import files"), FedtECMArchivePath);
  addPath(QStringLiteral("ECM Archive File Path:"), FedtECMArchivePath, FactBrowseECMArchivePath);
  addNote(QStringLiteral("This is where a time-stamped copy of the generated ECM import files are stored."));
  addNote(QStringLiteral("This is useful for debugging. If this field is blank, copies will not be made."));

  // An empty 6-pixel row separates the path notes from the check box.
  grid->setRowMinimumHeight(row++, 6);
  FchkECMProcessIn = new QCheckBox(QStringLiteral("Call ECM to Process-In"), group);
  FchkECMProcessIn->setObjectName(QStringLiteral("chkECMProcessIn"));
  grid->addWidget(FchkECMProcessIn, row++, 1, 1, 2);

  FedtECMAppPath = namedEdit(QStringLiteral("edtECMAppPath"), group);
  FactBrowseECMPath =
      BrowseAction(QStringLiteral("actBrowseECMPath"), QStringLiteral("Select the path for ECM.EXE"), FedtECMAppPath);
  // ECMProcessInChanged disables this button through its default action, FactBrowseECMPath.
  FbtnBrowseECMPath = addPath(QStringLiteral("ECM Application Path:"), FedtECMAppPath, FactBrowseECMPath);
  addNote(QStringLiteral("This is the path to ECM.EXE"));

  FedtECMUsername = namedEdit(QStringLiteral("edtECMUsername"), group);
  FedtECMUsername->setPlaceholderText(QStringLiteral("sysadmin"));
  grid->addWidget(buddyLabel(QStringLiteral("ECM Username:"), FedtECMUsername, group), row, 0);
  grid->addWidget(FedtECMUsername, row++, 1);

  FedtECMPassword = namedEdit(QStringLiteral("edtECMPassword"), group);
  // The password is masked on screen only; DoSave passes the plain text to the settings.
  FedtECMPassword->setEchoMode(QLineEdit::Password);
  grid->addWidget(buddyLabel(QStringLiteral("ECM Password:"), FedtECMPassword, group), row, 0);
  grid->addWidget(FedtECMPassword, row++, 1);

  FedtECMStationID = namedEdit(QStringLiteral("edtECMStationID"), group);
  FlblECMStationExample = new QLabel(QStringLiteral("e.g. 001001A"), group);
  FlblECMStationExample->setObjectName(QStringLiteral("lblECMStationExample"));
  auto* stationRow = new QHBoxLayout;
  stationRow->addWidget(FedtECMStationID, 1);
  stationRow->addWidget(FlblECMStationExample);
  grid->addWidget(buddyLabel(QStringLiteral("Station ID:"), FedtECMStationID, group), row, 0);
  grid->addLayout(stationRow, row++, 1);

  sheetLayout->addWidget(group);
  sheetLayout->addStretch(1);

  QWidget::setTabOrder(FedtECMImportFilePath, FedtECMArchivePath);
  QWidget::setTabOrder(FedtECMArchivePath, FchkECMProcessIn);
  QWidget::setTabOrder(FchkECMProcessIn, FedtECMAppPath);
  QWidget::setTabOrder(FedtECMAppPath, FedtECMUsername);
  QWidget::setTabOrder(FedtECMUsername, FedtECMPassword);
  QWidget::setTabOrder(FedtECMPassword, FedtECMStationID);

  connect(FchkECMProcessIn, &QCheckBox::toggled, this, &TfrmRPro9DBConfig::ECMProcessInChanged);
  return sheet;
}

// The lambda keeps the caption and target edit, so each action opens its own folder picker that
// fills its own box.
QAction* TfrmRPro9DBConfig::BrowseAction(const QString& name, const QString& caption, QLineEdit* edit) {
  auto* action = new QAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QStringLiteral("..."), this);
  action->setObjectName(name);
  action->setToolTip(caption);
  connect(action, &QAction::triggered, this, [this, caption, edit] { BrowseFolder(caption, edit); });
  return action;
}

// Starts in the folder already typed, if any; a cancel or an empty selection leaves the box
// unchanged, and a chosen folder is written with native separators, backslashes on Windows.
void TfrmRPro9DBConfig::BrowseFolder(const QString& caption, QLineEdit* edit) {
  QFileDialog dialog(this, caption);
  dialog.setObjectName(QStringLiteral("dlgBrowseFolder"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  if (!edit->text().isEmpty()) dialog.setDirectory(edit->text());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  edit->setText(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
}

// Reads the settings and fills the boxes. Local is checked on every load whatever is stored, which
// disables the host box. When the settings hide the ECM sheet, its boxes are left as they were.
void TfrmRPro9DBConfig::DoLoad() {
  FRPro9DBSettings->Load();
  FradRPro9Local->setChecked(true);
  UpdateHostEnabled();
  FedtOracleHost->setText(FRPro9DBSettings->OracleHost());
  FedtOraclePort->setText(QString::number(FRPro9DBSettings->OraclePort()));
  FedtRProSBSNum->setText(QString::number(FRPro9DBSettings->SBSNum()));
  const bool showECM = FRPro9DBSettings->ShowECMGroup();
  FpgcDBConfig->setTabVisible(FpgcDBConfig->indexOf(FshtECM), showECM);
  if (showECM) {
    FpgcDBConfig->setCurrentWidget(FshtECM);
    FchkECMProcessIn->setChecked(FRPro9DBSettings->ECMProcessIn());
    // Called by hand because setChecked emits toggled only on a change; a box that stays unchecked
    // would otherwise leave the fields as they were.
    ECMProcessInChanged(FchkECMProcessIn->isChecked());
    FedtECMAppPath->setText(FRPro9DBSettings->ECMAppPath());
    FedtECMImportFilePath->setText(FRPro9DBSettings->ECMImportPath());
    FedtECMArchivePath->setText(FRPro9DBSettings->ECMArchivePath());
    FedtECMUsername->setText(FRPro9DBSettings->ECMUsername());
    FedtECMPassword->setText(FRPro9DBSettings->ECMPassword());
    FedtECMStationID->setText(FRPro9DBSettings->ECMStationID());
  }
  // The page always opens on the first sheet, even though the ECM sheet was made current while it
  // was filled.
  FpgcDBConfig->setCurrentWidget(FshtRetailPro);
}

void TfrmRPro9DBConfig::DoSave() {
  // Both numbers first: a box that holds no number stops the save before anything is set
  // or written.
  const int port = ToInteger(FedtOraclePort->text(), QStringLiteral("Port Number."));
  const int sbsNum = ToInteger(FedtRProSBSNum->text(), QStringLiteral("SBS Num."));
  // The ECM values are written only while the group is shown, so a hidden group keeps what was
  // stored before.
  FRPro9DBSettings->SetOracleIsLocal(FradRPro9Local->isChecked());
  FRPro9DBSettings->SetOracleHost(FedtOracleHost->text());
  FRPro9DBSettings->SetOraclePort(port);
  FRPro9DBSettings->SetSBSNum(sbsNum);
  if (FRPro9DBSettings->ShowECMGroup()) {
    FRPro9DBSettings->SetECMProcessIn(FchkECMProcessIn->isChecked());
    FRPro9DBSettings->SetECMAppPath(FedtECMAppPath->text());
    FRPro9DBSettings->SetECMImportPath(FedtECMImportFilePath->text());
    FRPro9DBSettings->SetECMArchivePath(FedtECMArchivePath->text());
    FRPro9DBSettings->SetECMUsername(FedtECMUsername->text());
    FRPro9DBSettings->SetECMPassword(FedtECMPassword->text());
    FRPro9DBSettings->SetECMStationID(FedtECMStationID->text());
  }
  FRPro9DBSettings->Save();
}

// Choosing Local resets the host to "localhost".
void TfrmRPro9DBConfig::LocalClicked() {
  FedtOracleHost->setText(QStringLiteral("localhost"));
  UpdateHostEnabled();
}

void TfrmRPro9DBConfig::RemoteClicked() { UpdateHostEnabled(); }

// The host box is editable only while Remote is checked, and the disabled Remote button cannot be
// clicked.
void TfrmRPro9DBConfig::UpdateHostEnabled() { FedtOracleHost->setEnabled(FradRPro9Remote->isChecked()); }

// Switches the fields that matter only for process-in; the import and archive path boxes stay
// enabled either way.
void TfrmRPro9DBConfig::ECMProcessInChanged(bool on) {
  FedtECMAppPath->setEnabled(on);
  FactBrowseECMPath->setEnabled(on);
  FedtECMUsername->setEnabled(on);
  FedtECMPassword->setEnabled(on);
  FedtECMStationID->setEnabled(on);
  FlblECMStationExample->setEnabled(on);
}

// Saves the page first so the test reads the values just entered; a save error is shown and no
// test starts. A click while a test runs does nothing, and the button stays disabled until the
// result arrives.
void TfrmRPro9DBConfig::TestConnectionClicked() {
  if (Testing()) return;
  QString saveError;
  try {
    DoSave();
  } catch (const std::exception& error) {
    // The error text comes from the exception, so control characters are escaped before it is
    // shown.
    saveError = ExceptionText(error);
  }
  if (!saveError.isEmpty()) {
    QMessageBox box(QMessageBox::Critical, kCaption, SafeText::EscapeControlCharacters(saveError), QMessageBox::Ok,
                    this);
    box.setObjectName(QStringLiteral("dlgTestConnection"));
    box.exec();
    return;
  }
  // The connection is opened on a worker with a module of its own (a connection belongs
  // to the thread that opens it), so the window keeps painting until the timeout.
  const QString appDataPath = AppDataPath();
  const QString iniFilename = AppIniFilename();
  // The result and reason are shared pointers captured by both the worker and the finished
  // handler, so they live until the later of the two is done.
  auto connected = std::make_shared<bool>(false);
  auto reason = std::make_shared<QString>();
  QThread* worker = QThread::create([appDataPath, iniFilename, connected, reason] {
    try {
      TdmRPro9DBAccess access;
      access.SetAppDataPath(appDataPath);
      access.SetAppIniFilename(iniFilename);
      // The reason names the data source or file and carries the driver's words, with
      // passwords masked.
      access.CheckConnection();
      *connected = true;
    } catch (const std::exception& error) {
      *connected = false;
      *reason = ExceptionText(error);
    }
  });
  worker->setObjectName(QStringLiteral("RPro9TestConnection"));
  FTestWorker = worker;
  // The handler runs on this page's thread: it deletes the worker later, clears FTestWorker and
  // shows the result.
  connect(worker, &QThread::finished, this, [this, worker, connected, reason] {
    worker->deleteLater();
    FTestWorker = nullptr;
    ConnectionTested(*connected, *reason);
  });
  FbtnTest->setEnabled(false);
  // The busy cursor is restored in ConnectionTested or in WaitForTest.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  worker->start();
}

// Restores the cursor and the button, keeps the failure reason in FLastTestReason (empty after a
// success) and shows the fixed connected or not-connected text.
void TfrmRPro9DBConfig::ConnectionTested(bool connected, const QString& reason) {
  QApplication::restoreOverrideCursor();
  FbtnTest->setEnabled(true);
  FLastTestReason = connected ? QString() : reason;
  QMessageBox box(connected ? QMessageBox::Information : QMessageBox::Warning, kCaption,
                  connected ? ConnectedText() : NotConnectedText(), QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("dlgTestConnection"));
  // Below the fixed message: why, in the driver's or the database's words.
  if (!FLastTestReason.isEmpty())
    box.setInformativeText(SafeText::EscapeControlCharactersKeepingLines(FLastTestReason));
  box.exec();
}
