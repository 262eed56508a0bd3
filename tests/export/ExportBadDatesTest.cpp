// Dates an export file cannot carry, as the stores hold them: text the reader cannot
// parse (SQLite keeps dates as text), years before 1900 or after 9999 and the values
// PostgreSQL has beyond them (BC dates, infinity) read through psqlODBC. Each is written
// as an empty field with one warning naming the record and the column; the run finishes.
// The real program and module against a store in SQLite and in the loopback PostgreSQL.
#include "framework/uIniFile.h"
#include "rpro9/demo/uRPro9DemoStore.h"
#include "tests/export/ExportSandbox.h"
#include "tests/rpro9/RPro9TestStore.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>

namespace {

const QString kReceipt = QString::number(RPro9Demo::kInvcThreeItems);
const QString kCustomer = QString::number(RPro9Demo::kSidManyAddresses);
constexpr int kPostedColumn = 5;  // of a sales line: receipt key, customer, store, workstation, number, posted

struct TBadDateCase {
  const char* Name;
  TTestBackend Backend;
  const char* Statement;  // puts Value into the store
  const char* Value;      // the bad date as an SQL literal
  const char* Posted;     // the receipt's posted field in the sales file
  const char* Record;     // the record the warning names; null: no warning
  const char* Column;
  const char* AsRead;  // the value as the warning shows it
  const char* Consequence;
  const char* Birthday = nullptr;  // the customer's birthday field, mapped to UDF1_DATE; null: not mapped
};

const char* const kUpdatePosted = "UPDATE invoice_v SET post_date = %1 WHERE invc_sid = 6123456789012345701";
const char* const kUpdateCreated = "UPDATE invoice_v SET created_date = %1 WHERE invc_sid = 6123456789012345701";
const char* const kUpdateModified = "UPDATE customer_v SET modified_date = %1 WHERE cust_sid = 5123456789012345601";
const char* const kUpdateBirthday = "UPDATE customer_v SET udf1_date = %1 WHERE cust_sid = 5123456789012345601";
constexpr int kBirthdayColumn = 15;  // of a customer line without Velquist dates

// The demo receipt's posted moment, as a full export writes it.
const char* const kPostedAsStored = "2024-03-05T09:00:00.000Z";

class TExportBadDatesTest : public ::testing::Test {
protected:
  // The files of a first run (everything) of both exports, read back.
  struct TRun {
    QString Output;
    TRecords Receipt;      // the receipt's lines
    QStringList Customer;  // the customer's line; empty when not sent
  };
  TRun RunBoth(const TRPro9TestStore& store, bool birthday) {
    TExportSandbox box;
    const TIniFile storeIni(store.IniFile());
    for (const QString& key : storeIni.ReadSection("RetailPro9DB"))
      box.SetIni("RetailPro9DB", key, storeIni.ReadString("RetailPro9DB", key, QString()));
    if (birthday) box.SetIni("CustomerExportOptions", "BirthdayField", "UDF 1 (Birthday)");
    TRun run;
    EXPECT_EQ(box.RunProgram({"-ExportCustomers", "-ExportSales"}, &run.Output, TestSupport::poAllOutput), 0)
        << run.Output.toStdString();
    for (const QString& folder : {box.ExportFolder(), box.ArchiveFolder()})
      for (const QString& file : TExportSandbox::Files(folder, "*.csv"))
        for (const QStringList& record : ReadDelimited(TestSupport::readFile(file))) {
          const bool sales = QFileInfo(file).fileName().startsWith("sales_");
          if (sales && !record.isEmpty() && record.first() == kReceipt) run.Receipt.push_back(record);
          if (!sales && !record.isEmpty() && record.first() == kCustomer) run.Customer = record;
        }
    return run;
  }

  void ExpectOneWarningAndAnEmptyField(const TBadDateCase& c) {
    TRPro9TestStore store(c.Backend);
    if (!store.Ready()) return;
    ASSERT_TRUE(store.Execute({QString::fromLatin1(c.Statement).arg(QLatin1String(c.Value))}));
    const TRun run = RunBoth(store, c.Birthday != nullptr);
    ASSERT_EQ(run.Receipt.size(), 3u) << run.Output.toStdString();
    for (const QStringList& line : run.Receipt) EXPECT_EQ(line.value(kPostedColumn), QString::fromLatin1(c.Posted));
    ASSERT_FALSE(run.Customer.isEmpty()) << run.Output.toStdString();
    if (c.Birthday) EXPECT_EQ(run.Customer.value(kBirthdayColumn), QString::fromLatin1(c.Birthday));
    const QStringList warnings = LinesWith(run.Output, " is not a date from 1900 to 9999; ");
    if (!c.Record) {
      EXPECT_TRUE(warnings.isEmpty()) << run.Output.toStdString();
      return;
    }
    ASSERT_EQ(warnings.size(), 1) << run.Output.toStdString();
    const QString expected = QStringLiteral("%1 %2, %3: \"%4\" is not a date from 1900 to 9999; %5")
                                 .arg(QLatin1String(c.Record), *c.Record == 'R' ? kReceipt : kCustomer,
                                      QLatin1String(c.Column), QLatin1String(c.AsRead), QLatin1String(c.Consequence));
    EXPECT_TRUE(warnings[0].contains(expected)) << warnings[0].toStdString() << "\n" << expected.toStdString();
  }
};

}  // namespace

