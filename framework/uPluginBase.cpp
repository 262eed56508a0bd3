// The integration base and its worker thread.
#include "framework/uPluginBase.h"

#include "framework/uExceptions.h"
#include "framework/uIniFile.h"
#include "framework/uThreadHandOver.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <exception>

namespace {

const QString kHistorySection = QStringLiteral("History");

}  // namespace

// ---- TCustomIntegrationPlugin

TCustomIntegrationPlugin::TCustomIntegrationPlugin() = default;

TCustomIntegrationPlugin::~TCustomIntegrationPlugin() {
  // Normally done at unload with the whole object alive (PluginFinalizing); this is the
  // last line of defence so no thread outlives its plug-in.
  StopAndWaitForWorker();
}

std::vector<TGUID> TCustomIntegrationPlugin::ImplementedInterfaces() {
  return {IInterface::IID, IHYNonVisualPlugin::IID, INonVisualIntegrationPlugin::IID, IIntegrationHelpPlugin::IID,
          IErrorText::IID};
}

void* TCustomIntegrationPlugin::FindInterface(const TGUID& iid) {
  // One identity: IInterface and the framework interface answer the contract interface.
  if (iid == IInterface::IID || iid == IHYNonVisualPlugin::IID || iid == INonVisualIntegrationPlugin::IID)
    return static_cast<INonVisualIntegrationPlugin*>(this);
  if (iid == IIntegrationHelpPlugin::IID) return static_cast<IIntegrationHelpPlugin*>(this);
  return THYNonVisualPlugin::FindInterface(iid);
}

// -- contract operations

HRESULT TCustomIntegrationPlugin::SetAppDataPath(const char16_t* value) noexcept {
  return Guard([&] { FAppDataPath = WideStringToQString(value); });
}

HRESULT TCustomIntegrationPlugin::SetAppIniFilename(const char16_t* value) noexcept {
  return Guard([&] { FIniFilename = WideStringToQString(value); });
}

HRESULT TCustomIntegrationPlugin::GetItemName(char16_t** value) noexcept {
  if (!value) return E_POINTER;
  *value = nullptr;
  return Guard([&] { *value = WideStringAlloc(ItemName()); });
}

HRESULT TCustomIntegrationPlugin::GetItemsName(char16_t** value) noexcept {
  if (!value) return E_POINTER;
  *value = nullptr;
  return Guard([&] { *value = WideStringAlloc(ItemsName()); });
}

HRESULT TCustomIntegrationPlugin::GetCaption(char16_t** value) noexcept {
  if (!value) return E_POINTER;
  *value = nullptr;
  return Guard([&] { *value = WideStringAlloc(Caption()); });
}

HRESULT TCustomIntegrationPlugin::GetEntityCode(std::uint8_t* value) noexcept {
  if (!value) return E_POINTER;
  return Guard([&] { *value = EntityCode(); });
}

HRESULT TCustomIntegrationPlugin::GetCommandLineName(char16_t** value) noexcept {
  if (!value) return E_POINTER;
  *value = nullptr;
  return Guard([&] { *value = WideStringAlloc(CommandLineName()); });
}

HRESULT TCustomIntegrationPlugin::GetDescription(char16_t** value) noexcept {
  if (!value) return E_POINTER;
  *value = nullptr;
  return Guard([&] { *value = WideStringAlloc(Description()); });
}

HRESULT TCustomIntegrationPlugin::GetIntegrationKind(TIntegrationKind* value) noexcept {
  if (!value) return E_POINTER;
  return Guard([&] { *value = IntegrationKind(); });
}

HRESULT TCustomIntegrationPlugin::GetPluginState(ENonVisualPluginState* value) noexcept {
  if (!value) return E_POINTER;
  *value = FPluginState;
  return S_OK;
}

HRESULT TCustomIntegrationPlugin::GetProcessCount(std::int32_t* value) noexcept {
  if (!value) return E_POINTER;
  *value = FProcessCount;
  return S_OK;
}

HRESULT TCustomIntegrationPlugin::GetMaxProcessCount(std::int32_t* value) noexcept {
  if (!value) return E_POINTER;
  *value = FMaxProcessCount;
  return S_OK;
}

HRESULT TCustomIntegrationPlugin::GetHelpCaption(char16_t** value) noexcept {
  if (!value) return E_POINTER;
  *value = nullptr;
  return Guard([&] { *value = WideStringAlloc(HelpCaption()); });
}

