// The run record "last-run.json" in the data folder: per integration the last run's
// times, final status, figures, abort reason and watermarks, replaced atomically after
// every run, so that monitoring reads the outcome without parsing logs.
#pragma once

#include "framework/uPluginIntf.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <vector>

struct TRunRecordEntry {
  QString Integration;  // the display name, "Export Customers"
  bool DryRun = false;
  QDateTime Started;
  QDateTime Ended;
  QString Status;  // "FINISHED", "ABORTED", "CANCELED"; "RUNNING" from its start to its end
  QString AbortReason;
  // A RUNNING entry: the status of the run before it ("" when there was none), which
  // monitoring goes by while this run is still in progress.
  QString PreviousStatus;
  // A RUNNING entry: the process that runs it (0: not known).
  qint64 ProcessId = 0;
  int RecordsExported = 0;
  int FilesWritten = 0;
  int FilesDelivered = 0;
  QDateTime WatermarkBefore;  // invalid: never
  QDateTime WatermarkAfter;

  // The key in the file: a dry run has its own, so it never hides a real run's outcome.
  QString Key() const;
  bool Finished() const { return Status == QLatin1String("FINISHED"); }
  bool Running() const { return Status == QLatin1String("RUNNING"); }
};

namespace RunRecord {

// "<data folder>/last-run.json".
QString FileName(const QString& appDataPath);
// The entries in the file, ordered by key. A missing file gives none; a broken one
// raises Exception naming the file.
std::vector<TRunRecordEntry> Load(const QString& fileName);
// Replaces the entry with the same key (the others stay) by writing a new file and
// renaming it over the old one. Raises Exception when the file cannot be written.
void Store(const QString& fileName, const TRunRecordEntry& entry);
// Takes out the entry with that key, if there is one. Raises Exception like Store.
void Remove(const QString& fileName, const QString& key);
// The entries as they stand now. runInProgress: another instance holds the instance lock,
// so its RUNNING entries are runs in progress and stay so. Otherwise a RUNNING entry is a
// run that ended without recording its end (killed, crashed): it becomes "FAILED"; so
// does one whose process is gone while another process holds the lock.
std::vector<TRunRecordEntry> AsSeenNow(std::vector<TRunRecordEntry> entries, bool runInProgress);
// The table "quayhost --status" prints.
QString StatusTable(const std::vector<TRunRecordEntry>& entries);
// 0 when the last real run of every integration finished, else 1 (also when none is
// recorded). A run in progress counts as the run before it. Dry runs are shown, never
// counted.
int StatusExitCode(const std::vector<TRunRecordEntry>& entries);

}  // namespace RunRecord

// Collects what the host learns about each run (start, figures, end) and stores the
// entry when the run ends. Main thread only.
class TRunRecorder {
public:
  TRunRecorder(QString fileName, bool dryRun);

  // Stores the RUNNING entry at once, so a run that never ends in order (killed,
  // crashed) does not leave the previous run's outcome standing. Returns the problem
  // text when it could not be written, else "".
  QString Started(const QString& integration);
  // Whether a run of integration started and has not ended.
  bool Running(const QString& integration) const { return FRunning.contains(integration); }
  void Figures(const QString& integration, const TIntegrationRunFigures& figures);
  // Stores the entry; returns the problem text when it could not be written, else "".
  QString Ended(const QString& integration, const QString& status, const QString& abortReason);

private:
  QString FFileName;
  bool FDryRun;
  QHash<QString, TRunRecordEntry> FRunning;
};
