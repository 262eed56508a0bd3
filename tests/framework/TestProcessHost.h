// The tests' stand-in for the host's main window: implements IProcessNotify, records
// every notification as a line of text, and can refuse one operation to test failures.
#pragma once

#include "framework/uPluginIntf.h"

#include <QStringList>
#include <functional>
#include <optional>

class TTestProcessHost : public IProcessNotify, public IErrorText, public IHostRunMode {
public:
  TTestProcessHost() = default;
  virtual ~TTestProcessHost() = default;

  // "Started", "Paused", "Resumed", "Aborted: <text>", "Canceled", "Finished",
  // "Count <n>", "Total <n>", "Log: ", "Status: ", "Warning: ", "Error: ", "Debug: " + text.
  QStringList Events;
  // The operation name (as in the list above, without text) that returns a failure.
  QString FailOn;
  QString FailText = QStringLiteral("The host refused it");
  // Every notification must name a plug-in; this counts those that did not.
  int MissingPlugin = 0;
  INonVisualIntegrationPlugin* LastPlugin = nullptr;
  // The run mode the host answers; unset, it offers no answer (as a host without a window).
  std::optional<bool> RunsUnattended;

  int CountOf(const QString& event) const;
  // The events that start with prefix.
  QStringList Matching(const QString& prefix) const;

  HRESULT QueryInterface(const TGUID& iid, void** object) noexcept override;
  std::uint32_t AddRef() noexcept override { return ++FRefCount; }
  std::uint32_t Release() noexcept override { return --FRefCount; }
  std::uint32_t RefCount() const { return FRefCount; }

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
  HRESULT GetLastErrorText(char16_t** text) noexcept override { return FErrorText.GetLastErrorText(text); }
  HRESULT GetUnattended(bool* value) noexcept override {
    if (!RunsUnattended || !value) return E_FAIL;
    *value = *RunsUnattended;
    return S_OK;
  }

private:
  HRESULT Record(const QString& operation, INonVisualIntegrationPlugin* plugin, const std::function<QString()>& line);

  std::uint32_t FRefCount = 0;
  TErrorTextKeeper FErrorText;
};

// Runs the event loop until done() or timeoutMs passed; returns done().
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 20000);
// Runs the event loop for about ms milliseconds.
void PumpFor(int ms);
