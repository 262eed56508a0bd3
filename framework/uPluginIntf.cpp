// The contract's wrappers: each call checks the returned status and converts wide text
// at the boundary, so host and plug-in code deal in QString and exceptions only.
#include "framework/uPluginIntf.h"

#include "framework/uExceptions.h"

// Maps each of the four kinds to its word; a value outside the switch falls through to the empty
// text below, and displayName relies on this word.
QString IntegrationKindWord(TIntegrationKind kind) {
  switch (kind) {
    case ikImport:
      return QStringLiteral("Import");
    case ikExport:
      return QStringLiteral("Export");
    case ikSupport:
      return QStringLiteral("Support");
    case ikTool:
      return QStringLiteral("Tool");
  }
  return QString();  // a value this build does not know: no word
}

namespace {

// The out-argument text of one getter, checked.
template <typename TInterface, typename Getter>
QString ReadText(TInterface* object, Getter getter, const char* operation) {
  // The getter writes its text into the holder's slot. CheckStatus raises on a failure status, so
  // Text() is reached, and a QString returned, only after a successful call.
  TWideStringHolder text;
  CheckStatus((object->*getter)(text.Out()), object, operation);
  return text.Text();
}

// Text passed in: allocated for the call and freed after it, whatever the outcome.
template <typename TInterface, typename Setter>
void WriteText(TInterface* object, Setter setter, const QString& value, const char* operation) {
  // The copy is freed before the status is checked, so a failure that raises in CheckStatus still
  // leaves nothing allocated.
  const WideString text = WideStringAlloc(value);
  const HRESULT status = (object->*setter)(text);
  WideStringFree(text);
  CheckStatus(status, object, operation);
}

// Guards every wrapper: an empty reference raises EPluginCallFailed naming the operation, e.g.
// "Start called on an empty plug-in reference", before any call through a null pointer.
template <typename TInterface>
TInterface* Require(const TIntf<TInterface>& reference, const char* operation) {
  if (!reference)
    throw EPluginCallFailed(QStringLiteral("%1 called on an empty plug-in reference").arg(QLatin1String(operation)));
  return reference.Get();
}

}  // namespace

// ---- TIntegrationPluginRef

void TIntegrationPluginRef::start() const {
  // The operation name goes to both checks: Require's message for an empty reference and
  // CheckStatus for a failure the plug-in returns.
  auto* plugin = Require(FPlugin, "Start");
  CheckStatus(plugin->Start(), plugin, "Start");
}

// Stop follows the same two checks as start.
void TIntegrationPluginRef::stop() const {
  auto* plugin = Require(FPlugin, "Stop");
  CheckStatus(plugin->Stop(), plugin, "Stop");
}

// Pause follows the same two checks as start.
void TIntegrationPluginRef::pause() const {
  auto* plugin = Require(FPlugin, "Pause");
  CheckStatus(plugin->Pause(), plugin, "Pause");
}

// Resume follows the same two checks as start.
void TIntegrationPluginRef::resume() const {
  auto* plugin = Require(FPlugin, "Resume");
  CheckStatus(plugin->Resume(), plugin, "Resume");
}

// Require is evaluated as an argument, so an empty reference raises before WriteText allocates the
// wide copy of value.
void TIntegrationPluginRef::setAppDataPath(const QString& value) const {
  WriteText(Require(FPlugin, "SetAppDataPath"), &INonVisualIntegrationPlugin::SetAppDataPath, value, "SetAppDataPath");
}

void TIntegrationPluginRef::setAppIniFilename(const QString& value) const {
  WriteText(Require(FPlugin, "SetAppIniFilename"), &INonVisualIntegrationPlugin::SetAppIniFilename, value,
            "SetAppIniFilename");
}

// This and the other text getters go through ReadText, which converts the plug-in's wide text to
// QString after the status check.
QString TIntegrationPluginRef::itemName() const {
  return ReadText(Require(FPlugin, "GetItemName"), &INonVisualIntegrationPlugin::GetItemName, "GetItemName");
}

QString TIntegrationPluginRef::itemsName() const {
  return ReadText(Require(FPlugin, "GetItemsName"), &INonVisualIntegrationPlugin::GetItemsName, "GetItemsName");
}

QString TIntegrationPluginRef::caption() const {
  return ReadText(Require(FPlugin, "GetCaption"), &INonVisualIntegrationPlugin::GetCaption, "GetCaption");
}

// The value starts at 0, so a getter that reports success without writing returns 0 rather than an
// indeterminate byte.
std::uint8_t TIntegrationPluginRef::entityCode() const {
  auto* plugin = Require(FPlugin, "GetEntityCode");
  std::uint8_t value = 0;
  CheckStatus(plugin->GetEntityCode(&value), plugin, "GetEntityCode");
  return value;
}

