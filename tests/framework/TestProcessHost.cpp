// The tests' IProcessNotify.
#include "tests/framework/TestProcessHost.h"

#include "framework/uExceptions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

// This counts exact matches only. Matching is the variant for prefixes such as "Log: ".
int TTestProcessHost::CountOf(const QString& event) const { return static_cast<int>(Events.count(event)); }

QStringList TTestProcessHost::Matching(const QString& prefix) const {
  QStringList result;
  for (const QString& event : Events)
    if (event.startsWith(prefix)) result.append(event);
  return result;
}

// The host answers for IInterface and IProcessNotify itself. IHostRunMode is offered only once
// RunsUnattended holds a value, because the optional's test checks presence, not truth. A success
// adds a reference the caller must release. A refusal nulls *object.
HRESULT TTestProcessHost::QueryInterface(const TGUID& iid, void** object) noexcept {
  if (iid == IInterface::IID || iid == IProcessNotify::IID)
    *object = static_cast<IProcessNotify*>(this);
  else if (iid == IErrorText::IID)
    *object = static_cast<IErrorText*>(this);
  else if (iid == IHostRunMode::IID && RunsUnattended)
    *object = static_cast<IHostRunMode*>(this);
  else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// The body runs inside FErrorText.Guard, and its HRESULT is returned. GetLastErrorText reads the
// same keeper. A null plug-in is counted but still handled. LastPlugin is set before the refusal
// check, and the event line is built only after it, so a refused operation leaves no line.
HRESULT TTestProcessHost::Record(const QString& operation, INonVisualIntegrationPlugin* plugin,
                                 const std::function<QString()>& line) {
  return FErrorText.Guard([&] {
    if (!plugin) ++MissingPlugin;
    LastPlugin = plugin;
    // FailOn is empty by default, and every operation name here is non-empty, so nothing is
    // refused until a test sets it.
    if (operation == FailOn) throw Exception(FailText);
    Events.append(line());
  });
}

namespace {
QString Text(const char16_t* message) { return WideStringToQString(message); }
// The wrapper lets the count and total be read back through the plug-in's own interface while it
// is notifying.
TIntegrationPluginRef Ref(INonVisualIntegrationPlugin* plugin) {
  return TIntegrationPluginRef(TIntf<INonVisualIntegrationPlugin>(plugin));
}
}  // namespace

HRESULT TTestProcessHost::ProcessStarted(INonVisualIntegrationPlugin* p) noexcept {
  return Record("Started", p, [] { return QStringLiteral("Started"); });
}
HRESULT TTestProcessHost::ProcessPaused(INonVisualIntegrationPlugin* p) noexcept {
  return Record("Paused", p, [] { return QStringLiteral("Paused"); });
}
HRESULT TTestProcessHost::ProcessResumed(INonVisualIntegrationPlugin* p) noexcept {
  return Record("Resumed", p, [] { return QStringLiteral("Resumed"); });
}
HRESULT TTestProcessHost::ProcessAborted(INonVisualIntegrationPlugin* p, const char16_t* m) noexcept {
  return Record("Aborted", p, [&] { return QStringLiteral("Aborted: ") + Text(m); });
}
HRESULT TTestProcessHost::ProcessCanceled(INonVisualIntegrationPlugin* p) noexcept {
  return Record("Canceled", p, [] { return QStringLiteral("Canceled"); });
}
HRESULT TTestProcessHost::ProcessFinished(INonVisualIntegrationPlugin* p) noexcept {
  return Record("Finished", p, [] { return QStringLiteral("Finished"); });
}
HRESULT TTestProcessHost::ProcessCountChanged(INonVisualIntegrationPlugin* p) noexcept {
  // Like the real host: the count is read back through the plug-in.
  return Record("Count", p, [&] { return QStringLiteral("Count %1").arg(Ref(p).processCount()); });
}
HRESULT TTestProcessHost::ProcessTotalChanged(INonVisualIntegrationPlugin* p) noexcept {
  return Record("Total", p, [&] { return QStringLiteral("Total %1").arg(Ref(p).maxProcessCount()); });
}
HRESULT TTestProcessHost::PluginLogMessage(INonVisualIntegrationPlugin* p, const char16_t* m) noexcept {
  return Record("Log", p, [&] { return QStringLiteral("Log: ") + Text(m); });
}
HRESULT TTestProcessHost::PluginCurrStatusMessage(INonVisualIntegrationPlugin* p, const char16_t* m) noexcept {
  return Record("Status", p, [&] { return QStringLiteral("Status: ") + Text(m); });
}
HRESULT TTestProcessHost::PluginWarningMessage(INonVisualIntegrationPlugin* p, const char16_t* m) noexcept {
  return Record("Warning", p, [&] { return QStringLiteral("Warning: ") + Text(m); });
}
HRESULT TTestProcessHost::PluginErrorMessage(INonVisualIntegrationPlugin* p, const char16_t* m) noexcept {
  return Record("Error", p, [&] { return QStringLiteral("Error: ") + Text(m); });
}
HRESULT TTestProcessHost::PluginDebugMessage(INonVisualIntegrationPlugin* p, const char16_t* m) noexcept {
  return Record("Debug", p, [&] { return QStringLiteral("Debug: ") + Text(m); });
}

// The condition is checked first, so one that already holds returns at once without pumping. Each
// round handles events for up to 20 ms, then sleeps 1 ms. On timeout it returns false without a
// final check.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

// A zero or negative ms returns at once without processing events.
void PumpFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
}
