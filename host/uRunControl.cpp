/*
 * Drives the current integration plug-in through start, pause, resume and stop, and turns the
 * plug-in's IProcessNotify callbacks into log lines, view updates and run-record entries. A new
 * run takes the instance lock through HoldLockForRun. The lock is given back by ReleaseRunLock
 * after RecordRunEnd has written the run's entry, or when the start fails. FStatusTimer polls the
 * plug-in once a second while a run is active, and the start, pause and resume notifications
 * switch it on and off. Every callback goes through Notify, which wraps the raw plug-in pointer
 * and turns a thrown error into a returned status whose text GetLastErrorText gives.
 */
#include "host/uRunControl.h"

#include "framework/uDateTime.h"
#include "framework/uExceptions.h"
#include "framework/uPlatform.h"
#include "host/uAppServices.h"
#include "host/uHostPrivate.h"

#include <QCoreApplication>

using namespace HostPrivate;

// The recorder made here always has dry run off; SetRunOptions replaces it. The timer gets its
// one-second interval and handler here but is only started when a run begins.
TRunControl::TRunControl(TAppServices& services, IRunView* view, bool unattended)
    : FServices(services),
      FView(view),
      FUnattendedMode(unattended),
      FRunRecorder(RunRecord::FileName(services.AppDataPath()), false) {
  FStatusTimer.setObjectName(QStringLiteral("tmrPluginStatus"));
  FStatusTimer.setInterval(1000);
  QObject::connect(&FStatusTimer, &QTimer::timeout, [this] { PluginStatusTick(); });
}

TRunControl::~TRunControl() { FStatusTimer.stop(); }

// A fresh recorder for the same file is built so that its dry-run flag follows options.DryRun.
void TRunControl::SetRunOptions(const TIntegrationRunOptions& options) {
  FRunOptions = options;
  FRunRecorder = TRunRecorder(RunRecord::FileName(FServices.AppDataPath()), options.DryRun);
}

void TRunControl::Log(const QString& text, TLogLevel level) { FServices.LogMessage(text, level, kMain); }

// ---------------------------------------------------------------------------------------
// Run control

void TRunControl::SelectIntegration(int index) {
  const auto& plugins = FServices.Registry().IntegrationPlugins();
  // With three plug-ins, an index of -1 or 3 returns without changing the current integration.
  if (index < 0 || index >= static_cast<int>(plugins.size())) return;
  const TIntegrationPluginRef& plugin = plugins[static_cast<std::size_t>(index)];
  if (!plugin) return;
  FCurrentIntegrationPlugin = plugin;
  // If the caption cannot be read, the name stays empty, but the integration is still made current
  // and started.
  try {
    FProcessName = plugin.displayName().trimmed();
  } catch (const std::exception& error) {
    FProcessName.clear();
    Log(ExceptionText(error), TLogLevel::llError);
  }
  if (FView) FView->SetProcessName(FProcessName);
  Log(QStringLiteral("Integration: ") + FProcessName, TLogLevel::llInfo);
  StartCurrentIntegration();
}

// Picks the action from the plug-in's state: a paused one resumes, a running one is only logged,
// and a stopped one begins a new run under the instance lock.
void TRunControl::StartCurrentIntegration() {
  if (!FCurrentIntegrationPlugin) return;
  const TIntegrationPluginRef plugin = FCurrentIntegrationPlugin;
  try {
    switch (plugin.pluginState()) {
      case nvpPaused:
        plugin.resume();
        break;
      case nvpRunning:
        Log(plugin.displayName() + QStringLiteral(" is already started"), TLogLevel::llInfo);
        break;
      case nvpStopped:
        // When the lock is refused, HoldLockForRun has already logged the reason and updated the
        // view, so the plug-in simply stays stopped.
        if (!HoldLockForRun(plugin)) return;
        if (FView) FView->ResetProgress();
        // The settings file and data path are handed over before start() so the plug-in has them
        // from the first moment of the run.
        plugin.setAppIniFilename(FServices.AppConfigFilename());
        plugin.setAppDataPath(FServices.AppDataPath());
        plugin.start();
        // A run that ended inside Start (it could not begin) has nothing to poll.
        if (plugin.pluginState() != nvpStopped)
          FStatusTimer.start();
        else
          ReleaseRunLock();
        break;
    }
  } catch (const std::exception& error) {
    // Any throw in the switch, including one from resume(), counts as a failed run. It drops the
    // lock (a no-op when not held) and ends a record entry left marked running.
    FServices.NoteRunFailed();
    ReleaseRunLock();
    Log(ExceptionText(error), TLogLevel::llError);
    RecordFailedStart(plugin, ExceptionText(error));
  }
}

