// Module Quayexport: controller, factories and the two entry points.
#include "modules/exportconfig/udmQuayexportController.h"

#include "export/pages/ufrmVavozerizezCustomerExportConfig.h"
#include "export/pages/ufrmVavozerizezSalesExportConfig.h"
#include "export/uVavozerizezCustomerExport.h"
#include "export/uVavozerizezSalesExport.h"

// The module is created with the name "Quayexport", the numbers 1 and 9 and a description; every
// plug-in registered below belongs to this controller.
TdmQuayexportController::TdmQuayexportController()
    : THYCrossPlatformModuleController(QStringLiteral("Quayexport"), 1, 9,
                                       QStringLiteral("Retail Pro 9 Exports for DivAzur Retail (Vavozerizez)")) {}

// Each RegisterPlugin call is typed by the class it creates. Adding a plug-in to this module means
// adding one call here with its class, display name, two numbers and description.
void TdmQuayexportController::RegisterFactories() {
  RegisterPlugin<TfrmVavozerizezCustomerExportConfig>(
      QStringLiteral("Vavozerizez Customer Export Configuration"), 1, 0,
      QStringLiteral("Configuration form for Vavozerizez Customer Export settings"));
  RegisterPlugin<TfrmVavozerizezSalesExportConfig>(
      QStringLiteral("Vavozerizez Sales Export Configuration"), 1, 0,
      QStringLiteral("Configuration form for Vavozerizez Sales Export settings"));
  // The customer CSV export passes 1, 1, while the other three plug-ins pass 1, 0.
  RegisterPlugin<TVavozerizezCustomerExportPlugin>(
      QStringLiteral("Vavozerizez Customer CSV Export"), 1, 1,
      QStringLiteral("Customer Export to CSV file and Upload to Vavozerizez"));
  RegisterPlugin<TVavozerizezSalesExportPlugin>(QStringLiteral("Vavozerizez Sales CSV Export"), 1, 0,
                                                QStringLiteral("Sales Export to CSV file and Upload to Vavozerizez"));
}

HY_EXPORT_MODULE(TdmQuayexportController)
