// The sales export page: mapping lists, record filter, history; load and save of
// "SalesExportOptions" and the last-export time of "SalesFileExport".
#include "export/pages/ufrmVavozerizezSalesExportConfig.h"

#include "export/pages/uExportHistoryGroup.h"
#include "framework/uExceptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace ExportPage;

namespace {

// Inventory fields in Retail Pro's UDF definitions.
constexpr int kItemUdfType = 3;

// The SKU list is not part of UDFCapableLists, so DoLoad never adds UDF names to it. Like those
// lists, its first item is empty.
const QStringList kSKUItems = {QString(), QStringLiteral("Item No"), QStringLiteral("ALU"), QStringLiteral("UPC")};

}  // namespace

// The list is built once, on the first call, and returned by reference. DoLoad joins UDF names
// onto a copy (items + udfNames), so the static list itself never changes.
const QStringList& TfrmVavozerizezSalesExportConfig::AssocCodeItems() {
  static const QStringList items = {QString(),
                                    QStringLiteral("Cashier ID"),
                                    QStringLiteral("Cashier Username"),
                                    QStringLiteral("Associate1 ID"),
                                    QStringLiteral("Associate1 Username"),
                                    QStringLiteral("Associate2 ID"),
                                    QStringLiteral("Associate2 Username"),
                                    QStringLiteral("Associate3 ID"),
                                    QStringLiteral("Associate3 Username")};
  return items;
}

// This list is shared by the associate-name and cashier-name lists.
const QStringList& TfrmVavozerizezSalesExportConfig::AssocNameItems() {
  static const QStringList items = {QString(),
                                    QStringLiteral("Cashier Username"),
                                    QStringLiteral("Cashier Full Name"),
                                    QStringLiteral("Associate1 Username"),
                                    QStringLiteral("Associate1 Full Name"),
                                    QStringLiteral("Associate2 Username"),
                                    QStringLiteral("Associate2 Full Name"),
                                    QStringLiteral("Associate3 Username"),
                                    QStringLiteral("Associate3 Full Name")};
  return items;
}

// This list is shared by the style and class description lists.
const QStringList& TfrmVavozerizezSalesExportConfig::DescriptionItems() {
  static const QStringList items = {QString(),
                                    QStringLiteral("DCS Name"),
                                    QStringLiteral("Description 1"),
                                    QStringLiteral("Description 2"),
                                    QStringLiteral("Description 3"),
                                    QStringLiteral("Description 4")};
  return items;
}

// The design-time vendor list; UDF names are appended to a copy of it in DoLoad.
const QStringList& TfrmVavozerizezSalesExportConfig::VendorItems() {
  static const QStringList items = {QString(), QStringLiteral("Vendor Code"), QStringLiteral("Vendor Name")};
  return items;
}

// The settings object is made in the initializer list, so it already exists when ForwardPathsTo is
// handed its pointer.
TfrmVavozerizezSalesExportConfig::TfrmVavozerizezSalesExportConfig()
    : TExportConfigPage(QStringLiteral("SalesFileExport"), QStringLiteral("sales")),
      FVavozerizezSalesExportSettings(std::make_unique<TVavozerizezSalesExportSettings>()) {
  setObjectName(QStringLiteral("frmVavozerizezSalesExportConfig"));
  ForwardPathsTo(FVavozerizezSalesExportSettings.get());
  setMinimumSize(560, 450);
  resize(712, 418);
  // Both sheets are built as arguments to one call. C++ leaves the order of evaluation open, so
  // neither sheet may rely on controls the other creates.
  FpgcSalesExport = BuildPage(QStringLiteral("pgcSalesExport"), CreateFieldMappingSheet(), CreateRecordFilterSheet());
}

TfrmVavozerizezSalesExportConfig::~TfrmVavozerizezSalesExportConfig() = default;

