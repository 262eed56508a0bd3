// The main window: start-up and shutdown around the program's services, the widgets,
// the view states, the configuration area and the dialogs.
#include "host/ufrmMain.h"

#include "framework/uHYModuleManager.h"
#include "framework/uPlatform.h"
#include "host/uAppSettings.h"
#include "host/uConfigurationArea.h"
#include "host/uHostPrivate.h"
#include "host/uLastRunsPanel.h"
#include "host/uLogPage.h"
#include "host/uMainActions.h"
#include "host/uMainButtonBars.h"
#include "host/uMainDialogs.h"
#include "host/uStatusDisplay.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace HostPrivate;

// FActions is built in the initializer list, so ConnectActions can wire it up first. CreateLayout
// must come before FormCreate, which uses the configuration area, the button bars and the start-up
// timer that CreateLayout creates.
TfrmQuayhostMain::TfrmQuayhostMain(const TStartOptions& options, QWidget* parent)
    : QMainWindow(parent), FServices(std::make_unique<TAppServices>(options.ProgramFile)), FActions(this) {
  setObjectName(QStringLiteral("frmQuayhostMain"));
  FRunControl = std::make_unique<TRunControl>(*FServices, static_cast<IRunView*>(this), false);
  FHelpFile = FServices->HelpFile();
  ConnectActions();
  CreateLayout();
  FormCreate();
}

TfrmQuayhostMain::~TfrmQuayhostMain() {
  // The timers are stopped first, so none of their callbacks touches run control or the services
  // while they are being torn down.
  tmrStartup->stop();
  tmrRunState->stop();
  FRunControl->StatusTimer().stop();
  FRunControl->StopAllIntegrationsAndWait();
  // The layout is saved only after the start-up timer has restored it; otherwise the unrestored
  // default width would be saved.
  if (FStartedUp) SaveLayout();
  // Runs are already stopped at this point, so the modules unload with no integration running.
  UnloadPlugins();
  FServices.reset();  // logs "Close down" and writes every queued line
}

// ---------------------------------------------------------------------------------------
// Start-up

void TfrmQuayhostMain::FormCreate() {
  FCurrAppState = wapStopped;
  FServices->LoadAppSettings();
  ApplyAppState();
  HideTabs();
  FConfigArea->LoadStyles();
  // StartUp (logger, modules, run state) is deferred to the 500 ms single-shot timer, so the
  // constructor returns without loading any module.
  tmrStartup->start();
}

void TfrmQuayhostMain::StartUp() {
  FAppTitle = FServices->AppTitle();
  setWindowTitle(kProgramTitle);
  // The log page's sink is passed when the logger starts, so the start-up lines and the
  // module-loading messages reach the page.
  FServices->StartLogger(false, shtLogMessages->QueuedLineSink());
  FServices->LogStartup();
  LoadPlugins();
  // This must be set before RefreshRunState, which returns at once while FStartedUp is false.
  FStartedUp = true;
  // The window holds no lock while idle (only while it runs an integration or edits the
  // configuration): a scheduled run may start at any time.
  RefreshRunState();
  tmrRunState->start();
}

// ---------------------------------------------------------------------------------------
// Registry

void TfrmQuayhostMain::LoadPlugins() {
  TRegistryHooks hooks;
  // Each integration the registry loads becomes a button; its index is the registry's, which later
  // identifies it to run control.
  hooks.IntegrationAdded = [this](int index, const QString& caption, TIntegrationKind kind) {
    AddIntegrationButton(index, caption, kind);
  };
  hooks.HelpAdded = [this](int helpIndex, const QString& caption) { AddHelpEntry(helpIndex, caption); };
  hooks.ConfigPageAdded = [this](const QString& factoryName, const QString& caption,
                                 const TIntf<IHYVisualPlugin>& plugin) {
    FConfigArea->AddPage(factoryName, caption, plugin);
  };
  FServices->Registry().LoadModules(FServices->PluginPath(), static_cast<IProcessNotify*>(FRunControl.get()),
                                    std::move(hooks));
  // The command-line help action is visible only when the loaded modules contributed help lines.
  FActions.actCLHelp->setVisible(!CLHelp().isEmpty());
}

void TfrmQuayhostMain::UnloadPlugins() {
  // Run control is cleared before the registry unloads the modules, and the integration buttons
  // are removed last.
  FRunControl->Clear();
  FServices->Registry().UnloadModules();
  pnlButtonBars->RemoveIntegrations();
}

