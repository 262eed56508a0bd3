// The run record "last-run.json" in the data folder: per integration the last run's
// times, final status, figures, abort reason and watermarks, replaced atomically after
// every run, so that monitoring reads the outcome without parsing logs.
#pragma once

#include "framework/uPluginIntf.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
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
  qint64 BytesSent = 0;       // the size of the files delivered
  QDateTime WatermarkBefore;  // invalid: never
  QDateTime WatermarkAfter;
  // The end of the integration's last finished real run, carried from run to run; invalid:
  // none recorded. A record written before this was kept counts a FINISHED entry's end.
  QDateTime LastSuccess;

  // The key in the file: a dry run has its own, so it never hides a real run's outcome.
  QString Key() const;
  bool Finished() const { return Status == QLatin1String("FINISHED"); }
  bool Running() const { return Status == QLatin1String("RUNNING"); }
  bool Refused() const { return Status == QLatin1String("REFUSED"); }
  // A real run whose last success is older than kLastRunStaleSeconds at now: the schedule
  // may have stopped, whatever the last run's outcome.
  bool Stale(const QDateTime& now) const;
};

// A last success older than this is flagged (window, --status, metrics): a daily run
// missed once still passes, one missed twice does not.
inline constexpr qint64 kLastRunStaleSeconds = 36 * 60 * 60;

namespace RunRecord {

// "<data folder>/last-run.json".
QString FileName(const QString& appDataPath);
// "<data folder>/refused-runs.json": the runs refused before they started because another
// process held the data folder. Written by the refused process under its own lock
// ("refused-runs.lock"), never under the instance lock, so the holder's record is never
// touched by it.
QString RefusedFileName(const QString& appDataPath);
// The entries in the file, ordered by key. A missing file gives none; a broken one
// raises Exception naming the file.
std::vector<TRunRecordEntry> Load(const QString& fileName);
// Replaces the entry with the same key (the others stay) by writing a new file and
// renaming it over the old one. Raises Exception when the file cannot be written.
void Store(const QString& fileName, const TRunRecordEntry& entry);
// Takes out the entry with that key, if there is one. Raises Exception like Store.
void Remove(const QString& fileName, const QString& key);
// Store and Remove on the refused runs' file, under its own lock (waited for at most a
// few seconds). A refused process has loaded no module, so its entries are named by the
// command-line parameter ("-ExportSales"). RemoveRefused takes out every entry whose key
// matches. Raise Exception when the lock or the file cannot be had.
void StoreRefused(const QString& refusedFileName, const TRunRecordEntry& entry);
void RemoveRefused(const QString& refusedFileName, const std::function<bool(const QString& key)>& matches);
// Whether a refused entry's key names that integration: its display name, or a dash and
// one of its command-line words, in any letter case.
bool RefusalNames(const QString& key, const QString& integration, const QStringList& words);
// The entries as they stand now. runInProgress: another instance holds the instance lock,
// so its RUNNING entries are runs in progress and stay so. Otherwise a RUNNING entry is a
// run that ended without recording its end (killed, crashed): it becomes "FAILED"; so
// does one whose process is gone while another process holds the lock.
std::vector<TRunRecordEntry> AsSeenNow(std::vector<TRunRecordEntry> entries, bool runInProgress);
// The table "quayhost --status" prints; a last success older than kLastRunStaleSeconds at
// now is marked.
QString StatusTable(const std::vector<TRunRecordEntry>& entries, const QDateTime& now = QDateTime::currentDateTime());
// Rows as left-aligned columns two blanks apart, one line each, the last cell unpadded.
QString AlignedColumns(const std::vector<QStringList>& rows);
// 0 when the last real run of every integration finished and its last success is recent
// at now, else 1 (also when none is recorded, and while a refused run stands). A run in
// progress counts as the run before it. Dry runs are shown, never counted.
int StatusExitCode(const std::vector<TRunRecordEntry>& entries, const QDateTime& now);
// One entry for machines (--status --json): the stored fields, "stale" and "lastSuccess".
QJsonObject StatusJson(const TRunRecordEntry& entry, const QDateTime& now);

}  // namespace RunRecord

// Collects what the host learns about each run (start, figures, end) and stores the
// entry when the run ends. Main thread only.
class TRunRecorder {
public:
  TRunRecorder(QString fileName, bool dryRun);

  // Stores the RUNNING entry at once, so a run that never ends in order (killed,
  // crashed) does not leave the previous run's outcome standing; a real run also clears
  // a refusal of that integration. Returns the problem text when it could not be
  // written, else "".
  // words: the integration's command-line words (a refusal is named by one of them).
  QString Started(const QString& integration, const QStringList& words = {});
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
