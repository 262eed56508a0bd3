// Module-side base of every configuration page: a visual plug-in that answers
// IIntegrationConfiguration. A page fills in its form and the hooks below; the base does
// the contract, string conversion and failure statuses.
#pragma once

#include "framework/uHYVisualPlugin.h"
#include "framework/uPluginIntf.h"

#include <QString>
#include <vector>

class TBaseCustomConfigSettings;

class TIntegrationConfigPage : public THYVisualPlugin, public IIntegrationConfiguration {
  Q_OBJECT

public:
  TIntegrationConfigPage();
  ~TIntegrationConfigPage() override;

  // IHYVisualPlugin, IIntegrationConfiguration and IErrorText.
  static std::vector<TGUID> ImplementedInterfaces();

  HY_FORWARD_VISUAL_PLUGIN(THYVisualPlugin)

  // IIntegrationConfiguration. Each runs its hook; an exception becomes a failure
  // status whose text the host raises as EPluginCallFailed.
  HRESULT SetAppDataPath(const char16_t* value) noexcept override;
  HRESULT SetAppIniFilename(const char16_t* value) noexcept override;
  HRESULT ConfigCaption(char16_t** value) noexcept override;
  HRESULT Load() noexcept override;
  HRESULT Save() noexcept override;

  // The values the host handed over last (empty before).
  const QString& AppDataPath() const { return FAppDataPath; }
  const QString& AppIniFilename() const { return FAppIniFilename; }

  // The font every page and its dialogs use: Tahoma at 13 pixels where installed, the
  // style's sans serif otherwise.
  static void ApplyPageFont(QWidget* widget);

protected:
  // Every settings object registered here receives the data path and INI file name the
  // host hands over. settings must live as long as the page.
  void ForwardPathsTo(TBaseCustomConfigSettings* settings);
  // Called after the base stored the value and handed it to the registered settings
  // objects. The defaults do nothing.
  virtual void DoSetAppDataPath(const QString& value);
  virtual void DoSetAppIniFilename(const QString& value);
  // The page's caption in the host's section list ("FTP Settings").
  virtual QString ConfigCaptionText() const = 0;
  // Read the settings from the INI file into the controls.
  virtual void DoLoad() = 0;
  // Write the controls' values to the INI file.
  virtual void DoSave() = 0;

  void* FindInterface(const TGUID& iid) override;

private:
  QString FAppDataPath;
  QString FAppIniFilename;
  std::vector<TBaseCustomConfigSettings*> FForwardedSettings;  // owned by the page
};
