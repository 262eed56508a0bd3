// The customer export page: mapping lists, record filter, history; load and save of
// "CustomerExportOptions" and the last-export time of "CustomerFileExport".
#include "export/pages/ufrmVavozerizezCustomerExportConfig.h"

#include "framework/uExceptions.h"
#include "export/pages/uExportHistoryGroup.h"
#include "export/pages/uExportPageControls.h"
#include "rpro9/udmRPro9DBAccess.h"
#include "rpro9/udmRPro9DBUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace ExportPage;

namespace {

// Customer fields in Retail Pro's UDF definitions.
constexpr int kCustomerUdfType = 1;

const QStringList kPhoneItems = {QString(), QStringLiteral("Phone 1"), QStringLiteral("Phone 2")};

}  // namespace

TfrmVavozerizezCustomerExportConfig::TfrmVavozerizezCustomerExportConfig()
    : FVavozerizezCustomerExportSettings(std::make_unique<TVavozerizezCustomerExportSettings>(QStringLiteral("dummy"))),
      FCustomerFileExportSettings(std::make_unique<TFileExportSettings>(QStringLiteral("CustomerFileExport"))) {
  setObjectName(QStringLiteral("frmVavozerizezCustomerExportConfig"));
  ApplyPageFont(this);
  setMinimumSize(600, 450);
  resize(698, 411);
  FpgcCustomerExport = new QTabWidget(this);
  FpgcCustomerExport->setObjectName(QStringLiteral("pgcCustomerExport"));
  FpgcCustomerExport->addTab(CreateFieldMappingSheet(), QStringLiteral("Field Mapping"));
  FpgcCustomerExport->addTab(CreateRecordFilterSheet(), QStringLiteral("Record Filter"));
  FpgcCustomerExport->setCurrentIndex(0);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);  // the host frames every page
  layout->addWidget(FpgcCustomerExport);
}

TfrmVavozerizezCustomerExportConfig::~TfrmVavozerizezCustomerExportConfig() = default;

QWidget* TfrmVavozerizezCustomerExportConfig::CreateFieldMappingSheet() {
  auto* sheet = new QWidget(this);
  sheet->setObjectName(QStringLiteral("shtFieldMapping"));

  // Created column by column, so the tab order runs down the left and then the right.
  auto* left = new QGridLayout;
  AddColumnHeadings(left, sheet);
  FcmbAddress1 = MappingList(QStringLiteral("cmbAddress1"), AddressListItems(), sheet);
  FcmbAddress2 = MappingList(QStringLiteral("cmbAddress2"), AddressListItems(), sheet);
  FcmbAddress3 = MappingList(QStringLiteral("cmbAddress3"), Address3ListItems(), sheet);
  FcmbCity = MappingList(QStringLiteral("cmbCity"), CityListItems(), sheet);
  FcmbState = MappingList(QStringLiteral("cmbState"), StateListItems(), sheet);
  FcmbMainPhone = MappingList(QStringLiteral("cmbMainPhone"), kPhoneItems, sheet);
  FcmbCellPhone = MappingList(QStringLiteral("cmbCellPhone"), kPhoneItems, sheet);
  AddMappingRow(left, QStringLiteral("Address 1:"), FcmbAddress1, sheet);
  AddMappingRow(left, QStringLiteral("Address 2:"), FcmbAddress2, sheet);
  AddMappingRow(left, QStringLiteral("Address 3:"), FcmbAddress3, sheet);
  AddMappingRow(left, QStringLiteral("City:"), FcmbCity, sheet);
  AddMappingRow(left, QStringLiteral("State:"), FcmbState, sheet);
  AddMappingRow(left, QStringLiteral("Main Phone:"), FcmbMainPhone, sheet);
  AddMappingRow(left, QStringLiteral("Cell Phone:"), FcmbCellPhone, sheet);
  left->setRowStretch(left->rowCount(), 1);
  left->setColumnStretch(1, 1);

  auto* right = new QGridLayout;
  AddColumnHeadings(right, sheet);
  FcmbBirthday = MappingList(QStringLiteral("cmbBirthday"), {}, sheet);
  FcmbAnniversary = MappingList(QStringLiteral("cmbAnniversary"), {}, sheet);
  FcmbPrefAssocCode = MappingList(QStringLiteral("cmbPrefAssocCode"), {}, sheet);
  FcmbPrefAssocName = MappingList(QStringLiteral("cmbPrefAssocName"), {}, sheet);
  FcmbSecondAssocCode = MappingList(QStringLiteral("cmbSecondAssocCode"), {}, sheet);
  FcmbSecondAssocName = MappingList(QStringLiteral("cmbSecondAssocName"), {}, sheet);
  AddMappingRow(right, QStringLiteral("Birthday:"), FcmbBirthday, sheet);
  AddMappingRow(right, QStringLiteral("Anniversary:"), FcmbAnniversary, sheet);
  AddMappingRow(right, QStringLiteral("Preferred Assoc Code:"), FcmbPrefAssocCode, sheet);
  AddMappingRow(right, QStringLiteral("Preferred Assoc Name:"), FcmbPrefAssocName, sheet);
  AddMappingRow(right, QStringLiteral("Secondary Assoc Code:"), FcmbSecondAssocCode, sheet);
  AddMappingRow(right, QStringLiteral("Secondary Assoc Name:"), FcmbSecondAssocName, sheet);
  FchkAllAddresses = new QCheckBox(QStringLiteral("Export Alll Addresses"), sheet);
  FchkAllAddresses->setObjectName(QStringLiteral("chkAllAddresses"));
  right->addWidget(FchkAllAddresses, right->rowCount(), 1);
  right->setRowStretch(right->rowCount(), 1);
  right->setColumnStretch(1, 1);

  auto* columns = new QHBoxLayout(sheet);
  columns->addLayout(left, 1);
  columns->addSpacing(12);
  columns->addLayout(right, 1);

  ChainTabOrder({FcmbAddress1, FcmbAddress2, FcmbAddress3, FcmbCity, FcmbState, FcmbMainPhone, FcmbCellPhone,
                 FcmbBirthday, FcmbAnniversary, FcmbPrefAssocCode, FcmbPrefAssocName, FcmbSecondAssocCode,
                 FcmbSecondAssocName, FchkAllAddresses});
  return sheet;
}

