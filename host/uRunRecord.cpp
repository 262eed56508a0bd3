/*
 * Keeps the run record as a JSON file whose "integrations" object maps each entry's key to its
 * fields, and a second file of the same shape for refused runs. TRunRecorder builds one entry per
 * integration: Started stores it as RUNNING with the previous outcome and last success carried
 * over, Figures fills the counts in memory, and Ended stores the final status. Every change loads
 * the whole file, edits one key and writes the file anew through Rewrite; changes to the refused
 * runs also take a lock file first. The status side loads the entries, turns dead RUNNING entries
 * into FAILED, and renders them as a table, an exit code or JSON.
 */
#include "host/uRunRecord.h"

#include "framework/uDateTime.h"
#include "framework/uExceptions.h"
#include "framework/uPlatform.h"
#include "framework/uSafeText.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>
#include <functional>

namespace {

// The single top-level key of both files; any other top-level keys in a loaded file are kept when
// it is rewritten.
const QString kIntegrations = QStringLiteral("integrations");

// An invalid time becomes JSON null, which TimeFrom reads back as an invalid time. A valid time is
// first moved to a fixed offset equal to its own, so the ISO text carries that offset (as +02:00)
// and reads back as the same instant.
QJsonValue TimeValue(const QDateTime& time) {
  return time.isValid() ? QJsonValue(time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate)) : QJsonValue();
}

// Null, missing or unparsable values give an invalid QDateTime, which is the "never" of every time
// field.
QDateTime TimeFrom(const QJsonValue& value) { return QDateTime::fromString(value.toString(), Qt::ISODate); }

// 0 stands for no watermark and becomes an invalid time, which is written as null and shown as
// "-".
QDateTime WatermarkTime(double value) { return value == 0 ? QDateTime() : DateTime::ToQDateTime(value); }

// Writes every stored field except previousStatus and pid; refused entries are stored this way.
QJsonObject ToJson(const TRunRecordEntry& e) {
  return QJsonObject{{QStringLiteral("integration"), e.Integration},
                     {QStringLiteral("dryRun"), e.DryRun},
                     {QStringLiteral("started"), TimeValue(e.Started)},
                     {QStringLiteral("ended"), TimeValue(e.Ended)},
                     {QStringLiteral("status"), e.Status},
                     {QStringLiteral("abortReason"), e.AbortReason},
                     {QStringLiteral("recordsExported"), e.RecordsExported},
                     {QStringLiteral("filesWritten"), e.FilesWritten},
                     {QStringLiteral("filesDelivered"), e.FilesDelivered},
                     {QStringLiteral("bytesSent"), e.BytesSent},
                     {QStringLiteral("watermarkBefore"), TimeValue(e.WatermarkBefore)},
                     {QStringLiteral("watermarkAfter"), TimeValue(e.WatermarkAfter)},
                     {QStringLiteral("lastSuccess"), TimeValue(e.LastSuccess)}};
}

// previousStatus and pid matter only while a run is in progress, so only RUNNING entries get them;
// when Ended stores a finished entry over the RUNNING one, they are dropped.
QJsonObject ToJsonWithPrevious(const TRunRecordEntry& e) {
  QJsonObject o = ToJson(e);
  if (e.Running()) {
    o.insert(QStringLiteral("previousStatus"), e.PreviousStatus);
    o.insert(QStringLiteral("pid"), e.ProcessId);
  }
  return o;
}

// Missing fields read as empty text, false, 0 or an invalid time, so records written with fewer
// fields still load.
TRunRecordEntry FromJson(const QJsonObject& o) {
  TRunRecordEntry e;
  e.Integration = o.value(QStringLiteral("integration")).toString();
  e.DryRun = o.value(QStringLiteral("dryRun")).toBool();
  e.Started = TimeFrom(o.value(QStringLiteral("started")));
  e.Ended = TimeFrom(o.value(QStringLiteral("ended")));
  e.Status = o.value(QStringLiteral("status")).toString();
  e.AbortReason = o.value(QStringLiteral("abortReason")).toString();
  e.RecordsExported = o.value(QStringLiteral("recordsExported")).toInt();
  e.FilesWritten = o.value(QStringLiteral("filesWritten")).toInt();
  e.FilesDelivered = o.value(QStringLiteral("filesDelivered")).toInt();
  e.BytesSent = o.value(QStringLiteral("bytesSent")).toInteger();
  e.WatermarkBefore = TimeFrom(o.value(QStringLiteral("watermarkBefore")));
  e.WatermarkAfter = TimeFrom(o.value(QStringLiteral("watermarkAfter")));
  e.PreviousStatus = o.value(QStringLiteral("previousStatus")).toString();
  e.ProcessId = o.value(QStringLiteral("pid")).toInteger();
  e.LastSuccess = TimeFrom(o.value(QStringLiteral("lastSuccess")));
  // A record from before last successes were kept: a finished run is its own.
  if (!e.LastSuccess.isValid() && e.Finished()) e.LastSuccess = e.Ended;
  return e;
}

