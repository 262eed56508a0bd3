// The window's log page: the newest lines of the log, the list following the newest one,
// with the selected line in full below it; and the View Logs file picker.
#pragma once

#include <QWidget>
#include <functional>

class QLineEdit;
class QListWidget;

class TLogPage : public QWidget {
  Q_OBJECT

public:
  explicit TLogPage(QWidget* parent = nullptr);

  // Appends line, dropping the oldest lines beyond the list's capacity, and selects it.
  void AddLine(const QString& line);
  // AddLine for the log writer's thread: lines reach the list on the main thread, in
  // order, without holding up the writer.
  std::function<void(const QString&)> QueuedLineSink();

private:
  QListWidget* lbLog = nullptr;
  QLineEdit* edtLogDetail = nullptr;
};

// Lets the user pick a log file in logFolder and opens it with the desktop's viewer.
void viewLogs(QWidget* parent, const QString& logFolder);