QString TIntegrationPluginRef::commandLineName() const {
  return ReadText(Require(FPlugin, "GetCommandLineName"), &INonVisualIntegrationPlugin::GetCommandLineName,
                  "GetCommandLineName");
}

QString TIntegrationPluginRef::description() const {
  return ReadText(Require(FPlugin, "GetDescription"), &INonVisualIntegrationPlugin::GetDescription, "GetDescription");
}

// Starts at ikImport for the same reason: a successful call that leaves the value untouched yields
// ikImport.
TIntegrationKind TIntegrationPluginRef::integrationKind() const {
  auto* plugin = Require(FPlugin, "GetIntegrationKind");
  TIntegrationKind value = ikImport;
  CheckStatus(plugin->GetIntegrationKind(&value), plugin, "GetIntegrationKind");
  return value;
}

// Starts at nvpStopped, so an untouched out-argument reads as stopped.
ENonVisualPluginState TIntegrationPluginRef::pluginState() const {
  auto* plugin = Require(FPlugin, "GetPluginState");
  ENonVisualPluginState value = nvpStopped;
  CheckStatus(plugin->GetPluginState(&value), plugin, "GetPluginState");
  return value;
}

// The contract's 32-bit count is widened to int unchanged.
int TIntegrationPluginRef::processCount() const {
  auto* plugin = Require(FPlugin, "GetProcessCount");
  std::int32_t value = 0;
  CheckStatus(plugin->GetProcessCount(&value), plugin, "GetProcessCount");
  return value;
}

int TIntegrationPluginRef::maxProcessCount() const {
  auto* plugin = Require(FPlugin, "GetMaxProcessCount");
  std::int32_t value = 0;
  CheckStatus(plugin->GetMaxProcessCount(&value), plugin, "GetMaxProcessCount");
  return value;
}

// Makes two or three plug-in calls, each of which may raise. For example, kind ikExport with
// itemsName "Customers" gives "Export Customers", while ikSupport or ikTool return the caption
// alone. A kind outside the four gives an empty word, so the result starts with the space.
QString TIntegrationPluginRef::displayName() const {
  const TIntegrationKind kind = integrationKind();
  if (kind == ikSupport || kind == ikTool) return caption();
  return IntegrationKindWord(kind) + QLatin1Char(' ') + itemsName();
}

// ---- TConfigurationPluginRef

void TConfigurationPluginRef::setAppDataPath(const QString& value) const {
  // Same pattern as the integration wrappers, but dispatched through IIntegrationConfiguration's
  // own slots.
  WriteText(Require(FPlugin, "SetAppDataPath"), &IIntegrationConfiguration::SetAppDataPath, value, "SetAppDataPath");
}

void TConfigurationPluginRef::setAppIniFilename(const QString& value) const {
  WriteText(Require(FPlugin, "SetAppIniFilename"), &IIntegrationConfiguration::SetAppIniFilename, value,
            "SetAppIniFilename");
}

// The configuration page's caption, read and converted like the integration's texts.
QString TConfigurationPluginRef::configCaption() const {
  return ReadText(Require(FPlugin, "ConfigCaption"), &IIntegrationConfiguration::ConfigCaption, "ConfigCaption");
}

// Load and Save take no arguments; only the returned status is checked.
void TConfigurationPluginRef::load() const {
  auto* plugin = Require(FPlugin, "Load");
  CheckStatus(plugin->Load(), plugin, "Load");
}

void TConfigurationPluginRef::save() const {
  auto* plugin = Require(FPlugin, "Save");
  CheckStatus(plugin->Save(), plugin, "Save");
}

// parentWidget is passed through untouched; this wrapper neither checks nor converts it.
void TConfigurationPluginRef::showParented(void* parentWidget) const {
  auto* plugin = Require(FPlugin, "ShowParented");
  CheckStatus(plugin->ShowParented(parentWidget), plugin, "ShowParented");
}

// ---- THelpPluginRef

QString THelpPluginRef::helpCaption() const {
  // Both help getters are read like the integration's texts. The plug-in base returns empty text
  // unless its help methods are overridden.
  return ReadText(Require(FPlugin, "GetHelpCaption"), &IIntegrationHelpPlugin::GetHelpCaption, "GetHelpCaption");
}

QString THelpPluginRef::helpFileName() const {
  return ReadText(Require(FPlugin, "GetHelpFileName"), &IIntegrationHelpPlugin::GetHelpFileName, "GetHelpFileName");
}

// ---- TProcessNotifyRef

