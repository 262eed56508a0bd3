// Status panels and progress bar, with the panel widths the window was designed with.
#include "host/uStatusDisplay.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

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
}

QString TStatusDisplay::ProcessName() const { return FStatusPanels[0]->text(); }
void TStatusDisplay::SetProcessName(const QString& value) { FStatusPanels[0]->setText(value.trimmed()); }
void TStatusDisplay::SetProcessStatus(const QString& value) { FStatusPanels[1]->setText(value); }
void TStatusDisplay::SetCurrStatus(const QString& value) { FStatusPanels[2]->setText(value.trimmed()); }

void TStatusDisplay::ResetProgress() {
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
