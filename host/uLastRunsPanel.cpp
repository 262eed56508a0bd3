// Reads last-run.json through the run record code each time it is refreshed (a run ends,
// the window gets the focus, another process's run ends), never caching it.
#include "host/uLastRunsPanel.h"

#include "framework/uExceptions.h"
#include "framework/uPlatform.h"
#include "framework/uSafeText.h"

#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// An invalid time gives an empty string, so a run without a recorded end shows a blank cell.
QString TimeText(const QDateTime& time) {
  return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// Whole minutes under two hours, whole hours under 48, days beyond: 9000 seconds gives "2 hours
// ago", 200000 gives "2 days ago". A negative age, an end in the future, reads "0 minutes ago".
QString AgeText(qint64 seconds) {
  if (seconds < 2 * 60 * 60) return QStringLiteral("%1 minutes ago").arg(qMax<qint64>(seconds / 60, 0));
  if (seconds < 48 * 60 * 60) return QStringLiteral("%1 hours ago").arg(seconds / 3600);
  return QStringLiteral("%1 days ago").arg(seconds / 86400);
}

// Refresh fills the cells in this order; the cell at index 1, the status, is the one marked on a
// problem.
const QStringList kColumns{QStringLiteral("Integration"), QStringLiteral("Last run"), QStringLiteral("Ended"),
                           QStringLiteral("Records"), QStringLiteral("Delivered")};

}  // namespace

// With no entry only Status and Details are set, so the Ended, Records and Delivered cells stay
// empty.
TLastRunSummary SummarizeLastRun(const TRunRecordEntry* entry, const QDateTime& now, bool runningNow) {
  TLastRunSummary summary;
  if (!entry) {
    summary.Status = QStringLiteral("Never ran");
    summary.Details = QStringLiteral("No run of this integration is recorded yet.");
    return summary;
  }
  const TRunRecordEntry& e = *entry;
  summary.Records = QString::number(e.RecordsExported);
  summary.Delivered = QString::number(e.FilesDelivered);
  summary.Ended = TimeText(e.Ended);
  QStringList details;
  if (e.Status == QLatin1String("FINISHED")) {
    // An invalid end time gives age 0, so such a run is never shown as stale.
    const qint64 age = e.Ended.isValid() ? e.Ended.secsTo(now) : 0;
    summary.Status = QStringLiteral("Finished");
    if (age > kLastRunStaleSeconds) {
      // For example, a run that ended 144000 seconds ago reads "Finished 40 hours ago" once past
      // the threshold.
      summary.Status = QStringLiteral("Finished %1").arg(AgeText(age));
      summary.Problem = true;
      details << QStringLiteral(
          "The last successful run is more than 36 hours old: is the scheduled run still enabled?");
    }
  } else if (e.Status == QLatin1String("ABORTED")) {
    summary.Status = QStringLiteral("Aborted");
    summary.Problem = true;
  } else if (e.Status == QLatin1String("CANCELED")) {
    summary.Status = QStringLiteral("Canceled");
    summary.Problem = true;
  } else if (e.Status == QLatin1String("RUNNING")) {
    // A run writes RUNNING when it starts; with nobody holding the lock, or with its own
    // process gone while another holds it (a window editing settings), it ended without
    // writing its outcome (killed, power loss).
    summary.Ended.clear();
    // A process id of 0 cannot be checked, so with the lock held such a run is taken as still
    // going.
    if (runningNow && (e.ProcessId == 0 || Platform::processAlive(e.ProcessId))) {
      summary.Status = QStringLiteral("Running");
    } else {
      summary.Status = QStringLiteral("Ended unexpectedly");
      summary.Problem = true;
      details << QStringLiteral(
          "The run started but never recorded its end: the process was ended or the machine "
          "stopped. The next run exports the same records again.");
    }
  } else {
    // Any other status is shown as it stands and counted as a problem; an empty one reads Unknown.
    summary.Status = e.Status.isEmpty() ? QStringLiteral("Unknown") : e.Status;
    summary.Problem = true;
  }
  // The reason goes first in the hover text, with control characters escaped.
  if (!e.AbortReason.isEmpty())
    details.prepend(QStringLiteral("Reason: ") + SafeText::EscapeControlCharacters(e.AbortReason));
  details << QStringLiteral("Started: ") + (e.Started.isValid() ? TimeText(e.Started) : QStringLiteral("-"));
  // Uses summary.Ended, which is cleared for RUNNING, so a running or died run has no Ended line.
  if (!summary.Ended.isEmpty()) details << QStringLiteral("Ended: ") + summary.Ended;
  details << QStringLiteral("Records exported: %1, files written: %2, files delivered: %3")
                 .arg(e.RecordsExported)
                 .arg(e.FilesWritten)
                 .arg(e.FilesDelivered);
  if (e.WatermarkAfter.isValid()) details << QStringLiteral("Last-export time: ") + TimeText(e.WatermarkAfter);
  summary.Details = details.join(QLatin1Char('\n'));
  return summary;
}

