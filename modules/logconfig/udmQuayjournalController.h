// The controller of the logging configuration module Quayjournal: its identity and the
// factory of its one page.
#pragma once

#include "framework/uHYModuleController.h"

class TdmQuayjournalController : public THYCrossPlatformModuleController {
public:
  TdmQuayjournalController();

protected:
  void RegisterFactories() override;
};
