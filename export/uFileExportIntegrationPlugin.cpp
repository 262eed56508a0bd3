/*
 * Answers two interfaces beyond a plain integration for an export plug-in. CheckIntegration
 * reports the check of its file export section as lines joined by line feeds. GetWatermark loads
 * that section's settings and returns the last-export time. FindInterface hands out both
 * interfaces before deferring to the base.
 */
#include "export/uFileExportIntegrationPlugin.h"

#include "export/uExportIntegrationCheck.h"
#include "export/uFileExportSettings.h"

HRESULT TFileExportIntegrationPlugin::CheckIntegration(char16_t** report) noexcept {
  // A null out pointer returns E_POINTER at once, before any settings are read.
  if (!report) return E_POINTER;
  return Guard([&] {
    const QString name = IntegrationKindWord(IntegrationKind()) + QLatin1Char(' ') + ItemsName();
    *report = WideStringAlloc(
        CheckFileExport(AppDataPath(), AppIniFilename(), FileExportSection(), name).join(QLatin1Char('\n')));
  });
}

HRESULT TFileExportIntegrationPlugin::GetWatermark(double* value) noexcept {
  if (!value) return E_POINTER;
  return Guard([&] {
    TFileExportSettings settings(FileExportSection());
    settings.SetAppDataPath(AppDataPath());
    settings.SetConfigFilename(AppIniFilename());
    settings.Load();
    *value = settings.LastExported;
  });
}

void* TFileExportIntegrationPlugin::FindInterface(const TGUID& iid) {
  if (iid == IIntegrationCheck::IID) return static_cast<IIntegrationCheck*>(this);
  // Each interface is cast from this object so the caller gets the matching base pointer; unknown
  // IDs go to the base class.
  if (iid == IIntegrationWatermark::IID) return static_cast<IIntegrationWatermark*>(this);
  return TCustomIntegrationPlugin::FindInterface(iid);
}
