// What "quayhost --status" prints: the run record and the refused runs of one data folder
// as a table or as JSON, or with --all one line per store (the data folder and every
// folder under its "stores"), and the exit code monitoring goes by.
#pragma once

#include "host/uRunRecord.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <vector>

// One data folder as seen now.
struct TFolderStatus {
  QString DataFolder;
  // The record's entries as seen now (a run whose program is gone is FAILED), then the
  // refused runs (REFUSED).
  std::vector<TRunRecordEntry> Entries;
  // Why nothing can be shown: "No run recorded yet (...)", or the record cannot be read.
  QString Problem;
  int ExitCode = 1;
};

namespace StatusReport {

// Reads dataFolder's record, its refused runs and whether its instance lock is held
// (programBaseName names the lock file). Never throws: a failure is the Problem.
TFolderStatus Read(const QString& dataFolder, const QString& programBaseName, const QDateTime& now);
// The folders "--status --all" shows: every folder in "<dataFolder>/stores", after
// dataFolder itself when it holds a record (or when there is no store).
QStringList StoreFolders(const QString& dataFolder);
// The table of one folder, or its Problem.
QString Text(const TFolderStatus& status, const QDateTime& now);
// One folder for machines: dataFolder, exitCode, problem, and the entries with "stale".
QJsonObject Json(const TFolderStatus& status, const QDateTime& now);
// One line per store: its folder, OK or FAILED, its oldest last success and the first
// problem; 1 when any store fails.
QString AllText(const std::vector<TFolderStatus>& stores, const QDateTime& now);

}  // namespace StatusReport
