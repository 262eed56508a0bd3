// The controller of the export module Quayexport: its identity and the factories of its
// four plug-ins, the two configuration pages first and the two integrations second.
#pragma once

#include "framework/uHYModuleController.h"

class TdmQuayexportController : public THYCrossPlatformModuleController {
public:
  TdmQuayexportController();

protected:
  void RegisterFactories() override;
};
