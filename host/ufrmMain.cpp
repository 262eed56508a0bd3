// Start-up, window, view states, configuration area, help and shutdown of the main window.
#include "host/ufrmMain.h"

#include "host/uAppIniSettings.h"
#include "host/uCategoryButtons.h"
#include "host/uCommandLine.h"
#include "framework/uExceptions.h"
#include "framework/uHYModuleManager.h"
#include "host/uLayoutSaver.h"
#include "host/uLogSettings.h"
#include "framework/uPlatform.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#ifndef QUAYHOST_VERSION
#define QUAYHOST_VERSION "0.0.0"
#endif

namespace {

const QString kMain = QStringLiteral("main");
const QString kProgramTitle = QStringLiteral("Quayhost");
const QString kCategoryApplication = QStringLiteral("Application");
const QString kCategoryIntegrations = QStringLiteral("Integrations");
const QString kLayoutMainButtonBarWidth = QStringLiteral("MainButtonBarWidth");
constexpr int kDesignedButtonBarWidth = 140;
constexpr int kLogListLines = 10000;
constexpr int kShowLoadedModulesResult = 101;

const QString kDeveloperText = QStringLiteral(
    "Quayhost was written for DivAzur Retail to carry customers and sales from Retail Pro 9 stores to the "
    "Vavozerizez clienteling service. Questions and suggestions go to the DivAzur Retail integration team.");

// The hourglass for the duration of a scope.
class TWaitCursor {
public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

QAction* MakeAction(QObject* owner, const QString& name, const QString& caption, const QString& hint = QString(),
                    const QKeySequence& shortcut = QKeySequence()) {
  auto* action = new QAction(caption, owner);
  action->setObjectName(name);
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  if (!hint.isEmpty()) {
    // A short hint and a long hint, separated by a vertical bar.
    const QStringList parts = hint.split(QLatin1Char('|'));
    action->setToolTip(parts.value(0));
    action->setStatusTip(parts.value(1, parts.value(0)));
    action->setProperty("hint", hint);
  }
  return action;
}

}  // namespace

QString TfrmQuayhostMain::ErrorMessage(const std::exception& error) {
  if (const auto* known = dynamic_cast<const Exception*>(&error)) return known->Message();
  return QString::fromUtf8(error.what());
}

TfrmQuayhostMain::TfrmQuayhostMain(const TStartOptions& options, QWidget* parent)
    : QMainWindow(parent),
      FProgramFile(options.ProgramFile.isEmpty() ? QCoreApplication::applicationFilePath() : options.ProgramFile),
      FParameters(options.Parameters),
      FListOptionsOnly(options.ListOptionsOnly) {
  setObjectName(QStringLiteral("frmQuayhostMain"));
  FProgramBaseName = QFileInfo(FProgramFile).completeBaseName();
  CreateActions();
  CreateLayout();
  CreateHelpMenu();
  FormCreate();
}

TfrmQuayhostMain::~TfrmQuayhostMain() {
  tmrStartup->stop();
  tmrPluginStatus->stop();
  StopAllIntegrationsAndWait();
  if (FStartedUp && !FUnattendedMode && !FListOptionsOnly) SaveLayout();
  UnloadPlugins();
  if (FLogger) {
    LogMessage(QStringLiteral("Close down"), TLogLevel::llInfo, kMain);
    FLogger.reset();  // writes every queued line
  }
  FLogSettings.reset();
  FAppSettings.reset();
  FAppMutex.reset();
}

// ---------------------------------------------------------------------------------------
// Start-up

void TfrmQuayhostMain::FormCreate() {
  FAppFormatSettings = QLocale::system();
  FCurrAppState = wapStopped;
  FUnattendedMode = !FParameters.isEmpty() && !FListOptionsOnly;
  FirstCLAction = true;
  ReadAppVersion();
  InitAppPaths();
  LoadAppSettings();
  ApplyAppState();
  if (FUnattendedMode || FListOptionsOnly) {
    // Everything happens now, before the window would ever be shown.
    setWindowState(Qt::WindowMinimized);
    StartUp();
  } else {
    HideTabs();
    LoadStyles();
    tmrStartup->start();
  }
}

QString TfrmQuayhostMain::ShortVersion(const QString& fileVersion) {
  int dots = 0;
  for (qsizetype i = 0; i < fileVersion.size(); ++i)
    if (fileVersion[i] == QLatin1Char('.') && ++dots == 3) return fileVersion.left(i);
  return fileVersion;
}

void TfrmQuayhostMain::ReadAppVersion() {
  // No version resource on this platform: the build stamps the project version in.
  FAppVersion = ShortVersion(QStringLiteral(QUAYHOST_VERSION));
}

void TfrmQuayhostMain::InitAppPaths() {
  FAppDataPath = Platform::applicationDataFolder(FProgramBaseName);
  FAppConfigFilename = QDir(FAppDataPath).filePath(FProgramBaseName + QStringLiteral(".ini"));
  const QDir programFolder = QFileInfo(FProgramFile).absoluteDir();
  FPluginPath = programFolder.filePath(QStringLiteral("plugins"));
  FHelpFile = programFolder.filePath(FProgramBaseName + QStringLiteral(".pdf"));
}

void TfrmQuayhostMain::LoadAppSettings() {
  FAppSettings = std::make_unique<TAppSettings>();
  FAppSettings->SetAppDataPath(FAppDataPath);
  FAppSettings->SetConfigFilename(FAppConfigFilename);
  try {
    FAppSettings->Load();
  } catch (const std::exception&) {
    // An unreadable file leaves the defaults; the logger (not yet running) reports
    // problems with the file when the log settings are read from it.
  }
}

void TfrmQuayhostMain::StartUp() {
  SetAppTitle();
  if (!FListOptionsOnly) {
    InitLogger();
    LogStartup();
    if (!CheckSingleInstance()) {
      FStartedUp = true;
      return;
    }
  }
  LoadPlugins();
  FStartedUp = true;
  if (!FUnattendedMode) return;
  for (const QString& parameter : FParameters) {
    if (Platform::TerminationRequested()) {
      // The remaining integrations are not started once the program is being ended.
      FRunFailed = true;
      break;
    }
    RunCommandLineParam(parameter);
  }
  RequestTerminate(ExitCode());
}

void TfrmQuayhostMain::SetAppTitle() {
  FAppTitle = kProgramTitle + QLatin1Char(' ') + FAppVersion;
  setWindowTitle(kProgramTitle);
}

void TfrmQuayhostMain::InitLogger() {
  FLogSettings = std::make_unique<TLogSettings>();
  FLogSettings->SetAppDataPath(FAppDataPath);
  FLogSettings->SetConfigFilename(FAppConfigFilename);
  QString loadError;
  try {
    FLogSettings->Load();
  } catch (const std::exception& error) {
    loadError = ErrorMessage(error);
  }
  TLogDestinations destinations;
  destinations.LogFolder = FLogSettings->LogFolder();
  destinations.ModuleName = FProgramBaseName;
  destinations.MaxFileSizeKB = FLogSettings->MaxFileSize();
  destinations.OldFilesToKeep = FLogSettings->OldFilesToKeep();
  destinations.ToStdout = FUnattendedMode;
  if (!FUnattendedMode) {
    // Lines reach the list on the main thread, in order, without holding up the writer.
    destinations.ListLine = [this](const QString& line) {
      QMetaObject::invokeMethod(this, [this, line] { AddLogListLine(line); }, Qt::QueuedConnection);
    };
  }
  FLogger = std::make_unique<TAppLogger>(destinations);
  if (!loadError.isEmpty())
    LogMessage(QStringLiteral("Could not read the log settings, using the defaults: ") + loadError,
               TLogLevel::llError, kMain);
}

void TfrmQuayhostMain::LogStartup() {
  LogMessage(QStringLiteral("------------ Startup ------------"), TLogLevel::llInfo, kMain);
  LogMessage(QStringLiteral("Application: ") + kProgramTitle, TLogLevel::llInfo, kMain);
  LogMessage(QStringLiteral("Version: ") + FAppVersion, TLogLevel::llInfo, kMain);
}

bool TfrmQuayhostMain::CheckSingleInstance() {
  // One advisory lock per data folder; the system drops it when the process dies.
  const QString lockFile = QDir(FAppDataPath).filePath(FProgramBaseName + QStringLiteral(".lock"));
  FAppMutex = Platform::TFileLock::tryAcquire(lockFile);
  if (FAppMutex) return true;
  QFile probe(lockFile);
  if (!probe.open(QIODevice::ReadWrite))
    LogMessage(QStringLiteral("Could not open the single-instance lock file %1: %2").arg(lockFile, probe.errorString()),
               TLogLevel::llError, kMain);
  else
    LogMessage(kProgramTitle + QStringLiteral(" is already running--aborting second instance."), TLogLevel::llError,
               kMain);
  FRunFailed = true;
  RequestTerminate(ExitCode());
  return false;
}

void TfrmQuayhostMain::RequestTerminate(int exitCode) {
  FTerminateRequested = true;
  if (FUnattendedMode || FListOptionsOnly) return;  // the program ends without a message loop
  QMetaObject::invokeMethod(
      this, [this, exitCode] {
        close();
        QCoreApplication::exit(exitCode);
      },
      Qt::QueuedConnection);
}

int TfrmQuayhostMain::ExitCode() const {
  if (FRunFailed) return ecRunFailed;
  if (FUnknownParameter) return ecUnknownParameter;
  return ecSuccess;
}

// ---------------------------------------------------------------------------------------
// Logging

void TfrmQuayhostMain::LogMessage(const QString& text, TLogLevel level, const QString& tag) {
  if (!FLogger) return;
  if (level == TLogLevel::llDebug && !(FLogSettings && FLogSettings->DebugInfo())) return;
  FLogger->Log(text, level, tag);
}

void TfrmQuayhostMain::FlushLog() {
  if (FLogger) FLogger->Flush();
}

void TfrmQuayhostMain::AddLogListLine(const QString& line) {
  while (lbLog->count() >= kLogListLines) delete lbLog->takeItem(0);
  lbLog->addItem(line);
  lbLog->setCurrentRow(lbLog->count() - 1);  // the list follows the newest message
}

void TfrmQuayhostMain::ViewLogs() {
  QFileDialog dialog(this, QStringLiteral("Select Log File"), FLogSettings ? FLogSettings->LogFolder() : FAppDataPath);
  dialog.setNameFilter(QStringLiteral("Log files (*.log)"));
  dialog.setDefaultSuffix(QStringLiteral("log"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  Platform::openWithDesktop(dialog.selectedFiles().constFirst());
}

// ---------------------------------------------------------------------------------------
// Window

void TfrmQuayhostMain::CreateActions() {
  actFileExit = MakeAction(this, QStringLiteral("actFileExit"), QStringLiteral("E&xit"),
                           QStringLiteral("Exit|Quits the application"), QKeySequence(Qt::CTRL | Qt::Key_F4));
  actPopupHelp = MakeAction(this, QStringLiteral("actPopupHelp"), QStringLiteral("Help"), QString(), QKeySequence(Qt::Key_F1));
  actFileConfig = MakeAction(this, QStringLiteral("actFileConfig"), QStringLiteral("Configuration"),
                             QStringLiteral("Configure|Setup options for this application"), QKeySequence(Qt::Key_F2));
  actViewLogs = MakeAction(this, QStringLiteral("actViewLogs"), QStringLiteral("View Logs"));
  actHelpAbout = MakeAction(this, QStringLiteral("actHelpAbout"), QStringLiteral("About"),
                            QStringLiteral("About|About this program"));
  actHelpContents = MakeAction(this, QStringLiteral("actHelpContents"), QStringLiteral("User Guide"),
                               QStringLiteral("Help|Documentation"), QKeySequence(Qt::Key_F1));
  actCLHelp = MakeAction(this, QStringLiteral("actCLHelp"), QStringLiteral("Unattended Help"));
  actShowLoadedPlugins =
      MakeAction(this, QStringLiteral("actShowLoadedPlugins"), QStringLiteral("Show Loaded Plugins"),
                 QStringLiteral("Show Loaded Plugins|Display information about each of the modules and plugins."));
  actConfigSave = MakeAction(this, QStringLiteral("actConfigSave"), QStringLiteral("Save"));
  actConfigCancel = MakeAction(this, QStringLiteral("actConfigCancel"), QStringLiteral("Cancel"));
  actPluginStop = MakeAction(this, QStringLiteral("actPluginStop"), QStringLiteral("Stop"),
                             QStringLiteral("Stop|Terminate the integration"));
  actPluginPause = MakeAction(this, QStringLiteral("actPluginPause"), QStringLiteral("Pause"),
                              QStringLiteral("Pause|Pause the integration"));
  actPluginResume = MakeAction(this, QStringLiteral("actPluginResume"), QStringLiteral("Resume"),
                               QStringLiteral("Resume|Resume the integration process"));
  actPluginResume->setEnabled(false);

  const QStyle* look = style();
  actFileExit->setIcon(look->standardIcon(QStyle::SP_DialogCloseButton));
  actPopupHelp->setIcon(look->standardIcon(QStyle::SP_DialogHelpButton));
  actFileConfig->setIcon(look->standardIcon(QStyle::SP_FileDialogDetailedView));
  actViewLogs->setIcon(look->standardIcon(QStyle::SP_FileDialogContentsView));
  actConfigSave->setIcon(look->standardIcon(QStyle::SP_DialogSaveButton));
  actConfigCancel->setIcon(look->standardIcon(QStyle::SP_DialogCancelButton));
  actPluginStop->setIcon(look->standardIcon(QStyle::SP_MediaStop));
  actPluginPause->setIcon(look->standardIcon(QStyle::SP_MediaPause));
  actPluginResume->setIcon(look->standardIcon(QStyle::SP_MediaPlay));

  // The window's shortcuts work wherever the focus is. The User Guide's F1 lives in the
  // help menu only, so F1 on the window always opens that menu.
  addActions({actFileExit, actPopupHelp, actFileConfig, actViewLogs, actConfigSave, actConfigCancel, actPluginStop,
              actPluginPause, actPluginResume});

  connect(actFileExit, &QAction::triggered, this, &QWidget::close);
  connect(actPopupHelp, &QAction::triggered, this, &TfrmQuayhostMain::ShowHelpMenu);
  connect(actFileConfig, &QAction::triggered, this, [this] { SetAppState(wapConfig); });
  connect(actViewLogs, &QAction::triggered, this, &TfrmQuayhostMain::ViewLogs);
  connect(actHelpAbout, &QAction::triggered, this, &TfrmQuayhostMain::ShowAbout);
  connect(actHelpContents, &QAction::triggered, this, &TfrmQuayhostMain::ShowUserGuide);
  connect(actCLHelp, &QAction::triggered, this, &TfrmQuayhostMain::ShowUnattendedHelp);
  connect(actShowLoadedPlugins, &QAction::triggered, this, &TfrmQuayhostMain::ShowLoadedPlugins);
  connect(actConfigSave, &QAction::triggered, this, &TfrmQuayhostMain::SaveConfiguration);
  connect(actConfigCancel, &QAction::triggered, this, &TfrmQuayhostMain::CancelConfiguration);
  connect(actPluginStop, &QAction::triggered, this, &TfrmQuayhostMain::StopCurrentIntegration);
  connect(actPluginPause, &QAction::triggered, this, &TfrmQuayhostMain::PauseCurrentIntegration);
  connect(actPluginResume, &QAction::triggered, this, &TfrmQuayhostMain::StartCurrentIntegration);
}

void TfrmQuayhostMain::CreateLayout() {
  auto* central = new QWidget(this);
  auto* centralLayout = new QVBoxLayout(central);
  centralLayout->setContentsMargins(0, 0, 0, 0);
  centralLayout->setSpacing(0);

  splMain = new QSplitter(Qt::Horizontal, central);
  splMain->setObjectName(QStringLiteral("splMain"));
  splMain->setChildrenCollapsible(false);

  // Three bars side by side in one panel; one is visible at a time.
  pnlButtonBars = new QWidget(splMain);
  pnlButtonBars->setObjectName(QStringLiteral("pnlButtonBars"));
  auto* barsLayout = new QHBoxLayout(pnlButtonBars);
  barsLayout->setContentsMargins(0, 0, 0, 0);
  catMenuItems = new TCategoryButtonBar(pnlButtonBars);
  catMenuItems->setObjectName(QStringLiteral("catMenuItems"));
  catMenuItems->AddCategory(kCategoryApplication);
  for (QAction* action : {actFileExit, actPopupHelp, actFileConfig, actViewLogs})
    catMenuItems->AddButton(kCategoryApplication, action);
  catMenuItems->AddCategory(kCategoryIntegrations);
  connect(catMenuItems, &TCategoryButtonBar::pressed, this, [this](QPoint point) {
    FCatCurrX = point.x();
    FCatCurrY = point.y();
  });
  catConfig = new TCategoryButtonBar(pnlButtonBars);
  catConfig->setObjectName(QStringLiteral("catConfig"));
  catConfig->AddButton(QStringLiteral("Configuration"), actConfigSave);
  catConfig->AddButton(QStringLiteral("Configuration"), actConfigCancel);
  catIntegration = new TCategoryButtonBar(pnlButtonBars);
  catIntegration->setObjectName(QStringLiteral("catIntegration"));
  for (QAction* action : {actPluginStop, actPluginPause, actPluginResume})
    catIntegration->AddButton(QStringLiteral("Integration"), action);
  for (TCategoryButtonBar* bar : {catMenuItems, catConfig, catIntegration}) barsLayout->addWidget(bar);
  catConfig->hide();
  catIntegration->hide();

  pgcMain = new QTabWidget(splMain);
  pgcMain->setObjectName(QStringLiteral("pgcMain"));
  shtLogMessages = CreateLogPage();
  shtConfiguration = CreateConfigurationPage();
  pgcMain->addTab(shtLogMessages, QStringLiteral("Log Messages"));
  pgcMain->addTab(shtConfiguration, QStringLiteral("Configuration"));
  splMain->addWidget(pnlButtonBars);
  splMain->addWidget(pgcMain);
  splMain->setStretchFactor(0, 0);
  splMain->setStretchFactor(1, 1);
  splMain->setSizes({kDesignedButtonBarWidth, 700});

  pbProgress = new QProgressBar(central);
  pbProgress->setObjectName(QStringLiteral("pbProgress"));
  pbProgress->setRange(0, 0);
  pbProgress->hide();
  centralLayout->addWidget(splMain, 1);
  centralLayout->addWidget(pbProgress);
  setCentralWidget(central);

  const int widths[3] = {200, 150, 376};
  for (int i = 0; i < 3; ++i) {
    FStatusPanels[i] = new QLabel(this);
    FStatusPanels[i]->setObjectName(QStringLiteral("pnlStatus%1").arg(i));
    FStatusPanels[i]->setFixedWidth(widths[i]);
    FStatusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusBar()->addWidget(FStatusPanels[i]);
  }

  tmrStartup = new QTimer(this);
  tmrStartup->setObjectName(QStringLiteral("tmrStartup"));
  tmrStartup->setInterval(500);
  connect(tmrStartup, &QTimer::timeout, this, [this] {
    tmrStartup->stop();
    ShowLogArea();
    RestoreLayout();
    StartUp();
  });
  tmrPluginStatus = new QTimer(this);
  tmrPluginStatus->setObjectName(QStringLiteral("tmrPluginStatus"));
  tmrPluginStatus->setInterval(1000);
  connect(tmrPluginStatus, &QTimer::timeout, this, &TfrmQuayhostMain::PluginStatusTick);

  resize(1000, 640);
}

QWidget* TfrmQuayhostMain::CreateLogPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("shtLogMessages"));
  auto* layout = new QVBoxLayout(page);
  lbLog = new QListWidget(page);
  lbLog->setObjectName(QStringLiteral("lbLog"));
  lbLog->setUniformItemSizes(true);
  edtLogDetail = new QLineEdit(page);
  edtLogDetail->setObjectName(QStringLiteral("edtLogDetail"));
  edtLogDetail->setReadOnly(true);
  layout->addWidget(lbLog, 1);
  layout->addWidget(edtLogDetail);
  connect(lbLog, &QListWidget::currentRowChanged, this, [this](int row) {
    QListWidgetItem* item = row >= 0 ? lbLog->item(row) : nullptr;
    edtLogDetail->setText(item ? item->text() : QString());
  });
  return page;
}

QWidget* TfrmQuayhostMain::CreateConfigurationPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("shtConfiguration"));
  auto* layout = new QHBoxLayout(page);
  lbConfigSections = new QListWidget(page);
  lbConfigSections->setObjectName(QStringLiteral("lbConfigSections"));
  lbConfigSections->setMaximumWidth(200);
  pgcConfig = new QTabWidget(page);
  pgcConfig->setObjectName(QStringLiteral("pgcConfig"));
  layout->addWidget(lbConfigSections);
  layout->addWidget(pgcConfig, 1);
  lbConfigSections->addItem(QStringLiteral("General"));
  pgcConfig->addTab(CreateGeneralPage(), QStringLiteral("General"));
  connect(lbConfigSections, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && row < pgcConfig->count()) pgcConfig->setCurrentIndex(row);
  });
  return page;
}

