// The window's run display: three status panels (process name, process status, current
// status) and the progress bar. The widgets belong to Qt's parent chain; this class only
// fills them.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <deque>
#include <utility>

class QLabel;
class QProgressBar;
class QStatusBar;
class QWidget;

// The rate of a run over its last half minute, and whether it has settled enough to
// promise a time left. Times in milliseconds since the run started.
class TRunRate {
public:
  void Reset() {
    FSamples.clear();
    FRates.clear();
  }
  void Sample(qint64 ms, int count);
  // Records per second; 0 until two samples a second apart exist.
  double PerSecond() const;
  // At least ten seconds seen, and the last readings agree within a fifth.
  bool Stable() const;
  // Seconds until total at the current rate; -1 when unknown (no total, no rate).
  qint64 SecondsLeft(int count, int total) const;

  static QString DurationText(qint64 seconds);  // "about 4 min", "about 1 h 5 min", "about 40 s"

private:
  std::deque<std::pair<qint64, int>> FSamples;  // (ms, count), the last 30 s
  std::deque<double> FRates;                    // the rate after each sample, the last five
};

class TStatusDisplay {
public:
  // Adds the panels to statusBar and creates the bar, hidden, in barParent for its owner
  // to lay out.
  TStatusDisplay(QStatusBar* statusBar, QWidget* barParent);

  QProgressBar* ProgressBar() const { return pbProgress; }

  QString ProcessName() const;
  void SetProcessName(const QString& value);
  void SetProcessStatus(const QString& value);
  void SetCurrStatus(const QString& value);
  // A new run begins: the bar is hidden and emptied.
  void ResetProgress();
  // The run announced its total: the bar shows it.
  void SetProgressTotal(int value);
  void SetProgressCount(int value);  // only while the bar is visible
  // Once a second during a run: the fourth panel shows the rate and, once it is stable
  // and a total is known, the time left. itemsName: "Customers".
  void ShowRunProgress(int count, int total, const QString& itemsName);
  // The run ended: the time left goes, the last rate stays.
  void RunEnded();
  QString RateText() const;

private:
  QLabel* FStatusPanels[3] = {nullptr, nullptr, nullptr};
  QLabel* pnlRate = nullptr;
  TRunRate FRate;
  QElapsedTimer FRunClock;
  QProgressBar* pbProgress = nullptr;
};
