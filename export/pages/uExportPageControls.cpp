// Shared building blocks of the export pages.
#include "export/pages/uExportPageControls.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QWidget>

namespace ExportPage {

QComboBox* mappingList(const QString& name, const QStringList& items, QWidget* parent) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  list->setEditable(false);
  list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // With AdjustToMinimumContentsLengthWithIcon the size hint is based on 8 characters rather than
  // on the longest item, so long names do not widen the page.
  list->setMinimumContentsLength(8);
  // The lists take the room the page has, so their values show whole at the window's
  // default size; their minimum stays small so the page still fits its smallest size.
  list->setSizePolicy(QSizePolicy::Expanding, list->sizePolicy().verticalPolicy());
  list->addItems(items);
  return list;
}

void setItems(QComboBox* list, const QStringList& items) {
  list->clear();
  list->addItems(items);
}

static int findIgnoringCase(const QComboBox* list, const QString& text) {
  // A linear scan that returns the first match; -1 when nothing matches or the list is empty.
  for (int i = 0; i < list->count(); ++i)
    if (list->itemText(i).compare(text, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// Example with addressListItems: "address 2" selects index 2 and returns true; "Address 9" selects
// index 0, the empty item, and returns false.
bool selectTextOrFirst(QComboBox* list, const QString& text) {
  const int index = findIgnoringCase(list, text);
  list->setCurrentIndex(index >= 0 ? index : 0);
  return index >= 0;
}

// An index of -1 clears the selection, which selectedText then reads as an empty string.
void selectTextOrNone(QComboBox* list, const QString& text) { list->setCurrentIndex(findIgnoringCase(list, text)); }

QString selectedText(const QComboBox* list) { return list->currentIndex() >= 0 ? list->currentText() : QString(); }

void addColumnHeadings(QGridLayout* column, QWidget* parent) {
  const auto heading = [parent](const QString& text, Qt::Alignment alignment) {
    auto* label = new QLabel(text, parent);
    QFont underlined = label->font();
    underlined.setUnderline(true);
    label->setFont(underlined);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
  };
  // The headings fill row 0, so rowCount() is then 1 and the first addMappingRow lands on row 1.
  column->addWidget(heading(QStringLiteral("DivAzur Fields"), Qt::AlignRight), 0, 0);
  column->addWidget(heading(QStringLiteral("Retail Pro Fields"), Qt::AlignLeft), 0, 1);
}

void addMappingRow(QGridLayout* column, const QString& label, QWidget* control, QWidget* parent) {
  // rowCount() appends below the last used row; the buddy makes the caption's mnemonic move focus
  // to the control.
  const int row = column->rowCount();
  auto* caption = new QLabel(label, parent);
  caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  caption->setBuddy(control);
  column->addWidget(caption, row, 0);
  column->addWidget(control, row, 1);
}

void chainTabOrder(const QList<QWidget*>& widgets) {
  // Links each widget to the next one; with fewer than two widgets nothing is set.
  for (qsizetype i = 1; i < widgets.size(); ++i) QWidget::setTabOrder(widgets[i - 1], widgets[i]);
}

QStringList addressItems(int first, int last) {
  QStringList items;
  // Empty when first is greater than last; for example, (2, 6) gives "Address 2" to "Address 6".
  for (int n = first; n <= last; ++n) items << QStringLiteral("Address %1").arg(n);
  return items;
}

QStringList addressListItems() { return QStringList{QString()} + addressItems(1, 6); }

QStringList address3ListItems() { return addressListItems() << QString(); }

QStringList cityListItems() {
  // The list holds 11 items: "", Address 2 to 6, then City from Address 2 to 6.
  QStringList items = QStringList{QString()} + addressItems(2, 6);
  for (int n = 2; n <= 6; ++n) items << QStringLiteral("City from Address %1").arg(n);
  return items;
}

QStringList stateListItems() {
  QStringList items = QStringList{QString()} + addressItems(2, 6);
  for (int n = 2; n <= 6; ++n) items << QStringLiteral("State from Address %1").arg(n);
  return items;
}

}  // namespace ExportPage