QWidget* TfrmVavozerizezCustomerExportConfig::CreateRecordFilterSheet() {
  auto* sheet = new QWidget(this);
  sheet->setObjectName(QStringLiteral("shtRecordFilter"));
  auto* options = new QGroupBox(QStringLiteral("Options"), sheet);
  options->setObjectName(QStringLiteral("grpOptions"));
  FchkRequireActive = new QCheckBox(QStringLiteral("Require Active - Only export customers marked Active"), options);
  FchkRequireActive->setObjectName(QStringLiteral("chkRequireActive"));
  FchkRequireEmail =
      new QCheckBox(QStringLiteral("Require Email - Only export customers with an email address"), options);
  FchkRequireEmail->setObjectName(QStringLiteral("chkRequireEmail"));
  auto* optionsLayout = new QVBoxLayout(options);
  optionsLayout->addWidget(FchkRequireActive);
  optionsLayout->addWidget(FchkRequireEmail);

  FHistory = new TExportHistoryGroup(
      {QStringLiteral("Last Update: "), QStringLiteral("btnChangeLastUpdated"),
       QStringLiteral("Change the \"Last Exported\" date/time or Reset to export ALL customers")},
      sheet);

  auto* layout = new QVBoxLayout(sheet);
  layout->addWidget(options);
  layout->addWidget(FHistory);
  layout->addStretch(1);
  return sheet;
}

QList<QComboBox*> TfrmVavozerizezCustomerExportConfig::UDFLists() const {
  return {FcmbBirthday, FcmbAnniversary, FcmbPrefAssocCode, FcmbPrefAssocName, FcmbSecondAssocCode, FcmbSecondAssocName};
}

void TfrmVavozerizezCustomerExportConfig::DoSetAppDataPath(const QString& value) {
  if (FVavozerizezCustomerExportSettings) FVavozerizezCustomerExportSettings->SetAppDataPath(value);
  if (FCustomerFileExportSettings) FCustomerFileExportSettings->SetAppDataPath(value);
}

void TfrmVavozerizezCustomerExportConfig::DoSetAppIniFilename(const QString& value) {
  if (FVavozerizezCustomerExportSettings) FVavozerizezCustomerExportSettings->SetConfigFilename(value);
  if (FCustomerFileExportSettings) FCustomerFileExportSettings->SetConfigFilename(value);
}

