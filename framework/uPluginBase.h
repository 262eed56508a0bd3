// The base of every integration and of its worker thread: the run-state machine, the
// run's counters, notifications to the host's IProcessNotify, the "History" entry in the
// INI file, and the worker's synchronous calls to the main thread.
#pragma once

#include "framework/uDateTime.h"
#include "framework/uHYPlugins.h"
#include "framework/uPluginIntf.h"

#include <QLocale>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TCustomIntegrationThread;

// A concrete integration supplies its texts (ItemName ... IntegrationKind), StartIntegration
// and ErrorCountChanged, and its worker class. Everything here runs on the main thread.
class TCustomIntegrationPlugin : public THYNonVisualPlugin,
                                 public INonVisualIntegrationPlugin,
                                 public IIntegrationHelpPlugin {
  Q_OBJECT

public:
  TCustomIntegrationPlugin();
  // A worker still running is stopped and waited for (dispatching its pending calls).
  ~TCustomIntegrationPlugin() override;

  // IInterface, IHYNonVisualPlugin, INonVisualIntegrationPlugin, IIntegrationHelpPlugin,
  // IErrorText.
  static std::vector<TGUID> ImplementedInterfaces();

  HY_FORWARD_NONVISUAL_PLUGIN(THYNonVisualPlugin)

  // INonVisualIntegrationPlugin. Failures (an exception in a text getter) become a
  // failure status with the text for IErrorText.
  HRESULT SetAppDataPath(const char16_t* value) noexcept override;
  HRESULT SetAppIniFilename(const char16_t* value) noexcept override;
  HRESULT GetItemName(char16_t** value) noexcept override;
  HRESULT GetItemsName(char16_t** value) noexcept override;
  HRESULT GetCaption(char16_t** value) noexcept override;
  HRESULT GetEntityCode(std::uint8_t* value) noexcept override;
  HRESULT GetCommandLineName(char16_t** value) noexcept override;
  HRESULT GetDescription(char16_t** value) noexcept override;
  HRESULT GetIntegrationKind(TIntegrationKind* value) noexcept override;
  HRESULT GetPluginState(ENonVisualPluginState* value) noexcept override;
  HRESULT GetProcessCount(std::int32_t* value) noexcept override;
  HRESULT GetMaxProcessCount(std::int32_t* value) noexcept override;
  // IIntegrationHelpPlugin
  HRESULT GetHelpCaption(char16_t** value) noexcept override;
  HRESULT GetHelpFileName(char16_t** value) noexcept override;

  // Properties.
  const QString& AppDataPath() const { return FAppDataPath; }
  const QString& AppIniFilename() const { return FIniFilename; }
  ENonVisualPluginState PluginState() const { return FPluginState; }
  int ProcessCount() const { return FProcessCount; }  // counters: read and write, no notification
  void SetProcessCount(int value) { FProcessCount = value; }
  int MaxProcessCount() const { return FMaxProcessCount; }
  void SetMaxProcessCount(int value) { FMaxProcessCount = value; }
  int TotalProcessedCount() const { return FTotalProcessCount; }
  void SetTotalProcessedCount(int value) { FTotalProcessCount = value; }
  const QString& ProcessName() const { return FProcessName; }
  // A different name is stored and LastProcessed re-read from the history; an equal
  // name changes nothing. Raises nothing for a missing INI file (LastProcessed 0).
  void SetProcessName(const QString& value);
  int ErrorCount() const { return FErrorCount; }
  TDateTime LastProcessed() const { return FLastProcessed; }
  TDateTime ProcessStarted() const { return FProcessStarted; }
  // The worker of the current run; nullptr between runs.
  TCustomIntegrationThread* IntegrationThread() const { return FIntegrationThread.get(); }

  // Counters and notifications, for the concrete class and (through its synchronous
  // calls) the worker. Main thread only. Each host call asks the framework for the host
  // and, when it answers IProcessNotify, calls it with this plug-in; otherwise the call
  // is skipped. A failure returned by the host raises EPluginCallFailed here.
  void ResetProcessCount();                  // := 0, then NotifyCountChanged
  void ResetMaxProcessCount();               // := 0, no notification
  void IncProcessCount(int incAmount = 1);   // +=, then NotifyCountChanged
  void AddMaxProcessCount(int addAmount);    // +=, then NotifyTotalChanged
  void AddTotalProcessCount(int addAmount);  // +=, no notification
  void NotifyCountChanged();
  void NotifyTotalChanged();
  void NotifyCanceled();
  void NotifyAborted(const QString& message);
  // ProcessFinished, then SaveLastProcessed (also when the host call failed).
  void NotifyFinished();
  void SendLogMessage(const QString& message);
  void SendDebugMessage(const QString& message);
  void SendCurrStatusMessage(const QString& message);
  void SendWarningMessage(const QString& message);
  // PluginErrorMessage, then ErrorCount += 1 and ErrorCountChanged (also when the host
  // call failed; that failure is raised afterwards).
  void SendErrorMessage(const QString& message);

protected:
  // The integration's texts for the contract getters.
  virtual QString ItemName() const = 0;
  virtual QString ItemsName() const = 0;
  virtual QString Caption() const = 0;
  virtual std::uint8_t EntityCode() const = 0;
  virtual QString CommandLineName() const = 0;
  virtual QString Description() const = 0;
  virtual TIntegrationKind IntegrationKind() const = 0;
  // The help entry; empty (no entry) unless overridden.
  virtual QString HelpCaption() const { return QString(); }
  virtual QString HelpFileName() const { return QString(); }

  // Run-control handlers, raised by the framework's Start, Stop, Resume, Pause.
  // Start: ProcessStarted, reset counters and history fields, nvpRunning, StartIntegration.
  //   When StartIntegration raises, the run ends at once: nvpStopped and ProcessAborted
  //   with the error's text.
  virtual void HYNonVisualPluginStart(QObject* sender);
  // Stop: asks the worker to terminate (and releases a paused one); with no worker the
  //   state becomes nvpStopped at once. No notification of its own.
  virtual void HYNonVisualPluginStop(QObject* sender);
  // Resume: nvpRunning, releases the worker, ProcessResumed.
  virtual void HYNonVisualPluginResume(QObject* sender);
  // Pause: nvpPaused, holds the worker at its next WaitWhilePaused, ProcessPaused.
  virtual void HYNonVisualPluginPause(QObject* sender);
  // Creates the run's settings objects and its worker and hands the worker to
  // StartIntegrationThread. ProcessName is best set here.
  virtual void StartIntegration() = 0;
  // After every error message, with the new count.
  virtual void ErrorCountChanged(int newCount) = 0;
  // The worker's end handler, on the main thread after its routine returned: nvpStopped,
  // then ProcessFinished (Completed), ProcessAborted(AbortMsg) (Aborted) or
  // ProcessCanceled. An override calls the inherited handler first, then frees what its
  // StartIntegration created; the worker object itself is freed after the handler.
  virtual void IntegrationThreadTerminated(TCustomIntegrationThread* sender);
  // Create handler: nvpStopped.
  void HYNonVisualPluginCreate(QObject* sender);

  // Takes the run's worker, wires its end to IntegrationThreadTerminated and starts it.
  // Raises EProgrammingError when a worker already exists or worker is null.
  void StartIntegrationThread(std::unique_ptr<TCustomIntegrationThread> worker);

  // "History" / ProcessName in the INI file: the finishing time as "yyyy-mm-dd hh:nn:ss".
  // Save writes only with both a process name and an INI file name (raises
  // EIniFileException when the file cannot be written); Load gives 0 when there is no
  // entry or it does not parse.
  TDateTime LoadLastProcessed() const;
  void SaveLastProcessed();

  void* FindInterface(const TGUID& iid) override;
  void OnCreate() override { HYNonVisualPluginCreate(this); }
  void OnStart() override { HYNonVisualPluginStart(this); }
  void OnStop() override { HYNonVisualPluginStop(this); }
  void OnPause() override { HYNonVisualPluginPause(this); }
  void OnResume() override { HYNonVisualPluginResume(this); }
  // At module unload: stops a running worker and waits for its end handler.
  void PluginFinalizing() override;

private:
  INonVisualIntegrationPlugin* AsIntegration() { return static_cast<INonVisualIntegrationPlugin*>(this); }
  // Calls notify(host) when the host answers IProcessNotify.
  void Notify(const std::function<void(const TProcessNotifyRef&, INonVisualIntegrationPlugin*)>& notify);
  // The end of run number run (late signals of an earlier run are ignored).
  void WorkerEnded(std::uint64_t run);
  void StopAndWaitForWorker();

  ENonVisualPluginState FPluginState = nvpStopped;
  QString FAppDataPath;
  QString FIniFilename;
  std::unique_ptr<TCustomIntegrationThread> FIntegrationThread;
  std::unique_ptr<TCustomIntegrationThread> FEndedThread;  // freed after the end handler
  std::uint64_t FRunNumber = 0;
  int FProcessCount = 0;
  int FMaxProcessCount = 0;
  int FTotalProcessCount = 0;
  QString FProcessName;
  int FErrorCount = 0;
  TDateTime FProcessStarted = 0;
  TDateTime FLastProcessed = 0;
};