// A missing file gives an empty object, so Load returns no entries and Rewrite starts afresh. A
// file that cannot be opened, is not JSON, or holds something other than an object raises
// Exception.
QJsonObject LoadObject(const QString& fileName) {
  QFile file(fileName);
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Could not read the run record %1: %2").arg(fileName, file.errorString()));
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject())
    throw Exception(QStringLiteral("The run record %1 is damaged: %2").arg(fileName, error.errorString()));
  return document.object();
}

QString TimeText(const QDateTime& time) {
  return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("-");
}

// Dry runs and refused runs have no last success to show. A finished entry without one falls back
// to its end. Example: a success 40 h before now is 144000 s, which is over the 129600 s limit, so
// the cell reads "<time> (over 36 h)".
QString LastSuccessText(const TRunRecordEntry& e, const QDateTime& now) {
  if (e.DryRun || e.Refused()) return QStringLiteral("-");
  const QString text = TimeText(e.LastSuccess.isValid() || !e.Finished() ? e.LastSuccess : e.Ended);
  return e.Stale(now) ? text + QStringLiteral(" (over 36 h)") : text;
}

}  // namespace

// Example: "Export Customers" and, for its dry run, "Export Customers (dry run)".
QString TRunRecordEntry::Key() const { return DryRun ? Integration + QStringLiteral(" (dry run)") : Integration; }

// Dry runs are never stale. For other runs the success is LastSuccess, or else the end of a
// FINISHED entry; it is stale once more than kLastRunStaleSeconds separate it from now. With no
// success known, the entry is not stale.
bool TRunRecordEntry::Stale(const QDateTime& now) const {
  if (DryRun) return false;
  const QDateTime success = LastSuccess.isValid() ? LastSuccess : (Finished() ? Ended : QDateTime());
  // No success known: the outcome fails the status already, or the record predates them.
  return success.isValid() && success.secsTo(now) > kLastRunStaleSeconds;
}

namespace RunRecord {

QString FileName(const QString& appDataPath) { return QDir(appDataPath).filePath(QStringLiteral("last-run.json")); }

QString RefusedFileName(const QString& appDataPath) {
  return QDir(appDataPath).filePath(QStringLiteral("refused-runs.json"));
}

// Each entry's fields come from its stored value, and the key itself is not read back.
std::vector<TRunRecordEntry> Load(const QString& fileName) {
  const QJsonObject integrations = LoadObject(fileName).value(kIntegrations).toObject();
  std::vector<TRunRecordEntry> entries;
  for (auto it = integrations.begin(); it != integrations.end(); ++it)
    entries.push_back(FromJson(it.value().toObject()));
  return entries;  // QJsonObject keeps its keys sorted
}

namespace {

// Changes the integrations' object and writes the whole file anew.
void Rewrite(const QString& fileName, const std::function<void(QJsonObject&)>& change) {
  // root starts empty, so a missing or damaged file yields a file that holds only this change.
  QJsonObject root;
  try {
    root = LoadObject(fileName);
  } catch (const Exception&) {
    // A damaged record is replaced: it only ever holds the last runs.
  }
  QJsonObject integrations = root.value(kIntegrations).toObject();
  // change edits a copy of the integrations object, which is then put back into root, because
  // QJsonObject::value returns a copy.
  change(integrations);
  root.insert(kIntegrations, integrations);
  // QSaveFile writes to a temporary file and commit renames it over the old one, so readers see
  // either the old record or the new one, never half of one.
  QSaveFile file(fileName);
  // The record names files and reasons, never customers: its owner writes it and the
  // service's group (a monitoring account) may read it, whatever the umask.
  if (!file.open(QIODevice::WriteOnly) ||
      !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup) ||
      file.write(QJsonDocument(root).toJson()) < 0 || !file.commit())
    throw Exception(QStringLiteral("Could not write the run record %1: %2").arg(fileName, file.errorString()));
}

}  // namespace

// Replaces only the entry with this key; a RUNNING entry is stored with previousStatus and pid.
void Store(const QString& fileName, const TRunRecordEntry& entry) {
  Rewrite(fileName,
          [&entry](QJsonObject& integrations) { integrations.insert(entry.Key(), ToJsonWithPrevious(entry)); });
}

void Remove(const QString& fileName, const QString& key) {
  // Without a file there is nothing to take out, and Rewrite would otherwise create one.
  if (!QFile::exists(fileName)) return;
  Rewrite(fileName, [&key](QJsonObject& integrations) { integrations.remove(key); });
}