QWidget* TfrmQuayhostMain::CreateGeneralPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("shtGeneral"));
  auto* layout = new QVBoxLayout(page);

  auto* grpMisc = new QGroupBox(QStringLiteral("Miscellaneous"), page);
  auto* miscLayout = new QGridLayout(grpMisc);
  auto* lblStyle = new QLabel(QStringLiteral("&Style:"), grpMisc);
  cmbStyles = new QComboBox(grpMisc);
  cmbStyles->setObjectName(QStringLiteral("cmbStyles"));
  lblStyle->setBuddy(cmbStyles);
  auto* lblStyleHint = new QLabel(QStringLiteral("The style of menus, buttons, and the application in general."), grpMisc);
  miscLayout->addWidget(lblStyle, 0, 0);
  miscLayout->addWidget(cmbStyles, 0, 1);
  miscLayout->addWidget(lblStyleHint, 1, 0, 1, 2);
  miscLayout->setColumnStretch(1, 1);

  auto* grpData = new QGroupBox(QStringLiteral("Application Data"), page);
  auto* dataLayout = new QGridLayout(grpData);
  lnkAppDataPath = new QLabel(QStringLiteral("Loading ..."), grpData);
  lnkAppDataPath->setObjectName(QStringLiteral("lnkAppDataPath"));
  lnkAppDataPath->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(lnkAppDataPath, &QLabel::linkActivated, this, [](const QString& link) {
    Platform::openWithDesktop(QUrl(link).toLocalFile());
  });
  dataLayout->addWidget(new QLabel(QStringLiteral("Path:"), grpData), 0, 0);
  dataLayout->addWidget(lnkAppDataPath, 0, 1);
  dataLayout->addWidget(new QLabel(QStringLiteral("The location of the configuration and temporary files."), grpData),
                        1, 0, 1, 2);
  dataLayout->setColumnStretch(1, 1);

  layout->addWidget(grpMisc);
  layout->addWidget(grpData);
  layout->addStretch(1);
  return page;
}