// A start that failed after the run was recorded as RUNNING ends its entry, so the record
// does not show a run that never ends.
void TRunControl::RecordFailedStart(const TIntegrationPluginRef& plugin, const QString& reason) {
  try {
    // Only an entry still marked running for a plug-in that is now stopped is ended. The caller is
    // already in a catch, so errors here are only logged.
    if (FRunRecorder.Running(plugin.displayName()) && plugin.pluginState() == nvpStopped)
      RecordRunEnd(plugin, QStringLiteral("ABORTED"), reason);
  } catch (const std::exception& error) {
    Log(ExceptionText(error), TLogLevel::llError);
  }
}

bool TRunControl::HoldLockForRun(const TIntegrationPluginRef& plugin) {
  // A lock already held is reused without asking FServices again. This keeps one hold to one
  // ReleaseInstanceLock.
  if (FRunHoldsLock) return true;
  if (!FServices.HoldInstanceLock()) {
    const QString text =
        plugin.displayName() + QStringLiteral(
                                   " was not started: another Quayhost process is running an integration or "
                                   "saving its settings. Start it again when that has ended.");
    Log(text, TLogLevel::llWarning);
    if (FView) {
      FView->SetProcessStatus(QStringLiteral("Not started"));
      FView->SetCurrStatus(QStringLiteral("Another Quayhost process is running an integration"));
    }
    return false;
  }
  FRunHoldsLock = true;
  return true;
}

void TRunControl::ReleaseRunLock() {
  // Releasing when nothing is held does nothing, so the failure paths and RecordRunEnd can each
  // call this without tracking who released first.
  if (!FRunHoldsLock) return;
  FRunHoldsLock = false;
  FServices.ReleaseInstanceLock();
}

void TRunControl::LogProgress(int count) {
  // Unattended runs count no total: the log shows a long run is alive and how fast it goes.
  if (!FUnattendedMode || !FRunClock.isValid()) return;
  const qint64 now = FRunClock.elapsed();
  // ProcessStarted resets FLastProgressLogMs to 0. With the default 60000 ms interval, the first
  // line appears at the first tick at least a minute into the run.
  if (now - FLastProgressLogMs < FProgressLogIntervalMs) return;
  FLastProgressLogMs = now;
  // The now > 0 guard avoids a division by zero. Example: 1200 records at 60000 ms give 20 per
  // second, shown as "20"; 300 records give 5.0, shown with one decimal as "5.0".
  const double perSecond = now > 0 ? count * 1000.0 / static_cast<double>(now) : 0.0;
  FServices.LogMessage(QStringLiteral("Progress: %1 %2 done, %3 per second")
                           .arg(count)
                           .arg(FCurrentIntegrationPlugin.itemsName())
                           .arg(perSecond, 0, 'f', perSecond < 10 ? 1 : 0),
                       TLogLevel::llInfo, FProcessName);
}

// Only a running plug-in is paused. Polling stops here at once, and ProcessResumed starts it
// again.
void TRunControl::PauseCurrentIntegration() {
  if (!FCurrentIntegrationPlugin) return;
  try {
    if (FCurrentIntegrationPlugin.pluginState() != nvpRunning) return;
    FStatusTimer.stop();
    Log(QStringLiteral("Pausing integration: ") + FProcessName, TLogLevel::llInfo);
    FCurrentIntegrationPlugin.pause();
  } catch (const std::exception& error) {
    Log(ExceptionText(error), TLogLevel::llError);
  }
}

void TRunControl::StopCurrentIntegration() {
  if (!FCurrentIntegrationPlugin) return;
  try {
    const ENonVisualPluginState state = FCurrentIntegrationPlugin.pluginState();
    // Only a paused or running plug-in is asked to stop; any other state returns without logging.
    if (state != nvpPaused && state != nvpRunning) return;
    FStatusTimer.stop();
    Log(QStringLiteral("Stopping integration: ") + FProcessName, TLogLevel::llInfo);
    FCurrentIntegrationPlugin.stop();
  } catch (const std::exception& error) {
    Log(ExceptionText(error), TLogLevel::llError);
  }
}

