// The Quayexport module: its controller and the four plug-ins it offers the host, the
// two configuration pages first and the two integrations second.
#include "framework/uHYModuleController.h"
#include "export/uVavozerizezCustomerExport.h"
#include "export/uVavozerizezSalesExport.h"
#include "export/pages/ufrmVavozerizezCustomerExportConfig.h"
#include "export/pages/ufrmVavozerizezSalesExportConfig.h"

// Registers the module with the host under the name "Quayexport", the two numbers 1 and 9, and the
// long description; RegisterFactories then adds the plug-ins this controller offers.
class TdmQuayexportController : public THYCrossPlatformModuleController {
public:
  TdmQuayexportController()
      : THYCrossPlatformModuleController(QStringLiteral("Quayexport"), 1, 9,
                                         QStringLiteral("Retail Pro 9 Exports for DivAzur Retail (Vavozerizez)")) {}

protected:
  // Each RegisterPlugin call ties one plug-in class to the display name, two numbers and
  // description that the host lists. The four calls run in the order written, so the host receives
  // the configuration pages before the integrations.
  void RegisterFactories() override {
    RegisterPlugin<TfrmVavozerizezCustomerExportConfig>(
        QStringLiteral("Vavozerizez Customer Export Configuration"), 1, 0,
        QStringLiteral("Configuration form for Vavozerizez Customer Export settings"));
    RegisterPlugin<TfrmVavozerizezSalesExportConfig>(
        QStringLiteral("Vavozerizez Sales Export Configuration"), 1, 0,
        QStringLiteral("Configuration form for Vavozerizez Sales Export settings"));
    // Only this registration carries the numbers 1, 1; the other three carry 1, 0.
    RegisterPlugin<TVavozerizezCustomerExportPlugin>(QStringLiteral("Vavozerizez Customer CSV Export"), 1, 1,
                                                     QStringLiteral("Customer Export to CSV file and Upload to Vavozerizez"));
    RegisterPlugin<TVavozerizezSalesExportPlugin>(QStringLiteral("Vavozerizez Sales CSV Export"), 1, 0,
                                                  QStringLiteral("Sales Export to CSV file and Upload to Vavozerizez"));
  }
};

HY_EXPORT_MODULE(TdmQuayexportController)
