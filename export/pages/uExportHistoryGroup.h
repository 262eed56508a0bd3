// The "History" group of an export page: the last-export time as read-only text, a date
// picker in its place while the user changes it, and the Change and Reset buttons.
#pragma once

#include "framework/uDateTime.h"

#include <QGroupBox>

class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;

struct TExportHistoryTexts {
  QString LabelText;   // "Last Update: "
  QString ChangeName;  // object name of the Change button
  QString NoteText;    // the grey note under the buttons
};

class TExportHistoryGroup : public QGroupBox {
  Q_OBJECT

public:
  TExportHistoryGroup(const TExportHistoryTexts& texts, QWidget* parent);

  // The pattern of the read-only text ("2024-Mar-05 14:07:09").
  static QString DisplayPattern() { return QStringLiteral("yyyy-mmm-dd hh:nn:ss"); }

  // Shows value (0: never) and leaves editing mode; forgets any Change or Reset.
  void SetLastExported(TDateTime value);
  // The picker's value: what Save stores when Touched().
  TDateTime LastExported() const;
  // The value given to SetLastExported: what the page showed before any Change or Reset.
  TDateTime ShownLastExported() const { return FShown; }
  // Whether the user used Change or Reset since the last SetLastExported. Only then may
  // a save write the last-export time: an export that finished after the page was
  // loaded must not be moved back.
  bool Touched() const { return FTouched; }
  bool Editing() const { return FEditing; }

  // The lookback: days before the last export in which late records are looked for.
  void SetLookbackDays(int days);
  int LookbackDays() const;
  // Whether the user changed the lookback since the last SetLookbackDays.
  bool LookbackTouched() const;
  QSpinBox* spnLookbackDays() const { return FspnLookbackDays; }

  QLineEdit* lblLastUpdate() const { return FlblLastUpdate; }
  QDateTimeEdit* edtLastUpdate() const { return FedtLastUpdate; }
  QPushButton* btnChange() const { return FbtnChange; }
  QPushButton* btnReset() const { return FbtnReset; }

  // The button handlers (btnChangeLastUpdateClick, btnLastExportedResetClick).
  void ChangeClicked();
  void ResetClicked();

private:
  void EnterEditMode();
  void LeaveEditMode();
  void ShowPickerValue();

  bool FTouched = false;
  TDateTime FShown = 0;
  bool FEditing = false;
  QStackedWidget* FValueStack = nullptr;
  QLineEdit* FlblLastUpdate = nullptr;
  QDateTimeEdit* FedtLastUpdate = nullptr;
  QPushButton* FbtnChange = nullptr;
  QPushButton* FbtnReset = nullptr;
  QSpinBox* FspnLookbackDays = nullptr;
  int FLoadedLookbackDays = 0;
};
