// Module Quaydb: controller, factory and the two entry points.
#include "modules/dbconfig/udmQuaydbController.h"

#include "modules/dbconfig/ufrmRPro9DBConfig.h"

// Identity handed to the base controller: the name "Quaydb", the numbers 1 and 3, and a
// description.
TdmQuaydbController::TdmQuaydbController()
    : THYCrossPlatformModuleController(QStringLiteral("Quaydb"), 1, 3,
                                       QStringLiteral("RPro9 configuration plugin module")) {}

void TdmQuaydbController::RegisterFactories() {
  // Registers the configuration page as this module's single factory.
  RegisterPlugin<TfrmRPro9DBConfig>(QStringLiteral("Retail Pro 9 DB Configuration"), 0, 0,
                                    QStringLiteral("Configuration form for Retail Pro 9 Database Access"));
}

HY_EXPORT_MODULE(TdmQuaydbController)
