// The "Customer Export" page against real INI files and the demo store: defaults, stored
// values outside the lists, the UDF lists with and without a database, the check boxes,
// and the History group (Change, Reset, and no rewrite of a newer last-export time).
#include "export/pages/uExportHistoryGroup.h"
#include "export/pages/ufrmVavozerizezCustomerExportConfig.h"
#include "framework/uDateTime.h"
#include "tests/modules/ModuleTestSupport.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace ModuleTest;

namespace {

// Drives the Customer Export page through Load and Save against a temporary data folder, checking
// both what the widgets show and what the CustomerExportOptions and CustomerFileExport INI
// sections hold afterwards. Each test picks a missing or demo database, seeds keys, loads, touches
// widgets and saves, in that order. The fixture's Option and SetOption read and write one key of
// the options section. The History tests also write the last-export time between Load and Save, to
// stand for an export that finished while the page was open.
const QString kOptions = QStringLiteral("CustomerExportOptions");
const QString kFileExport = QStringLiteral("CustomerFileExport");
const QString kLastExport = QStringLiteral("LastExportDateTime");

// The customer UDF names of the demo store, in UDF number order.
const QStringList kDemoCustomerUDFs = {QStringLiteral("UDF 1 (Birthday)"),
                                       QStringLiteral("UDF 2 (Anniversary)"),
                                       QStringLiteral("UDF 3 (Birth Month)"),
                                       QStringLiteral("UDF 4 (Birth Day)"),
                                       QStringLiteral("UDF 5 (Pref Assoc Code)"),
                                       QStringLiteral("UDF 6 (Pref Assoc Name)"),
                                       QStringLiteral("UDF 7"),
                                       QStringLiteral("UDF 8"),
                                       QStringLiteral("AUX 1 (VIP)"),
                                       QStringLiteral("AUX 2 (Shoe size)"),
                                       QStringLiteral("AUX 5 (Anniv Month)"),
                                       QStringLiteral("AUX 6 (Anniv Day)"),
                                       QStringLiteral("AUX 7 (Anniv Year)")};

// gtest builds a new fixture for each test, so no INI file or widget state carries over from one
// test to the next.
class CustomerExportConfigTest : public ::testing::Test {
protected:
  TDataFolder Folder;
  TfrmVavozerizezCustomerExportConfig Page;

