// Run control of the main window: selecting, starting, pausing, resuming and stopping
// the current integration, the host's IProcessNotify, the status and progress display,
// and the unattended command-line runs.
#include "host/ufrmMain.h"
#include "framework/uPlatform.h"

#include "framework/uExceptions.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

namespace {

// Source tag for every host-side log line in this file; plug-in messages are logged under the
// plug-in's display name instead.
const QString kMain = QStringLiteral("main");

}  // namespace

// ---------------------------------------------------------------------------------------
// Status and progress

QString TfrmQuayhostMain::ProcessName() const { return FStatusPanels[0]->text(); }

// Panel 0 holds the integration name, trimmed; ProcessName reads it back for log lines.
void TfrmQuayhostMain::SetProcessName(const QString& value) { FStatusPanels[0]->setText(value.trimmed()); }

// Panel 1 shows the count and the current integration's noun: 42 and "orders" gives "42 orders".
// Without a current integration the noun is empty, leaving "42 ".
void TfrmQuayhostMain::SetProcessCount(int value) {
  const QString noun = FCurrentIntegrationPlugin ? FCurrentIntegrationPlugin.itemsName() : QString();
  FStatusPanels[1]->setText(QStringLiteral("%1 %2").arg(value).arg(noun));
}

// The bar is hidden when a run starts and shown by ProcessTotalChanged, so counts that arrive
// before a total is known are dropped.
void TfrmQuayhostMain::SetProgressCount(int value) {
  // Only a bar that shows a total takes a position (the window itself may be hidden).
  if (!pbProgress->isHidden()) pbProgress->setValue(value);
}

// Shares panel 1 with SetProcessCount, so the last caller wins; RunEnded stops the timer before
// writing here, so the end status is not overwritten by a tick.
void TfrmQuayhostMain::SetProcessStatus(const QString& value) { FStatusPanels[1]->setText(value); }

// Panel 2 holds the plug-in's current status line; RunEnded clears it.
void TfrmQuayhostMain::SetCurrStatus(const QString& value) { FStatusPanels[2]->setText(value.trimmed()); }

// ---------------------------------------------------------------------------------------
// Run control

void TfrmQuayhostMain::SelectIntegration(QAction* action) {
  // The action's data must be a valid index into FIntegrationPluginList that holds a non-empty
  // reference; any other tag, such as a stale one after UnloadPlugins, is ignored.
  if (!action) return;
  bool ok = false;
  const int tag = action->data().toInt(&ok);
  if (!ok || tag < 0 || tag >= static_cast<int>(FIntegrationPluginList.size())) return;
  if (!FIntegrationPluginList[static_cast<std::size_t>(tag)]) return;
  // The plug-in becomes current before it starts, so the status timer and SetProcessCount already
  // follow it.
  FCurrentIntegrationPlugin = FIntegrationPluginList[static_cast<std::size_t>(tag)];
  SetProcessName(action->text());
  LogMessage(QStringLiteral("Integration: ") + ProcessName(), TLogLevel::llInfo, kMain);
  StartCurrentIntegration();
}

// Acts on the current plug-in's state: a paused one resumes, a running one is only logged, and a
// stopped one gets the application paths and is started. An exception marks the run as failed.
void TfrmQuayhostMain::StartCurrentIntegration() {
  if (!FCurrentIntegrationPlugin) return;
  const TIntegrationPluginRef plugin = FCurrentIntegrationPlugin;
  try {
    switch (plugin.pluginState()) {
      case nvpPaused:
        plugin.resume();
        break;
      case nvpRunning:
        LogMessage(plugin.displayName() + QStringLiteral(" is already started"), TLogLevel::llInfo, kMain);
        break;
      case nvpStopped:
        // The bar is hidden with a maximum and value of 0, so it has no total until
        // ProcessTotalChanged sets one and shows it.
        pbProgress->hide();
        pbProgress->setMaximum(0);
        pbProgress->setValue(0);
        // The paths are handed over before start, so the plug-in has the host's configuration file
        // and data folder from the beginning.
        plugin.setAppIniFilename(FAppConfigFilename);
        plugin.setAppDataPath(FAppDataPath);
        plugin.start();
        // A run that ended inside Start (it could not begin) has nothing to poll.
        if (plugin.pluginState() != nvpStopped) tmrPluginStatus->start();
        break;
    }
  } catch (const std::exception& error) {
    FRunFailed = true;
    LogMessage(ErrorMessage(error), TLogLevel::llError, kMain);
  }
}