namespace {

// The refused runs' file is written by processes that do not hold the instance lock, so
// two of them (two timers refused at once) take turns on a lock of its own.
void RewriteRefused(const QString& refusedFileName, const std::function<void(QJsonObject&)>& change) {
  const QString lockFile = QFileInfo(refusedFileName).dir().filePath(QStringLiteral("refused-runs.lock"));
  // Waits at most 5000 ms. The lock object stays alive until Rewrite returns, so the whole load,
  // change and write happens while the lock is held.
  const std::unique_ptr<Platform::TFileLock> lock =
      Platform::TFileLock::acquire(lockFile, std::chrono::milliseconds(5000));
  if (!lock) throw Exception(QStringLiteral("Could not lock the refused runs' record %1").arg(lockFile));
  Rewrite(refusedFileName, change);
}

}  // namespace

// Stored without previousStatus and pid, because a refused run never ran.
void StoreRefused(const QString& refusedFileName, const TRunRecordEntry& entry) {
  RewriteRefused(refusedFileName,
                 [&entry](QJsonObject& integrations) { integrations.insert(entry.Key(), ToJson(entry)); });
}

void RemoveRefused(const QString& refusedFileName, const std::function<bool(const QString& key)>& matches) {
  if (!QFile::exists(refusedFileName)) return;
  // Most runs find nothing to take out: no lock, no rewrite then.
  bool present = false;
  // This check reads without the lock. The rewrite below reloads the file under the lock and
  // applies matches again, so an entry added in between is still judged.
  try {
    for (const QString& key : LoadObject(refusedFileName).value(kIntegrations).toObject().keys())
      present = present || matches(key);
  } catch (const Exception&) {
    present = true;  // a damaged file is rewritten
  }
  if (!present) return;
  RewriteRefused(refusedFileName, [&matches](QJsonObject& integrations) {
    for (const QString& key : integrations.keys())
      if (matches(key)) integrations.remove(key);
  });
}