  QString Option(const char* key) const { return Folder.Ini(kOptions, QString::fromLatin1(key)); }
  void SetOption(const char* key, const QString& value) { Folder.SetIni(kOptions, QString::fromLatin1(key), value); }
  // These are the six lists filled from the store's customer UDF names. With a missing database
  // and no stored choice, each one holds only a single blank item.
  QList<QComboBox*> UDFLists() const {
    return {Page.cmbBirthday(),      Page.cmbAnniversary(),     Page.cmbPrefAssocCode(),
            Page.cmbPrefAssocName(), Page.cmbSecondAssocCode(), Page.cmbSecondAssocName()};
  }
};

// Caption and tab order are checked before any Load. After loading with no database and no keys,
// every list and box shows its built-in default.
TEST_F(CustomerExportConfigTest, FreshFileShowsTheDefaults) {
  EXPECT_EQ(Caption(Page), QStringLiteral("Customer Export"));
  EXPECT_EQ(Page.pgcCustomerExport()->currentIndex(), 0);
  EXPECT_EQ(Page.pgcCustomerExport()->tabText(0), QStringLiteral("Field Mapping"));
  EXPECT_EQ(Page.pgcCustomerExport()->tabText(1), QStringLiteral("Record Filter"));
  Folder.UseMissingDatabase();
  Load(Page, Folder);
  EXPECT_EQ(Page.cmbAddress1()->currentText(), QStringLiteral("Address 1"));
  EXPECT_EQ(Page.cmbAddress2()->currentText(), QStringLiteral("Address 2"));
  EXPECT_EQ(Page.cmbAddress3()->currentText(), QStringLiteral("Address 3"));
  EXPECT_EQ(Page.cmbCity()->currentText(), QStringLiteral("City from Address 4"));
  EXPECT_EQ(Page.cmbState()->currentText(), QStringLiteral("State from Address 4"));
  EXPECT_EQ(Page.cmbMainPhone()->currentText(), QStringLiteral("Phone 1"));
  EXPECT_EQ(Page.cmbCellPhone()->currentText(), QStringLiteral("Phone 2"));
  for (QComboBox* list : UDFLists()) EXPECT_EQ(Items(list), QStringList{QString()}) << qPrintable(list->objectName());
  EXPECT_TRUE(Page.chkRequireActive()->isChecked());
  EXPECT_FALSE(Page.chkRequireEmail()->isChecked());
  EXPECT_FALSE(Page.chkAllAddresses()->isChecked());
  EXPECT_EQ(Page.chkAllAddresses()->text(), QStringLiteral("Export All Addresses"));
  // This is the label text for a missing last-export time, and Reset brings the same text back.
  EXPECT_EQ(Page.History()->lblLastUpdate()->text(), QStringLiteral("1899-Dec-30 00:00:00"));
  EXPECT_FALSE(Page.cmbCity()->isEditable());
  // Address 3 offers eight items, the last one blank, so an empty choice can be selected and
  // saved.
  EXPECT_EQ(Items(Page.cmbAddress3()).size(), 8);
  EXPECT_EQ(Items(Page.cmbAddress3()).constLast(), QString());
}

TEST_F(CustomerExportConfigTest, StoredAddressValuesOutsideTheListsBecomeEmpty) {
  struct TCase {
    const char* Name;
    const char* Key;
    // A pointer to the page's getter lets one table drive the city, state and phone lists alike.
    QComboBox* (TfrmVavozerizezCustomerExportConfig::*List)() const;
    QString Stored;
    QString Shown;
  };
  const TCase cases[] = {
      {"city not offered", "CityField", &TfrmVavozerizezCustomerExportConfig::cmbCity, QStringLiteral("Nowhere"),
       QString()},
      {"city in other letter case", "CityField", &TfrmVavozerizezCustomerExportConfig::cmbCity,
       QStringLiteral("city from address 2"), QStringLiteral("City from Address 2")},
      {"address 1 for city not offered", "CityField", &TfrmVavozerizezCustomerExportConfig::cmbCity,
       QStringLiteral("Address 1"), QString()},
      {"state", "StateField", &TfrmVavozerizezCustomerExportConfig::cmbState, QStringLiteral("State from Address 6"),
       QStringLiteral("State from Address 6")},
      {"phone not offered", "CellPhoneField", &TfrmVavozerizezCustomerExportConfig::cmbCellPhone,
       QStringLiteral("Phone 3"), QString()},
  };
  Folder.UseMissingDatabase();
  // All cases share one folder and page. Each case sets only its own key, so values saved by
  // earlier cases stay in the INI.
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    SetOption(test.Key, test.Stored);
    Load(Page, Folder);
    EXPECT_EQ((Page.*test.List)()->currentText(), test.Shown);
    // Even when the shown text is empty, an item must be selected: the blank item, not index -1.
    EXPECT_EQ((Page.*test.List)()->currentIndex() >= 0, true);
    Save(Page);
    // The save writes the shown text, so a case-insensitive match is stored in the list's own
    // spelling, and a value that is not offered is stored as empty.
    EXPECT_EQ(Option(test.Key), test.Shown);
  }
}

// With no database the UDF lists cannot be filled from the store. Each stored choice therefore
// becomes its list's only item and saves back unchanged, even a name the store would not offer.
TEST_F(CustomerExportConfigTest, WithoutDatabaseTheStoredUDFChoicesStay) {
  Folder.UseMissingDatabase();
  SetOption("BirthdayField", QStringLiteral("UDF 1 (Birthday)"));
  SetOption("SecondaryAssocNameField", QStringLiteral("AUX 9 (Gone)"));
  Load(Page, Folder);
  // No blank item is added here, unlike the database case.
  EXPECT_EQ(Items(Page.cmbBirthday()), QStringList{QStringLiteral("UDF 1 (Birthday)")});
  EXPECT_EQ(Page.cmbBirthday()->currentText(), QStringLiteral("UDF 1 (Birthday)"));
  EXPECT_EQ(Items(Page.cmbSecondAssocName()), QStringList{QStringLiteral("AUX 9 (Gone)")});
  Save(Page);
  EXPECT_EQ(Option("BirthdayField"), QStringLiteral("UDF 1 (Birthday)"));
  EXPECT_EQ(Option("SecondaryAssocNameField"), QStringLiteral("AUX 9 (Gone)"));
  // A key that was never set stays empty after the save.
  EXPECT_EQ(Option("AnniversaryField"), QString());
}

