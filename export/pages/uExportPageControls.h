// Building blocks the two export pages share: fixed-item drop-down lists chosen by text,
// the underlined column headings and right-aligned row labels (grey notes come from
// framework/uConfigPageControls).
#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QGridLayout;
class QLabel;
class QWidget;

namespace ExportPage {

// A drop-down list with fixed items (no typing).
QComboBox* mappingList(const QString& name, const QStringList& items, QWidget* parent);
// Replaces the items.
void setItems(QComboBox* list, const QStringList& items);
// Selects the first item equal to text ignoring letter case; the first item when none
// is. Returns whether text was found.
bool selectTextOrFirst(QComboBox* list, const QString& text);
// Selects the first item equal to text ignoring letter case; nothing when none is.
void selectTextOrNone(QComboBox* list, const QString& text);
// The selected item's text; empty when nothing is selected.
QString selectedText(const QComboBox* list);

// Puts the headings "DivAzur Fields" and "Retail Pro Fields" into row 0 of a mapping
// column.
void addColumnHeadings(QGridLayout* column, QWidget* parent);
// Adds label and control as the next row of a mapping column.
void addMappingRow(QGridLayout* column, const QString& label, QWidget* control, QWidget* parent);

// Makes Tab follow the order of widgets.
void chainTabOrder(const QList<QWidget*>& widgets);

// The address value names of the mapping lists.
QStringList addressItems(int first, int last);  // "Address first" .. "Address last"
QStringList addressListItems();                 // "", "Address 1" to "Address 6"
QStringList address3ListItems();                // as above and a final ""
QStringList cityListItems();
QStringList stateListItems();

}  // namespace ExportPage
