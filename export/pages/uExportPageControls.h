// Building blocks the two export pages share: fixed-item drop-down lists chosen by text,
// the underlined column headings, right-aligned row labels and grey notes.
#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QGridLayout;
class QLabel;
class QWidget;

namespace ExportPage {

// A drop-down list with fixed items (no typing).
QComboBox* MappingList(const QString& name, const QStringList& items, QWidget* parent);
// Replaces the items.
void SetItems(QComboBox* list, const QStringList& items);
// Selects the first item equal to text ignoring letter case; the first item when none
// is. Returns whether text was found.
bool SelectTextOrFirst(QComboBox* list, const QString& text);
// Selects the first item equal to text ignoring letter case; nothing when none is.
void SelectTextOrNone(QComboBox* list, const QString& text);
// The selected item's text; empty when nothing is selected.
QString SelectedText(const QComboBox* list);

// Puts the headings "DivAzur Fields" and "Retail Pro Fields" into row 0 of a mapping
// column.
void AddColumnHeadings(QGridLayout* column, QWidget* parent);
// Adds label and control as the next row of a mapping column.
void AddMappingRow(QGridLayout* column, const QString& label, QWidget* control, QWidget* parent);

QLabel* NoteLabel(const QString& text, QWidget* parent);
// Makes Tab follow the order of widgets.
void ChainTabOrder(const QList<QWidget*>& widgets);

// The address value names of the mapping lists.
QStringList AddressItems(int first, int last);  // "Address first" .. "Address last"
QStringList AddressListItems();                 // "", "Address 1" to "Address 6"
QStringList Address3ListItems();                // as above and a final ""
QStringList CityListItems();
QStringList StateListItems();

}  // namespace ExportPage