// Only a running plug-in is paused; the timer stops first so no tick polls during the pause, and
// ProcessPaused stops it again when the plug-in reports.
void TfrmQuayhostMain::PauseCurrentIntegration() {
  if (!FCurrentIntegrationPlugin) return;
  try {
    if (FCurrentIntegrationPlugin.pluginState() != nvpRunning) return;
    tmrPluginStatus->stop();
    LogMessage(QStringLiteral("Pausing integration: ") + ProcessName(), TLogLevel::llInfo, kMain);
    FCurrentIntegrationPlugin.pause();
  } catch (const std::exception& error) {
    LogMessage(ErrorMessage(error), TLogLevel::llError, kMain);
  }
}

// Only a paused or running plug-in is asked to stop; the window's final state is set later by the
// plug-in's notifications through RunEnded or by PluginStatusTick.
void TfrmQuayhostMain::StopCurrentIntegration() {
  if (!FCurrentIntegrationPlugin) return;
  try {
    const ENonVisualPluginState state = FCurrentIntegrationPlugin.pluginState();
    if (state != nvpPaused && state != nvpRunning) return;
    tmrPluginStatus->stop();
    LogMessage(QStringLiteral("Stopping integration: ") + ProcessName(), TLogLevel::llInfo, kMain);
    FCurrentIntegrationPlugin.stop();
  } catch (const std::exception& error) {
    LogMessage(ErrorMessage(error), TLogLevel::llError, kMain);
  }
}

// Timer poll: maps a stopped or paused plug-in to the window state and refreshes the count. A
// running state changes nothing here, since ProcessStarted and ProcessResumed set that.
void TfrmQuayhostMain::PluginStatusTick() {
  if (!FCurrentIntegrationPlugin) return;
  try {
    const ENonVisualPluginState state = FCurrentIntegrationPlugin.pluginState();
    if (state == nvpStopped)
      SetAppState(wapStopped);
    else if (state == nvpPaused)
      SetAppState(wapPaused);
    SetProcessCount(FCurrentIntegrationPlugin.processCount());
  } catch (const std::exception& error) {
    // Once is enough: a plug-in that cannot answer would fill the log every second.
    tmrPluginStatus->stop();
    LogMessage(ErrorMessage(error), TLogLevel::llError, kMain);
  }
}

