// The base of the export plug-ins: what they answer beyond a plain integration, the
// settings check of "quayhost --check" and the last-export time for "--status".
#pragma once

#include "framework/uPluginBase.h"

#include <QString>

// The base of the two export plug-ins: answers IIntegrationCheck with CheckFileExport
// for its own file export section.
class TFileExportIntegrationPlugin : public TCustomIntegrationPlugin,
                                     public IIntegrationCheck,
                                     public IIntegrationWatermark {
  Q_OBJECT

public:
  HY_FORWARD_IINTERFACE(TCustomIntegrationPlugin)
  HRESULT CheckIntegration(char16_t** report) noexcept override;
  // The last-export time of the export's settings section.
  HRESULT GetWatermark(double* value) noexcept override;

protected:
  // "CustomerFileExport", "SalesFileExport".
  virtual QString FileExportSection() const = 0;
  void* FindInterface(const TGUID& iid) override;
};
