// The contract between the host and the plug-in modules: four interfaces with fixed
// identifiers and slot order, two enumerations, and thin wrappers that turn statuses
// back into exceptions so calling code reads like ordinary C++.
#pragma once

#include "framework/uHYIntf.h"

#include <QString>
#include <cstdint>

enum ENonVisualPluginState : std::uint8_t { nvpStopped = 0, nvpPaused = 1, nvpRunning = 2 };
enum TIntegrationKind : std::uint8_t { ikImport = 0, ikExport = 1, ikSupport = 2, ikTool = 3 };

// "Import", "Export", "Support", "Tool".
QString IntegrationKindWord(TIntegrationKind kind);

struct INonVisualIntegrationPlugin : IHYNonVisualPlugin {
  static constexpr TGUID IID = TGUID::Parse("{59DD6D66-932D-4801-8DEC-15B1AC767A0E}");
  virtual HRESULT SetAppDataPath(const char16_t* value) noexcept = 0;
  virtual HRESULT SetAppIniFilename(const char16_t* value) noexcept = 0;
  virtual HRESULT GetItemName(char16_t** value) noexcept = 0;
  virtual HRESULT GetItemsName(char16_t** value) noexcept = 0;
  virtual HRESULT GetCaption(char16_t** value) noexcept = 0;
  virtual HRESULT GetEntityCode(std::uint8_t* value) noexcept = 0;
  virtual HRESULT GetCommandLineName(char16_t** value) noexcept = 0;
  virtual HRESULT GetDescription(char16_t** value) noexcept = 0;
  virtual HRESULT GetIntegrationKind(TIntegrationKind* value) noexcept = 0;
  virtual HRESULT GetPluginState(ENonVisualPluginState* value) noexcept = 0;
  virtual HRESULT GetProcessCount(std::int32_t* value) noexcept = 0;
  virtual HRESULT GetMaxProcessCount(std::int32_t* value) noexcept = 0;

protected:
  ~INonVisualIntegrationPlugin() = default;
};

struct IIntegrationHelpPlugin : IInterface {
  static constexpr TGUID IID = TGUID::Parse("{6750DE33-B7B9-40F3-87A8-7AE963A188B9}");
  virtual HRESULT GetHelpCaption(char16_t** value) noexcept = 0;
  virtual HRESULT GetHelpFileName(char16_t** value) noexcept = 0;

protected:
  ~IIntegrationHelpPlugin() = default;
};

struct IIntegrationConfiguration : IHYVisualPlugin {
  static constexpr TGUID IID = TGUID::Parse("{A65CB618-7BB7-4939-AEE2-05831A5BE88C}");
  virtual HRESULT SetAppDataPath(const char16_t* value) noexcept = 0;
  virtual HRESULT SetAppIniFilename(const char16_t* value) noexcept = 0;
  virtual HRESULT ConfigCaption(char16_t** value) noexcept = 0;
  virtual HRESULT Load() noexcept = 0;
  virtual HRESULT Save() noexcept = 0;

protected:
  ~IIntegrationConfiguration() = default;
};

