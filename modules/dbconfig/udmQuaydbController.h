// The controller of the database configuration module Quaydb: its identity and the
// factory of its one page.
#pragma once

#include "framework/uHYModuleController.h"

class TdmQuaydbController : public THYCrossPlatformModuleController {
public:
  TdmQuaydbController();

protected:
  void RegisterFactories() override;
};