void TfrmQuayhostMain::CreateHelpMenu() {
  pmHelp = new QMenu(this);
  pmHelp->setObjectName(QStringLiteral("pmHelp"));
  pmHelp->addAction(actHelpAbout);
  pmHelp->addSeparator();
  pmHelp->addAction(actHelpContents);
  pmHelp->addAction(actCLHelp);
  pmHelp->addSeparator();
}

void TfrmQuayhostMain::HideTabs() {
  pgcMain->tabBar()->hide();
  pgcConfig->tabBar()->hide();
}

void TfrmQuayhostMain::LoadStyles() {
  QStringList styles = QStyleFactory::keys();
  styles.sort(Qt::CaseInsensitive);
  cmbStyles->addItems(styles);
  cmbStyles->setCurrentIndex(-1);
  const QString saved = FAppSettings->StyleName();
  const int found = saved.isEmpty() ? -1 : cmbStyles->findText(saved, Qt::MatchFixedString);
  if (found >= 0) {
    cmbStyles->setCurrentIndex(found);
    QApplication::setStyle(cmbStyles->itemText(found));
  }
  connect(cmbStyles, &QComboBox::activated, this, [this](int index) { StyleChosen(cmbStyles->itemText(index)); });
}

void TfrmQuayhostMain::StyleChosen(const QString& styleName) {
  if (!QApplication::setStyle(styleName)) return;
  FAppSettings->SetStyleName(styleName);
  try {
    FAppSettings->Save();
  } catch (const std::exception& error) {
    LogMessage(ErrorMessage(error), TLogLevel::llError, kMain);
  }
}

