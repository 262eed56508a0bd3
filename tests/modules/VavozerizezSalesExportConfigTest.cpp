// The "Sales Export" page against real INI files and the demo store: defaults, item UDF
// names added once per load, stored UDF choices without a database, the address side,
// and the History group.
#include "export/pages/uExportHistoryGroup.h"
#include "export/pages/ufrmVavozerizezSalesExportConfig.h"
#include "framework/uDateTime.h"
#include "tests/modules/ModuleTestSupport.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

using namespace ModuleTest;

namespace {

// Drives the Sales Export page through Load and Save against a temporary data folder, checking the
// widgets and the SalesExportOptions and SalesFileExport INI sections. With the demo store,
// several design lists gain the item UDF names, once per load. Without a database, those lists
// fall back to their design items. The History group carries the last-export time and a lookback
// spin box, and a Reset also deletes the sent-receipts file in the data folder.
const QString kOptions = QStringLiteral("SalesExportOptions");
const QString kFileExport = QStringLiteral("SalesFileExport");
const QString kLastExport = QStringLiteral("LastExportDateTime");

// The item UDF names of the demo store, in UDF number order.
const QStringList kDemoItemUDFs = {QStringLiteral("UDF 1 (Color)"),  QStringLiteral("UDF 2 (Fabric)"),
                                   QStringLiteral("UDF 3"),          QStringLiteral("UDF 4 (Fit)"),
                                   QStringLiteral("AUX 1 (Season)"), QStringLiteral("AUX 2 (Collection)")};

// gtest builds a new fixture for each test, so every test starts with an empty folder and a
// freshly built page.
class SalesExportConfigTest : public ::testing::Test {
protected:
  TDataFolder Folder;
  TfrmVavozerizezSalesExportConfig Page;