void TfrmVavozerizezCustomerExportConfig::DoLoad() {
  TVavozerizezCustomerExportSettings& settings = *FVavozerizezCustomerExportSettings;
  settings.Load();
  FCustomerFileExportSettings->Load();

  SelectTextOrFirst(FcmbAddress1, settings.Address1Field);
  SelectTextOrFirst(FcmbAddress2, settings.Address2Field);
  SelectTextOrFirst(FcmbAddress3, settings.Address3Field);
  SelectTextOrFirst(FcmbCity, settings.CityField);
  SelectTextOrFirst(FcmbState, settings.StateField);
  SelectTextOrFirst(FcmbMainPhone, settings.MainPhoneField);
  SelectTextOrFirst(FcmbCellPhone, settings.CellPhoneField);

  // The stored choice shows even without a database.
  const QString storedUDFs[] = {settings.BirthdayField,           settings.AnniversaryField,
                                settings.PreferredAssocCodeField, settings.PreferredAssocNameField,
                                settings.SecondaryAssocCodeField, settings.SecondaryAssocNameField};
  const QList<QComboBox*> udfLists = UDFLists();
  for (qsizetype i = 0; i < udfLists.size(); ++i) {
    SetItems(udfLists[i], {storedUDFs[i]});
    udfLists[i]->setCurrentIndex(0);
  }
  // A database that answers but fails the lookup leaves the stored choices; the rest of
  // the page still loads before the failure is reported.
  QString databaseError;
  try {
    FillUDFListsFromDatabase();
  } catch (const Exception& error) {
    databaseError = error.Message();
  }

  FchkAllAddresses->setChecked(settings.ExportAllAddresses);
  FchkRequireActive->setChecked(settings.RequireActive);
  FchkRequireEmail->setChecked(settings.RequireEmail);
  FHistory->SetLastExported(FCustomerFileExportSettings->LastExported);

  if (!databaseError.isEmpty())
    throw Exception(QStringLiteral("Customer Export: could not read the customer UDF names, the stored choices are "
                                   "shown: ") +
                    databaseError);
}

void TfrmVavozerizezCustomerExportConfig::FillUDFListsFromDatabase() {
  TdmRPro9DBAccess access;
  access.SetAppDataPath(FVavozerizezCustomerExportSettings->AppDataPath());
  access.SetAppIniFilename(FVavozerizezCustomerExportSettings->GetConfigFilename());
  if (!access.TestConnected()) return;
  TdmRPro9DBUtils lookups;
  lookups.SetRPro9DB(&access);
  const QStringList names = lookups.GetUDFNames(kCustomerUdfType);

  // Birthday and anniversary come from the first two definitions, the associates from
  // the rest.
  const QStringList dateNames = names.mid(0, 2);
  const QStringList associateNames = names.mid(2);
  for (QComboBox* list : UDFLists()) {
    const QString remembered = SelectedText(list);
    SetItems(list, {QString()});
    const bool dateList = list == FcmbBirthday || list == FcmbAnniversary;
    list->addItems(dateList ? dateNames : associateNames);
    SelectTextOrNone(list, remembered);
  }
}

void TfrmVavozerizezCustomerExportConfig::DoSave() {
  TVavozerizezCustomerExportSettings& settings = *FVavozerizezCustomerExportSettings;
  settings.Address1Field = SelectedText(FcmbAddress1);
  settings.Address2Field = SelectedText(FcmbAddress2);
  settings.Address3Field = SelectedText(FcmbAddress3);
  settings.CityField = SelectedText(FcmbCity);
  settings.StateField = SelectedText(FcmbState);
  settings.MainPhoneField = SelectedText(FcmbMainPhone);
  settings.CellPhoneField = SelectedText(FcmbCellPhone);
  settings.BirthdayField = SelectedText(FcmbBirthday);
  settings.AnniversaryField = SelectedText(FcmbAnniversary);
  settings.PreferredAssocCodeField = SelectedText(FcmbPrefAssocCode);
  settings.PreferredAssocNameField = SelectedText(FcmbPrefAssocName);
  settings.SecondaryAssocCodeField = SelectedText(FcmbSecondAssocCode);
  settings.SecondaryAssocNameField = SelectedText(FcmbSecondAssocName);
  settings.ExportAllAddresses = FchkAllAddresses->isChecked();
  settings.RequireActive = FchkRequireActive->isChecked();
  settings.RequireEmail = FchkRequireEmail->isChecked();
  settings.Save();

  // The last-export time is the export's own record: written only when the user changed
  // or reset it here, and then into the section as it is now (a run may have finished
  // since the page was loaded).
  if (!FHistory->Touched()) return;
  FCustomerFileExportSettings->Load();
  FCustomerFileExportSettings->LastExported = FHistory->LastExported();
  FCustomerFileExportSettings->Save();
}