// Maps only the stopped and paused states to the view; ProcessStarted and ProcessResumed set the
// running state. The bar gets count and total only while running, and LogProgress applies its own
// unattended and clock checks.
void TRunControl::PluginStatusTick() {
  if (!FCurrentIntegrationPlugin) return;
  try {
    const ENonVisualPluginState state = FCurrentIntegrationPlugin.pluginState();
    if (FView && state == nvpStopped)
      FView->SetAppState(wapStopped);
    else if (FView && state == nvpPaused)
      FView->SetAppState(wapPaused);
    const int count = FCurrentIntegrationPlugin.processCount();
    if (FView) FView->SetProcessStatus(QStringLiteral("%1 %2").arg(count).arg(FCurrentIntegrationPlugin.itemsName()));
    if (FView && state == nvpRunning) FView->ShowRunProgress(count, FCurrentIntegrationPlugin.maxProcessCount());
    LogProgress(count);
  } catch (const std::exception& error) {
    // Once is enough: a plug-in that cannot answer would fill the log every second.
    FStatusTimer.stop();
    Log(ExceptionText(error), TLogLevel::llError);
  }
}

void TRunControl::WaitUntilStopped(const TIntegrationPluginRef& plugin) {
  // The worker's synchronous calls and its end reach this thread as events; the timer
  // makes sure the wait looks at the state again even when nothing else arrives.
  QTimer wake;
  // The 50 ms timer wakes the WaitForMoreEvents call below at least that often, so the state and
  // the termination flag are checked again even when no other event comes.
  wake.start(50);
  // The termination request stays set on later loops. This flag makes NoteRunFailed and stop()
  // happen once.
  bool stopAsked = false;
  for (;;) {
    try {
      if (plugin.pluginState() == nvpStopped) return;
      // The program is being ended (a scheduler's time limit, a service stop): stop the
      // run in order so that nothing half done is recorded, and let the program close.
      if (Platform::terminationRequested() && !stopAsked) {
        stopAsked = true;
        Log(QStringLiteral("Termination requested: stopping the run"), TLogLevel::llWarning);
        FServices.NoteRunFailed();
        plugin.stop();
      }
    } catch (const std::exception& error) {
      Log(ExceptionText(error), TLogLevel::llError);
      // If the state cannot be read, the wait ends instead of looping forever.
      return;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

void TRunControl::StopAllIntegrationsAndWait() {
  // All stops are asked for first and waited for afterwards, so the plug-ins wind down together
  // rather than one after another.
  std::vector<TIntegrationPluginRef> stopping;
  for (const TIntegrationPluginRef& plugin : FServices.Registry().IntegrationPlugins()) {
    try {
      const ENonVisualPluginState state = plugin.pluginState();
      if (state != nvpRunning && state != nvpPaused) continue;
      // Compares raw pointers. The current plug-in goes through StopCurrentIntegration so that its
      // status timer is stopped as well.
      if (plugin.Get() == FCurrentIntegrationPlugin.Get()) {
        StopCurrentIntegration();
      } else {
        Log(QStringLiteral("Stopping integration: ") + plugin.displayName(), TLogLevel::llInfo);
        plugin.stop();
      }
      // A plug-in whose state read or stop throws is not added, so nobody waits for it.
      stopping.push_back(plugin);
    } catch (const std::exception& error) {
      Log(ExceptionText(error), TLogLevel::llError);
    }
  }
  for (const TIntegrationPluginRef& plugin : stopping) WaitUntilStopped(plugin);
}

// ---------------------------------------------------------------------------------------
// IProcessNotify

HRESULT TRunControl::QueryInterface(const TGUID& iid, void** object) noexcept {
  if (!object) return E_POINTER;
  // One object answers for four interfaces. IInterface maps to the IProcessNotify part, and no
  // reference is added because counting is not done.
  if (iid == IInterface::IID || iid == IProcessNotify::IID) {
    *object = static_cast<IProcessNotify*>(this);
  } else if (iid == IHostRunMode::IID) {
    *object = static_cast<IHostRunMode*>(this);
  } else if (iid == IHostRunOptions::IID) {
    *object = static_cast<IHostRunOptions*>(this);
  } else if (iid == IErrorText::IID) {
    *object = static_cast<IErrorText*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  return S_OK;
}

HRESULT TRunControl::GetUnattended(bool* value) noexcept {
  if (!value) return E_POINTER;
  *value = FUnattendedMode;
  return S_OK;
}

HRESULT TRunControl::GetRunOptions(TIntegrationRunOptions* value) noexcept {
  if (!value) return E_POINTER;
  *value = FRunOptions;
  return S_OK;
}

HRESULT TRunControl::SetRunFigures(INonVisualIntegrationPlugin* APlugin, const TIntegrationRunFigures* value) noexcept {
  // The figures pointer is checked before Notify. The figures go to the recorder under the
  // plug-in's display name.
  if (!value) return E_POINTER;
  return Notify(APlugin, [this, value](const TIntegrationPluginRef& plugin) {
    FRunRecorder.Figures(plugin.displayName(), *value);
  });
}

void TRunControl::RecordRunEnd(const TIntegrationPluginRef& plugin, const QString& status, const QString& abortReason) {
  const QString problem = FRunRecorder.Ended(plugin.displayName(), status, abortReason);
  if (!problem.isEmpty()) Log(problem, TLogLevel::llError);
  // Metrics are published after the entry is written, so they include this run's end. The lock is
  // released only after both.
  FServices.PublishRunMetrics();
  // The record is written before the lock goes: a process that finds the lock free
  // reads this run's outcome.
  ReleaseRunLock();
  if (FView) FView->RunRecorded();
}

HRESULT TRunControl::Notify(INonVisualIntegrationPlugin* APlugin,
                            const std::function<void(const TIntegrationPluginRef&)>& handler) noexcept {
  // A null plug-in becomes an EProgrammingError inside Guard, so the caller gets a failure status
  // and the error text instead of an exception.
  return FNotifyErrors.Guard([&] {
    if (!APlugin) throw EProgrammingError(QStringLiteral("A notification came without its integration"));
    handler(TIntegrationPluginRef(TIntf<INonVisualIntegrationPlugin>(APlugin)));
  });
}

void TRunControl::RunEnded(const QString& status, bool failed) {
  if (failed) FServices.NoteRunFailed();
  // Invalidating the run clock stops LogProgress from writing lines until the next ProcessStarted.
  FRunClock.invalidate();
  if (FView) FView->SetAppState(wapStopped);
  FStatusTimer.stop();
  if (FView) {
    FView->SetProcessStatus(status);
    FView->SetCurrStatus(QString());
  }
}

HRESULT TRunControl::ProcessStarted(INonVisualIntegrationPlugin* APlugin) noexcept {
  return Notify(APlugin, [this](const TIntegrationPluginRef& plugin) {
    FServices.LogMessage(QStringLiteral("STARTED"), TLogLevel::llInfo, plugin.displayName());
    // The run-record entry carries the command-line words the registry holds for this plug-in. A
    // failure to write it is logged, but the run goes on.
    const QString problem =
        FRunRecorder.Started(plugin.displayName(), FServices.Registry().CommandLineWordsOf(plugin.Get()));
    if (!problem.isEmpty()) Log(problem, TLogLevel::llError);
    // Restarting the clock and zeroing the last log time together time the progress lines from
    // this run's start.
    FRunClock.start();
    FLastProgressLogMs = 0;
    if (FView) FView->SetAppState(wapRunning);
    FStatusTimer.start();
    if (FView) FView->SetProcessStatus(QStringLiteral("Starting"));
  });
}

HRESULT TRunControl::ProcessPaused(INonVisualIntegrationPlugin* APlugin) noexcept {
  return Notify(APlugin, [this](const TIntegrationPluginRef& plugin) {
    FServices.LogMessage(QStringLiteral("PAUSED"), TLogLevel::llInfo, plugin.displayName());
    if (FView) FView->SetAppState(wapPaused);
    FStatusTimer.stop();
    if (FView) FView->SetProcessStatus(QStringLiteral("Paused"));
  });
}

HRESULT TRunControl::ProcessResumed(INonVisualIntegrationPlugin* APlugin) noexcept {
  return Notify(APlugin, [this](const TIntegrationPluginRef& plugin) {
    FServices.LogMessage(QStringLiteral("RESUMED"), TLogLevel::llInfo, plugin.displayName());
    if (FView) FView->SetAppState(wapRunning);
    FStatusTimer.start();
    if (FView) FView->SetProcessStatus(QStringLiteral("Resuming"));
  });
}

HRESULT TRunControl::ProcessAborted(INonVisualIntegrationPlugin* APlugin, const char16_t* AMessage) noexcept {
  return Notify(APlugin, [this, AMessage](const TIntegrationPluginRef& plugin) {
    FServices.LogMessage(QStringLiteral("ABORTED: ") + WideStringToQString(AMessage), TLogLevel::llError,
                         plugin.displayName());
    // The entry is recorded first, which also releases the lock, and only then is the view reset.
    // The message is converted once for the log and once for the record.
    RecordRunEnd(plugin, QStringLiteral("ABORTED"), WideStringToQString(AMessage));
    RunEnded(QStringLiteral("Aborted"), true);
  });
}

HRESULT TRunControl::ProcessCanceled(INonVisualIntegrationPlugin* APlugin) noexcept {
  return Notify(APlugin, [this](const TIntegrationPluginRef& plugin) {
    FServices.LogMessage(QStringLiteral("CANCELED"), TLogLevel::llInfo, plugin.displayName());
    RecordRunEnd(plugin, QStringLiteral("CANCELED"), QString());
    // A cancel counts as a failed run, like an abort; only ProcessFinished passes false.
    RunEnded(QStringLiteral("Canceled"), true);
  });
}

HRESULT TRunControl::ProcessFinished(INonVisualIntegrationPlugin* APlugin) noexcept {
  return Notify(APlugin, [this](const TIntegrationPluginRef& plugin) {
    FServices.LogMessage(QStringLiteral("FINISHED"), TLogLevel::llInfo, plugin.displayName());
    RecordRunEnd(plugin, QStringLiteral("FINISHED"), QString());
    RunEnded(QStringLiteral("Finished"), false);
  });
}

HRESULT TRunControl::ProcessCountChanged(INonVisualIntegrationPlugin* APlugin) noexcept {
  return Notify(APlugin, [this](const TIntegrationPluginRef& plugin) {
    const int count = plugin.processCount();
    if (FView) FView->SetProgressCount(count);
  });
}

HRESULT TRunControl::ProcessTotalChanged(INonVisualIntegrationPlugin* APlugin) noexcept {
  return Notify(APlugin, [this](const TIntegrationPluginRef& plugin) {
    const int total = plugin.maxProcessCount();
    if (FView) FView->SetProgressTotal(total);
  });
}

HRESULT TRunControl::PluginLogMessage(INonVisualIntegrationPlugin* APlugin, const char16_t* AMessage) noexcept {
  return Notify(APlugin, [this, AMessage](const TIntegrationPluginRef& plugin) {
    FServices.LogMessage(WideStringToQString(AMessage), TLogLevel::llInfo, plugin.displayName());
  });
}

HRESULT TRunControl::PluginCurrStatusMessage(INonVisualIntegrationPlugin* APlugin, const char16_t* AMessage) noexcept {
  return Notify(APlugin, [this, AMessage](const TIntegrationPluginRef&) {
    if (FView) FView->SetCurrStatus(WideStringToQString(AMessage));
  });
}

HRESULT TRunControl::PluginWarningMessage(INonVisualIntegrationPlugin* APlugin, const char16_t* AMessage) noexcept {
  return Notify(APlugin, [this, AMessage](const TIntegrationPluginRef& plugin) {
    FServices.LogMessage(WideStringToQString(AMessage), TLogLevel::llWarning, plugin.displayName());
  });
}

HRESULT TRunControl::PluginErrorMessage(INonVisualIntegrationPlugin* APlugin, const char16_t* AMessage) noexcept {
  return Notify(APlugin, [this, AMessage](const TIntegrationPluginRef& plugin) {
    FServices.LogMessage(WideStringToQString(AMessage), TLogLevel::llError, plugin.displayName());
  });
}

HRESULT TRunControl::PluginDebugMessage(INonVisualIntegrationPlugin* APlugin, const char16_t* AMessage) noexcept {
  // An export sends one per record: without debug logging it costs no conversion.
  if (APlugin && !FServices.LogsDebug()) return S_OK;
  return Notify(APlugin, [this, AMessage](const TIntegrationPluginRef& plugin) {
    FServices.LogMessage(WideStringToQString(AMessage), TLogLevel::llDebug, plugin.displayName());
  });
}