// Example: for the integration "Export Sales" with the words {"ExportSales"}, the keys "export
// sales" and "-exportsales" both match, but "ExportSales" without the dash does not.
bool RefusalNames(const QString& key, const QString& integration, const QStringList& words) {
  if (key.compare(integration, Qt::CaseInsensitive) == 0) return true;
  for (const QString& word : words)
    if (key.compare(QLatin1Char('-') + word, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// entries is taken by value and returned changed. A RUNNING entry stays RUNNING only while the
// lock is held and its process is alive or unknown (pid 0). Every other RUNNING entry becomes
// FAILED with a fixed reason, so StatusExitCode no longer judges it by its previous status.
std::vector<TRunRecordEntry> AsSeenNow(std::vector<TRunRecordEntry> entries, bool runInProgress) {
  for (TRunRecordEntry& e : entries) {
    if (!e.Running()) continue;
    if (runInProgress && (e.ProcessId == 0 || Platform::processAlive(e.ProcessId))) continue;
    e.Status = QStringLiteral("FAILED");
    e.AbortReason = QStringLiteral("The run never recorded its end: the program was killed or crashed");
  }
  return entries;
}

// One row per entry after the header, in the given order; the reason comes last, so AlignedColumns
// leaves it unpadded.
QString StatusTable(const std::vector<TRunRecordEntry>& entries, const QDateTime& now) {
  const QStringList header{
      QStringLiteral("Integration"),     QStringLiteral("Status"),       QStringLiteral("Started"),
      QStringLiteral("Ended"),           QStringLiteral("Last success"), QStringLiteral("Records"),
      QStringLiteral("Written"),         QStringLiteral("Delivered"),    QStringLiteral("Watermark before"),
      QStringLiteral("Watermark after"), QStringLiteral("Reason")};
  std::vector<QStringList> rows{header};
  for (const TRunRecordEntry& e : entries)
    rows.push_back({e.Key(), e.Status, TimeText(e.Started), TimeText(e.Ended), LastSuccessText(e, now),
                    QString::number(e.RecordsExported), QString::number(e.FilesWritten),
                    QString::number(e.FilesDelivered), TimeText(e.WatermarkBefore), TimeText(e.WatermarkAfter),
                    e.AbortReason});
  // Reasons carry server replies and database errors: nothing in them may steer the terminal.
  for (QStringList& row : rows)
    for (QString& cell : row) cell = SafeText::EscapeControlCharacters(cell);
  return AlignedColumns(rows);
}

// Each column is as wide as its longest cell in any row, even when rows differ in length. Example:
// the rows {"ab","x"} and {"abcd","y"} give widths 4 and 1 and the lines "ab    x" and "abcd  y".
QString AlignedColumns(const std::vector<QStringList>& rows) {
  std::vector<qsizetype> widths;
  for (const QStringList& row : rows) {
    widths.resize(std::max<std::size_t>(widths.size(), static_cast<std::size_t>(row.size())), 0);
    for (qsizetype i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  QString text;
  for (const QStringList& row : rows) {
    QString line;
    for (qsizetype i = 0; i < row.size(); ++i)
      line += i + 1 < row.size() ? row[i].leftJustified(widths[i] + 2) : row[i];
    // trimmed drops the padding left behind when the last cells are empty.
    text += line.trimmed() + QLatin1Char('\n');
  }
  return text;
}

// Returns 1 at the first failing entry. A RUNNING entry is judged by the run before it, so a first
// run still in progress (previousStatus "") counts as failing. FAILED and REFUSED entries fail
// outright. A record with only dry runs gives 1.
int StatusExitCode(const std::vector<TRunRecordEntry>& entries, const QDateTime& now) {
  bool anyReal = false;
  for (const TRunRecordEntry& e : entries) {
    if (e.DryRun) continue;
    anyReal = true;
    if (e.Running() ? e.PreviousStatus != QLatin1String("FINISHED") : !e.Finished()) return 1;
    if (e.Stale(now)) return 1;
  }
  return anyReal ? 0 : 1;
}

// The fields as the record stores them, plus "stale" at now.
QJsonObject StatusJson(const TRunRecordEntry& entry, const QDateTime& now) {
  QJsonObject o = ToJsonWithPrevious(entry);
  o.insert(QStringLiteral("stale"), entry.Stale(now));
  return o;
}

}  // namespace RunRecord

TRunRecorder::TRunRecorder(QString fileName, bool dryRun) : FFileName(std::move(fileName)), FDryRun(dryRun) {}

// A damaged record is read as holding no previous run. Any Exception from storing, or from
// clearing the refusal, becomes the returned text. FRunning keeps the entry even when storing
// fails, so Figures and Ended still work.
QString TRunRecorder::Started(const QString& integration, const QStringList& words) {
  TRunRecordEntry entry;
  entry.Integration = integration;
  entry.DryRun = FDryRun;
  entry.Started = QDateTime::currentDateTime();
  // The in-memory copy is taken before Status and ProcessId are set; Ended sets its own status.
  FRunning.insert(integration, entry);
  entry.Status = QStringLiteral("RUNNING");
  entry.ProcessId = QCoreApplication::applicationPid();
  try {
    std::vector<TRunRecordEntry> stored;
    try {
      stored = RunRecord::Load(FFileName);
    } catch (const Exception&) {
      // A damaged record holds no previous run.
    }
    for (const TRunRecordEntry& previous : stored)
      if (previous.Key() == entry.Key()) {
        // This instance holds the lock: a RUNNING entry is a run that died.
        entry.PreviousStatus = previous.Running() ? QStringLiteral("FAILED") : previous.Status;
        entry.LastSuccess = previous.LastSuccess;
      }
    // Carries the earlier last success into the entry that Ended will store, so a run that does
    // not finish keeps it.
    FRunning[integration].LastSuccess = entry.LastSuccess;
    RunRecord::Store(FFileName, entry);
    // The refusal stands until a later run of the integration starts: this one.
    if (!FDryRun)
      RunRecord::RemoveRefused(RunRecord::RefusedFileName(QFileInfo(FFileName).path()),
                               [&](const QString& key) { return RunRecord::RefusalNames(key, integration, words); });
  } catch (const Exception& error) {
    return error.Message();
  }
  return QString();
}

// FRunning[] creates an empty entry when Started did not come first; Ended then fills in its name
// and mode.
void TRunRecorder::Figures(const QString& integration, const TIntegrationRunFigures& figures) {
  TRunRecordEntry& entry = FRunning[integration];
  entry.RecordsExported = figures.RecordsExported;
  entry.FilesWritten = figures.FilesWritten;
  entry.FilesDelivered = figures.FilesDelivered;
  entry.BytesSent = figures.BytesDelivered;
  entry.WatermarkBefore = WatermarkTime(figures.WatermarkBefore);
  entry.WatermarkAfter = WatermarkTime(figures.WatermarkAfter);
}

QString TRunRecorder::Ended(const QString& integration, const QString& status, const QString& abortReason) {
  // take removes the run from FRunning, so Running() is false from here on, even when the store
  // below fails.
  TRunRecordEntry entry = FRunning.take(integration);
  entry.Integration = integration;
  entry.DryRun = FDryRun;
  entry.Ended = QDateTime::currentDateTime();
  entry.Status = status;
  entry.AbortReason = abortReason;
  // Only a FINISHED run moves the last success; any other status keeps the one Started carried
  // over.
  if (entry.Finished()) entry.LastSuccess = entry.Ended;
  try {
    RunRecord::Store(FFileName, entry);
  } catch (const Exception& error) {
    return error.Message();
  }
  return QString();
}
