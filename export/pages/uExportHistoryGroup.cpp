// The export pages' "History" group.
#include "export/pages/uExportHistoryGroup.h"

#include "framework/uConfigPageControls.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>

// Builds the group in text mode: row 0 holds the label and the stacked value, row 1 Change and
// Reset, row 2 the lookback, row 3 the note across three columns.
TExportHistoryGroup::TExportHistoryGroup(const TExportHistoryTexts& texts, QWidget* parent)
    : QGroupBox(QStringLiteral("History"), parent) {
  setObjectName(QStringLiteral("grpHistory"));
  FlblLastUpdate = new QLineEdit(this);
  FlblLastUpdate->setObjectName(QStringLiteral("lblLastUpdate"));
  FlblLastUpdate->setReadOnly(true);
  FedtLastUpdate = new QDateTimeEdit(this);
  FedtLastUpdate->setObjectName(QStringLiteral("edtLastUpdate"));
  FedtLastUpdate->setCalendarPopup(true);
  FedtLastUpdate->setDisplayFormat(QStringLiteral("yyyy-MMM-dd HH:mm:ss"));
  FedtLastUpdate->setTimeSpec(Qt::LocalTime);
  // "Never" is day 0 (30 December 1899); the picker must be able to hold it.
  FedtLastUpdate->setMinimumDateTime(DateTime::ToQDateTime(0));
  // Both in one place: the text normally, the picker while editing.
  FValueStack = new QStackedWidget(this);
  FValueStack->setObjectName(QStringLiteral("stkLastUpdate"));
  FValueStack->addWidget(FlblLastUpdate);
  FValueStack->addWidget(FedtLastUpdate);
  FValueStack->setMinimumWidth(180);
  FValueStack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  FbtnChange = new QPushButton(QStringLiteral("Change"), this);
  FbtnChange->setObjectName(texts.ChangeName);
  FbtnReset = new QPushButton(QStringLiteral("Reset"), this);
  FbtnReset->setObjectName(QStringLiteral("btnLastExportedReset"));

  auto* label = new QLabel(texts.LabelText, this);
  label->setBuddy(FlblLastUpdate);
  auto* grid = new QGridLayout(this);
  grid->addWidget(label, 0, 0);
  grid->addWidget(FValueStack, 0, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(FbtnChange);
  buttons->addWidget(FbtnReset);
  buttons->addStretch(1);
  grid->addLayout(buttons, 1, 1);
  FspnLookbackDays = new QSpinBox(this);
  FspnLookbackDays->setObjectName(QStringLiteral("spnLookbackDays"));
  // setValue clamps to 0..31; at 0 the spin box shows "Off" instead of "0 days".
  FspnLookbackDays->setRange(0, 31);
  FspnLookbackDays->setSuffix(QStringLiteral(" days"));
  FspnLookbackDays->setSpecialValueText(QStringLiteral("Off"));
  FspnLookbackDays->setToolTip(QStringLiteral(
      "Records dated up to this many days before the last export that reach the database after it "
      "(an offline till, replication) are sent with the next export; each record once. 0 turns it off."));
  auto* lookbackLabel = new QLabel(QStringLiteral("Look back for late records: "), this);
  lookbackLabel->setBuddy(FspnLookbackDays);
  grid->addWidget(lookbackLabel, 2, 0);
  grid->addWidget(FspnLookbackDays, 2, 1, Qt::AlignLeft);
  grid->addWidget(ConfigPage::hintLabel(texts.NoteText, this), 3, 0, 1, 3);
  // Column 2 takes all spare width, so the label and value columns keep their natural widths.
  grid->setColumnStretch(2, 1);

  connect(FbtnChange, &QPushButton::clicked, this, &TExportHistoryGroup::ChangeClicked);
  connect(FbtnReset, &QPushButton::clicked, this, &TExportHistoryGroup::ResetClicked);
  // Starts with the text shown and Change enabled.
  LeaveEditMode();
}

void TExportHistoryGroup::SetLastExported(TDateTime value) {
  // Negative values count as never: FShown is clamped to 0 the same way LastExported clamps the
  // picker.
  FShown = value > 0 ? value : 0;
  FedtLastUpdate->setDateTime(DateTime::ToQDateTime(value));
  LeaveEditMode();
  ShowPickerValue();
  // Cleared last, so a reload discards an earlier Change or Reset, and a save will not write the
  // time.
  FTouched = false;
}

TDateTime TExportHistoryGroup::LastExported() const {
  const TDateTime value = DateTime::FromQDateTime(FedtLastUpdate->dateTime());
  return value > 0 ? value : 0;
}

void TExportHistoryGroup::ChangeClicked() {
  // Counts as touched as soon as the picker opens, even if its value is left alone; a save then
  // writes the picker's value.
  FTouched = true;
  EnterEditMode();
}

void TExportHistoryGroup::ResetClicked() {
  FTouched = true;
  // Leaves editing first so Change is enabled again, then sets the picker to day 0 and refreshes
  // the text; LastExported now returns 0.
  LeaveEditMode();
  FedtLastUpdate->setDateTime(DateTime::ToQDateTime(0));
  ShowPickerValue();
}

void TExportHistoryGroup::EnterEditMode() {
  FEditing = true;
  // Change stays disabled while editing; only Reset or a new SetLastExported return the group to
  // text mode.
  FbtnChange->setEnabled(false);
  FValueStack->setCurrentWidget(FedtLastUpdate);
  FedtLastUpdate->setFocus();
}

void TExportHistoryGroup::LeaveEditMode() {
  FEditing = false;
  FbtnChange->setEnabled(true);
  FValueStack->setCurrentWidget(FlblLastUpdate);
}

void TExportHistoryGroup::ShowPickerValue() {
  // The text is formatted from the picker, so it shows the value LastExported reads.
  FlblLastUpdate->setText(DateTime::Format(DisplayPattern(), DateTime::FromQDateTime(FedtLastUpdate->dateTime())));
}

void TExportHistoryGroup::SetLookbackDays(int days) {
  FspnLookbackDays->setValue(days);
  // Stores the clamped value, not days: loading 45 shows 31 and stores 31, so the load alone does
  // not make LookbackTouched true.
  FLoadedLookbackDays = FspnLookbackDays->value();
}

int TExportHistoryGroup::LookbackDays() const { return FspnLookbackDays->value(); }

bool TExportHistoryGroup::LookbackTouched() const { return FspnLookbackDays->value() != FLoadedLookbackDays; }
