// Module Quaywire: controller, factory and the two entry points.
#include "modules/ftpconfig/udmQuaywireController.h"

#include "modules/ftpconfig/ufrmFTPConfigPlugin.h"

TdmQuaywireController::TdmQuaywireController()
    : THYCrossPlatformModuleController(QStringLiteral("Quaywire"), 1, 3,
                                       QStringLiteral("FTP configuration plugin module")) {}

// Only one plug-in is registered here, the FTP page. It passes 0, 0, while the module itself is
// created with 1, 3.
void TdmQuaywireController::RegisterFactories() {
  RegisterPlugin<TfrmFTPConfigPlugin>(QStringLiteral("FTP Configuration"), 0, 0,
                                      QStringLiteral("Configuration form to manage FTP/SFTP settings"));
}

HY_EXPORT_MODULE(TdmQuaywireController)