TEST_F(TExportBadDatesTest, BadDatesAreEmptyFieldsWithOneWarning) {
  const char* written = "written as an empty field";
  const char* undated = "the record is sent as if it had no such date";
  const TBadDateCase cases[] = {
      {"SQLite: a text of zeros", TTestBackend::tbSQLite, kUpdatePosted, "'0000-00-00 00:00:00'", "", "Receipt",
       "POST_DATE", "0000-00-00 00:00:00", written},
      {"SQLite: a day of zeros", TTestBackend::tbSQLite, kUpdatePosted, "'0000-00-00'", "", "Receipt", "POST_DATE",
       "0000-00-00", written},
      {"SQLite: no date at all", TTestBackend::tbSQLite, kUpdatePosted, "'N/A'", "", "Receipt", "POST_DATE", "N/A",
       written},
      {"SQLite: the year before 1900", TTestBackend::tbSQLite, kUpdatePosted, "'1899-12-31 23:59:59'", "", "Receipt",
       "POST_DATE", "1899-12-31 23:59:59", written},
      {"SQLite: the year 10000", TTestBackend::tbSQLite, kUpdatePosted, "'10000-01-01 00:00:00'", "", "Receipt",
       "POST_DATE", "10000-01-01 00:00:00", written},
      {"SQLite: the last moment of 9999 is a date", TTestBackend::tbSQLite, kUpdatePosted, "'9999-12-31 23:59:59'",
       "9999-12-31T23:59:59.000Z", nullptr, nullptr, nullptr, nullptr},
      {"SQLite: the first day of 1900 is a date", TTestBackend::tbSQLite, kUpdatePosted, "'1900-01-01 00:00:00'",
       "1900-01-01T00:00:00.000Z", nullptr, nullptr, nullptr, nullptr},
      {"SQLite: a creation date of no date still sends the receipt", TTestBackend::tbSQLite, kUpdateCreated,
       "'not yet'", kPostedAsStored, "Receipt", "CREATED_DATE", "not yet", undated},
      {"SQLite: a modified date of zeros still sends the customer", TTestBackend::tbSQLite, kUpdateModified,
       "'0000-00-00 00:00:00'", kPostedAsStored, "Customer", "MODIFIED_DATE", "0000-00-00 00:00:00", undated},
      {"SQLite: a birthday of zeros", TTestBackend::tbSQLite, kUpdateBirthday, "'0000-00-00 00:00:00'", kPostedAsStored,
       "Customer", "UDF1_DATE", "0000-00-00 00:00:00", written, ""},
      {"SQLite: a birthday that is a date", TTestBackend::tbSQLite, kUpdateBirthday, "'1980-03-15 00:00:00'",
       kPostedAsStored, nullptr, nullptr, nullptr, nullptr, "1980-03-15T00:00:00.000Z"},
      {"PostgreSQL: year 0 (1 BC)", TTestBackend::tbPostgreSQL, kUpdatePosted, "'0001-01-01 00:00:00 BC'", "",
       "Receipt", "POST_DATE", "-0001-01-01 00:00:00", written},
      {"PostgreSQL: 4713 BC", TTestBackend::tbPostgreSQL, kUpdatePosted, "'4713-01-01 00:00:00 BC'", "", "Receipt",
       "POST_DATE", "-4713-01-01 00:00:00", written},
      {"PostgreSQL: -infinity", TTestBackend::tbPostgreSQL, kUpdatePosted, "'-infinity'", "", "Receipt", "POST_DATE",
       "-9999-01-01 00:00:00", written},
      {"PostgreSQL: the year before 1900", TTestBackend::tbPostgreSQL, kUpdatePosted, "'1899-12-31 23:59:59'", "",
       "Receipt", "POST_DATE", "1899-12-31 23:59:59", written},
      {"PostgreSQL: infinity arrives as the last moment of 9999", TTestBackend::tbPostgreSQL, kUpdatePosted,
       "'infinity'", "9999-12-31T23:59:59.000Z", nullptr, nullptr, nullptr, nullptr},
      {"PostgreSQL: a modified date of -infinity still sends the customer", TTestBackend::tbPostgreSQL, kUpdateModified,
       "'-infinity'", kPostedAsStored, "Customer", "MODIFIED_DATE", "-9999-01-01 00:00:00", undated},
      {"PostgreSQL: a birthday in 1 BC", TTestBackend::tbPostgreSQL, kUpdateBirthday, "'0001-01-01 00:00:00 BC'",
       kPostedAsStored, "Customer", "UDF1_DATE", "-0001-01-01 00:00:00", written, ""},
  };
  for (const TBadDateCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectOneWarningAndAnEmptyField(c);
  }
}
