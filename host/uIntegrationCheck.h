// "quayhost --check": the settings file, then the checks each loaded integration offers
// (database, transfer server, folders), one line per check with OK or the reason.
#pragma once

#include "framework/uPluginIntf.h"

#include <QString>
#include <vector>

struct TCheckOutcome {
  QString Text;         // the lines to print
  bool Passed = false;  // every check passed
};

// Hands each integration the data folder and INI file first. A check of the same name
// and outcome from several integrations (the shared database and server) is printed
// once. No integration offering
// checks counts as a failure: nothing could be checked.
TCheckOutcome RunIntegrationChecks(const std::vector<TIntegrationPluginRef>& integrations, const QString& appDataPath,
                                   const QString& iniFilename);