// Builds two grid columns side by side. The left column holds the mapping lists; the right column
// holds the Bill-To/Ship-To choice and the base's address lists.
QWidget* TfrmVavozerizezSalesExportConfig::CreateFieldMappingSheet() {
  auto* sheet = new QWidget(this);
  sheet->setObjectName(QStringLiteral("shtFieldMapping"));

  auto* left = new QGridLayout;
  addColumnHeadings(left, sheet);
  FcmbAssocCodeField = mappingList(QStringLiteral("cmbAssocCodeField"), AssocCodeItems(), sheet);
  FcmbAssocNameField = mappingList(QStringLiteral("cmbAssocNameField"), AssocNameItems(), sheet);
  FcmbCashierCodeField = mappingList(QStringLiteral("cmbCashierCodeField"), AssocCodeItems(), sheet);
  FcmbCashierNameField = mappingList(QStringLiteral("cmbCashierNameField"), AssocNameItems(), sheet);
  FcmbSKUField = mappingList(QStringLiteral("cmbSKUField"), kSKUItems, sheet);
  // Column 12 is always the DCS code: shown, not chosen.
  FcmbStyleCodeField = mappingList(QStringLiteral("cmbStyleCodeField"), {QStringLiteral("DCS Code")}, sheet);
  // The one-item list is disabled, and neither DoLoad nor DoSave touches it, so it always shows
  // its single item.
  FcmbStyleCodeField->setEnabled(false);
  FcmbStyleDescField = mappingList(QStringLiteral("cmbStyleDescField"), DescriptionItems(), sheet);
  FcmbClassDescField = mappingList(QStringLiteral("cmbClassDescField"), DescriptionItems(), sheet);
  FcmbVendNameField = mappingList(QStringLiteral("cmbVendNameField"), VendorItems(), sheet);
  addMappingRow(left, QStringLiteral("Detail Assoc Code:"), FcmbAssocCodeField, sheet);
  addMappingRow(left, QStringLiteral("Detail Assoc Name:"), FcmbAssocNameField, sheet);
  addMappingRow(left, QStringLiteral("Detail Cashier Code:"), FcmbCashierCodeField, sheet);
  addMappingRow(left, QStringLiteral("Detail Cashier Name:"), FcmbCashierNameField, sheet);
  addMappingRow(left, QStringLiteral("SKU:"), FcmbSKUField, sheet);
  addMappingRow(left, QStringLiteral("Style Code:"), FcmbStyleCodeField, sheet);
  addMappingRow(left, QStringLiteral("Style Description:"), FcmbStyleDescField, sheet);
  addMappingRow(left, QStringLiteral("Class Description:"), FcmbClassDescField, sheet);
  addMappingRow(left, QStringLiteral("Vendor Name:"), FcmbVendNameField, sheet);
  // An empty stretching row below the last row keeps the rows at the top. Column 1, the lists,
  // takes any extra width.
  left->setRowStretch(left->rowCount(), 1);
  left->setColumnStretch(1, 1);

  auto* right = new QGridLayout;
  addColumnHeadings(right, sheet);
  FradBillToAddress = new QRadioButton(QStringLiteral("Use Bill-To Address"), sheet);
  FradBillToAddress->setObjectName(QStringLiteral("radBillToAddress"));
  FradShipToAddress = new QRadioButton(QStringLiteral("Use Ship-To Address"), sheet);
  FradShipToAddress->setObjectName(QStringLiteral("radShipToAddress"));
  // A QButtonGroup is exclusive by default, so checking one button unchecks the other. The group
  // is parented to the sheet, so it is freed with it. Bill-To stays checked until DoLoad sets the
  // saved side.
  auto* addressSide = new QButtonGroup(sheet);
  addressSide->addButton(FradBillToAddress);
  addressSide->addButton(FradShipToAddress);
  FradBillToAddress->setChecked(true);
  // rowCount() gives the next free row, so each button goes on its own row below the headings.
  right->addWidget(FradBillToAddress, right->rowCount(), 1);
  right->addWidget(FradShipToAddress, right->rowCount(), 1);
  AddAddressRows(right, sheet);
  right->setRowStretch(right->rowCount(), 1);
  right->setColumnStretch(1, 1);

  auto* columns = new QHBoxLayout(sheet);
  columns->addLayout(left, 1);
  columns->addSpacing(12);
  columns->addLayout(right, 1);

  // Tab order runs through the mapping lists, then the two radio buttons, then the base's address
  // lists in the order the base gives them.
  chainTabOrder(QList<QWidget*>{FcmbAssocCodeField, FcmbAssocNameField, FcmbCashierCodeField, FcmbCashierNameField,
                                FcmbSKUField, FcmbStyleCodeField, FcmbStyleDescField, FcmbClassDescField,
                                FcmbVendNameField, FradBillToAddress, FradShipToAddress} +
                AddressLists());
  return sheet;
}

// The base builds the filter sheet. The lambda adds the exclude-returns box to its options group,
// and the three strings set the caption, object name and hint of the last-export control.
QWidget* TfrmVavozerizezSalesExportConfig::CreateRecordFilterSheet() {
  QWidget* sheet = TExportConfigPage::CreateRecordFilterSheet(
      [this](QGroupBox* options, QVBoxLayout* layout) {
        FchkExcludeReturns = new QCheckBox(QStringLiteral("Exclude returns and items with negative quantity"), options);
        FchkExcludeReturns->setObjectName(QStringLiteral("chkExcludeReturns"));
        layout->addWidget(FchkExcludeReturns);
      },
      {QStringLiteral("Last Exported: "), QStringLiteral("btnLastExportedChange"),
       QStringLiteral("Change the \"Last Exported\" date/time or Reset to export ALL sales history")});
  auto* bottom = new QWidget(sheet);
  bottom->setObjectName(QStringLiteral("pnlBottom"));
  // This relies on the base giving the sheet a QVBoxLayout. The empty panel takes the leftover
  // height (stretch 1), which keeps the groups above it at the top.
  static_cast<QVBoxLayout*>(sheet->layout())->addWidget(bottom, 1);
  return sheet;
}

