/*
 * Creates the small widgets that configuration pages share, each given its parent at construction
 * so that Qt deletes it with that parent.
 */
#include "framework/uConfigPageControls.h"

#include <QLabel>
#include <QLineEdit>

namespace ConfigPage {

QLabel* hintLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // PlaceholderText is the palette role for hint text, so the note follows the active style's
  // colour.
  label->setForegroundRole(QPalette::PlaceholderText);
  label->setWordWrap(true);
  return label;
}

QLineEdit* namedEdit(const QString& name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  return edit;
}

QLabel* buddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  return label;
}

}  // namespace ConfigPage
