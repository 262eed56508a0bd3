// The host's main window: start-up, logging, the module registry, run control of the
// integrations, the configuration area and the unattended command-line mode. The window
// is the host object the integrations notify (IProcessNotify).
#pragma once

#include "host/uAppLogger.h"
#include "framework/uPluginIntf.h"
#include "host/uTaskDialog.h"

#include <QLocale>
#include <QMainWindow>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QLineEdit;
class QMenu;
class QProgressBar;
class QSplitter;
class QTabWidget;
class QTimer;
class TAppSettings;
class TCategoryButtonBar;
class THYModule;
class THYModuleManager;
class TLogSettings;

namespace Platform {
class TFileLock;
}

// The view state of the main window.
enum TIntegrationAppState : std::uint8_t { wapConfig = 0, wapStopped = 1, wapPaused = 2, wapRunning = 3 };

// How the program was started.
struct TStartOptions {
  // The program file; the data folder, the INI file, the log files and the user guide
  // are named after its base name, and its folder holds "plugins".
  QString ProgramFile;
  // The command-line parameters after the program name; any parameter means unattended.
  QStringList Parameters;
  // Only load the modules to list their command-line options (no logging, no lock,
  // no run).
  bool ListOptionsOnly = false;
};

class TfrmQuayhostMain : public QMainWindow, public IProcessNotify, public IHostRunMode, public IErrorText {
  Q_OBJECT

public:
  // Binds a command-line word to an integration's action.
  class TCLAction {
  public:
    QString CommandLine;
    QAction* CLAction = nullptr;
  };

  // Creates the window. Unattended, the whole run happens here: afterwards
  // TerminateRequested() is true and ExitCode() tells the outcome.
  explicit TfrmQuayhostMain(const TStartOptions& options, QWidget* parent = nullptr);
  // Stops a running integration and waits for it, unloads the modules, logs "Close down"
  // and writes every queued log line.
  ~TfrmQuayhostMain() override;

  // IInterface: the window is not counted (its owner frees it).
  HRESULT QueryInterface(const TGUID& iid, void** object) noexcept override;
  std::uint32_t AddRef() noexcept override { return 1; }
  std::uint32_t Release() noexcept override { return 1; }
  // IHostRunMode: unattended runs may not wait for a person's answer.
  HRESULT GetUnattended(bool* value) noexcept override;
  // IProcessNotify: each catches its own errors and returns a failure status.
  HRESULT ProcessStarted(INonVisualIntegrationPlugin* APlugin) noexcept override;
  HRESULT ProcessPaused(INonVisualIntegrationPlugin* APlugin) noexcept override;
  HRESULT ProcessResumed(INonVisualIntegrationPlugin* APlugin) noexcept override;
  HRESULT ProcessAborted(INonVisualIntegrationPlugin* APlugin, const char16_t* AMessage) noexcept override;
  HRESULT ProcessCanceled(INonVisualIntegrationPlugin* APlugin) noexcept override;
  HRESULT ProcessFinished(INonVisualIntegrationPlugin* APlugin) noexcept override;
  HRESULT ProcessCountChanged(INonVisualIntegrationPlugin* APlugin) noexcept override;
  HRESULT ProcessTotalChanged(INonVisualIntegrationPlugin* APlugin) noexcept override;
  HRESULT PluginLogMessage(INonVisualIntegrationPlugin* APlugin, const char16_t* AMessage) noexcept override;
  HRESULT PluginCurrStatusMessage(INonVisualIntegrationPlugin* APlugin, const char16_t* AMessage) noexcept override;
  HRESULT PluginWarningMessage(INonVisualIntegrationPlugin* APlugin, const char16_t* AMessage) noexcept override;
  HRESULT PluginErrorMessage(INonVisualIntegrationPlugin* APlugin, const char16_t* AMessage) noexcept override;
  HRESULT PluginDebugMessage(INonVisualIntegrationPlugin* APlugin, const char16_t* AMessage) noexcept override;
  // IErrorText: the text of the last failure a notification returned.
  HRESULT GetLastErrorText(char16_t** text) noexcept override { return FNotifyErrors.GetLastErrorText(text); }

