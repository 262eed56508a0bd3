/*
 * Classifies and applies a change of an export's last-export time and lookback. LastExportMove
 * compares whole seconds. ApplyExportHistoryChange reloads settings, saves only a changed
 * lookback, then settles and adjusts the ledger before saving the new time.
 */
#include "export/uExportHistoryChange.h"

#include "export/uExportLedger.h"
#include "export/uFileExportSettings.h"

#include <cmath>

namespace {
// The picker shows and takes whole seconds.
qint64 WholeSeconds(TDateTime value) {
  // Days are scaled to seconds, and 1e-6 keeps a value like 43199.9999999 from flooring a second
  // short. Times at or before 0 count as 0.
  return value <= 0 ? 0 : static_cast<qint64>(std::floor(value * 86400.0 + 1e-6));
}
}  // namespace

TLastExportMove LastExportMove(TDateTime shown, TDateTime stored, TDateTime picked) {
  // Compared with the shown time rather than the stored one, so a run that stored a later time
  // meanwhile is not undone by re-picking what was shown.
  if (WholeSeconds(shown) == WholeSeconds(picked)) return TLastExportMove::lmNone;
  if (picked <= 0) return stored <= 0 ? TLastExportMove::lmNone : TLastExportMove::lmReset;
  return picked > stored ? TLastExportMove::lmForward : TLastExportMove::lmBack;
}

TLastExportMove ApplyExportHistoryChange(TFileExportSettings& settings, const QString& ledgerBaseName, TDateTime shown,
                                         std::optional<TDateTime> picked, std::optional<int> lookbackDays) {
  settings.Load();
  if (lookbackDays && *lookbackDays != settings.LookbackDays) {
    settings.LookbackDays = *lookbackDays;
    settings.SaveLookbackDays();
  }
  if (!picked) return TLastExportMove::lmNone;
  const TDateTime stored = settings.LastExported;
  const TLastExportMove move = LastExportMove(shown, stored, *picked);
  if (move == TLastExportMove::lmNone) return move;
  // A ledger is opened only for a real move.
  TExportLedger ledger(settings.AppDataPath(), ledgerBaseName);
  // A run that saved its time but not yet its ledger is completed first: the ledger
  // belongs to the time stored now.
  ledger.Settle(stored);
  if (move == TLastExportMove::lmReset) ledger.Remove();
  // With nothing stored there is no earlier watermark to start a skipped span from.
  if (move == TLastExportMove::lmForward && stored > 0 && settings.EffectiveLookbackDays() > 0)
    ledger.RecordSkipped(stored, *picked, settings.EffectiveLookbackDays());
  // A negative pick is stored as 0, the reset value.
  settings.LastExported = *picked > 0 ? *picked : 0;
  settings.SaveLastExported();
  return move;
}
