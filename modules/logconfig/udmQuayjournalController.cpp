// Module Quayjournal: controller, factory and the two entry points.
#include "modules/logconfig/udmQuayjournalController.h"

#include "modules/logconfig/ufrmLoggerConfigPlugin.h"

// Registers the module under the name Quayjournal with its description; the two numbers are passed
// to the base as given.
TdmQuayjournalController::TdmQuayjournalController()
    : THYCrossPlatformModuleController(QStringLiteral("Quayjournal"), 1, 1,
                                       QStringLiteral("Logging configuration plugin module")) {}

// The logging page is the only factory this module registers, and it is named and described for
// the host.
void TdmQuayjournalController::RegisterFactories() {
  RegisterPlugin<TfrmLoggerConfigPlugin>(QStringLiteral("Logging Configuration"), 0, 0,
                                         QStringLiteral("Configuration screen for application logging"));
}

HY_EXPORT_MODULE(TdmQuayjournalController)