  // View state.
  void SetAppState(TIntegrationAppState state);
  TIntegrationAppState AppState() const { return FCurrAppState; }

  // The one logging entry point. Debug lines only while DebugInfo is on.
  void LogMessage(const QString& text, TLogLevel level, const QString& tag);
  // Waits until every line logged so far has been written.
  void FlushLog();

  // Status bar and progress bar.
  QString ProcessName() const;
  void SetProcessName(const QString& value);
  void SetProcessCount(int value);       // "%d %s" with the current integration's plural noun
  void SetProgressCount(int value);      // only while the progress bar is visible
  void SetProcessStatus(const QString& value);
  void SetCurrStatus(const QString& value);

  const QString& AppDataPath() const { return FAppDataPath; }
  const QString& AppConfigFilename() const { return FAppConfigFilename; }
  const QString& PluginPath() const { return FPluginPath; }
  const QString& AppVersion() const { return FAppVersion; }
  const QString& AppTitle() const { return FAppTitle; }
  bool UnattendedMode() const { return FUnattendedMode; }
  bool StartedUp() const { return FStartedUp; }
  // Whether the window asked the program to end, and with which exit code.
  bool TerminateRequested() const { return FTerminateRequested; }
  int ExitCode() const;
  // The lines of the unattended help text.
  const QStringList& CLHelp() const { return FCLHelp; }
  const std::vector<TIntegrationPluginRef>& IntegrationPlugins() const { return FIntegrationPluginList; }
  const TIntegrationPluginRef& CurrentIntegration() const { return FCurrentIntegrationPlugin; }

  // "1.6.5.65" -> "1.6.5"; fewer than three dots: unchanged.
  static QString ShortVersion(const QString& fileVersion);

  // The dialogs, as the actions show them.
  TTaskDialogSpec AboutDialogSpec() const;
  TTaskDialogSpec UserGuideMissingSpec() const;
  TTaskDialogSpec UnattendedHelpSpec() const;
  TTaskDialogSpec LoadedPluginsSpec() const;

  // Run control (the actions call these).
  void SelectIntegration(QAction* action);
  void StartCurrentIntegration();
  void PauseCurrentIntegration();
  void StopCurrentIntegration();
  // Unattended: runs every integration whose word matches parameter ("-" + word, any
  // letter case), one after the other. False when nothing matched.
  bool RunCommandLineParam(const QString& parameter);

  // Configuration area.
  void ShowLogArea();
  void SaveConfiguration();
  void CancelConfiguration();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  // The administrator's text of an error of ours, or the library's text of any other.
  static QString ErrorMessage(const std::exception& error);

  // Start-up.
  void FormCreate();
  void ReadAppVersion();
  void InitAppPaths();
  void LoadAppSettings();
  void StartUp();
  void SetAppTitle();
  void InitLogger();
  void LogStartup();
  bool CheckSingleInstance();
  void RequestTerminate(int exitCode);

  // Window.
  void CreateActions();
  void CreateLayout();
  QWidget* CreateLogPage();
  QWidget* CreateConfigurationPage();
  QWidget* CreateGeneralPage();
  void CreateHelpMenu();
  void HideTabs();
  void LoadStyles();
  void StyleChosen(const QString& styleName);
  void ApplyAppState();
  void RestoreLayout();
  void SaveLayout();
  void LoadConfigPages();
  void ShowHelpMenu();
  void ShowAbout();
  void ShowUserGuide();
  void ShowUnattendedHelp();
  void ShowLoadedPlugins();
  void ViewLogs();
  void AddLogListLine(const QString& line);

  // Module registry.
  void LoadPlugins();
  void UnloadPlugins();
  void ModuleBeforeLoad(const QString& fileName);
  void ModuleLoadError(const QString& fileName, const QString& message);
  void ModuleAfterLoad(const THYModule& module);
  void AddIntegrationPlugin(const QString& factoryName, const TIntf<INonVisualIntegrationPlugin>& plugin);
  void AddHelpPlugin(const TIntf<IIntegrationHelpPlugin>& plugin);
  void AddConfigPlugin(const QString& factoryName, const TIntf<IHYVisualPlugin>& plugin);
  QAction* CreateIntegrationAction(const QString& caption, int tag, int imageIndex);
  void AddCLAction(QAction* action, const QString& word);
  void AddCLHelp(const QString& factoryName, const QString& word, const QString& description);