void TfrmQuayhostMain::AddIntegrationButton(int index, const QString& caption, TIntegrationKind kind) {
  const int imageIndex = integrationImageIndex(kind);
  auto* action = new QAction(caption, this);
  // The "actIntegration" name prefix is what RefreshRunState and ApplyBusyElsewhere use to tell
  // integration actions from help actions, since both carry an int in their data.
  action->setObjectName(QStringLiteral("actIntegration%1").arg(index));
  action->setData(index);
  action->setProperty("imageIndex", imageIndex);
  action->setIcon(integrationImage(style(), imageIndex));
  connect(action, &QAction::triggered, this, [this, action] { SelectIntegration(action); });
  FPluginActions.append(action);
  pnlButtonBars->AddIntegration(action);
}

void TfrmQuayhostMain::AddHelpEntry(int helpIndex, const QString& caption) {
  auto* action = new QAction(caption, this);
  action->setData(helpIndex);
  connect(action, &QAction::triggered, this, [this, action] {
    const QStringList& files = FServices->Registry().HelpFiles();
    const int tag = action->data().toInt();
    // The tag is checked against the registry's current help files at click time, so an index out
    // of range does nothing.
    if (tag < 0 || tag >= files.size()) return;
    // FHelpFile remembers the module help file opened last; ShowUserGuide sets it back to the
    // program's guide.
    FHelpFile = QDir(PluginPath()).filePath(files.at(tag));
    Platform::openWithDesktop(FHelpFile);
  });
  FPluginActions.append(action);
  pnlButtonBars->AddHelpEntry(action);
}

void TfrmQuayhostMain::SelectIntegration(QAction* action) {
  if (!action) return;
  bool ok = false;
  const int tag = action->data().toInt(&ok);
  // An action whose data is not an int selects nothing.
  if (ok) FRunControl->SelectIntegration(tag);
}

// ---------------------------------------------------------------------------------------
// Status and progress

QString TfrmQuayhostMain::ProcessName() const { return FStatusDisplay->ProcessName(); }
void TfrmQuayhostMain::SetProcessName(const QString& value) { FStatusDisplay->SetProcessName(value); }
void TfrmQuayhostMain::SetProcessStatus(const QString& value) { FStatusDisplay->SetProcessStatus(value); }
void TfrmQuayhostMain::SetCurrStatus(const QString& value) { FStatusDisplay->SetCurrStatus(value); }
void TfrmQuayhostMain::ResetProgress() { FStatusDisplay->ResetProgress(); }
void TfrmQuayhostMain::SetProgressTotal(int value) { FStatusDisplay->SetProgressTotal(value); }
void TfrmQuayhostMain::SetProgressCount(int value) { FStatusDisplay->SetProgressCount(value); }

void TfrmQuayhostMain::ShowRunProgress(int count, int total) {
  QString items;
  try {
    // itemsName may throw; the rate is then shown without its noun.
    if (CurrentIntegration()) items = CurrentIntegration().itemsName();
  } catch (const std::exception&) {
    // The rate then goes without its noun.
  }
  FStatusDisplay->ShowRunProgress(count, total, items);
}

void TfrmQuayhostMain::RunRecorded() {
  FStatusDisplay->RunEnded();
  // Each recorded run reads the table again, so its row shows the new result.
  RefreshRunState();
}

QString TfrmQuayhostMain::RateText() const { return FStatusDisplay->RateText(); }

// ---------------------------------------------------------------------------------------
// Last runs and runs of other processes

void TfrmQuayhostMain::RefreshRunState() {
  // Before start-up no modules are loaded, so there is nothing to show.
  if (!FStartedUp) return;
  const bool ownRun = FRunControl->RunHoldsLock();
  // The lock counts as taken by another process only when neither this window's run nor its
  // configuration area holds it.
  FBusyElsewhere = !ownRun && !FConfigHoldsLock && FServices->InstanceLockTakenElsewhere();
  QStringList names;
  // There is one name per registry index, and an empty one for a null or throwing plug-in, so the
  // names stay aligned with the indices stored in the actions' data.
  for (const TIntegrationPluginRef& plugin : IntegrationPlugins()) {
    try {
      names << (plugin ? plugin.displayName().trimmed() : QString());
    } catch (const std::exception&) {
      names << QString();
    }
  }
  pnlLastRuns->Refresh(names, RunRecord::FileName(AppDataPath()), ownRun, FBusyElsewhere,
                       ownRun ? FRunControl->ProcessName() : QString());
  for (QAction* action : std::as_const(FPluginActions)) {
    bool isIntegration = false;
    const int index = action->data().toInt(&isIntegration);
    // Help actions also carry an int in their data; only the name prefix sets integration actions
    // apart.
    if (!isIntegration || !action->objectName().startsWith(QStringLiteral("actIntegration"))) continue;
    // value() gives an empty name for an index with no entry.
    const QString name = names.value(index);
    const TLastRunSummary summary = pnlLastRuns->Summary(name);
    action->setToolTip(QStringLiteral("%1\nLast run: %2\n%3").arg(name, summary.Status, summary.Details));
  }
  ApplyBusyElsewhere();
}