// A run's worker. Created suspended (not started); the plug-in starts it through
// StartIntegrationThread. A subclass writes Execute, sets Completed or Aborted, checks
// Terminated and calls WaitWhilePaused once per record, and reaches the plug-in only
// through Synchronize and the message operations (each blocks until the main thread
// ran it; about 23 µs, so put several calls of one record into one Synchronize).
class TCustomIntegrationThread : public QThread {
  Q_OBJECT

public:
  explicit TCustomIntegrationThread(TCustomIntegrationPlugin* plugin);
  ~TCustomIntegrationThread() override;

  bool Completed() const { return FCompleted; }
  bool Aborted() const { return FAborted; }
  const QString& AbortMsg() const { return FAbortMsg; }
  TDateTime LastProcessed() const { return FLastProcessed; }
  void SetLastProcessed(TDateTime value) { FLastProcessed = value; }
  TCustomIntegrationPlugin* IntegrationPlugin() const { return FIntegrationPlugin; }

  // The stop flag: set on the main thread by a stop request, read by the worker.
  void Terminate();
  bool Terminated() const { return FTerminated.load(); }
  // The pause mark: set and cleared on the main thread, honoured by WaitWhilePaused.
  void SetSuspended(bool value) { FSuspended.store(value); }
  bool Suspended() const { return FSuspended.load(); }
  // True once the routine has returned. Read after wait(), it also makes the worker's
  // results visible in the order ThreadSanitizer can check: Qt's own wait orders them
  // through primitives that ThreadSanitizer cannot see.
  bool RunEnded() const { return FRunEnded.load(std::memory_order_acquire); }