  // Run control.
  void PluginStatusTick();
  void WaitUntilStopped(const TIntegrationPluginRef& plugin);
  void StopAllIntegrationsAndWait();
  // The common end of a run: stopped view, timer off, status word, status text emptied.
  void RunEnded(const QString& status, bool failed);
  HRESULT Notify(INonVisualIntegrationPlugin* APlugin, const std::function<void(const TIntegrationPluginRef&)>& handler) noexcept;

  // Paths and start.
  QString FProgramFile;
  QString FProgramBaseName;
  QStringList FParameters;
  bool FListOptionsOnly;
  QString FAppDataPath;
  QString FAppConfigFilename;
  QString FPluginPath;
  QString FAppVersion;
  QString FAppTitle;
  QString FHelpFile;
  QLocale FAppFormatSettings;
  bool FUnattendedMode = false;
  bool FirstCLAction = true;
  bool FStartedUp = false;
  TIntegrationAppState FCurrAppState = wapStopped;

  // Outcome for the exit code.
  bool FTerminateRequested = false;
  bool FRunFailed = false;
  bool FUnknownParameter = false;

  std::unique_ptr<TAppSettings> FAppSettings;
  std::unique_ptr<TLogSettings> FLogSettings;
  std::unique_ptr<TAppLogger> FLogger;
  std::unique_ptr<Platform::TFileLock> FAppMutex;
  TErrorTextKeeper FNotifyErrors;

  // Registry.
  std::unique_ptr<THYModuleManager> FModuleManager;
  std::vector<TIntegrationPluginRef> FIntegrationPluginList;
  std::vector<TConfigurationPluginRef> FConfigPluginList;
  QStringList FPluginHelpList;
  TIntegrationPluginRef FCurrentIntegrationPlugin;
  std::vector<std::unique_ptr<TCLAction>> FCLActionList;
  QStringList FCLHelp;
  QList<QAction*> FPluginActions;  // integration and help actions, owned by the window
  int FCatCurrX = 0;
  int FCatCurrY = 0;

  // Actions.
  QAction* actFileExit = nullptr;
  QAction* actPopupHelp = nullptr;
  QAction* actFileConfig = nullptr;
  QAction* actViewLogs = nullptr;
  QAction* actHelpAbout = nullptr;
  QAction* actHelpContents = nullptr;
  QAction* actCLHelp = nullptr;
  QAction* actShowLoadedPlugins = nullptr;
  QAction* actConfigSave = nullptr;
  QAction* actConfigCancel = nullptr;
  QAction* actPluginStop = nullptr;
  QAction* actPluginPause = nullptr;
  QAction* actPluginResume = nullptr;

  // Widgets (owned by Qt's parent chain).
  QSplitter* splMain = nullptr;
  QWidget* pnlButtonBars = nullptr;
  TCategoryButtonBar* catMenuItems = nullptr;
  TCategoryButtonBar* catConfig = nullptr;
  TCategoryButtonBar* catIntegration = nullptr;
  QTabWidget* pgcMain = nullptr;
  QWidget* shtLogMessages = nullptr;
  QWidget* shtConfiguration = nullptr;
  QListWidget* lbLog = nullptr;
  QLineEdit* edtLogDetail = nullptr;
  QListWidget* lbConfigSections = nullptr;
  QTabWidget* pgcConfig = nullptr;
  QComboBox* cmbStyles = nullptr;
  QLabel* lnkAppDataPath = nullptr;
  QProgressBar* pbProgress = nullptr;
  QLabel* FStatusPanels[3] = {nullptr, nullptr, nullptr};
  QMenu* pmHelp = nullptr;
  QTimer* tmrStartup = nullptr;
  QTimer* tmrPluginStatus = nullptr;
};
