// Status panels and progress bar, with the panel widths the window was designed with.
#include "host/uStatusDisplay.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

#include <algorithm>
#include <cmath>

// A range of 0 to 0 makes the bar a busy indicator until SetProgressTotal sets a maximum. The
// three panels have fixed widths; the rate panel gets stretch 1 and takes the rest of the bar.
TStatusDisplay::TStatusDisplay(QStatusBar* statusBar, QWidget* barParent) {
  pbProgress = new QProgressBar(barParent);
  pbProgress->setObjectName(QStringLiteral("pbProgress"));
  pbProgress->setRange(0, 0);
  pbProgress->hide();
  const int widths[3] = {200, 150, 376};
  for (int i = 0; i < 3; ++i) {
    FStatusPanels[i] = new QLabel(statusBar);
    FStatusPanels[i]->setObjectName(QStringLiteral("pnlStatus%1").arg(i));
    FStatusPanels[i]->setFixedWidth(widths[i]);
    FStatusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusBar->addWidget(FStatusPanels[i]);
  }
  pnlRate = new QLabel(statusBar);
  pnlRate->setObjectName(QStringLiteral("pnlStatusRate"));
  pnlRate->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  statusBar->addWidget(pnlRate, 1);
}

// Samples more than 30 s older than this one are dropped, but two always stay so that a rate can
// still be computed. After each sample, the resulting rate joins a history of the last five.
void TRunRate::Sample(qint64 ms, int count) {
  FSamples.emplace_back(ms, count);
  while (FSamples.size() > 2 && FSamples.front().first < ms - 30000) FSamples.pop_front();
  FRates.push_back(PerSecond());
  while (FRates.size() > 5) FRates.pop_front();
}

// The count gained over the time the kept samples span. Example: (2000 ms, 100) to (12000 ms, 600)
// gives 500 × 1000 / 10000 = 50 per second.
double TRunRate::PerSecond() const {
  if (FSamples.size() < 2) return 0;
  const auto& [firstMs, firstCount] = FSamples.front();
  const auto& [lastMs, lastCount] = FSamples.back();
  if (lastMs - firstMs < 1000) return 0;
  return (lastCount - firstCount) * 1000.0 / static_cast<double>(lastMs - firstMs);
}

// Example: five rates between 40 and 50 are stable, because 10 is at most 0.2 × 50.
bool TRunRate::Stable() const {
  if (FSamples.empty() || FSamples.back().first < 10000 || FRates.size() < 5) return false;
  const auto [low, high] = std::minmax_element(FRates.begin(), FRates.end());
  return *low > 0 && (*high - *low) <= 0.2 * *high;
}

// A count past the total leaves 0 seconds. Example: 1000 left at 30 per second gives ceil(33.3) =
// 34.
qint64 TRunRate::SecondsLeft(int count, int total) const {
  const double rate = PerSecond();
  if (total <= 0 || rate <= 0) return -1;
  return static_cast<qint64>(std::ceil(qMax(0, total - count) / rate));
}

// Below a minute, at least 1 s is shown. Longer times round to whole minutes, so 89 s gives 1 min
// and 90 s gives 2, and 3900 s gives "about 1 h 5 min".
QString TRunRate::DurationText(qint64 seconds) {
  if (seconds < 60) return QStringLiteral("about %1 s").arg(qMax<qint64>(seconds, 1));
  const qint64 minutes = (seconds + 30) / 60;
  if (minutes < 60) return QStringLiteral("about %1 min").arg(minutes);
  return QStringLiteral("about %1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

void TStatusDisplay::ShowRunProgress(int count, int total, const QString& itemsName) {
  // The first call after ResetProgress or RunEnded starts the clock and restarts the sampling.
  if (!FRunClock.isValid()) {
    FRunClock.start();
    FRate.Reset();
  }
  FRate.Sample(FRunClock.elapsed(), count);
  const double rate = FRate.PerSecond();
  if (rate <= 0) return;
  // One decimal below 10 per second, none from 10 up.
  QString text = QStringLiteral("%1 %2/s").arg(rate, 0, 'f', rate < 10 ? 1 : 0).arg(itemsName);
  const qint64 left = FRate.Stable() ? FRate.SecondsLeft(count, total) : -1;
  if (left >= 0) text += QStringLiteral(", ") + TRunRate::DurationText(left) + QStringLiteral(" left");
  pnlRate->setText(text);
}

void TStatusDisplay::RunEnded() {
  FRunClock.invalidate();
  const QString text = pnlRate->text();
  // Cuts the text at the ", about" that ShowRunProgress puts before the time left.
  const qsizetype left = text.indexOf(QStringLiteral(", about"));
  if (left >= 0) pnlRate->setText(text.left(left));
}

QString TStatusDisplay::RateText() const { return pnlRate->text(); }

QString TStatusDisplay::ProcessName() const { return FStatusPanels[0]->text(); }
void TStatusDisplay::SetProcessName(const QString& value) { FStatusPanels[0]->setText(value.trimmed()); }
void TStatusDisplay::SetProcessStatus(const QString& value) { FStatusPanels[1]->setText(value); }
void TStatusDisplay::SetCurrStatus(const QString& value) { FStatusPanels[2]->setText(value.trimmed()); }

void TStatusDisplay::ResetProgress() {
  FRunClock.invalidate();
  pnlRate->clear();
  pbProgress->hide();
  pbProgress->setMaximum(0);
  pbProgress->setValue(0);
}

void TStatusDisplay::SetProgressTotal(int value) {
  pbProgress->setMaximum(value);
  pbProgress->show();
}

void TStatusDisplay::SetProgressCount(int value) {
  // Only a bar that shows a total takes a position (the window itself may be hidden).
  if (!pbProgress->isHidden()) pbProgress->setValue(value);
}
