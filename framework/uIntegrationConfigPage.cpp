// The configuration page base: contract operations around the page's hooks.
#include "framework/uIntegrationConfigPage.h"

#include "framework/uConfigBaseIni.h"

#include <QFont>

TIntegrationConfigPage::TIntegrationConfigPage() = default;

TIntegrationConfigPage::~TIntegrationConfigPage() = default;

std::vector<TGUID> TIntegrationConfigPage::ImplementedInterfaces() {
  return {IInterface::IID, IHYVisualPlugin::IID, IIntegrationConfiguration::IID, IErrorText::IID};
}

// IInterface, the framework interface and the contract interface all resolve to the one
// IIntegrationConfiguration base pointer, so a query for any of them gives the same identity.
void* TIntegrationConfigPage::FindInterface(const TGUID& iid) {
  // One identity for the object: IInterface and the framework interface answer the same
  // pointer as the contract interface that extends them.
  if (iid == IInterface::IID || iid == IHYVisualPlugin::IID || iid == IIntegrationConfiguration::IID)
    return static_cast<IIntegrationConfiguration*>(this);
  // Every other ID, IErrorText included, is left to the THYVisualPlugin lookup.
  return THYVisualPlugin::FindInterface(iid);
}

// The value is stored before it is forwarded, so the registered settings objects and the hook see
// it through AppDataPath already. Any exception they throw is turned by Guard into a failure
// status.
HRESULT TIntegrationConfigPage::SetAppDataPath(const char16_t* value) noexcept {
  return Guard([&] {
    FAppDataPath = WideStringToQString(value);
    for (TBaseCustomConfigSettings* settings : FForwardedSettings) settings->SetAppDataPath(FAppDataPath);
    DoSetAppDataPath(FAppDataPath);
  });
}

// Same order as SetAppDataPath: store, then forward to each settings object in registration order,
// then run the hook.
HRESULT TIntegrationConfigPage::SetAppIniFilename(const char16_t* value) noexcept {
  return Guard([&] {
    FAppIniFilename = WideStringToQString(value);
    for (TBaseCustomConfigSettings* settings : FForwardedSettings) settings->SetConfigFilename(FAppIniFilename);
    DoSetAppIniFilename(FAppIniFilename);
  });
}

HRESULT TIntegrationConfigPage::ConfigCaption(char16_t** value) noexcept {
  if (!value) return E_POINTER;
  *value = nullptr;
  return Guard([&] { *value = WideStringAlloc(ConfigCaptionText()); });
}

HRESULT TIntegrationConfigPage::Load() noexcept {
  return Guard([&] { DoLoad(); });
}

HRESULT TIntegrationConfigPage::Save() noexcept {
  return Guard([&] { DoSave(); });
}

void TIntegrationConfigPage::ForwardPathsTo(TBaseCustomConfigSettings* settings) {
  // A null pointer is ignored; a pointer registered twice receives every value twice.
  if (settings) FForwardedSettings.push_back(settings);
}

void TIntegrationConfigPage::DoSetAppDataPath(const QString&) {}

void TIntegrationConfigPage::DoSetAppIniFilename(const QString&) {}

void TIntegrationConfigPage::ApplyPageFont(QWidget* widget) {
  QFont pageFont(QStringLiteral("Tahoma"));
  pageFont.setPixelSize(13);
  widget->setFont(pageFont);
}
