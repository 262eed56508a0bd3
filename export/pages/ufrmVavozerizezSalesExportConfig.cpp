// The sales export page: mapping lists, record filter, history; load and save of
// "SalesExportOptions" and the last-export time of "SalesFileExport".
#include "export/pages/ufrmVavozerizezSalesExportConfig.h"

#include "framework/uExceptions.h"
#include "export/pages/uExportHistoryGroup.h"
#include "export/pages/uExportPageControls.h"
#include "rpro9/udmRPro9DBAccess.h"
#include "rpro9/udmRPro9DBUtils.h"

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

const QStringList kSKUItems = {QString(), QStringLiteral("Item No"), QStringLiteral("ALU"), QStringLiteral("UPC")};

}  // namespace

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

const QStringList& TfrmVavozerizezSalesExportConfig::DescriptionItems() {
  static const QStringList items = {QString(),
                                    QStringLiteral("DCS Name"),
                                    QStringLiteral("Description 1"),
                                    QStringLiteral("Description 2"),
                                    QStringLiteral("Description 3"),
                                    QStringLiteral("Description 4")};
  return items;
}

const QStringList& TfrmVavozerizezSalesExportConfig::VendorItems() {
  static const QStringList items = {QString(), QStringLiteral("Vendor Code"), QStringLiteral("Vendor Name")};
  return items;
}

TfrmVavozerizezSalesExportConfig::TfrmVavozerizezSalesExportConfig()
    : FVavozerizezSalesExportSettings(std::make_unique<TVavozerizezSalesExportSettings>()),
      FSalesFileExportSettings(std::make_unique<TFileExportSettings>(QStringLiteral("SalesFileExport"))) {
  setObjectName(QStringLiteral("frmVavozerizezSalesExportConfig"));
  ApplyPageFont(this);
  setMinimumSize(560, 450);
  resize(712, 418);
  FpgcSalesExport = new QTabWidget(this);
  FpgcSalesExport->setObjectName(QStringLiteral("pgcSalesExport"));
  FpgcSalesExport->addTab(CreateFieldMappingSheet(), QStringLiteral("Field Mapping"));
  FpgcSalesExport->addTab(CreateRecordFilterSheet(), QStringLiteral("Record Filter"));
  FpgcSalesExport->setCurrentIndex(0);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);  // the host frames every page
  layout->addWidget(FpgcSalesExport);
}

TfrmVavozerizezSalesExportConfig::~TfrmVavozerizezSalesExportConfig() = default;