void TfrmQuayhostMain::SetAppState(TIntegrationAppState state) {
  FCurrAppState = state;
  ApplyAppState();
}

void TfrmQuayhostMain::ApplyAppState() {
  switch (FCurrAppState) {
    case wapConfig:
      catMenuItems->hide();
      catIntegration->hide();
      catConfig->show();
      pgcMain->setCurrentWidget(shtConfiguration);
      lbConfigSections->setCurrentRow(0);
      LoadConfigPages();
      break;
    case wapStopped:
      unsetCursor();
      catMenuItems->show();
      catIntegration->hide();
      catConfig->hide();
      actFileExit->setEnabled(true);
      actFileConfig->setEnabled(true);
      // The progress bar keeps showing the finished run until the next start hides it.
      break;
    case wapPaused:
      unsetCursor();
      actFileConfig->setEnabled(false);
      actPluginResume->setEnabled(true);
      actPluginPause->setEnabled(false);
      break;
    case wapRunning:
      setCursor(Qt::BusyCursor);
      catMenuItems->hide();
      catConfig->hide();
      catIntegration->show();
      // Settings stay as the run read them until it ends.
      actFileConfig->setEnabled(false);
      actPluginResume->setEnabled(false);
      actPluginPause->setEnabled(true);
      break;
  }
}