  QString Option(const char* key) const { return Folder.Ini(kOptions, QString::fromLatin1(key)); }
  void SetOption(const char* key, const QString& value) { Folder.SetIni(kOptions, QString::fromLatin1(key), value); }
};

TEST_F(SalesExportConfigTest, FreshFileShowsTheDefaults) {
  EXPECT_EQ(Caption(Page), QStringLiteral("Sales Export"));
  EXPECT_EQ(Page.pgcSalesExport()->currentIndex(), 0);
  Folder.UseMissingDatabase();
  Load(Page, Folder);
  // Each pair holds a list and its default text; the list's object name is printed on failure to
  // tell the lists apart.
  const std::pair<QComboBox*, const char*> shown[] = {
      {Page.cmbAssocCodeField(), "Associate1 Username"},
      {Page.cmbAssocNameField(), "Associate1 Full Name"},
      {Page.cmbCashierCodeField(), "Cashier Username"},
      {Page.cmbCashierNameField(), "Cashier Full Name"},
      {Page.cmbSKUField(), "ALU"},
      {Page.cmbStyleDescField(), "Description 1"},
      {Page.cmbClassDescField(), "DCS Name"},
      {Page.cmbVendNameField(), "Vendor Code"},
      {Page.cmbAddress1(), "Address 1"},
      {Page.cmbAddress2(), "Address 2"},
      {Page.cmbAddress3(), "Address 3"},
      {Page.cmbCity(), "City from Address 4"},
      {Page.cmbState(), "State from Address 4"},
  };
  for (const auto& [list, text] : shown)
    EXPECT_EQ(list->currentText(), QString::fromLatin1(text)) << qPrintable(list->objectName());
  EXPECT_TRUE(Page.radBillToAddress()->isChecked());
  EXPECT_FALSE(Page.chkExcludeReturns()->isChecked());
  // The style code list is disabled and fixed at DCS Code.
  EXPECT_FALSE(Page.cmbStyleCodeField()->isEnabled());
  EXPECT_EQ(Page.cmbStyleCodeField()->currentText(), QStringLiteral("DCS Code"));
  EXPECT_EQ(Page.History()->btnChange()->objectName(), QStringLiteral("btnLastExportedChange"));

  // Saving untouched defaults writes them out, while the last-export key stays absent because
  // History was not used.
  Save(Page);
  EXPECT_EQ(Option("SKUField"), QStringLiteral("ALU"));
  EXPECT_EQ(Option("CityField"), QStringLiteral("City from Address 4"));
  EXPECT_EQ(Option("UseBillToAddress"), QStringLiteral("True"));
  EXPECT_EQ(Folder.Ini(kFileExport, kLastExport), QStringLiteral("<missing>"));
}

// The item UDF names follow each list's design items. A second load on the same page must give the
// same lists, not doubled ones.
TEST_F(SalesExportConfigTest, DatabaseNamesFollowTheDesignItemsOnceEachLoad) {
  Folder.UseDemoDatabase();
  SetOption("VendorNameField", QStringLiteral("aux 1 (season)"));
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round == 1 ? "first load" : "second load");
    Load(Page, Folder);
    EXPECT_EQ(Items(Page.cmbAssocCodeField()), TfrmVavozerizezSalesExportConfig::AssocCodeItems() + kDemoItemUDFs);
    EXPECT_EQ(Items(Page.cmbCashierNameField()), TfrmVavozerizezSalesExportConfig::AssocNameItems() + kDemoItemUDFs);
    EXPECT_EQ(Items(Page.cmbStyleDescField()), TfrmVavozerizezSalesExportConfig::DescriptionItems() + kDemoItemUDFs);
    EXPECT_EQ(Items(Page.cmbVendNameField()), TfrmVavozerizezSalesExportConfig::VendorItems() + kDemoItemUDFs);
    // The SKU list has its four design items and never gains UDF names.
    EXPECT_EQ(Items(Page.cmbSKUField()).size(), 4);  // no UDFs for the SKU
    // The stored aux 1 (season) matches regardless of letter case and is shown in the store's
    // spelling.
    EXPECT_EQ(Page.cmbVendNameField()->currentText(), QStringLiteral("AUX 1 (Season)"));
  }
  Save(Page);
  EXPECT_EQ(Option("VendorNameField"), QStringLiteral("AUX 1 (Season)"));

  // The database gone, the lists fall back to their design items and the choice is lost.
  Folder.UseMissingDatabase();
  Load(Page, Folder);
  EXPECT_EQ(Items(Page.cmbVendNameField()), TfrmVavozerizezSalesExportConfig::VendorItems());
  // Without a database the unmatched stored name selects index 0, the first design item, which the
  // save writes as empty. The customer UDF lists instead keep the stored name as their only item.
  EXPECT_EQ(Page.cmbVendNameField()->currentIndex(), 0);
  Save(Page);
  EXPECT_EQ(Option("VendorNameField"), QString());
}

TEST_F(SalesExportConfigTest, ShipToSideAndReturnsRoundTrip) {
  Folder.UseMissingDatabase();
  // The three stored values differ from the defaults, so the load must show what is stored.
  SetOption("UseBillToAddress", QStringLiteral("False"));
  SetOption("ExcludeReturns", QStringLiteral("True"));
  SetOption("SKUField", QStringLiteral("upc"));
  Load(Page, Folder);
  EXPECT_TRUE(Page.radShipToAddress()->isChecked());
  EXPECT_TRUE(Page.chkExcludeReturns()->isChecked());
  // The lowercase stored upc is shown as the list's UPC.
  EXPECT_EQ(Page.cmbSKUField()->currentText(), QStringLiteral("UPC"));
  // click() rather than setChecked, so the radio group unchecks ship-to as a user's click would.
  Page.radBillToAddress()->click();
  Page.chkExcludeReturns()->setChecked(false);
  Save(Page);
  EXPECT_EQ(Option("UseBillToAddress"), QStringLiteral("True"));
  EXPECT_EQ(Option("ExcludeReturns"), QStringLiteral("False"));
  EXPECT_EQ(Option("SKUField"), QStringLiteral("UPC"));
}