// Blocks the caller while still running the event loop, and returns when the plug-in reports
// stopped or when asking its state throws. A termination request asks for a stop once, as
// stopAsked records, and the loop then keeps waiting for the stop to finish.
void TfrmQuayhostMain::WaitUntilStopped(const TIntegrationPluginRef& plugin) {
  // The worker's synchronous calls and its end reach this thread as events; the timer
  // makes sure the wait looks at the state again even when nothing else arrives.
  QTimer wake;
  // WaitForMoreEvents sleeps until some event arrives; a 50 ms timer wakes the loop about twenty
  // times a second at least.
  wake.start(50);
  bool stopAsked = false;
  for (;;) {
    try {
      if (plugin.pluginState() == nvpStopped) return;
      // The program is being ended (a scheduler's time limit, a service stop): stop the
      // run in order so that nothing half done is recorded, and let the program close.
      if (Platform::TerminationRequested() && !stopAsked) {
        stopAsked = true;
        LogMessage(QStringLiteral("Termination requested: stopping the run"), TLogLevel::llWarning, kMain);
        FRunFailed = true;
        plugin.stop();
      }
    } catch (const std::exception& error) {
      LogMessage(ErrorMessage(error), TLogLevel::llError, kMain);
      return;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

// Two passes: first every running or paused integration is asked to stop, then each of those is
// waited for in turn, so they wind down together rather than one after another. The current one
// goes through StopCurrentIntegration, which also stops the status timer.
void TfrmQuayhostMain::StopAllIntegrationsAndWait() {
  std::vector<TIntegrationPluginRef> stopping;
  for (const TIntegrationPluginRef& plugin : FIntegrationPluginList) {
    try {
      const ENonVisualPluginState state = plugin.pluginState();
      if (state != nvpRunning && state != nvpPaused) continue;
      // Comparing Get() compares the underlying plug-in objects, not the reference wrappers.
      if (plugin.Get() == FCurrentIntegrationPlugin.Get()) {
        StopCurrentIntegration();
      } else {
        LogMessage(QStringLiteral("Stopping integration: ") + plugin.displayName(), TLogLevel::llInfo, kMain);
        plugin.stop();
      }
      // StopCurrentIntegration catches its own errors, so the current plug-in is added here even
      // when its stop was only logged.
      stopping.push_back(plugin);
    } catch (const std::exception& error) {
      LogMessage(ErrorMessage(error), TLogLevel::llError, kMain);
    }
  }
  for (const TIntegrationPluginRef& plugin : stopping) WaitUntilStopped(plugin);
}

// ---------------------------------------------------------------------------------------
// Unattended

bool TfrmQuayhostMain::RunCommandLineParam(const QString& parameter) {
  // Runs every integration whose registered word matches the parameter without regard to case, one
  // after another, waiting for each to stop; "-SYNC" matches the word "sync". An unmatched
  // parameter sets FUnknownParameter and returns false.
  bool matched = false;
  // By index: the list does not change during a run, and a word may be registered twice.
  for (std::size_t i = 0; i < FCLActionList.size(); ++i) {
    const TCLAction& entry = *FCLActionList[i];
    if ((QStringLiteral("-") + entry.CommandLine).compare(parameter, Qt::CaseInsensitive) != 0) continue;
    matched = true;
    // FirstCLAction makes the UNATTENDED line appear only once across all parameters.
    if (FirstCLAction) {
      LogMessage(QStringLiteral("Running UNATTENDED"), TLogLevel::llInfo, kMain);
      FirstCLAction = false;
    }
    SelectIntegration(entry.CLAction);
    // WaitUntilStopped returns at once when the start failed and left the plug-in stopped.
    if (FCurrentIntegrationPlugin) WaitUntilStopped(FCurrentIntegrationPlugin);
  }
  if (!matched) {
    FUnknownParameter = true;
    LogMessage(QStringLiteral("Unknown command-line parameter: ") + parameter, TLogLevel::llWarning, kMain);
  }
  return matched;
}

// ---------------------------------------------------------------------------------------
// IProcessNotify

HRESULT TfrmQuayhostMain::QueryInterface(const TGUID& iid, void** object) noexcept {
  // Hands out the three host interfaces; the IInterface identity is the IProcessNotify base, the
  // same pointer LoadPlugins gives the module manager. A null out pointer gives E_POINTER, and an
  // unknown id clears the out pointer and gives E_NOINTERFACE.
  if (!object) return E_POINTER;
  if (iid == IInterface::IID || iid == IProcessNotify::IID) {
    *object = static_cast<IProcessNotify*>(this);
  } else if (iid == IHostRunMode::IID) {
    *object = static_cast<IHostRunMode*>(this);
  } else if (iid == IErrorText::IID) {
    *object = static_cast<IErrorText*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  return S_OK;
}

// Reports FUnattendedMode; a null pointer gives E_POINTER and nothing is written.
HRESULT TfrmQuayhostMain::GetUnattended(bool* value) noexcept {
  if (!value) return E_POINTER;
  *value = FUnattendedMode;
  return S_OK;
}

// Common path of every plug-in callback: the raw pointer is wrapped in a reference and the handler
// runs inside FNotifyErrors.Guard, whose HRESULT goes back to the plug-in. A null plug-in is
// thrown into Guard the same way as a handler's own error.
HRESULT TfrmQuayhostMain::Notify(INonVisualIntegrationPlugin* APlugin,
                                 const std::function<void(const TIntegrationPluginRef&)>& handler) noexcept {
  return FNotifyErrors.Guard([&] {
    if (!APlugin) throw EProgrammingError(QStringLiteral("A notification came without its integration"));
    handler(TIntegrationPluginRef(TIntf<INonVisualIntegrationPlugin>(APlugin)));
  });
}

// Shared end of a run for abort, cancel and finish: only a failed end sets FRunFailed, and nothing
// here clears it, so one failed run in a sequence stays recorded. Polling stops and the
// current-status panel is cleared.
void TfrmQuayhostMain::RunEnded(const QString& status, bool failed) {
  if (failed) FRunFailed = true;
  SetAppState(wapStopped);
  tmrPluginStatus->stop();
  SetProcessStatus(status);
  SetCurrStatus(QString());
}

// Polling is started on the plug-in's report as well as in StartCurrentIntegration; QTimer::start
// restarts a timer that already runs.
HRESULT TfrmQuayhostMain::ProcessStarted(INonVisualIntegrationPlugin* APlugin) noexcept {
  return Notify(APlugin, [this](const TIntegrationPluginRef& plugin) {
    LogMessage(QStringLiteral("STARTED"), TLogLevel::llInfo, plugin.displayName());
    SetAppState(wapRunning);
    tmrPluginStatus->start();
    SetProcessStatus(QStringLiteral("Starting"));
  });
}

HRESULT TfrmQuayhostMain::ProcessPaused(INonVisualIntegrationPlugin* APlugin) noexcept {
  return Notify(APlugin, [this](const TIntegrationPluginRef& plugin) {
    LogMessage(QStringLiteral("PAUSED"), TLogLevel::llInfo, plugin.displayName());
    SetAppState(wapPaused);
    tmrPluginStatus->stop();
    SetProcessStatus(QStringLiteral("Paused"));
  });
}

HRESULT TfrmQuayhostMain::ProcessResumed(INonVisualIntegrationPlugin* APlugin) noexcept {
  return Notify(APlugin, [this](const TIntegrationPluginRef& plugin) {
    LogMessage(QStringLiteral("RESUMED"), TLogLevel::llInfo, plugin.displayName());
    SetAppState(wapRunning);
    tmrPluginStatus->start();
    SetProcessStatus(QStringLiteral("Resuming"));
  });
}

// The message is converted inside the handler, while the plug-in's call is still in progress.
HRESULT TfrmQuayhostMain::ProcessAborted(INonVisualIntegrationPlugin* APlugin, const char16_t* AMessage) noexcept {
  return Notify(APlugin, [this, AMessage](const TIntegrationPluginRef& plugin) {
    LogMessage(QStringLiteral("ABORTED: ") + WideStringToQString(AMessage), TLogLevel::llError, plugin.displayName());
    RunEnded(QStringLiteral("Aborted"), true);
  });
}

// A cancel counts as a failed run, like an abort; only ProcessFinished ends cleanly.
HRESULT TfrmQuayhostMain::ProcessCanceled(INonVisualIntegrationPlugin* APlugin) noexcept {
  return Notify(APlugin, [this](const TIntegrationPluginRef& plugin) {
    LogMessage(QStringLiteral("CANCELED"), TLogLevel::llInfo, plugin.displayName());
    RunEnded(QStringLiteral("Canceled"), true);
  });
}

HRESULT TfrmQuayhostMain::ProcessFinished(INonVisualIntegrationPlugin* APlugin) noexcept {
  return Notify(APlugin, [this](const TIntegrationPluginRef& plugin) {
    LogMessage(QStringLiteral("FINISHED"), TLogLevel::llInfo, plugin.displayName());
    RunEnded(QStringLiteral("Finished"), false);
  });
}

HRESULT TfrmQuayhostMain::ProcessCountChanged(INonVisualIntegrationPlugin* APlugin) noexcept {
  // The position goes through SetProgressCount, which drops it while the bar is still hidden.
  return Notify(APlugin, [this](const TIntegrationPluginRef& plugin) { SetProgressCount(plugin.processCount()); });
}

HRESULT TfrmQuayhostMain::ProcessTotalChanged(INonVisualIntegrationPlugin* APlugin) noexcept {
  // A new total sets the bar's maximum and shows it; from then on SetProgressCount moves it.
  return Notify(APlugin, [this](const TIntegrationPluginRef& plugin) {
    pbProgress->setMaximum(plugin.maxProcessCount());
    pbProgress->show();
  });
}

// The log, warning, error and debug callbacks all log under the plug-in's display name, each at
// its own level.
HRESULT TfrmQuayhostMain::PluginLogMessage(INonVisualIntegrationPlugin* APlugin, const char16_t* AMessage) noexcept {
  return Notify(APlugin, [this, AMessage](const TIntegrationPluginRef& plugin) {
    LogMessage(WideStringToQString(AMessage), TLogLevel::llInfo, plugin.displayName());
  });
}

HRESULT TfrmQuayhostMain::PluginCurrStatusMessage(INonVisualIntegrationPlugin* APlugin,
                                                  const char16_t* AMessage) noexcept {
  // Only panel 2 changes; nothing is logged.
  return Notify(APlugin, [this, AMessage](const TIntegrationPluginRef&) { SetCurrStatus(WideStringToQString(AMessage)); });
}

HRESULT TfrmQuayhostMain::PluginWarningMessage(INonVisualIntegrationPlugin* APlugin, const char16_t* AMessage) noexcept {
  return Notify(APlugin, [this, AMessage](const TIntegrationPluginRef& plugin) {
    LogMessage(WideStringToQString(AMessage), TLogLevel::llWarning, plugin.displayName());
  });
}

HRESULT TfrmQuayhostMain::PluginErrorMessage(INonVisualIntegrationPlugin* APlugin, const char16_t* AMessage) noexcept {
  return Notify(APlugin, [this, AMessage](const TIntegrationPluginRef& plugin) {
    LogMessage(WideStringToQString(AMessage), TLogLevel::llError, plugin.displayName());
  });
}

HRESULT TfrmQuayhostMain::PluginDebugMessage(INonVisualIntegrationPlugin* APlugin, const char16_t* AMessage) noexcept {
  return Notify(APlugin, [this, AMessage](const TIntegrationPluginRef& plugin) {
    LogMessage(WideStringToQString(AMessage), TLogLevel::llDebug, plugin.displayName());
  });
}