QWidget* TfrmVavozerizezSalesExportConfig::CreateFieldMappingSheet() {
  auto* sheet = new QWidget(this);
  sheet->setObjectName(QStringLiteral("shtFieldMapping"));

  auto* left = new QGridLayout;
  AddColumnHeadings(left, sheet);
  FcmbAssocCodeField = MappingList(QStringLiteral("cmbAssocCodeField"), AssocCodeItems(), sheet);
  FcmbAssocNameField = MappingList(QStringLiteral("cmbAssocNameField"), AssocNameItems(), sheet);
  FcmbCashierCodeField = MappingList(QStringLiteral("cmbCashierCodeField"), AssocCodeItems(), sheet);
  FcmbCashierNameField = MappingList(QStringLiteral("cmbCashierNameField"), AssocNameItems(), sheet);
  FcmbSKUField = MappingList(QStringLiteral("cmbSKUField"), kSKUItems, sheet);
  // Column 12 is always the DCS code: shown, not chosen.
  FcmbStyleCodeField = MappingList(QStringLiteral("cmbStyleCodeField"), {QStringLiteral("DCS Code")}, sheet);
  FcmbStyleCodeField->setEnabled(false);
  FcmbStyleDescField = MappingList(QStringLiteral("cmbStyleDescField"), DescriptionItems(), sheet);
  FcmbClassDescField = MappingList(QStringLiteral("cmbClassDescField"), DescriptionItems(), sheet);
  FcmbVendNameField = MappingList(QStringLiteral("cmbVendNameField"), VendorItems(), sheet);
  AddMappingRow(left, QStringLiteral("Detail Assoc Code:"), FcmbAssocCodeField, sheet);
  AddMappingRow(left, QStringLiteral("Detail Assoc Name:"), FcmbAssocNameField, sheet);
  AddMappingRow(left, QStringLiteral("Detail Cashier Code:"), FcmbCashierCodeField, sheet);
  AddMappingRow(left, QStringLiteral("Detail Cashier Name:"), FcmbCashierNameField, sheet);
  AddMappingRow(left, QStringLiteral("SKU:"), FcmbSKUField, sheet);
  AddMappingRow(left, QStringLiteral("Style Code:"), FcmbStyleCodeField, sheet);
  AddMappingRow(left, QStringLiteral("Style Description:"), FcmbStyleDescField, sheet);
  AddMappingRow(left, QStringLiteral("Class Description:"), FcmbClassDescField, sheet);
  AddMappingRow(left, QStringLiteral("Vendor Name:"), FcmbVendNameField, sheet);
  left->setRowStretch(left->rowCount(), 1);
  left->setColumnStretch(1, 1);

  auto* right = new QGridLayout;
  AddColumnHeadings(right, sheet);
  FradBillToAddress = new QRadioButton(QStringLiteral("Use Bill-To Address"), sheet);
  FradBillToAddress->setObjectName(QStringLiteral("radBillToAddress"));
  FradShipToAddress = new QRadioButton(QStringLiteral("Use Ship-To Address"), sheet);
  FradShipToAddress->setObjectName(QStringLiteral("radShipToAddress"));
  auto* addressSide = new QButtonGroup(sheet);
  addressSide->addButton(FradBillToAddress);
  addressSide->addButton(FradShipToAddress);
  FradBillToAddress->setChecked(true);
  right->addWidget(FradBillToAddress, right->rowCount(), 1);
  right->addWidget(FradShipToAddress, right->rowCount(), 1);
  FcmbAddress1 = MappingList(QStringLiteral("cmbAddress1"), AddressListItems(), sheet);
  FcmbAddress2 = MappingList(QStringLiteral("cmbAddress2"), AddressListItems(), sheet);
  FcmbAddress3 = MappingList(QStringLiteral("cmbAddress3"), Address3ListItems(), sheet);
  FcmbCity = MappingList(QStringLiteral("cmbCity"), CityListItems(), sheet);
  FcmbState = MappingList(QStringLiteral("cmbState"), StateListItems(), sheet);
  AddMappingRow(right, QStringLiteral("Address 1:"), FcmbAddress1, sheet);
  AddMappingRow(right, QStringLiteral("Address 2:"), FcmbAddress2, sheet);
  AddMappingRow(right, QStringLiteral("Address 3:"), FcmbAddress3, sheet);
  AddMappingRow(right, QStringLiteral("City:"), FcmbCity, sheet);
  AddMappingRow(right, QStringLiteral("State:"), FcmbState, sheet);
  right->setRowStretch(right->rowCount(), 1);
  right->setColumnStretch(1, 1);

  auto* columns = new QHBoxLayout(sheet);
  columns->addLayout(left, 1);
  columns->addSpacing(12);
  columns->addLayout(right, 1);

  ChainTabOrder({FcmbAssocCodeField, FcmbAssocNameField, FcmbCashierCodeField, FcmbCashierNameField, FcmbSKUField,
                 FcmbStyleCodeField, FcmbStyleDescField, FcmbClassDescField, FcmbVendNameField, FradBillToAddress,
                 FradShipToAddress, FcmbAddress1, FcmbAddress2, FcmbAddress3, FcmbCity, FcmbState});
  return sheet;
}

QWidget* TfrmVavozerizezSalesExportConfig::CreateRecordFilterSheet() {
  auto* sheet = new QWidget(this);
  sheet->setObjectName(QStringLiteral("shtRecordFilter"));
  auto* options = new QGroupBox(QStringLiteral("Options"), sheet);
  options->setObjectName(QStringLiteral("grpOptions"));
  FchkExcludeReturns = new QCheckBox(QStringLiteral("Exclude returns and items with negative quantity"), options);
  FchkExcludeReturns->setObjectName(QStringLiteral("chkExcludeReturns"));
  auto* optionsLayout = new QVBoxLayout(options);
  optionsLayout->addWidget(FchkExcludeReturns);

  FHistory = new TExportHistoryGroup(
      {QStringLiteral("Last Exported: "), QStringLiteral("btnLastExportedChange"),
       QStringLiteral("Change the \"Last Exported\" date/time or Reset to export ALL sales history")},
      sheet);

  auto* layout = new QVBoxLayout(sheet);
  layout->addWidget(options);
  layout->addWidget(FHistory);
  auto* bottom = new QWidget(sheet);
  bottom->setObjectName(QStringLiteral("pnlBottom"));
  layout->addWidget(bottom, 1);
  return sheet;
}

std::vector<std::pair<QComboBox*, QStringList>> TfrmVavozerizezSalesExportConfig::UDFCapableLists() const {
  return {{FcmbAssocCodeField, AssocCodeItems()},   {FcmbAssocNameField, AssocNameItems()},
          {FcmbCashierCodeField, AssocCodeItems()}, {FcmbCashierNameField, AssocNameItems()},
          {FcmbStyleDescField, DescriptionItems()}, {FcmbClassDescField, DescriptionItems()},
          {FcmbVendNameField, VendorItems()}};
}