TEST_F(SalesExportConfigTest, LastExportTimeIsWrittenOnlyAfterChangeOrReset) {
  Folder.UseMissingDatabase();
  const QString loaded = DateTime::ToIso8601(DateTime::FromQDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))));
  const QString newer = DateTime::ToIso8601(DateTime::FromQDateTime(QDateTime(QDate(2024, 3, 6), QTime(2, 0, 0))));
  struct TCase {
    const char* Name;
    bool Reset;
    QString Saved;
  };
  const TCase cases[] = {{"untouched", false, newer}, {"reset", true, QString()}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    Folder.SetIni(kFileExport, kLastExport, loaded);
    Load(Page, Folder);
    // This newer time is written after Load, so only Reset may overwrite it.
    Folder.SetIni(kFileExport, kLastExport, newer);
    if (test.Reset) Page.History()->btnReset()->click();
    Save(Page);
    EXPECT_EQ(Folder.Ini(kFileExport, kLastExport), test.Saved);
  }
}

// The lookback is shown in the History group and saved only when changed; saving it leaves
// a last-export time that a run wrote meanwhile where it is.
TEST_F(SalesExportConfigTest, LookbackIsShownInTheHistoryGroupAndSavedWhenChanged) {
  Folder.UseMissingDatabase();
  const QString newer = DateTime::ToIso8601(DateTime::FromQDateTime(QDateTime(QDate(2024, 3, 6), QTime(2, 0, 0))));
  Load(Page, Folder);
  // The spin box belongs to the History group, not to the page's tabs.
  QSpinBox* days = Page.History()->spnLookbackDays();
  EXPECT_EQ(days->objectName(), QStringLiteral("spnLookbackDays"));
  EXPECT_EQ(days->value(), 3) << "the default";
  EXPECT_EQ(days->maximum(), 31);
  Save(Page);
  // Saving with the lookback untouched writes no key at all.
  EXPECT_EQ(Folder.Ini(kFileExport, QStringLiteral("LookbackDays")), QStringLiteral("<missing>")) << "untouched";

  // The stored 45 is above the range, so the load holds it at the maximum of 31.
  Folder.SetIni(kFileExport, QStringLiteral("LookbackDays"), QStringLiteral("45"));
  Load(Page, Folder);
  // The pointer from the first Load still reaches the live spin box, so reloading reuses the same
  // group.
  EXPECT_EQ(days->value(), 31) << "held within 0 to 31";
  Folder.SetIni(kFileExport, kLastExport, newer);
  // Zero is the bottom of the range and is accepted, so it is saved as 0.
  days->setValue(0);
  Save(Page);
  EXPECT_EQ(Folder.Ini(kFileExport, QStringLiteral("LookbackDays")), QStringLiteral("0"));
  // Saving a changed lookback does not write the last-export time, so the newer one stays.
  EXPECT_EQ(Folder.Ini(kFileExport, kLastExport), newer);
}

// Reset drops the record of sent receipts (the next run sends everything and starts a new
// one); a save without a Change keeps it.
TEST_F(SalesExportConfigTest, ResetDropsTheLedgerAndAnUntouchedTimeKeepsIt) {
  Folder.UseMissingDatabase();
  // This is the record of sent receipts in the data folder; Reset deletes it.
  const QString ledger = Folder.DataFile(QStringLiteral("sales-sent.db"));
  const QString loaded = DateTime::ToIso8601(DateTime::FromQDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))));
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "untouched");
    // The file is recreated empty in each round, because the reset round deletes it.
    QFile file(ledger);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    Folder.SetIni(kFileExport, kLastExport, loaded);
    Load(Page, Folder);
    if (reset) Page.History()->btnReset()->click();
    Save(Page);
    // The file survives an untouched save and is gone after Reset.
    EXPECT_EQ(QFileInfo::exists(ledger), !reset);
  }
}

}  // namespace