HRESULT TCustomIntegrationPlugin::GetHelpFileName(char16_t** value) noexcept {
  if (!value) return E_POINTER;
  *value = nullptr;
  return Guard([&] { *value = WideStringAlloc(HelpFileName()); });
}

// -- properties and history

void TCustomIntegrationPlugin::SetProcessName(const QString& value) {
  if (value == FProcessName) return;
  FProcessName = value;
  FLastProcessed = LoadLastProcessed();
}

TDateTime TCustomIntegrationPlugin::LoadLastProcessed() const {
  if (FProcessName.isEmpty() || FIniFilename.isEmpty()) return 0;
  QString text;
  try {
    text = TIniFile(FIniFilename).ReadString(kHistorySection, FProcessName, QString());
  } catch (const EIniFileException&) {
    return 0;  // an unreadable file has no usable history
  }
  return DateTime::FromHistoryText(text).value_or(0);
}

void TCustomIntegrationPlugin::SaveLastProcessed() {
  if (FProcessName.isEmpty() || FIniFilename.isEmpty()) return;
  TIniFile(FIniFilename).WriteString(kHistorySection, FProcessName, DateTime::ToHistoryText(DateTime::Now()));
}

// -- counters and notifications

void TCustomIntegrationPlugin::Notify(
    const std::function<void(const TProcessNotifyRef&, INonVisualIntegrationPlugin*)>& notify) {
  const TIntf<IHYHost> host = Host();
  if (!host) return;
  TIntf<IProcessNotify> processNotify = host.Query<IProcessNotify>();
  if (!processNotify) return;  // a host without IProcessNotify is not an error
  notify(TProcessNotifyRef(std::move(processNotify)), AsIntegration());
}

void TCustomIntegrationPlugin::ResetProcessCount() {
  FProcessCount = 0;
  NotifyCountChanged();
}

void TCustomIntegrationPlugin::ResetMaxProcessCount() { FMaxProcessCount = 0; }

void TCustomIntegrationPlugin::IncProcessCount(int incAmount) {
  FProcessCount += incAmount;
  NotifyCountChanged();
}

void TCustomIntegrationPlugin::AddMaxProcessCount(int addAmount) {
  FMaxProcessCount += addAmount;
  NotifyTotalChanged();
}

void TCustomIntegrationPlugin::AddTotalProcessCount(int addAmount) { FTotalProcessCount += addAmount; }

void TCustomIntegrationPlugin::NotifyCountChanged() {
  Notify([](const TProcessNotifyRef& host, INonVisualIntegrationPlugin* self) { host.processCountChanged(self); });
}

void TCustomIntegrationPlugin::NotifyTotalChanged() {
  Notify([](const TProcessNotifyRef& host, INonVisualIntegrationPlugin* self) { host.processTotalChanged(self); });
}

void TCustomIntegrationPlugin::NotifyCanceled() {
  Notify([](const TProcessNotifyRef& host, INonVisualIntegrationPlugin* self) { host.processCanceled(self); });
}

void TCustomIntegrationPlugin::NotifyAborted(const QString& message) {
  Notify([&](const TProcessNotifyRef& host, INonVisualIntegrationPlugin* self) { host.processAborted(self, message); });
}

void TCustomIntegrationPlugin::NotifyFinished() {
  // The history is written whether or not the host took the notification.
  std::exception_ptr hostFailure;
  try {
    Notify([](const TProcessNotifyRef& host, INonVisualIntegrationPlugin* self) { host.processFinished(self); });
  } catch (...) {
    hostFailure = std::current_exception();
  }
  SaveLastProcessed();
  if (hostFailure) std::rethrow_exception(hostFailure);
}

void TCustomIntegrationPlugin::SendLogMessage(const QString& message) {
  Notify(
      [&](const TProcessNotifyRef& host, INonVisualIntegrationPlugin* self) { host.pluginLogMessage(self, message); });
}

void TCustomIntegrationPlugin::SendDebugMessage(const QString& message) {
  Notify([&](const TProcessNotifyRef& host, INonVisualIntegrationPlugin* self) {
    host.pluginDebugMessage(self, message);
  });
}

void TCustomIntegrationPlugin::SendCurrStatusMessage(const QString& message) {
  Notify([&](const TProcessNotifyRef& host, INonVisualIntegrationPlugin* self) {
    host.pluginCurrStatusMessage(self, message);
  });
}