void TfrmQuayhostMain::ApplyBusyElsewhere() {
  for (QAction* action : std::as_const(FPluginActions))
    if (action->objectName().startsWith(QStringLiteral("actIntegration"))) action->setEnabled(!FBusyElsewhere);
  // While an integration runs or is paused, ApplyAppState keeps the configuration action disabled,
  // so it is not re-enabled here.
  if (FCurrAppState == wapStopped || FCurrAppState == wapConfig) FActions.actFileConfig->setEnabled(!FBusyElsewhere);
}

void TfrmQuayhostMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Whenever the window becomes active again, the table and the busy state are read anew.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) RefreshRunState();
}

// ---------------------------------------------------------------------------------------
// Window

void TfrmQuayhostMain::ConnectActions() {
  // The window's shortcuts work wherever the focus is. The User Guide's F1 lives in the
  // help menu only, so F1 on the window always opens that menu.
  addActions({FActions.actFileExit, FActions.actPopupHelp, FActions.actFileConfig, FActions.actViewLogs,
              FActions.actConfigSave, FActions.actConfigCancel, FActions.actPluginStop, FActions.actPluginPause,
              FActions.actPluginResume});

  connect(FActions.actFileExit, &QAction::triggered, this, &QWidget::close);
  connect(FActions.actPopupHelp, &QAction::triggered, this, &TfrmQuayhostMain::ShowHelpMenu);
  connect(FActions.actFileConfig, &QAction::triggered, this, [this] { EnterConfiguration(); });
  connect(FActions.actViewLogs, &QAction::triggered, this, [this] { viewLogs(this, FServices->LogFolder()); });
  connect(FActions.actHelpAbout, &QAction::triggered, this, &TfrmQuayhostMain::ShowAbout);
  connect(FActions.actHelpContents, &QAction::triggered, this, &TfrmQuayhostMain::ShowUserGuide);
  // The dialog specs are built at each click, so they reflect the modules loaded at that moment.
  connect(FActions.actCLHelp, &QAction::triggered, this, [this] { ExecuteTaskDialog(this, UnattendedHelpSpec()); });
  connect(FActions.actShowLoadedPlugins, &QAction::triggered, this,
          [this] { ExecuteTaskDialog(this, LoadedPluginsSpec()); });
  connect(FActions.actConfigSave, &QAction::triggered, this, &TfrmQuayhostMain::SaveConfiguration);
  connect(FActions.actConfigCancel, &QAction::triggered, this, &TfrmQuayhostMain::CancelConfiguration);
  connect(FActions.actPluginStop, &QAction::triggered, this, [this] { FRunControl->StopCurrentIntegration(); });
  connect(FActions.actPluginPause, &QAction::triggered, this, [this] { FRunControl->PauseCurrentIntegration(); });
  connect(FActions.actPluginResume, &QAction::triggered, this, [this] { FRunControl->StartCurrentIntegration(); });
}

