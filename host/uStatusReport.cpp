/*
 * Gathers, for each data folder, the run record and the refused runs into a TFolderStatus that
 * holds either an exit code or a problem. It renders that status as the status table, as JSON, or
 * as one summary line per store. Read feeds Text, Json and AllText, and StoreFolders lists the
 * folders to read.
 */
#include "host/uStatusReport.h"

#include "framework/uExceptions.h"
#include "framework/uPlatform.h"
#include "framework/uSafeText.h"
#include "host/uAppServices.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <algorithm>

namespace {

QString TimeText(const QDateTime& time) {
  return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("-");
}

// LastSuccess, or else the end of a FINISHED entry; invalid when no success is known.
QDateTime SuccessOf(const TRunRecordEntry& e) {
  return e.LastSuccess.isValid() || !e.Finished() ? e.LastSuccess : e.Ended;
}

// The first reason a store fails, in the words of its table.
QString FirstProblem(const TFolderStatus& status, const QDateTime& now) {
  // Checks the entries in the same order and by the same rules as StatusExitCode, so the reason
  // given is the one that set the exit code.
  if (!status.Problem.isEmpty()) return status.Problem;
  for (const TRunRecordEntry& e : status.Entries) {
    if (e.DryRun) continue;
    const bool finished = e.Running() ? e.PreviousStatus == QLatin1String("FINISHED") : e.Finished();
    if (!finished)
      return e.AbortReason.isEmpty() ? QStringLiteral("%1 %2").arg(e.Integration, e.Status)
                                     : QStringLiteral("%1 %2: %3").arg(e.Integration, e.Status, e.AbortReason);
    if (e.Stale(now)) return QStringLiteral("%1: last success over 36 h ago").arg(e.Integration);
  }
  return QString();
}

}  // namespace

namespace StatusReport {

// Whether another process holds the instance lock decides whether RUNNING entries are runs in
// progress. Refused entries are appended after the record's entries and do not pass through
// AsSeenNow. Any Exception ends the read with its message as Problem. An empty result is also a
// problem, and the exit code is computed only when entries exist.
TFolderStatus Read(const QString& dataFolder, const QString& programBaseName, const QDateTime& now) {
  TFolderStatus status;
  status.DataFolder = dataFolder;
  const QString fileName = RunRecord::FileName(dataFolder);
  try {
    const bool runInProgress = Platform::fileLockHeld(TAppServices::InstanceLockFileName(dataFolder, programBaseName));
    status.Entries = RunRecord::AsSeenNow(RunRecord::Load(fileName), runInProgress);
    for (const TRunRecordEntry& refused : RunRecord::Load(RunRecord::RefusedFileName(dataFolder)))
      status.Entries.push_back(refused);
  } catch (const Exception& error) {
    status.Problem = error.Message();
    return status;
  }
  if (status.Entries.empty()) {
    status.Problem = QStringLiteral("No run recorded yet (%1)").arg(fileName);
    return status;
  }
  status.ExitCode = RunRecord::StatusExitCode(status.Entries, now);
  return status;
}

// Subfolders of "stores" in name order. The data folder itself goes first only when it has a
// record of its own or there are no stores.
QStringList StoreFolders(const QString& dataFolder) {
  QStringList folders;
  const QDir stores(QDir(dataFolder).filePath(QStringLiteral("stores")));
  for (const QString& name : stores.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    folders << stores.filePath(name);
  const bool ownRecord =
      QFile::exists(RunRecord::FileName(dataFolder)) || QFile::exists(RunRecord::RefusedFileName(dataFolder));
  if (ownRecord || folders.isEmpty()) folders.prepend(dataFolder);
  return folders;
}

QString Text(const TFolderStatus& status, const QDateTime& now) {
  if (!status.Problem.isEmpty()) return status.Problem + QLatin1Char('\n');
  return RunRecord::StatusTable(status.Entries, now);
}

QJsonObject Json(const TFolderStatus& status, const QDateTime& now) {
  QJsonArray entries;
  for (const TRunRecordEntry& e : status.Entries) entries.append(RunRecord::StatusJson(e, now));
  QJsonObject o{{QStringLiteral("dataFolder"), status.DataFolder},
                {QStringLiteral("exitCode"), status.ExitCode},
                {QStringLiteral("integrations"), entries}};
  if (!status.Problem.isEmpty()) o.insert(QStringLiteral("problem"), status.Problem);
  return o;
}

// For each store, the oldest last success of its real runs, or "-" when any real run has none or
// nothing is recorded. Example: successes at 06:00 and 08:00 show 06:00. The problem cell is
// escaped like the cells of StatusTable.
QString AllText(const std::vector<TFolderStatus>& stores, const QDateTime& now) {
  std::vector<QStringList> rows{
      {QStringLiteral("Store"), QStringLiteral("Status"), QStringLiteral("Last success"), QStringLiteral("Problem")}};
  for (const TFolderStatus& store : stores) {
    QDateTime oldest;
    bool never = store.Entries.empty();
    for (const TRunRecordEntry& e : store.Entries) {
      if (e.DryRun || e.Refused()) continue;
      const QDateTime success = SuccessOf(e);
      never = never || !success.isValid();
      if (success.isValid() && (!oldest.isValid() || success < oldest)) oldest = success;
    }
    rows.push_back({store.DataFolder, store.ExitCode == 0 ? QStringLiteral("OK") : QStringLiteral("FAILED"),
                    never ? QStringLiteral("-") : TimeText(oldest),
                    SafeText::EscapeControlCharacters(FirstProblem(store, now))});
  }
  return RunRecord::AlignedColumns(rows);
}

}  // namespace StatusReport