void TfrmVavozerizezSalesExportConfig::DoSetAppDataPath(const QString& value) {
  if (FVavozerizezSalesExportSettings) FVavozerizezSalesExportSettings->SetAppDataPath(value);
  if (FSalesFileExportSettings) FSalesFileExportSettings->SetAppDataPath(value);
}

void TfrmVavozerizezSalesExportConfig::DoSetAppIniFilename(const QString& value) {
  if (FVavozerizezSalesExportSettings) FVavozerizezSalesExportSettings->SetConfigFilename(value);
  if (FSalesFileExportSettings) FSalesFileExportSettings->SetConfigFilename(value);
}

QStringList TfrmVavozerizezSalesExportConfig::ReadItemUDFNames() {
  TdmRPro9DBAccess access;
  access.SetAppDataPath(FVavozerizezSalesExportSettings->AppDataPath());
  access.SetAppIniFilename(FVavozerizezSalesExportSettings->GetConfigFilename());
  if (!access.TestConnected()) return {};
  TdmRPro9DBUtils lookups;
  lookups.SetRPro9DB(&access);
  return lookups.GetUDFNames(kItemUdfType);
}

void TfrmVavozerizezSalesExportConfig::DoLoad() {
  TVavozerizezSalesExportSettings& settings = *FVavozerizezSalesExportSettings;
  settings.Load();
  FSalesFileExportSettings->Load();

  // Rebuilt from the design-time items each time, so a second load lists each name once.
  QString databaseError;
  QStringList udfNames;
  try {
    udfNames = ReadItemUDFNames();
  } catch (const Exception& error) {
    databaseError = error.Message();
  }
  for (const auto& [list, items] : UDFCapableLists()) SetItems(list, items + udfNames);

  SelectTextOrFirst(FcmbAssocCodeField, settings.AssocCodeField);
  SelectTextOrFirst(FcmbAssocNameField, settings.AssocNameField);
  SelectTextOrFirst(FcmbCashierCodeField, settings.CashierCodeField);
  SelectTextOrFirst(FcmbCashierNameField, settings.CashierNameField);
  SelectTextOrFirst(FcmbSKUField, settings.SKUField);
  SelectTextOrFirst(FcmbStyleDescField, settings.StyleDescField);
  SelectTextOrFirst(FcmbClassDescField, settings.ClassDescField);
  SelectTextOrFirst(FcmbVendNameField, settings.VendorNameField);

  FchkExcludeReturns->setChecked(settings.ExcludeReturns);
  (settings.UseBillToAddress ? FradBillToAddress : FradShipToAddress)->setChecked(true);

  SelectTextOrFirst(FcmbAddress1, settings.Address1Field);
  SelectTextOrFirst(FcmbAddress2, settings.Address2Field);
  SelectTextOrFirst(FcmbAddress3, settings.Address3Field);
  SelectTextOrFirst(FcmbCity, settings.CityField);
  SelectTextOrFirst(FcmbState, settings.StateField);

  FHistory->SetLastExported(FSalesFileExportSettings->LastExported);

  if (!databaseError.isEmpty())
    throw Exception(QStringLiteral("Sales Export: could not read the item UDF names: ") + databaseError);
}

void TfrmVavozerizezSalesExportConfig::DoSave() {
  TVavozerizezSalesExportSettings& settings = *FVavozerizezSalesExportSettings;
  settings.AssocCodeField = SelectedText(FcmbAssocCodeField);
  settings.AssocNameField = SelectedText(FcmbAssocNameField);
  settings.CashierCodeField = SelectedText(FcmbCashierCodeField);
  settings.CashierNameField = SelectedText(FcmbCashierNameField);
  settings.SKUField = SelectedText(FcmbSKUField);
  settings.StyleDescField = SelectedText(FcmbStyleDescField);
  settings.ClassDescField = SelectedText(FcmbClassDescField);
  settings.VendorNameField = SelectedText(FcmbVendNameField);
  settings.Address1Field = SelectedText(FcmbAddress1);
  settings.Address2Field = SelectedText(FcmbAddress2);
  settings.Address3Field = SelectedText(FcmbAddress3);
  settings.CityField = SelectedText(FcmbCity);
  settings.StateField = SelectedText(FcmbState);
  settings.ExcludeReturns = FchkExcludeReturns->isChecked();
  settings.UseBillToAddress = FradBillToAddress->isChecked();
  settings.Save();

  // Written only after Change or Reset, into the section as it is now: an export that
  // finished since the page was loaded keeps its time.
  if (!FHistory->Touched()) return;
  FSalesFileExportSettings->Load();
  FSalesFileExportSettings->LastExported = FHistory->LastExported();
  FSalesFileExportSettings->Save();
}