void TfrmQuayhostMain::RestoreLayout() {
  const TLayoutSaver saver(kProgramTitle, kProgramTitle);
  const int width = saver.ReadInteger(kLayoutMainButtonBarWidth, kDesignedButtonBarWidth);
  // The three bars share one panel, so they all take the width.
  splMain->setSizes({width, qMax(splMain->width() - width, 100)});
}

void TfrmQuayhostMain::SaveLayout() {
  const int width = splMain->sizes().value(0);
  if (width <= 0) return;
  TLayoutSaver saver(kProgramTitle, kProgramTitle);
  saver.WriteInteger(kLayoutMainButtonBarWidth, width);
}

// ---------------------------------------------------------------------------------------
// Configuration area

void TfrmQuayhostMain::LoadConfigPages() {
  const TWaitCursor waitCursor;
  for (const TConfigurationPluginRef& page : FConfigPluginList) {
    try {
      page.setAppDataPath(FAppDataPath);
      page.setAppIniFilename(FAppConfigFilename);
      page.load();
    } catch (const std::exception& error) {
      LogMessage(QStringLiteral("Could not load configuration page: ") + ErrorMessage(error), TLogLevel::llError, kMain);
    }
  }
  try {
    FAppSettings->Load();
  } catch (const std::exception& error) {
    LogMessage(ErrorMessage(error), TLogLevel::llError, kMain);
  }
  const QString url = QUrl::fromLocalFile(FAppDataPath).toString();
  lnkAppDataPath->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), FAppDataPath.toHtmlEscaped()));
}

