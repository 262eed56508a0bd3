// Run control of the integrations, without widgets: selecting, starting, pausing,
// resuming and stopping the current integration, waiting for a run to end, and the
// host's IProcessNotify, which logs each notification and tells the view (the window,
// when there is one) what to show.
#pragma once

#include "framework/uPluginIntf.h"
#include "host/uAppLogger.h"
#include "host/uRunRecord.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>

class TAppServices;

// The view state of the main window.
enum TIntegrationAppState : std::uint8_t { wapConfig = 0, wapStopped = 1, wapPaused = 2, wapRunning = 3 };

// What a view shows of the runs. Every call comes on the main thread.
class IRunView {
public:
  virtual ~IRunView() = default;
  virtual void SetAppState(TIntegrationAppState state) = 0;
  virtual void SetProcessName(const QString& value) = 0;    // status panel 0
  virtual void SetProcessStatus(const QString& value) = 0;  // status panel 1
  virtual void SetCurrStatus(const QString& value) = 0;     // status panel 2
  // A new run begins: the progress bar is hidden and emptied.
  virtual void ResetProgress() = 0;
  // The integration announced its total: the bar shows it.
  virtual void SetProgressTotal(int value) = 0;
  virtual void SetProgressCount(int value) = 0;
  // Once a second while a run is active: the records done and the announced total (0:
  // none yet), for the rate and the time left.
  virtual void ShowRunProgress(int count, int total) {
    Q_UNUSED(count);
    Q_UNUSED(total);
  }
  // A run ended and its entry of the run record was written (or could not be).
  virtual void RunRecorded() {}
};

class TRunControl : public IProcessNotify, public IHostRunMode, public IHostRunOptions, public IErrorText {
public:
  // view may be null (nothing shown). unattended: the answer to IHostRunMode.
  TRunControl(TAppServices& services, IRunView* view, bool unattended);
  virtual ~TRunControl();
  TRunControl(const TRunControl&) = delete;
  TRunControl& operator=(const TRunControl&) = delete;

  // The one status timer, for the view's tests of its state.
  QTimer& StatusTimer() { return FStatusTimer; }

  // Makes integration index current, logs it and starts it; an index outside the
  // registry's list (or an empty entry) does nothing.
  void SelectIntegration(int index);
  void StartCurrentIntegration();
  void PauseCurrentIntegration();
  void StopCurrentIntegration();
  // Waits, dispatching events, until plugin is stopped. A termination request on the way
  // stops the run in order and counts as a failed run.
  void WaitUntilStopped(const TIntegrationPluginRef& plugin);
  // Stops every running or paused integration and waits for each.
  void StopAllIntegrationsAndWait();
  // How the runs of this start go (dry run, since); the default is a normal run.
  void SetRunOptions(const TIntegrationRunOptions& options);
  // How often an unattended run logs its records done and rate (a long run shows it is
  // alive in the log); tests shorten it.
  void SetProgressLogInterval(int milliseconds) { FProgressLogIntervalMs = milliseconds; }
  // Whether this process runs an integration now (and so holds the instance lock for it).
  bool RunHoldsLock() const { return FRunHoldsLock; }
  // Drops the current integration (before the modules unload).
  void Clear() { FCurrentIntegrationPlugin = TIntegrationPluginRef(); }

  const TIntegrationPluginRef& CurrentIntegration() const { return FCurrentIntegrationPlugin; }
  // The caption of the selected integration, trimmed.
  const QString& ProcessName() const { return FProcessName; }

  // IInterface: not counted (its owner frees it).
  HRESULT QueryInterface(const TGUID& iid, void** object) noexcept override;
  std::uint32_t AddRef() noexcept override { return 1; }
  std::uint32_t Release() noexcept override { return 1; }
  // IHostRunMode: unattended runs may not wait for a person's answer.
  HRESULT GetUnattended(bool* value) noexcept override;
  // IHostRunOptions: the options above; a run's figures go into the run record.
  HRESULT GetRunOptions(TIntegrationRunOptions* value) noexcept override;
  HRESULT SetRunFigures(INonVisualIntegrationPlugin* APlugin, const TIntegrationRunFigures* value) noexcept override;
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

private:
  void PluginStatusTick();
  void Log(const QString& text, TLogLevel level);
  // The common end of a run: stopped view, timer off, status word, status text emptied.
  void RunEnded(const QString& status, bool failed);
  // Writes the run's entry of the run record; a failure to write it is logged.
  void RecordRunEnd(const TIntegrationPluginRef& plugin, const QString& status, const QString& abortReason);
  // The lock of the data folder for a run of this window; false (logged) when another
  // process holds it.
  bool HoldLockForRun(const TIntegrationPluginRef& plugin);
  void ReleaseRunLock();
  void LogProgress(int count);
  void RecordFailedStart(const TIntegrationPluginRef& plugin, const QString& reason);
  HRESULT Notify(INonVisualIntegrationPlugin* APlugin,
                 const std::function<void(const TIntegrationPluginRef&)>& handler) noexcept;

  TAppServices& FServices;
  IRunView* FView;
  bool FUnattendedMode;
  TIntegrationPluginRef FCurrentIntegrationPlugin;
  QString FProcessName;
  QTimer FStatusTimer;  // tmrPluginStatus
  TErrorTextKeeper FNotifyErrors;
  TIntegrationRunOptions FRunOptions;
  TRunRecorder FRunRecorder;
  bool FRunHoldsLock = false;
  int FProgressLogIntervalMs = 60000;
  QElapsedTimer FRunClock;        // since the run started
  qint64 FLastProgressLogMs = 0;  // FRunClock's reading at the last progress line
};