void TCustomIntegrationPlugin::SendWarningMessage(const QString& message) {
  Notify([&](const TProcessNotifyRef& host, INonVisualIntegrationPlugin* self) {
    host.pluginWarningMessage(self, message);
  });
}

void TCustomIntegrationPlugin::SendErrorMessage(const QString& message) {
  // The error count moves whether or not the host took the message.
  std::exception_ptr hostFailure;
  try {
    Notify([&](const TProcessNotifyRef& host, INonVisualIntegrationPlugin* self) {
      host.pluginErrorMessage(self, message);
    });
  } catch (...) {
    hostFailure = std::current_exception();
  }
  ++FErrorCount;
  ErrorCountChanged(FErrorCount);
  if (hostFailure) std::rethrow_exception(hostFailure);
}

// -- run control

void TCustomIntegrationPlugin::HYNonVisualPluginCreate(QObject*) { FPluginState = nvpStopped; }

void TCustomIntegrationPlugin::HYNonVisualPluginStart(QObject*) {
  // One worker per plug-in: a second start while one runs would orphan it.
  if (FIntegrationThread)
    throw EProgrammingError(
        QStringLiteral("%1 is already running").arg(ProcessName().isEmpty() ? Caption() : ProcessName()));
  Notify([](const TProcessNotifyRef& host, INonVisualIntegrationPlugin* self) { host.processStarted(self); });
  FTotalProcessCount = 0;
  FProcessCount = 0;
  FMaxProcessCount = 0;
  FErrorCount = 0;
  FProcessName.clear();
  FLastProcessed = 0;
  FProcessStarted = DateTime::Now();
  FPluginState = nvpRunning;
  try {
    StartIntegration();
  } catch (const std::exception& error) {
    if (FIntegrationThread) throw;  // the worker runs and will end the run itself
    // Nothing runs: end the run here so the host does not wait for a worker that never
    // comes (an unattended run would otherwise wait forever).
    FPluginState = nvpStopped;
    NotifyAborted(ExceptionText(error));
  }
}

void TCustomIntegrationPlugin::HYNonVisualPluginStop(QObject*) {
  if (FIntegrationThread) {
    FIntegrationThread->Terminate();
    if (FIntegrationThread->Suspended()) FIntegrationThread->SetSuspended(false);
  } else {
    FPluginState = nvpStopped;
  }
}

void TCustomIntegrationPlugin::HYNonVisualPluginResume(QObject*) {
  FPluginState = nvpRunning;
  if (FIntegrationThread) FIntegrationThread->SetSuspended(false);
  Notify([](const TProcessNotifyRef& host, INonVisualIntegrationPlugin* self) { host.processResumed(self); });
}

void TCustomIntegrationPlugin::HYNonVisualPluginPause(QObject*) {
  FPluginState = nvpPaused;
  if (FIntegrationThread) FIntegrationThread->SetSuspended(true);
  Notify([](const TProcessNotifyRef& host, INonVisualIntegrationPlugin* self) { host.processPaused(self); });
}

void TCustomIntegrationPlugin::StartIntegrationThread(std::unique_ptr<TCustomIntegrationThread> worker) {
  if (!worker) throw EProgrammingError(QStringLiteral("StartIntegrationThread needs a worker"));
  if (FIntegrationThread) throw EProgrammingError(QStringLiteral("A worker of this integration is already running"));
  TCustomIntegrationThread* started = worker.get();
  const std::uint64_t run = ++FRunNumber;
  // Queued: the end handler runs on the main thread once the worker's routine returned.
  connect(
      started, &QThread::finished, this, [this, run] { WorkerEnded(run); }, Qt::QueuedConnection);
  FIntegrationThread = std::move(worker);
  started->start();
}

void TCustomIntegrationPlugin::IntegrationThreadTerminated(TCustomIntegrationThread*) {
  FPluginState = nvpStopped;
  if (!FIntegrationThread) return;
  // Cleared before the host hears of the end, so a start from its handler finds no worker.
  FEndedThread = std::move(FIntegrationThread);
  const TCustomIntegrationThread* worker = FEndedThread.get();
  if (worker->Completed())
    NotifyFinished();
  else if (worker->Aborted())
    NotifyAborted(worker->AbortMsg());
  else
    NotifyCanceled();
}

