// The customer export page: mapping lists, record filter, history; load and save of
// "CustomerExportOptions" and the last-export time of "CustomerFileExport".
#include "export/pages/ufrmVavozerizezCustomerExportConfig.h"

#include "export/pages/uExportHistoryGroup.h"
#include "framework/uExceptions.h"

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

// The leading empty item lets a phone list hold an empty field name.
const QStringList kPhoneItems = {QString(), QStringLiteral("Phone 1"), QStringLiteral("Phone 2")};

}  // namespace

TfrmVavozerizezCustomerExportConfig::TfrmVavozerizezCustomerExportConfig()
    : TExportConfigPage(QStringLiteral("CustomerFileExport"), QStringLiteral("customers")),
      FVavozerizezCustomerExportSettings(
          std::make_unique<TVavozerizezCustomerExportSettings>(QStringLiteral("dummy"))) {
  setObjectName(QStringLiteral("frmVavozerizezCustomerExportConfig"));
  ForwardPathsTo(FVavozerizezCustomerExportSettings.get());
  setMinimumSize(600, 450);
  resize(698, 411);
  // The mapping sheet is built before the filter sheet, and BuildPage runs only once both exist,
  // so every control field is set when the constructor returns.
  FpgcCustomerExport =
      BuildPage(QStringLiteral("pgcCustomerExport"), CreateFieldMappingSheet(), CreateRecordFilterSheet());
}

TfrmVavozerizezCustomerExportConfig::~TfrmVavozerizezCustomerExportConfig() = default;

QWidget* TfrmVavozerizezCustomerExportConfig::CreateFieldMappingSheet() {
  auto* sheet = new QWidget(this);
  sheet->setObjectName(QStringLiteral("shtFieldMapping"));

  // Created column by column, so the tab order runs down the left and then the right.
  auto* left = new QGridLayout;
  addColumnHeadings(left, sheet);
  AddAddressRows(left, sheet);
  FcmbMainPhone = mappingList(QStringLiteral("cmbMainPhone"), kPhoneItems, sheet);
  FcmbCellPhone = mappingList(QStringLiteral("cmbCellPhone"), kPhoneItems, sheet);
  addMappingRow(left, QStringLiteral("Main Phone:"), FcmbMainPhone, sheet);
  addMappingRow(left, QStringLiteral("Cell Phone:"), FcmbCellPhone, sheet);
  // An empty stretching row after the last mapping row keeps the rows packed at the top.
  left->setRowStretch(left->rowCount(), 1);
  left->setColumnStretch(1, 1);

  auto* right = new QGridLayout;
  addColumnHeadings(right, sheet);
  // The six UDF lists start empty; DoLoad gives them the stored names and then, when the database
  // answers, the names it holds.
  FcmbBirthday = mappingList(QStringLiteral("cmbBirthday"), {}, sheet);
  FcmbAnniversary = mappingList(QStringLiteral("cmbAnniversary"), {}, sheet);
  FcmbPrefAssocCode = mappingList(QStringLiteral("cmbPrefAssocCode"), {}, sheet);
  FcmbPrefAssocName = mappingList(QStringLiteral("cmbPrefAssocName"), {}, sheet);
  FcmbSecondAssocCode = mappingList(QStringLiteral("cmbSecondAssocCode"), {}, sheet);
  FcmbSecondAssocName = mappingList(QStringLiteral("cmbSecondAssocName"), {}, sheet);
  addMappingRow(right, QStringLiteral("Birthday:"), FcmbBirthday, sheet);
  addMappingRow(right, QStringLiteral("Anniversary:"), FcmbAnniversary, sheet);
  addMappingRow(right, QStringLiteral("Preferred Assoc Code:"), FcmbPrefAssocCode, sheet);
  addMappingRow(right, QStringLiteral("Preferred Assoc Name:"), FcmbPrefAssocName, sheet);
  addMappingRow(right, QStringLiteral("Secondary Assoc Code:"), FcmbSecondAssocCode, sheet);
  addMappingRow(right, QStringLiteral("Secondary Assoc Name:"), FcmbSecondAssocName, sheet);
  FchkAllAddresses = new QCheckBox(QStringLiteral("Export All Addresses"), sheet);
  FchkAllAddresses->setObjectName(QStringLiteral("chkAllAddresses"));
  // The checkbox sits in the control column, below the last list.
  right->addWidget(FchkAllAddresses, right->rowCount(), 1);
  right->setRowStretch(right->rowCount(), 1);
  right->setColumnStretch(1, 1);

  auto* columns = new QHBoxLayout(sheet);
  // Equal stretch factors give the two columns the same share of the width, 12 pixels apart.
  columns->addLayout(left, 1);
  columns->addSpacing(12);
  columns->addLayout(right, 1);

  // 14 widgets in all: five address lists, two phone lists, six UDF lists and the checkbox, in the
  // order the columns were filled.
  chainTabOrder(AddressLists() + QList<QWidget*>{FcmbMainPhone, FcmbCellPhone, FcmbBirthday, FcmbAnniversary,
                                                 FcmbPrefAssocCode, FcmbPrefAssocName, FcmbSecondAssocCode,
                                                 FcmbSecondAssocName, FchkAllAddresses});
  return sheet;
}