void TfrmQuayhostMain::SaveConfiguration() {
  {
    const TWaitCursor waitCursor;
    try {
      FAppSettings->Save();
    } catch (const std::exception& error) {
      LogMessage(ErrorMessage(error), TLogLevel::llError, kMain);
    }
    for (const TConfigurationPluginRef& page : FConfigPluginList) {
      try {
        page.save();
      } catch (const std::exception& error) {
        LogMessage(QStringLiteral("Could not save configuration page: ") + ErrorMessage(error), TLogLevel::llError,
                   kMain);
      }
    }
    // The debug switch takes effect now; folder, size and retention at the next start.
    if (FLogSettings) {
      try {
        FLogSettings->Load();
      } catch (const std::exception& error) {
        LogMessage(ErrorMessage(error), TLogLevel::llError, kMain);
      }
    }
    LogMessage(QStringLiteral("Configuration settings saved."), TLogLevel::llInfo, kMain);
  }
  ShowLogArea();
}

void TfrmQuayhostMain::CancelConfiguration() { ShowLogArea(); }

void TfrmQuayhostMain::ShowLogArea() {
  pgcMain->setCurrentWidget(shtLogMessages);
  catConfig->hide();
  catMenuItems->show();
}

// ---------------------------------------------------------------------------------------
// Help

