// The window's "last runs" table: per integration the outcome of its last real run from
// the run record (dry runs left out), so the person who opens the window in the morning
// sees whether last night's exports went out without reading the log.
#pragma once

#include "host/uRunRecord.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

class QLabel;
class QTableWidget;

// How one integration's row reads.
struct TLastRunSummary {
  QString Status;        // "Finished", "Aborted", "Canceled", "Running", "Never ran", ...
  QString Ended;         // "2026-12-13 02:07:15", or "" while running / never ran
  QString Records;       // records exported, "" when never ran
  QString Delivered;     // files delivered, "" when never ran
  QString Details;       // the hover text: reason, start, figures, watermark
  bool Problem = false;  // aborted, canceled, died, stale: shown as a warning
};

// entry: the integration's last real run, or null when none is recorded. runningNow: a
// process holds the data folder's lock (this window's run or another process's), so a
// RUNNING entry whose process is alive is a run in progress and not one that died.
TLastRunSummary SummarizeLastRun(const TRunRecordEntry* entry, const QDateTime& now, bool runningNow);

class TLastRunsPanel : public QWidget {
  Q_OBJECT

public:
  explicit TLastRunsPanel(QWidget* parent = nullptr);

  // Reads the run record again and shows one row per integration, in the given order.
  // A record that cannot be read shows its reason above the table. runningHere: the
  // integration this window runs now (its row reads Running whatever the record holds).
  void Refresh(const QStringList& integrations, const QString& recordFile, bool runningNow, bool busyElsewhere,
               const QString& runningHere = QString());
  // The row's summary as last shown, by integration (for the buttons' hints).
  TLastRunSummary Summary(const QString& integration) const;

private:
  QLabel* lblLastRunsNote = nullptr;
  QTableWidget* tblLastRuns = nullptr;
  QStringList FIntegrations;
  std::vector<TLastRunSummary> FSummaries;
};
