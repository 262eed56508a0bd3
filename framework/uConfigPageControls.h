// Small building blocks every configuration page uses: grey hint notes, named edit
// boxes and labels bound to their control.
#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

namespace ConfigPage {

// A grey, wrapping note under a control, in the colour every style uses for hints.
QLabel* hintLabel(const QString& text, QWidget* parent);
// An edit box with an object name (tests and screenshots find it by that name).
QLineEdit* namedEdit(const QString& name, QWidget* parent);
// A label whose mnemonic moves the focus to buddy.
QLabel* buddyLabel(const QString& text, QWidget* buddy, QWidget* parent);

}  // namespace ConfigPage