  // Messages to the host through the plug-in's operations of the same name, run on the
  // main thread while the worker waits. A failure returned by the host raises here.
  virtual void SendLogMessage(const QString& message);
  virtual void SendErrorMessage(const QString& message);
  virtual void SendDebugMessage(const QString& message);

  // Runs closure on the main thread and waits for it; on the main thread itself it just
  // runs it. An exception thrown by the closure is raised again here, in the caller.
  void Synchronize(const std::function<void()>& closure);

protected:
  // The worker's routine. An exception escaping it ends the run aborted, with the
  // exception's text in the abort message (so the integration's log shows it).
  virtual void Execute() = 0;
  // While the pause mark is set and no stop was asked: sleep 100 ms and look again.
  void WaitWhilePaused();

  void SetCompleted(bool value) { FCompleted = value; }
  void SetAborted(bool value) { FAborted = value; }
  void SetAbortMsg(const QString& value) { FAbortMsg = value; }
  // The default locale formats, for the worker's own formatting.
  const QLocale& OurFormatSettings() const { return FOurFormatSettings; }

private:
  void run() final;
  void EndedByUnhandledError(const QString& text);

  QLocale FOurFormatSettings;
  bool FCompleted = false;
  bool FAborted = false;
  TDateTime FLastProcessed = 0;
  QString FAbortMsg;
  TCustomIntegrationPlugin* FIntegrationPlugin;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FSuspended{false};
  std::atomic<bool> FRunEnded{false};
};