void TfrmQuayhostMain::CreateLayout() {
  auto* central = new QWidget(this);
  auto* centralLayout = new QVBoxLayout(central);
  centralLayout->setContentsMargins(0, 0, 0, 0);
  centralLayout->setSpacing(0);

  splMain = new QSplitter(Qt::Horizontal, central);
  splMain->setObjectName(QStringLiteral("splMain"));
  splMain->setChildrenCollapsible(false);

  pnlButtonBars = new TMainButtonBars(FActions, splMain);
  pgcMain = new QTabWidget(splMain);
  pgcMain->setObjectName(QStringLiteral("pgcMain"));
  shtLogMessages = new TLogPage(pgcMain);
  FConfigArea = new TConfigurationArea(*FServices, pgcMain);
  shtConfiguration = FConfigArea;
  pgcMain->addTab(shtLogMessages, QStringLiteral("Log Messages"));
  pgcMain->addTab(shtConfiguration, QStringLiteral("Configuration"));
  splMain->addWidget(pnlButtonBars);
  splMain->addWidget(pgcMain);
  // Only the tab area grows with the window; the button panel keeps its width.
  splMain->setStretchFactor(0, 0);
  splMain->setStretchFactor(1, 1);
  // These are only starting sizes; RestoreLayout replaces them with the saved width at start-up.
  splMain->setSizes({TMainButtonBars::kDesignedWidth, 700});

  FStatusDisplay = std::make_unique<TStatusDisplay>(statusBar(), central);
  centralLayout->addWidget(splMain, 1);
  centralLayout->addWidget(FStatusDisplay->ProgressBar());
  setCentralWidget(central);

  pnlLastRuns = new TLastRunsPanel(shtLogMessages);
  // The last-runs panel goes at the top of the log page, and only when that page's layout is a
  // QVBoxLayout.
  if (auto* logLayout = qobject_cast<QVBoxLayout*>(shtLogMessages->layout())) logLayout->insertWidget(0, pnlLastRuns);
  tmrRunState = new QTimer(this);
  tmrRunState->setObjectName(QStringLiteral("tmrRunState"));
  // The lock is polled every 3 s.
  tmrRunState->setInterval(3000);
  connect(tmrRunState, &QTimer::timeout, this, [this] {
    // wasBusy is taken before the early return, and only a change in the answer refreshes the
    // table.
    const bool wasBusy = FBusyElsewhere;
    // While this window holds the lock itself, for a run or for configuration, the poll does
    // nothing.
    if (FRunControl->RunHoldsLock() || FConfigHoldsLock) return;
    const bool busy = FServices->InstanceLockTakenElsewhere();
    // The table is read again when another process's run begins or ends.
    if (busy != wasBusy) RefreshRunState();
  });

  tmrStartup = new QTimer(this);
  tmrStartup->setObjectName(QStringLiteral("tmrStartup"));
  tmrStartup->setInterval(500);
  connect(tmrStartup, &QTimer::timeout, this, [this] {
    // The timer stops itself, so the start-up runs once.
    tmrStartup->stop();
    // This shows the log page and sets the bars. Its RefreshRunState returns early here, because
    // FStartedUp is still false.
    ShowLogArea();
    // RestoreLayout splits splMain's current width, so it runs here rather than in the
    // constructor.
    RestoreLayout();
    StartUp();
  });
  resize(1000, 640);
}

void TfrmQuayhostMain::HideTabs() {
  // The tab bar is hidden; the page shown follows the app state, not the user.
  pgcMain->tabBar()->hide();
  FConfigArea->HideTabs();
}

void TfrmQuayhostMain::SetAppState(TIntegrationAppState state) {
  // started is true only on the change into wapRunning from stopped or configuration. Resuming
  // from wapPaused, or setting wapRunning twice, does not refresh.
  const bool started = state == wapRunning && FCurrAppState != wapRunning && FCurrAppState != wapPaused;
  FCurrAppState = state;
  ApplyAppState();
  if (started) RefreshRunState();  // the row of the integration now running
}

void TfrmQuayhostMain::ApplyAppState() {
  pnlButtonBars->ShowBarFor(FCurrAppState);
  switch (FCurrAppState) {
    case wapConfig:
      pgcMain->setCurrentWidget(shtConfiguration);
      // Entering the configuration page is done through the configuration area on every switch to
      // wapConfig.
      FConfigArea->Enter();
      break;
    case wapStopped:
      unsetCursor();
      FActions.actFileExit->setEnabled(true);
      // The configuration stays closed while another process runs an integration.
      FActions.actFileConfig->setEnabled(!FBusyElsewhere);
      // The progress bar keeps showing the finished run until the next start hides it.
      break;
    case wapPaused:
      unsetCursor();
      FActions.actFileConfig->setEnabled(false);
      FActions.actPluginResume->setEnabled(true);
      FActions.actPluginPause->setEnabled(false);
      break;
    case wapRunning:
      setCursor(Qt::BusyCursor);
      // Settings stay as the run read them until it ends.
      FActions.actFileConfig->setEnabled(false);
      FActions.actPluginResume->setEnabled(false);
      FActions.actPluginPause->setEnabled(true);
      break;
  }
}