void TfrmQuayhostMain::ShowHelpMenu() { pmHelp->popup(catMenuItems->mapToGlobal(QPoint(FCatCurrX, FCatCurrY))); }

TTaskDialogSpec TfrmQuayhostMain::AboutDialogSpec() const {
  TTaskDialogSpec spec;
  spec.Caption = QStringLiteral("About this Application");
  spec.Title = kProgramTitle;
  spec.Text = QStringLiteral("Version: ") + FAppVersion;
  spec.Buttons = {{QStringLiteral("OK"), mrOk}, {QStringLiteral("Show Loaded Modules"), kShowLoadedModulesResult}};
  spec.ExpandedCaption = QStringLiteral("Developer");
  spec.ExpandedText = FAppSettings && !FAppSettings->ShowDev() ? QString() : kDeveloperText;
  return spec;
}

void TfrmQuayhostMain::ShowAbout() {
  if (ExecuteTaskDialog(this, AboutDialogSpec()) == kShowLoadedModulesResult) actShowLoadedPlugins->trigger();
}

TTaskDialogSpec TfrmQuayhostMain::UserGuideMissingSpec() const {
  TTaskDialogSpec spec;
  spec.Caption = kProgramTitle;
  spec.Title = QStringLiteral("Sorry");
  spec.Text = QStringLiteral("No User Guide was found.");
  spec.Buttons = {{QStringLiteral("OK"), mrOk}};
  return spec;
}

void TfrmQuayhostMain::ShowUserGuide() {
  if (QFileInfo::exists(FHelpFile))
    Platform::openWithDesktop(FHelpFile);
  else
    ExecuteTaskDialog(this, UserGuideMissingSpec());
}

TTaskDialogSpec TfrmQuayhostMain::UnattendedHelpSpec() const {
  TTaskDialogSpec spec;
  spec.Caption = CommandLineText::kHelpCaption;
  spec.Title = CommandLineText::kHelpTitle;
  spec.Text = FCLHelp.join(QLatin1Char('\n'));
  spec.Footer = CommandLineText::kHelpFooter;
  spec.ExpandedCaption = CommandLineText::kSchedulerCaption;
  spec.ExpandedText = CommandLineText::kSchedulerText;
  spec.Buttons = {{QStringLiteral("OK"), mrOk}};
  spec.AllowCancel = true;
  return spec;
}

void TfrmQuayhostMain::ShowUnattendedHelp() { ExecuteTaskDialog(this, UnattendedHelpSpec()); }

void TfrmQuayhostMain::closeEvent(QCloseEvent* event) {
  // A run still going is stopped and waited for, so modules unload with no worker.
  StopAllIntegrationsAndWait();
  event->accept();
}