struct IProcessNotify : IInterface {
  static constexpr TGUID IID = TGUID::Parse("{ABBC3F8A-32E3-4256-9DBB-EFABBF95AE2F}");
  virtual HRESULT ProcessStarted(INonVisualIntegrationPlugin* APlugin) noexcept = 0;
  virtual HRESULT ProcessPaused(INonVisualIntegrationPlugin* APlugin) noexcept = 0;
  virtual HRESULT ProcessResumed(INonVisualIntegrationPlugin* APlugin) noexcept = 0;
  virtual HRESULT ProcessAborted(INonVisualIntegrationPlugin* APlugin, const char16_t* AMessage) noexcept = 0;
  virtual HRESULT ProcessCanceled(INonVisualIntegrationPlugin* APlugin) noexcept = 0;
  virtual HRESULT ProcessFinished(INonVisualIntegrationPlugin* APlugin) noexcept = 0;
  virtual HRESULT ProcessCountChanged(INonVisualIntegrationPlugin* APlugin) noexcept = 0;
  virtual HRESULT ProcessTotalChanged(INonVisualIntegrationPlugin* APlugin) noexcept = 0;
  virtual HRESULT PluginLogMessage(INonVisualIntegrationPlugin* APlugin, const char16_t* AMessage) noexcept = 0;
  virtual HRESULT PluginCurrStatusMessage(INonVisualIntegrationPlugin* APlugin, const char16_t* AMessage) noexcept = 0;
  virtual HRESULT PluginWarningMessage(INonVisualIntegrationPlugin* APlugin, const char16_t* AMessage) noexcept = 0;
  virtual HRESULT PluginErrorMessage(INonVisualIntegrationPlugin* APlugin, const char16_t* AMessage) noexcept = 0;
  virtual HRESULT PluginDebugMessage(INonVisualIntegrationPlugin* APlugin, const char16_t* AMessage) noexcept = 0;

protected:
  ~IProcessNotify() = default;
};

// Answered by the host's run control through the framework's host object: whether the
// program runs unattended, so that no question may wait for a person.
struct IHostRunMode : IInterface {
  static constexpr TGUID IID = TGUID::Parse("{8F3D2B61-0C4E-4A9B-B7D5-3E1A6C9F2084}");
  virtual HRESULT GetUnattended(bool* value) noexcept = 0;

protected:
  ~IHostRunMode() = default;
};

// Optional, answered by the host through the framework's host object: how to run the
// integrations of this program start, and where a run reports its figures. Modules that
// do not ask run as before; a host that does not answer gives the defaults.
struct TIntegrationRunOptions {
  bool DryRun = false;  // files go to "Exports/Preview"; no upload, archive or new watermark
  double Since = 0;     // a date-time that replaces the watermark for this run; 0: none
};
struct TIntegrationRunFigures {
  std::int32_t RecordsExported = 0;
  std::int32_t FilesWritten = 0;
  std::int32_t FilesDelivered = 0;
  double WatermarkBefore = 0;       // the last-export time when the run began; 0: never
  double WatermarkAfter = 0;        // the last-export time when it ended
  std::int64_t BytesDelivered = 0;  // the size of the files delivered
};
struct IHostRunOptions : IInterface {
  static constexpr TGUID IID = TGUID::Parse("{4C2E8A17-9B3D-4F60-A1E5-7D0B6C3F9E21}");
  virtual HRESULT GetRunOptions(TIntegrationRunOptions* value) noexcept = 0;
  // Called on the main thread before the run's end is notified.
  virtual HRESULT SetRunFigures(INonVisualIntegrationPlugin* APlugin, const TIntegrationRunFigures* value) noexcept = 0;

protected:
  ~IHostRunOptions() = default;
};

// Optional on an integration: checks its settings and reaches its peers (database,
// transfer server) without exporting, uploading for real or moving anything. The report
// has one line per check: "OK" or "FAIL" (or "WARN": passed, but worth a look), a tab,
// the check's name, a tab and the reason.
struct IIntegrationCheck : IInterface {
  static constexpr TGUID IID = TGUID::Parse("{B71F3C09-5E2A-4D84-9C6B-0A8E2F4D7153}");
  virtual HRESULT CheckIntegration(char16_t** report) noexcept = 0;

protected:
  ~IIntegrationCheck() = default;
};

// Optional on an integration: the watermark it keeps (where its next run starts), as a
// local date-time; 0 when it has none yet.
struct IIntegrationWatermark : IInterface {
  static constexpr TGUID IID = TGUID::Parse("{4E0C2D7A-91B3-4F65-A8D2-6C3B1E9F0A47}");
  virtual HRESULT GetWatermark(double* value) noexcept = 0;

protected:
  ~IIntegrationWatermark() = default;
};