void TfrmQuayhostMain::RestoreLayout() {
  const int width = TMainButtonBars::SavedWidth();
  // The three bars share one panel, so they all take the width.
  splMain->setSizes({width, qMax(splMain->width() - width, 100)});
}

// The first splitter size is the button panel's width; a missing entry saves 0.
void TfrmQuayhostMain::SaveLayout() { TMainButtonBars::SaveWidth(splMain->sizes().value(0)); }

// ---------------------------------------------------------------------------------------
// Configuration area

bool TfrmQuayhostMain::EnterConfiguration() {
  // Settings are edited and saved under the lock, so a scheduled run never reads them half
  // saved and a save never moves back a last-export time that a run has just written.
  if (!FConfigHoldsLock) {
    // The lock is taken only once; entering again while it is held skips straight to the state
    // change.
    if (!FServices->HoldInstanceLock()) {
      const QString text = QStringLiteral(
          "The configuration cannot be opened now: another Quayhost process is running "
          "an integration. Open it again when that has ended.");
      LogMessage(text, TLogLevel::llWarning, kMain);
      // The box is opened non-modally and deletes itself on close, so the method returns false at
      // once.
      auto* box = new QMessageBox(QMessageBox::Information, kProgramTitle, text, QMessageBox::Ok, this);
      box->setObjectName(QStringLiteral("dlgConfigurationBusy"));
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->open();
      // The refresh lets the buttons show that another process is busy.
      RefreshRunState();
      return false;
    }
    FConfigHoldsLock = true;
  }
  SetAppState(wapConfig);
  return true;
}

void TfrmQuayhostMain::ReleaseConfigurationLock() {
  // Releasing is idempotent, so every path that leaves the configuration may call it.
  if (!FConfigHoldsLock) return;
  FConfigHoldsLock = false;
  FServices->ReleaseInstanceLock();
}

void TfrmQuayhostMain::SaveConfiguration() {
  // The settings are saved while the lock is still held; ShowLogArea releases it afterwards.
  FConfigArea->Save();
  ShowLogArea();
}

// Cancelling only leaves the page; nothing is saved.
void TfrmQuayhostMain::CancelConfiguration() { ShowLogArea(); }

void TfrmQuayhostMain::ShowLogArea() {
  pgcMain->setCurrentWidget(shtLogMessages);
  pnlButtonBars->LeaveConfiguration();
  // Every way out of the configuration page releases the lock taken by EnterConfiguration.
  ReleaseConfigurationLock();
  RefreshRunState();
}

// ---------------------------------------------------------------------------------------
// Help

void TfrmQuayhostMain::ShowHelpMenu() { pnlButtonBars->PopupHelpMenu(); }

TTaskDialogSpec TfrmQuayhostMain::AboutDialogSpec() const {
  return aboutDialogSpec(AppVersion(), FServices->AppSettings().ShowDev());
}

void TfrmQuayhostMain::ShowAbout() {
  // Only the About dialog's show-loaded-modules result opens the loaded-modules dialog; every
  // other result just closes it.
  if (ExecuteTaskDialog(this, AboutDialogSpec()) == kShowLoadedModulesResult) FActions.actShowLoadedPlugins->trigger();
}

TTaskDialogSpec TfrmQuayhostMain::UserGuideMissingSpec() const { return userGuideMissingSpec(); }

QString TfrmQuayhostMain::UserGuideFile() const {
  // This returns empty when the help file does not exist, so ShowUserGuide shows the missing-guide
  // dialog instead.
  return QFileInfo::exists(FServices->HelpFile()) ? FServices->HelpFile() : QString();
}

void TfrmQuayhostMain::ShowUserGuide() {
  // The guide, not whichever module help file was opened last.
  FHelpFile = FServices->HelpFile();
  const QString guide = UserGuideFile();
  if (!guide.isEmpty())
    Platform::openWithDesktop(guide);
  else
    ExecuteTaskDialog(this, UserGuideMissingSpec());
}

TTaskDialogSpec TfrmQuayhostMain::UnattendedHelpSpec() const { return unattendedHelpSpec(CLHelp()); }

TTaskDialogSpec TfrmQuayhostMain::LoadedPluginsSpec() const {
  return loadedPluginsSpec(FServices->Registry().ModuleManager());
}

void TfrmQuayhostMain::closeEvent(QCloseEvent* event) {
  // A run still going is stopped and waited for, so modules unload with no worker.
  FRunControl->StopAllIntegrationsAndWait();
  event->accept();
}
