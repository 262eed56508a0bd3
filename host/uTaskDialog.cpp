/*
 * Builds a QMessageBox from a TTaskDialogSpec and maps its buttons back to the spec's result
 * codes. CreateTaskDialog stores each button's code in a "taskDialogResult" property, and
 * TaskDialogResult reads that property from the clicked button once the box has closed.
 * ExecuteTaskDialog chains the two around a modal exec. The spec's expandable section becomes the
 * box's detailed text, and its toggle button is renamed to the section's caption.
 */
#include "host/uTaskDialog.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

QMessageBox::ButtonRole RoleOf(int result) {
  // Only the role is taken from the code. Any code other than mrOk and mrClose becomes an action
  // button, and the code itself travels in a property.
  if (result == mrOk) return QMessageBox::AcceptRole;
  if (result == mrClose) return QMessageBox::RejectRole;
  return QMessageBox::ActionRole;
}

// The message box names its toggle "Show Details..."; the section's own caption reads
// better, so it is put back after every toggle (the box renames the button each time).
void NameDetailsButton(QMessageBox& box, const QString& caption) {
  const QString show = QMessageBox::tr("Show Details...");
  const QString hide = QMessageBox::tr("Hide Details...");
  for (QPushButton* button : box.findChildren<QPushButton*>()) {
    // The toggle is found only by its translated Qt captions, so the spec's own buttons are left
    // as they are.
    if (button->text() != show && button->text() != hide) continue;
    button->setText(caption);
    // Queued, so the caption is set again only after the click has been handled and the box has
    // renamed the button.
    QObject::connect(
        button, &QPushButton::clicked, button, [button, caption] { button->setText(caption); }, Qt::QueuedConnection);
  }
}

}  // namespace

std::unique_ptr<QMessageBox> CreateTaskDialog(QWidget* parent, const TTaskDialogSpec& spec) {
  auto box = std::make_unique<QMessageBox>(parent);
  box->setWindowTitle(spec.Caption);
  box->setTextFormat(Qt::PlainText);
  box->setText(spec.Title);
  QString text = spec.Text;
  // The footer follows the text after a blank line, or stands alone when there is no text.
  if (!spec.Footer.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + spec.Footer;
  box->setInformativeText(text);
  QAbstractButton* first = nullptr;
  for (const TTaskDialogButton& button : spec.Buttons) {
    QPushButton* added = box->addButton(button.Caption, RoleOf(button.Result));
    added->setProperty("taskDialogResult", button.Result);
    if (!first) first = added;
  }
  // The first button in spec order is the default and, with AllowCancel, the Escape button. A spec
  // with no buttons gets neither.
  if (first) {
    box->setDefaultButton(qobject_cast<QPushButton*>(first));
    if (spec.AllowCancel) box->setEscapeButton(first);
  }
  if (!spec.ExpandedCaption.isEmpty()) {
    // An empty section still shows its toggle, as the dialog it stands for does.
    box->setDetailedText(spec.ExpandedText.isEmpty() ? QStringLiteral(" ") : spec.ExpandedText);
    // This must follow setDetailedText, because the toggle button exists only from then on.
    NameDetailsButton(*box, spec.ExpandedCaption);
  }
  return box;
}

int TaskDialogResult(const QMessageBox& box, const TTaskDialogSpec& spec) {
  const QAbstractButton* clicked = box.clickedButton();
  // Escape reports the escape button as clicked, so it yields the first button's code here. With
  // no clicked button carrying the property, the result is the first button's code, or mrOk when
  // the spec has no buttons.
  if (clicked && clicked->property("taskDialogResult").isValid()) return clicked->property("taskDialogResult").toInt();
  return spec.Buttons.empty() ? mrOk : spec.Buttons.front().Result;
}

int ExecuteTaskDialog(QWidget* parent, const TTaskDialogSpec& spec) {
  std::unique_ptr<QMessageBox> box = CreateTaskDialog(parent, spec);
  box->exec();
  return TaskDialogResult(*box, spec);
}