QWidget* TfrmVavozerizezCustomerExportConfig::CreateRecordFilterSheet() {
  QWidget* sheet = TExportConfigPage::CreateRecordFilterSheet(
      [this](QGroupBox* options, QVBoxLayout* layout) {
        FchkRequireActive =
            new QCheckBox(QStringLiteral("Require Active - Only export customers marked Active"), options);
        FchkRequireActive->setObjectName(QStringLiteral("chkRequireActive"));
        FchkRequireEmail =
            new QCheckBox(QStringLiteral("Require Email - Only export customers with an email address"), options);
        FchkRequireEmail->setObjectName(QStringLiteral("chkRequireEmail"));
        layout->addWidget(FchkRequireActive);
        layout->addWidget(FchkRequireEmail);
      },
      {QStringLiteral("Last Update: "), QStringLiteral("btnChangeLastUpdated"),
       QStringLiteral("Change the \"Last Exported\" date/time or Reset to export ALL customers")});
  // The base ends the sheet's QVBoxLayout after History; the stretch keeps both groups at the top,
  // and the cast depends on the base creating that layout type.
  static_cast<QVBoxLayout*>(sheet->layout())->addStretch(1);
  return sheet;
}

// Order matters: DoLoad pairs this list index by index with its array of stored names.
QList<QComboBox*> TfrmVavozerizezCustomerExportConfig::UDFLists() const {
  return {FcmbBirthday,      FcmbAnniversary,     FcmbPrefAssocCode,
          FcmbPrefAssocName, FcmbSecondAssocCode, FcmbSecondAssocName};
}

void TfrmVavozerizezCustomerExportConfig::DoLoad() {
  TVavozerizezCustomerExportSettings& settings = *FVavozerizezCustomerExportSettings;
  // Both settings objects are read before any control is filled.
  settings.Load();
  FileExportSettings().Load();

  LoadAddressLists(settings);
  selectTextOrFirst(FcmbMainPhone, settings.MainPhoneField);
  selectTextOrFirst(FcmbCellPhone, settings.CellPhoneField);

  // The stored choice shows even without a database.
  const QString storedUDFs[] = {settings.BirthdayField,           settings.AnniversaryField,
                                settings.PreferredAssocCodeField, settings.PreferredAssocNameField,
                                settings.SecondaryAssocCodeField, settings.SecondaryAssocNameField};
  const QList<QComboBox*> udfLists = UDFLists();
  for (qsizetype i = 0; i < udfLists.size(); ++i) {
    // Each list gets exactly its stored name, empty or not, so that name shows and saves unchanged
    // when no database answers.
    setItems(udfLists[i], {storedUDFs[i]});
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
  LoadHistory();

  // Thrown last, after the history is loaded, so every control already holds its stored value when
  // the caller sees the error.
  if (!databaseError.isEmpty())
    throw Exception(QStringLiteral("Customer Export: could not read the customer UDF names, the stored choices are "
                                   "shown: ") +
                    databaseError);
}

void TfrmVavozerizezCustomerExportConfig::FillUDFListsFromDatabase() {
  const std::optional<QStringList> found = DatabaseUDFNames(kCustomerUdfType);
  // No database: the lists keep the single stored name that DoLoad put in them.
  if (!found) return;
  const QStringList& names = *found;

  // Birthday and anniversary come from the first two definitions, the associates from
  // the rest.
  const QStringList dateNames = names.mid(0, 2);
  const QStringList associateNames = names.mid(2);
  for (QComboBox* list : UDFLists()) {
    // The current choice is read before the items are replaced, then reselected by name, ignoring
    // case.
    const QString remembered = selectedText(list);
    setItems(list, {QString()});
    const bool dateList = list == FcmbBirthday || list == FcmbAnniversary;
    list->addItems(dateList ? dateNames : associateNames);
    // A remembered name that the database no longer has leaves the list with no selection, so
    // DoSave stores an empty field; an empty remembered name matches the leading empty item.
    selectTextOrNone(list, remembered);
  }
}

void TfrmVavozerizezCustomerExportConfig::DoSave() {
  TVavozerizezCustomerExportSettings& settings = *FVavozerizezCustomerExportSettings;
  SaveAddressLists(settings);
  // selectedText gives an empty string for a list with no selection.
  settings.MainPhoneField = selectedText(FcmbMainPhone);
  settings.CellPhoneField = selectedText(FcmbCellPhone);
  settings.BirthdayField = selectedText(FcmbBirthday);
  settings.AnniversaryField = selectedText(FcmbAnniversary);
  settings.PreferredAssocCodeField = selectedText(FcmbPrefAssocCode);
  settings.PreferredAssocNameField = selectedText(FcmbPrefAssocName);
  settings.SecondaryAssocCodeField = selectedText(FcmbSecondAssocCode);
  settings.SecondaryAssocNameField = selectedText(FcmbSecondAssocName);
  settings.ExportAllAddresses = FchkAllAddresses->isChecked();
  settings.RequireActive = FchkRequireActive->isChecked();
  settings.RequireEmail = FchkRequireEmail->isChecked();
  // The export options are saved before the history; SaveHistory writes nothing unless the time or
  // the lookback was touched.
  settings.Save();
  SaveHistory();
}