namespace {

// Dispatches through a member pointer so that one helper serves all six notifications that carry
// only the plug-in. The status is checked against notify, the host's object, not the plug-in.
void NotifyPlain(IProcessNotify* notify, HRESULT (IProcessNotify::*operation)(INonVisualIntegrationPlugin*),
                 INonVisualIntegrationPlugin* plugin, const char* name) {
  CheckStatus((notify->*operation)(plugin), notify, name);
}

// Like WriteText: the message copy is freed before CheckStatus, so a failure the host returns
// raises without leaving the copy allocated.
void NotifyText(IProcessNotify* notify,
                HRESULT (IProcessNotify::*operation)(INonVisualIntegrationPlugin*, const char16_t*),
                INonVisualIntegrationPlugin* plugin, const QString& message, const char* name) {
  const WideString text = WideStringAlloc(message);
  const HRESULT status = (notify->*operation)(plugin, text);
  WideStringFree(text);
  CheckStatus(status, notify, name);
}

}  // namespace

// An empty host reference raises through Require; otherwise the host's status is checked as in
// every notification below.
void TProcessNotifyRef::processStarted(INonVisualIntegrationPlugin* plugin) const {
  NotifyPlain(Require(FNotify, "ProcessStarted"), &IProcessNotify::ProcessStarted, plugin, "ProcessStarted");
}

void TProcessNotifyRef::processPaused(INonVisualIntegrationPlugin* plugin) const {
  NotifyPlain(Require(FNotify, "ProcessPaused"), &IProcessNotify::ProcessPaused, plugin, "ProcessPaused");
}

void TProcessNotifyRef::processResumed(INonVisualIntegrationPlugin* plugin) const {
  NotifyPlain(Require(FNotify, "ProcessResumed"), &IProcessNotify::ProcessResumed, plugin, "ProcessResumed");
}

// The only run-end notification with text; the abort message travels as a wide copy through
// NotifyText.
void TProcessNotifyRef::processAborted(INonVisualIntegrationPlugin* plugin, const QString& message) const {
  NotifyText(Require(FNotify, "ProcessAborted"), &IProcessNotify::ProcessAborted, plugin, message, "ProcessAborted");
}

// Canceled and Finished carry no text, only the plug-in.
void TProcessNotifyRef::processCanceled(INonVisualIntegrationPlugin* plugin) const {
  NotifyPlain(Require(FNotify, "ProcessCanceled"), &IProcessNotify::ProcessCanceled, plugin, "ProcessCanceled");
}

void TProcessNotifyRef::processFinished(INonVisualIntegrationPlugin* plugin) const {
  NotifyPlain(Require(FNotify, "ProcessFinished"), &IProcessNotify::ProcessFinished, plugin, "ProcessFinished");
}

// Count and total changes carry no figures; the host reads them back through the plug-in's
// getters.
void TProcessNotifyRef::processCountChanged(INonVisualIntegrationPlugin* plugin) const {
  NotifyPlain(Require(FNotify, "ProcessCountChanged"), &IProcessNotify::ProcessCountChanged, plugin,
              "ProcessCountChanged");
}

void TProcessNotifyRef::processTotalChanged(INonVisualIntegrationPlugin* plugin) const {
  NotifyPlain(Require(FNotify, "ProcessTotalChanged"), &IProcessNotify::ProcessTotalChanged, plugin,
              "ProcessTotalChanged");
}

// The five message kinds below share NotifyText and differ only in the host slot they call.
void TProcessNotifyRef::pluginLogMessage(INonVisualIntegrationPlugin* plugin, const QString& message) const {
  NotifyText(Require(FNotify, "PluginLogMessage"), &IProcessNotify::PluginLogMessage, plugin, message,
             "PluginLogMessage");
}

void TProcessNotifyRef::pluginCurrStatusMessage(INonVisualIntegrationPlugin* plugin, const QString& message) const {
  NotifyText(Require(FNotify, "PluginCurrStatusMessage"), &IProcessNotify::PluginCurrStatusMessage, plugin, message,
             "PluginCurrStatusMessage");
}

void TProcessNotifyRef::pluginWarningMessage(INonVisualIntegrationPlugin* plugin, const QString& message) const {
  NotifyText(Require(FNotify, "PluginWarningMessage"), &IProcessNotify::PluginWarningMessage, plugin, message,
             "PluginWarningMessage");
}

// A failure here raises in the caller. The plug-in base still updates its error count before
// raising it.
void TProcessNotifyRef::pluginErrorMessage(INonVisualIntegrationPlugin* plugin, const QString& message) const {
  NotifyText(Require(FNotify, "PluginErrorMessage"), &IProcessNotify::PluginErrorMessage, plugin, message,
             "PluginErrorMessage");
}

// Debug messages go through the same path as log messages, to their own host slot.
void TProcessNotifyRef::pluginDebugMessage(INonVisualIntegrationPlugin* plugin, const QString& message) const {
  NotifyText(Require(FNotify, "PluginDebugMessage"), &IProcessNotify::PluginDebugMessage, plugin, message,
             "PluginDebugMessage");
}