TLastRunsPanel::TLastRunsPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pnlLastRuns"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  lblLastRunsNote = new QLabel(this);
  lblLastRunsNote->setObjectName(QStringLiteral("lblLastRunsNote"));
  lblLastRunsNote->setWordWrap(true);
  lblLastRunsNote->hide();
  tblLastRuns = new QTableWidget(0, static_cast<int>(kColumns.size()), this);
  tblLastRuns->setObjectName(QStringLiteral("tblLastRuns"));
  tblLastRuns->setHorizontalHeaderLabels(kColumns);
  tblLastRuns->verticalHeader()->hide();
  tblLastRuns->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblLastRuns->setSelectionMode(QAbstractItemView::NoSelection);
  tblLastRuns->setFocusPolicy(Qt::NoFocus);
  tblLastRuns->horizontalHeader()->setStretchLastSection(true);
  tblLastRuns->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  tblLastRuns->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(lblLastRunsNote);
  layout->addWidget(tblLastRuns);
}

// The record is loaded on every call; an Exception from the load becomes a note above the table
// and leaves no entries, so every row then reads Never ran.
void TLastRunsPanel::Refresh(const QStringList& integrations, const QString& recordFile, bool runningNow,
                             bool busyElsewhere, const QString& runningHere) {
  std::vector<TRunRecordEntry> entries;
  QStringList notes;
  if (busyElsewhere)
    notes << QStringLiteral(
        "Another Quayhost process is running an integration (or saving settings): this window "
        "starts none until it has ended.");
  try {
    entries = RunRecord::Load(recordFile);
  } catch (const Exception& error) {
    notes << error.Message();
  }
  lblLastRunsNote->setText(notes.join(QLatin1Char('\n')));
  lblLastRunsNote->setVisible(!notes.isEmpty());

  const QDateTime now = QDateTime::currentDateTime();
  // FIntegrations and FSummaries are rebuilt together, at the same indexes, for Summary to look
  // up.
  FIntegrations = integrations;
  FSummaries.clear();
  tblLastRuns->setRowCount(static_cast<int>(integrations.size()));
  for (int row = 0; row < integrations.size(); ++row) {
    const TRunRecordEntry* last = nullptr;
    // Of the real runs of this integration, the last one in the record's order is the one shown;
    // dry runs are skipped.
    for (const TRunRecordEntry& e : entries)
      if (!e.DryRun && e.Integration == integrations[row]) last = &e;
    // A run held by another process also counts as a held lock when judging a RUNNING entry.
    TLastRunSummary summary = SummarizeLastRun(last, now, runningNow || busyElsewhere);
    // This window's own run overrides whatever the record holds, clearing the earlier run's end,
    // figures and problem mark.
    if (!runningHere.isEmpty() && integrations[row] == runningHere) {
      summary.Status = QStringLiteral("Running");
      summary.Ended.clear();
      summary.Records.clear();
      summary.Delivered.clear();
      summary.Problem = false;
      summary.Details = QStringLiteral("Running in this window now.");
    }
    FSummaries.push_back(summary);
    const QStringList cells{integrations[row], summary.Status, summary.Ended, summary.Records, summary.Delivered};
    // Every cell of the row gets the same tooltip, so hovering anywhere in it shows the details.
    for (int column = 0; column < cells.size(); ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      item->setToolTip(summary.Details);
      if (summary.Problem && column == 1) {
        item->setForeground(QColor(0xb0, 0x00, 0x20));
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
      }
      tblLastRuns->setItem(row, column, item);
    }
  }
  tblLastRuns->resizeColumnsToContents();
  tblLastRuns->resizeRowsToContents();
  // As tall as its rows: the log below keeps the rest of the page.
  const int height = tblLastRuns->horizontalHeader()->sizeHint().height() + tblLastRuns->verticalHeader()->length() +
                     2 * tblLastRuns->frameWidth();
  tblLastRuns->setFixedHeight(height);
}

// An integration not shown by the last Refresh gets an empty summary.
TLastRunSummary TLastRunsPanel::Summary(const QString& integration) const {
  const qsizetype index = FIntegrations.indexOf(integration);
  return index >= 0 && index < static_cast<qsizetype>(FSummaries.size()) ? FSummaries[static_cast<std::size_t>(index)]
                                                                         : TLastRunSummary{};
}