void TCustomIntegrationPlugin::WorkerEnded(std::uint64_t run) {
  if (run != FRunNumber || !FIntegrationThread) return;  // a late signal of a run already handled
  TCustomIntegrationThread* worker = FIntegrationThread.get();
  worker->wait();      // the routine has returned; let the thread finish before it is freed
  worker->RunEnded();  // orders the worker's results before their use here (see RunEnded)
  try {
    IntegrationThreadTerminated(worker);
  } catch (const std::exception& error) {
    // No caller to raise to on the main thread: tell the host, at worst the console.
    const QString text = QStringLiteral("Integration end handling failed: %1").arg(ExceptionText(error));
    try {
      SendErrorMessage(text);
    } catch (...) {
      qWarning("%s", qUtf8Printable(text));
    }
  }
  if (FIntegrationThread.get() == worker) FEndedThread = std::move(FIntegrationThread);
  FEndedThread.reset();
}

void TCustomIntegrationPlugin::StopAndWaitForWorker() {
  if (!FIntegrationThread) return;
  FIntegrationThread->Terminate();
  FIntegrationThread->SetSuspended(false);
  // The worker may be blocked in a call to this thread: keep dispatching until it ended
  // and its end handler ran.
  while (FIntegrationThread) {
    TCustomIntegrationThread* worker = FIntegrationThread.get();
    if (worker->wait(10)) {
      QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
      if (FIntegrationThread.get() == worker) WorkerEnded(FRunNumber);
    } else {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
  }
}

void TCustomIntegrationPlugin::PluginFinalizing() {
  THYNonVisualPlugin::PluginFinalizing();
  StopAndWaitForWorker();
}

// ---- TCustomIntegrationThread

TCustomIntegrationThread::TCustomIntegrationThread(TCustomIntegrationPlugin* plugin)
    : QThread(nullptr), FOurFormatSettings(QLocale::system()), FIntegrationPlugin(plugin) {
  if (!plugin) throw EProgrammingError(QStringLiteral("An integration worker needs its plug-in"));
}

TCustomIntegrationThread::~TCustomIntegrationThread() {
  // Freed by its plug-in after the end handler, when the thread has already finished.
  // Anything else is a programming error; waiting beats Qt aborting the process.
  Terminate();
  SetSuspended(false);
  wait();
  RunEnded();
}

void TCustomIntegrationThread::Terminate() {
  FTerminated.store(true);
  requestInterruption();
}

void TCustomIntegrationThread::run() {
  try {
    Execute();
  } catch (const std::exception& error) {
    // A defect, not an operator's stop: the run ends aborted and its log says why.
    EndedByUnhandledError(ExceptionText(error));
  } catch (...) {
    EndedByUnhandledError(QStringLiteral("an error of unknown kind"));
  }
  FRunEnded.store(true, std::memory_order_release);
}

void TCustomIntegrationThread::EndedByUnhandledError(const QString& text) {
  FCompleted = false;
  FAborted = true;
  FAbortMsg = QStringLiteral("The integration stopped on an unexpected error: %1").arg(text);
}

void TCustomIntegrationThread::WaitWhilePaused() {
  if (!Suspended()) return;
  do {
    QThread::msleep(100);
  } while (Suspended() && !Terminated());
}

void TCustomIntegrationThread::Synchronize(const std::function<void()>& closure) {
  QObject* mainThreadObject = FIntegrationPlugin;
  // A blocking queued call from the receiver's own thread would wait for itself forever.
  if (QThread::currentThread() == mainThreadObject->thread()) {
    closure();
    return;
  }
  std::exception_ptr failure;
  const bool delivered = invokeOrdered(
      mainThreadObject,
      [&] {
        try {
          closure();
        } catch (...) {
          failure = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (!delivered) throw EProgrammingError(QStringLiteral("The integration worker could not reach the main thread"));
  if (failure) std::rethrow_exception(failure);
}

void TCustomIntegrationThread::SendLogMessage(const QString& message) {
  Synchronize([this, &message] { FIntegrationPlugin->SendLogMessage(message); });
}

void TCustomIntegrationThread::SendErrorMessage(const QString& message) {
  Synchronize([this, &message] { FIntegrationPlugin->SendErrorMessage(message); });
}

void TCustomIntegrationThread::SendDebugMessage(const QString& message) {
  Synchronize([this, &message] { FIntegrationPlugin->SendDebugMessage(message); });
}
