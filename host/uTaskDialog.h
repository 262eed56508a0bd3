// Task dialogs of the window as message boxes: caption, title, text, footer, buttons with
// result codes and one expandable section whose toggle carries the section's caption.
#pragma once

#include <QString>
#include <memory>
#include <vector>

class QMessageBox;
class QWidget;

// Dialog results as the window uses them.
inline constexpr int mrOk = 1;
inline constexpr int mrClose = 8;

struct TTaskDialogButton {
  QString Caption;
  int Result = mrOk;
};

struct TTaskDialogSpec {
  QString Caption;  // window title
  QString Title;    // the main instruction
  QString Text;
  QString Footer;
  QString ExpandedCaption;  // empty: no expandable section
  QString ExpandedText;
  std::vector<TTaskDialogButton> Buttons;
  bool AllowCancel = true;  // Escape closes with the first button's result
};

// The message box, ready to show; the result of a click is TaskDialogResult.
std::unique_ptr<QMessageBox> CreateTaskDialog(QWidget* parent, const TTaskDialogSpec& spec);
// The result code of the button that closed the box (the first button's on Escape).
int TaskDialogResult(const QMessageBox& box, const TTaskDialogSpec& spec);
// Shows the dialog modally and returns the result of the button that closed it.
int ExecuteTaskDialog(QWidget* parent, const TTaskDialogSpec& spec);
