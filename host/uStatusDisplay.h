// The window's run display: three status panels (process name, process status, current
// status) and the progress bar. The widgets belong to Qt's parent chain; this class only
// fills them.
#pragma once

#include <QString>

class QLabel;
class QProgressBar;
class QStatusBar;
class QWidget;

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

private:
  QLabel* FStatusPanels[3] = {nullptr, nullptr, nullptr};
  QProgressBar* pbProgress = nullptr;
};