// The SKU and style code lists are left out here, so they never offer UDF names. Each pair holds a
// copy of its static list.
std::vector<std::pair<QComboBox*, QStringList>> TfrmVavozerizezSalesExportConfig::UDFCapableLists() const {
  return {{FcmbAssocCodeField, AssocCodeItems()},   {FcmbAssocNameField, AssocNameItems()},
          {FcmbCashierCodeField, AssocCodeItems()}, {FcmbCashierNameField, AssocNameItems()},
          {FcmbStyleDescField, DescriptionItems()}, {FcmbClassDescField, DescriptionItems()},
          {FcmbVendNameField, VendorItems()}};
}

// The order is fixed: both settings objects load, the lists are refilled, the saved choices are
// selected, then the address lists and history load. A database failure is only thrown after all
// of that.
void TfrmVavozerizezSalesExportConfig::DoLoad() {
  TVavozerizezSalesExportSettings& settings = *FVavozerizezSalesExportSettings;
  settings.Load();
  FileExportSettings().Load();

  // Rebuilt from the design-time items each time, so a second load lists each name once.
  QString databaseError;
  QStringList udfNames;
  try {
    // The result is an empty list when no value comes back. A thrown Exception is kept and
    // reported at the end, so the page is still filled.
    udfNames = DatabaseUDFNames(kItemUdfType).value_or(QStringList());
  } catch (const Exception& error) {
    databaseError = error.Message();
  }
  // For example, AssocCodeItems has 9 items; with the UDF names "A" and "B" the list holds 11. If
  // the database failed, it holds just the 9.
  for (const auto& [list, items] : UDFCapableLists()) setItems(list, items + udfNames);

  // The lists were refilled just above, so a saved UDF name can match only when the database
  // answered.
  selectTextOrFirst(FcmbAssocCodeField, settings.AssocCodeField);
  selectTextOrFirst(FcmbAssocNameField, settings.AssocNameField);
  selectTextOrFirst(FcmbCashierCodeField, settings.CashierCodeField);
  selectTextOrFirst(FcmbCashierNameField, settings.CashierNameField);
  selectTextOrFirst(FcmbSKUField, settings.SKUField);
  selectTextOrFirst(FcmbStyleDescField, settings.StyleDescField);
  selectTextOrFirst(FcmbClassDescField, settings.ClassDescField);
  selectTextOrFirst(FcmbVendNameField, settings.VendorNameField);

  // The checkbox and the address side come straight from the loaded settings.
  FchkExcludeReturns->setChecked(settings.ExcludeReturns);
  (settings.UseBillToAddress ? FradBillToAddress : FradShipToAddress)->setChecked(true);

  LoadAddressLists(settings);
  LoadHistory();

  // The page is filled by the time this throws, so the caller sees the message over a page showing
  // the saved settings and history.
  if (!databaseError.isEmpty())
    throw Exception(QStringLiteral("Sales Export: could not read the item UDF names: ") + databaseError);
}

// DoSave mirrors DoLoad, except that the style code list is not saved and the list contents
// themselves are never stored.
void TfrmVavozerizezSalesExportConfig::DoSave() {
  TVavozerizezSalesExportSettings& settings = *FVavozerizezSalesExportSettings;
  settings.AssocCodeField = selectedText(FcmbAssocCodeField);
  settings.AssocNameField = selectedText(FcmbAssocNameField);
  settings.CashierCodeField = selectedText(FcmbCashierCodeField);
  settings.CashierNameField = selectedText(FcmbCashierNameField);
  settings.SKUField = selectedText(FcmbSKUField);
  settings.StyleDescField = selectedText(FcmbStyleDescField);
  settings.ClassDescField = selectedText(FcmbClassDescField);
  settings.VendorNameField = selectedText(FcmbVendNameField);
  SaveAddressLists(settings);
  settings.ExcludeReturns = FchkExcludeReturns->isChecked();
  // Ship-To is stored as UseBillToAddress false. The button group keeps exactly one of the two
  // checked.
  settings.UseBillToAddress = FradBillToAddress->isChecked();
  // The page settings are saved before the history part is saved through the base.
  settings.Save();
  SaveHistory();
}
