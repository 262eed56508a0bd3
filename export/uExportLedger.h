// What completed runs of an export wrote: the keys of the records (with their dates) that
// reached a complete export file, so the lookback window sends only what was never sent.
#pragma once

#include "framework/uDateTime.h"

#include <QHash>
#include <QString>

class TExportLedger {
public:
  enum class TState { lsMissing, lsDamaged, lsLoaded };

  // The ledger of an export in the data folder ("customers" gives "customers-sent.db").
  TExportLedger(const QString& dataFolder, const QString& baseName);

  const QString& FileName() const { return FFileName; }
  // Reads the file. A missing one is no error; one that cannot be read as a ledger is
  // damaged (Problem() says why) and holds nothing.
  TState Load();
  TState State() const { return FState; }
  const QString& Problem() const { return FProblem; }
  bool Contains(const QString& key) const { return FEntries.contains(key); }
  qsizetype Size() const { return FEntries.size(); }

  // Adds the entries, drops those dated at or before PruneAt, and replaces the file with
  // the result in one step (written beside it, then renamed; readable by the owner only).
  // Throws Exception when it cannot be written; the old file then stays as it was.
  void Save(const QHash<QString, TDateTime>& added, TDateTime pruneAt);
  // Removes the file (a lookback switched off: a later one starts without a ledger).
  void Remove();

private:
  QString FFileName;
  TState FState = TState::lsMissing;
  QString FProblem;
  QHash<QString, TDateTime> FEntries;
};
