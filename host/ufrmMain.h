// The host's main window, only the window: it lays out the button panel, the log page,
// the configuration area and the status display (each in its own unit), switches the view
// states and shows the dialogs. The program's services and run control live in their own
// units; the window owns one of each and shows what they do. Unattended runs, the option
// list and the checks never create the window (uHeadlessHost).
#pragma once

#include "host/uAppServices.h"
#include "host/uMainActions.h"
#include "host/uRunControl.h"
#include "host/uTaskDialog.h"

#include <QMainWindow>
#include <QStringList>
#include <memory>
#include <vector>

class QAction;
class QSplitter;
class QTabWidget;
class QTimer;
class TConfigurationArea;
class TMainButtonBars;
class TLogPage;
class TStatusDisplay;
class TLastRunsPanel;

class TfrmQuayhostMain : public QMainWindow, private IRunView {
  Q_OBJECT

public:
  // Creates the window for options.ProgramFile; the start-up (logger, modules) follows
  // from the event loop, after which StartedUp() is true. The window runs only what is
  // clicked: the run options of the command line are not its business.
  explicit TfrmQuayhostMain(const TStartOptions& options, QWidget* parent = nullptr);
  // Stops a running integration and waits for it, unloads the modules, logs "Close down"
  // and writes every queued log line.
  ~TfrmQuayhostMain() override;

  TAppServices& Services() { return *FServices; }
  TRunControl& RunControl() { return *FRunControl; }

  // View state.
  void SetAppState(TIntegrationAppState state) override;
  TIntegrationAppState AppState() const { return FCurrAppState; }

  // The services' logging entry point.
  void LogMessage(const QString& text, TLogLevel level, const QString& tag) { FServices->LogMessage(text, level, tag); }
  void FlushLog() { FServices->FlushLog(); }

  // Status bar; reading the process name returns panel 0.
  QString ProcessName() const;

  const QString& AppDataPath() const { return FServices->AppDataPath(); }
  const QString& AppConfigFilename() const { return FServices->AppConfigFilename(); }
  const QString& PluginPath() const { return FServices->PluginPath(); }
  const QString& AppVersion() const { return FServices->AppVersion(); }
  const QString& AppTitle() const { return FAppTitle; }
  bool StartedUp() const { return FStartedUp; }
  const QStringList& CLHelp() const { return FServices->Registry().CLHelp(); }
  const std::vector<TIntegrationPluginRef>& IntegrationPlugins() const {
    return FServices->Registry().IntegrationPlugins();
  }
  const TIntegrationPluginRef& CurrentIntegration() const { return FRunControl->CurrentIntegration(); }

  static QString ShortVersion(const QString& fileVersion) { return TAppServices::ShortVersion(fileVersion); }

  // The dialogs, as the actions show them.
  TTaskDialogSpec AboutDialogSpec() const;
  TTaskDialogSpec UserGuideMissingSpec() const;
  // What Help -> User Guide opens: the PDF named after the program beside it; empty when
  // there is none (the "Sorry" dialog shows instead).
  QString UserGuideFile() const;
  TTaskDialogSpec UnattendedHelpSpec() const;
  TTaskDialogSpec LoadedPluginsSpec() const;

  // Run control from an integration's action (its tag is the integration's index).
  void SelectIntegration(QAction* action);

  // Configuration area. Entering takes the data folder's lock (settings are saved under
  // it); false, with the reason logged and shown, when another process holds it.
  bool EnterConfiguration();
  void ShowLogArea();
  void SaveConfiguration();
  void CancelConfiguration();

  // The last runs table read again, and whether another process runs an integration now
  // (this window then starts none). Also done when the window gets the focus, when a run
  // ends and every few seconds while the window is idle.
  void RefreshRunState();
  bool BusyElsewhere() const { return FBusyElsewhere; }
  // The rate panel's text ("120 Customers/s, about 4 min left").
  QString RateText() const;

protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  // IRunView
  void SetProcessName(const QString& value) override;
  void SetProcessStatus(const QString& value) override;
  void SetCurrStatus(const QString& value) override;
  void ResetProgress() override;
  void SetProgressTotal(int value) override;
  void SetProgressCount(int value) override;  // only while the progress bar is visible
  void ShowRunProgress(int count, int total) override;
  void RunRecorded() override;
  void ReleaseConfigurationLock();
  void ApplyBusyElsewhere();

  // Start-up.
  void FormCreate();
  void StartUp();

  // Window.
  void ConnectActions();
  void CreateLayout();
  void HideTabs();
  void ApplyAppState();
  void RestoreLayout();
  void SaveLayout();
  void ShowHelpMenu();
  void ShowAbout();
  void ShowUserGuide();

  // The registry's hooks: what each plug-in becomes in the window.
  void LoadPlugins();
  void UnloadPlugins();
  void AddIntegrationButton(int index, const QString& caption, TIntegrationKind kind);
  void AddHelpEntry(int helpIndex, const QString& caption);

  std::unique_ptr<TStatusDisplay> FStatusDisplay;  // declared first: it outlives run control, which reports to it
  std::unique_ptr<TAppServices> FServices;
  std::unique_ptr<TRunControl> FRunControl;
  QString FAppTitle;
  QString FHelpFile;
  bool FStartedUp = false;
  TIntegrationAppState FCurrAppState = wapStopped;
  QList<QAction*> FPluginActions;  // integration and help actions, owned by the window

  TMainActions FActions;

  // Widgets (owned by Qt's parent chain).
  QSplitter* splMain = nullptr;
  TMainButtonBars* pnlButtonBars = nullptr;
  QTabWidget* pgcMain = nullptr;
  TLogPage* shtLogMessages = nullptr;
  QWidget* shtConfiguration = nullptr;
  TConfigurationArea* FConfigArea = nullptr;  // shtConfiguration
  QTimer* tmrStartup = nullptr;
  TLastRunsPanel* pnlLastRuns = nullptr;
  QTimer* tmrRunState = nullptr;  // looks whether another process runs, while idle
  bool FBusyElsewhere = false;
  bool FConfigHoldsLock = false;
};