// With the demo store, the birthday and anniversary lists offer the first two names and the
// association lists the rest, each after a blank item. Stored names match regardless of letter
// case.
TEST_F(CustomerExportConfigTest, WithDatabaseTheListsOfferItsNames) {
  Folder.UseDemoDatabase();
  SetOption("BirthdayField", QStringLiteral("udf 1 (birthday)"));
  SetOption("PreferredAssocCodeField", QStringLiteral("UDF 5 (Pref Assoc Code)"));
  SetOption("SecondaryAssocNameField", QStringLiteral("AUX 9 (Gone)"));
  // Loading twice on the same page proves that the names are not appended a second time.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round == 1 ? "first load" : "second load");
    Load(Page, Folder);
    // mid(0, 2) holds the two date UDFs and mid(2) the remaining eleven.
    EXPECT_EQ(Items(Page.cmbBirthday()), (QStringList{QString()} + kDemoCustomerUDFs.mid(0, 2)));
    EXPECT_EQ(Items(Page.cmbAnniversary()), (QStringList{QString()} + kDemoCustomerUDFs.mid(0, 2)));
    EXPECT_EQ(Items(Page.cmbPrefAssocCode()), (QStringList{QString()} + kDemoCustomerUDFs.mid(2)));
    EXPECT_EQ(Items(Page.cmbSecondAssocName()), (QStringList{QString()} + kDemoCustomerUDFs.mid(2)));
    // The lowercase stored value is shown as the store spells it.
    EXPECT_EQ(Page.cmbBirthday()->currentText(), QStringLiteral("UDF 1 (Birthday)"));
    EXPECT_EQ(Page.cmbPrefAssocCode()->currentText(), QStringLiteral("UDF 5 (Pref Assoc Code)"));
    EXPECT_EQ(Page.cmbAnniversary()->currentIndex(), 0);  // the stored empty choice
    // A stored name the store lacks selects nothing at all, and the save below writes it as empty.
    EXPECT_EQ(Page.cmbSecondAssocName()->currentIndex(), -1);
  }
  Save(Page);
  EXPECT_EQ(Option("BirthdayField"), QStringLiteral("UDF 1 (Birthday)"));
  EXPECT_EQ(Option("PreferredAssocCodeField"), QStringLiteral("UDF 5 (Pref Assoc Code)"));
  EXPECT_EQ(Option("SecondaryAssocNameField"), QString());
}

// Boxes are read from and written as the strings True and False. VelquistDates is set but never
// touched, and it must still read True after the save.
TEST_F(CustomerExportConfigTest, CheckBoxesRoundTripAndVelquistDatesIsKept) {
  Folder.UseMissingDatabase();
  SetOption("VelquistDates", QStringLiteral("True"));
  // RequireActive defaults to checked, so storing False shows that the stored value overrides the
  // default.
  SetOption("RequireActive", QStringLiteral("False"));
  Load(Page, Folder);
  EXPECT_FALSE(Page.chkRequireActive()->isChecked());
  Page.chkRequireEmail()->setChecked(true);
  Page.chkAllAddresses()->setChecked(true);
  Save(Page);
  EXPECT_EQ(Option("RequireActive"), QStringLiteral("False"));
  EXPECT_EQ(Option("RequireEmail"), QStringLiteral("True"));
  EXPECT_EQ(Option("ExportAllAddresses"), QStringLiteral("True"));
  EXPECT_EQ(Option("VelquistDates"), QStringLiteral("True"));
}

