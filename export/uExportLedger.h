// What completed runs of an export wrote: the keys of the records (with their dates) that
// reached a complete export file, and the span of dates it knows, so the lookback window
// sends only what was never sent and a record dated ahead of the clock goes out once.
#pragma once

#include "framework/uDateTime.h"

#include <QHash>
#include <QString>
#include <utility>
#include <vector>

class TExportLedger {
public:
  enum class TState { lsMissing, lsDamaged, lsLoaded };

  struct TEntry {
    TDateTime Dated = 0;
    bool Ahead = false;  // dated after the clock of the run that wrote it
  };
  using TEntries = QHash<QString, TEntry>;

  // What the ledger knows besides its entries.
  struct TCoverage {
    // Records dated at or before From count as sent, as without a ledger: the ledger lists
    // every record sent that is dated after it.
    TDateTime From = 0;
    // Spans (first, second] taken as sent: a last-export time moved forward by hand.
    std::vector<std::pair<TDateTime, TDateTime>> Skipped;
    // The last-export time saved together with this ledger.
    TDateTime Watermark = 0;
  };

  // The ledger of an export in the data folder ("customers" gives "customers-sent.db").
  TExportLedger(const QString& dataFolder, const QString& baseName);

  const QString& FileName() const { return FFileName; }
  // The next ledger, written before a run delivers its file and adopted once the run's
  // last-export time is saved.
  QString PendingFileName() const;

  // Completes what an interrupted run left: a pending ledger that names savedWatermark
  // (its run saved that time) replaces the ledger; any other pending ledger belongs to a
  // run that did not complete and is removed. Throws Exception when the rename fails (the
  // next Load still reads the pending ledger then).
  void Settle(TDateTime savedWatermark);

  // Reads the ledger: the pending one when it names savedWatermark, else the file. A
  // missing file is no error; one that cannot be read as a ledger is damaged (Problem()
  // says why) and holds nothing. A file of the first format (entries only) is taken to
  // cover the lookbackDays before savedWatermark, the span its run pruned it to.
  TState Load(TDateTime savedWatermark, int lookbackDays);
  TState State() const { return FState; }
  const QString& Problem() const { return FProblem; }
  const TCoverage& Coverage() const { return FCoverage; }
  const TEntries& Entries() const { return FEntries; }
  bool Contains(const QString& key) const { return FEntries.contains(key); }
  qsizetype Size() const { return FEntries.size(); }

  // Whether a record counts as sent: dated at or before the covered span or within a
  // skipped one, or listed.
  bool CountsAsSent(const QString& key, TDateTime dated) const;
  // Whether a completed run wrote this record while it was dated ahead of that run's clock.
  bool SentAhead(const QString& key) const;
  bool HasAhead() const { return FAheadCount > 0; }

  // Writes the next ledger as the pending one: the loaded entries and added, without those
  // dated at or before pruneAt, with coverage (its From raised to pruneAt at least; skipped
  // spans that end before it are dropped). Written beside it, synced and renamed; readable
  // by the owner only. Throws Exception when it cannot be written.
  void WritePending(const TEntries& added, TDateTime pruneAt, TCoverage coverage);
  // The pending ledger becomes the ledger. Throws Exception when the rename fails.
  void AdoptPending();

  // Records (from, to] as sent in the ledger at once: the last-export time moved forward by
  // hand from `from` to `to`. Without a ledger nothing is written (the next run takes its
  // whole window as sent); over a damaged one the new one knows nothing else sent. Throws
  // Exception when it cannot be written.
  void RecordSkipped(TDateTime from, TDateTime to, int lookbackDays);

  // Removes the ledger and any pending one (a lookback switched off, a last-export time
  // reset: a later run starts a new ledger).
  void Remove();

  // Writes entries (without those dated at or before pruneAt) and coverage into file
  // whole. Throws Exception.
  static void WriteFile(const QString& file, const TEntries& entries, TDateTime pruneAt, const TCoverage& coverage);

private:
  TState Read(const QString& file, TDateTime savedWatermark, int lookbackDays);

  QString FFileName;
  TState FState = TState::lsMissing;
  QString FProblem;
  TEntries FEntries;
  TCoverage FCoverage;
  qsizetype FAheadCount = 0;
};
