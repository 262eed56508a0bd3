// The controller of the FTP configuration module Quaywire: its identity and the factory
// of its one page.
#pragma once

#include "framework/uHYModuleController.h"

class TdmQuaywireController : public THYCrossPlatformModuleController {
public:
  TdmQuaywireController();

protected:
  void RegisterFactories() override;
};