// Host-side view of an integration plug-in. Every call raises EPluginCallFailed when the
// plug-in returns a failure.
class TIntegrationPluginRef {
public:
  TIntegrationPluginRef() = default;
  explicit TIntegrationPluginRef(TIntf<INonVisualIntegrationPlugin> plugin) : FPlugin(std::move(plugin)) {}

  INonVisualIntegrationPlugin* Get() const { return FPlugin.Get(); }
  explicit operator bool() const { return static_cast<bool>(FPlugin); }
  bool Is(const INonVisualIntegrationPlugin* other) const { return FPlugin.Get() == other; }

  void start() const;
  void stop() const;
  void pause() const;
  void resume() const;
  void setAppDataPath(const QString& value) const;
  void setAppIniFilename(const QString& value) const;
  QString itemName() const;
  QString itemsName() const;
  QString caption() const;
  std::uint8_t entityCode() const;
  QString commandLineName() const;
  QString description() const;
  TIntegrationKind integrationKind() const;
  ENonVisualPluginState pluginState() const;
  int processCount() const;
  int maxProcessCount() const;
  // "Export Customers"; the caption alone for Support and Tool integrations.
  QString displayName() const;

private:
  TIntf<INonVisualIntegrationPlugin> FPlugin;
};

// Host-side view of a configuration page.
class TConfigurationPluginRef {
public:
  TConfigurationPluginRef() = default;
  explicit TConfigurationPluginRef(TIntf<IIntegrationConfiguration> plugin) : FPlugin(std::move(plugin)) {}

  IIntegrationConfiguration* Get() const { return FPlugin.Get(); }
  explicit operator bool() const { return static_cast<bool>(FPlugin); }

  void setAppDataPath(const QString& value) const;
  void setAppIniFilename(const QString& value) const;
  QString configCaption() const;
  void load() const;
  void save() const;
  void showParented(void* parentWidget) const;

private:
  TIntf<IIntegrationConfiguration> FPlugin;
};

// Host-side view of a help plug-in.
class THelpPluginRef {
public:
  explicit THelpPluginRef(TIntf<IIntegrationHelpPlugin> plugin) : FPlugin(std::move(plugin)) {}
  IIntegrationHelpPlugin* Get() const { return FPlugin.Get(); }
  QString helpCaption() const;
  QString helpFileName() const;

private:
  TIntf<IIntegrationHelpPlugin> FPlugin;
};

// Plug-in-side view of the host's IProcessNotify. Each call raises EPluginCallFailed
// when the host returns a failure.
class TProcessNotifyRef {
public:
  explicit TProcessNotifyRef(TIntf<IProcessNotify> notify) : FNotify(std::move(notify)) {}
  explicit operator bool() const { return static_cast<bool>(FNotify); }

  void processStarted(INonVisualIntegrationPlugin* plugin) const;
  void processPaused(INonVisualIntegrationPlugin* plugin) const;
  void processResumed(INonVisualIntegrationPlugin* plugin) const;
  void processAborted(INonVisualIntegrationPlugin* plugin, const QString& message) const;
  void processCanceled(INonVisualIntegrationPlugin* plugin) const;
  void processFinished(INonVisualIntegrationPlugin* plugin) const;
  void processCountChanged(INonVisualIntegrationPlugin* plugin) const;
  void processTotalChanged(INonVisualIntegrationPlugin* plugin) const;
  void pluginLogMessage(INonVisualIntegrationPlugin* plugin, const QString& message) const;
  void pluginCurrStatusMessage(INonVisualIntegrationPlugin* plugin, const QString& message) const;
  void pluginWarningMessage(INonVisualIntegrationPlugin* plugin, const QString& message) const;
  void pluginErrorMessage(INonVisualIntegrationPlugin* plugin, const QString& message) const;
  void pluginDebugMessage(INonVisualIntegrationPlugin* plugin, const QString& message) const;

private:
  TIntf<IProcessNotify> FNotify;
};