// Change hides the label, shows the date-time editor and disables itself. Reset hides the editor,
// enables Change again and restores the never-exported text.
TEST_F(CustomerExportConfigTest, ChangeShowsThePickerAndResetShowsNever) {
  Folder.UseMissingDatabase();
  const TDateTime loaded = DateTime::FromQDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
  Folder.SetIni(kFileExport, kLastExport, DateTime::ToIso8601(loaded));
  Load(Page, Folder);
  TExportHistoryGroup* history = Page.History();
  // The label uses the same layout as the default text, so here it reads 2024-Mar-05 14:07:09.
  EXPECT_EQ(history->lblLastUpdate()->text(), DateTime::Format(QStringLiteral("yyyy-mmm-dd hh:nn:ss"), loaded));
  EXPECT_TRUE(history->edtLastUpdate()->isHidden());
  // The Sales page names its Change button differently, so each page keeps its own object name.
  EXPECT_EQ(history->btnChange()->objectName(), QStringLiteral("btnChangeLastUpdated"));

  history->btnChange()->click();
  EXPECT_FALSE(history->btnChange()->isEnabled());
  EXPECT_FALSE(history->edtLastUpdate()->isHidden());
  EXPECT_TRUE(history->lblLastUpdate()->isHidden());

  history->btnReset()->click();
  EXPECT_TRUE(history->btnChange()->isEnabled());
  EXPECT_TRUE(history->edtLastUpdate()->isHidden());
  EXPECT_EQ(history->lblLastUpdate()->text(), QStringLiteral("1899-Dec-30 00:00:00"));
}

// The page writes the last-export time only after Change or Reset. Left untouched, a newer time
// written after Load survives the save. Reset saves an empty value, and Change saves the picked
// time.
TEST_F(CustomerExportConfigTest, LastExportTimeIsWrittenOnlyAfterChangeOrReset) {
  Folder.UseMissingDatabase();
  const QString loaded = DateTime::ToIso8601(DateTime::FromQDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))));
  const QString newer = DateTime::ToIso8601(DateTime::FromQDateTime(QDateTime(QDate(2024, 3, 6), QTime(2, 0, 0))));
  const QDateTime picked(QDate(2024, 1, 2), QTime(3, 4, 5));
  struct TCase {
    const char* Name;
    std::function<void(TExportHistoryGroup&)> Use;
    QString Saved;
  };
  const TCase cases[] = {
      // An export finished after the page was loaded: its time must survive the save.
      {"untouched", [](TExportHistoryGroup&) {}, newer},
      {"reset", [](TExportHistoryGroup& h) { h.btnReset()->click(); }, QString()},
      {"changed",
       [&](TExportHistoryGroup& h) {
         h.btnChange()->click();
         // picked is earlier than both loaded and newer, so the save moves the time backwards and
         // the page accepts that.
         h.edtLastUpdate()->setDateTime(picked);
       },
       DateTime::ToIso8601(DateTime::FromQDateTime(picked))},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    // Each case restores loaded before its Load, because the previous case's save rewrote this
    // key.
    Folder.SetIni(kFileExport, kLastExport, loaded);
    // UploadAfter shares the section, and it is checked afterwards to prove the save leaves
    // neighbouring keys as they were.
    Folder.SetIni(kFileExport, QStringLiteral("UploadAfter"), QStringLiteral("True"));
    Load(Page, Folder);
    // Written after Load, this stands for an export run that finished while the page was open.
    Folder.SetIni(kFileExport, kLastExport, newer);
    test.Use(*Page.History());
    Save(Page);
    EXPECT_EQ(Folder.Ini(kFileExport, kLastExport), test.Saved);
    EXPECT_EQ(Folder.Ini(kFileExport, QStringLiteral("UploadAfter")), QStringLiteral("True"));
  }
}

}  // namespace

namespace {

// The check box's new caption keeps its key ("ExportAllAddresses" is not derived from it).
TEST_F(CustomerExportConfigTest, TheAllAddressesBoxKeepsItsKey) {
  Folder.UseMissingDatabase();
  Load(Page, Folder);
  Page.chkAllAddresses()->setChecked(true);
  Save(Page);
  // The stored key is checked directly, whatever the box's caption reads.
  EXPECT_EQ(Option("ExportAllAddresses"), QStringLiteral("True"));
}

}  // namespace
