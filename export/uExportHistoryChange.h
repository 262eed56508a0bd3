// What a change of an export's history does (the last-export time and the lookback, as the
// export page sets them): which keys are written and what becomes of the ledger of records
// sent. The page and the tools that change the history apply this one rule.
#pragma once

#include "framework/uDateTime.h"

#include <optional>

class TFileExportSettings;
class QString;

enum class TLastExportMove { lmNone, lmBack, lmForward, lmReset };

// The move from the time stored now to the one picked, at the picker's precision (whole
// seconds): shown is the time the page showed, and the same second picked again is no move.
TLastExportMove LastExportMove(TDateTime shown, TDateTime stored, TDateTime picked);

// Applies a change to the settings file and the ledger of the export named ledgerBaseName.
// picked: the last-export time chosen (none: not changed); lookbackDays likewise. Only a
// real change is written, key by key, so what a run saved meanwhile stays:
//   - moved back (to send a period again): the ledger stays;
//   - moved forward: the skipped span is recorded in the ledger as sent;
//   - reset to 0 (never): the ledger goes, the next run sends everything and starts anew;
//   - a lookback changed: the ledger stays.
// settings is loaded from its file first. Throws Exception (EIniFileException for the
// settings file) when something cannot be written; the ledger is written before the time.
// Returns the move made.
TLastExportMove ApplyExportHistoryChange(TFileExportSettings& settings, const QString& ledgerBaseName, TDateTime shown,
                                         std::optional<TDateTime> picked, std::optional<int> lookbackDays);
