// Records that reach the store after the export that should have taken them, dated before
// it (a database clock behind, a till that was offline, replication): the lookback window
// sends each of them once, with the ledger of what completed runs wrote. The real program
// and module against a store in SQLite and in the loopback PostgreSQL.
#include "framework/uDateTime.h"
#include "framework/uIniFile.h"
#include "rpro9/demo/uRPro9DemoStore.h"
#include "rpro9/uRPro9Query.h"
#include "tests/export/ExportSandbox.h"
#include "tests/rpro9/RPro9TestStore.h"
#include "tests/support/TestSupport.h"

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <functional>

namespace {

const QString kLateCustomer = QString::number(RPro9Demo::kSidUnchanged);
const QString kLateReceipt = QString::number(RPro9Demo::kInvcThreeItems);
constexpr int kHiddenSbs = 99;  // a subsidiary no export reads: the record is not there yet

// What the runs after the late arrival sent of the late customer and the late receipt.
struct TSent {
  bool Customer = false;
  bool Receipt = false;
};

struct TLateCase {
  const char* Name;
  // After the first run, before the late records arrive.
  void (*Prepare)(class TLateRecordsTest&);
  QStringList SecondRunOptions;  // besides the integrations
  TSent Second;                  // in the files of the run after the arrival
  TSent Third;                   // in the files of one more run
  const char* SecondLog;         // a text the second run's output holds
};

class TLateRecordsTest : public ::testing::TestWithParam<TTestBackend> {
public:
  TExportSandbox& Box() { return *FBox; }
  QString Ledger(const char* baseName) const { return FBox->DataFolder() + "/" + baseName + "-sent.db"; }

protected:
  void Begin() {
    FStore = std::make_unique<TRPro9TestStore>(GetParam());
    if (!FStore->Ready()) return;
    FBox = std::make_unique<TExportSandbox>();
    const TIniFile storeIni(FStore->IniFile());
    for (const QString& key : storeIni.ReadSection("RetailPro9DB"))
      FBox->SetIni("RetailPro9DB", key, storeIni.ReadString("RetailPro9DB", key, QString()));
    FSeen.clear();
  }

  bool Ready() const { return FStore && FStore->Ready(); }
  TRPro9TestStore& Store() { return *FStore; }

  // The late customer and receipt are in another subsidiary: not yet in the store.
  void HideLateRecords() {
    ASSERT_TRUE(FStore->Execute(
        {QStringLiteral("UPDATE customer_v SET sbs_no = %1 WHERE cust_sid = %2").arg(kHiddenSbs).arg(kLateCustomer),
         QStringLiteral("UPDATE invoice_v SET sbs_no = %1 WHERE invc_sid = %2").arg(kHiddenSbs).arg(kLateReceipt)}));
  }
  // They arrive with their own dates: the customer changed 5 s before the last export read
  // the store, the receipt rung up two days before it.
  void LateRecordsArrive() {
    const TDateTime watermark = Watermark("CustomerFileExport");
    const TDateTime salesWatermark = Watermark("SalesFileExport");
    ASSERT_GT(watermark, 0);
    ASSERT_GT(salesWatermark, 0);
    const QString modified = RPro9::DateTimeText(watermark - 5.0 / 86400);
    const QString created = RPro9::DateTimeText(salesWatermark - 2);
    ASSERT_TRUE(
        FStore->Execute({QStringLiteral("UPDATE customer_v SET sbs_no = 1, modified_date = '%1' WHERE cust_sid = %2")
                             .arg(modified, kLateCustomer),
                         QStringLiteral("UPDATE invoice_v SET sbs_no = 1, created_date = '%1' WHERE invc_sid = %2")
                             .arg(created, kLateReceipt)}));
  }

  TDateTime Watermark(const char* section) const {
    return DateTime::FromIso8601(FBox->Ini(section, "LastExportDateTime")).value_or(0);
  }

  // Runs both exports; the records of the export files the run wrote (delivered or preview).
  TSent Run(const QStringList& options, int expectedExit, QString* output) {
    QStringList arguments = options;
    arguments << "-ExportCustomers"
              << "-ExportSales";
    EXPECT_EQ(FBox->RunProgram(arguments, output, TestSupport::poAllOutput), expectedExit) << output->toStdString();
    TSent sent;
    for (const QString& file : NewFiles()) {
      const TRecords records = ReadDelimited(TestSupport::readFile(file));
      for (const QStringList& record : records) {
        if (record.isEmpty()) continue;
        const bool sales = QFileInfo(file).fileName().startsWith("sales_");
        if (!sales && record.first() == kLateCustomer) sent.Customer = true;
        if (sales && record.first() == kLateReceipt) sent.Receipt = true;
      }
    }
    return sent;
  }

  // Runs the sales export alone; the late receipt's lines in the files it wrote, sorted.
  TRecords RunSales(const QStringList& options, int expectedExit, QString* output) {
    QStringList arguments = options;
    arguments << "-ExportSales";
    EXPECT_EQ(FBox->RunProgram(arguments, output, TestSupport::poAllOutput), expectedExit) << output->toStdString();
    TRecords lines;
    for (const QString& file : NewFiles())
      for (const QStringList& record : ReadDelimited(TestSupport::readFile(file)))
        if (!record.isEmpty() && record.first() == kLateReceipt) lines.push_back(record);
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  // A first run of both exports while the late records are hidden, then their arrival.
  void ArriveAfterTheFirstRun(QString* output) {
    HideLateRecords();
    Run({}, 0, output);
    LateRecordsArrive();
  }

  // Late lines equal, column by column, the late receipt's lines as a full export writes
  // them: a preview of everything since three days before the last export, which reads
  // them as today's lines.
  void ExpectAsInAFullExport(const TRecords& late) {
    QString output;
    const QString since = DateTime::ToQDateTime(Watermark("SalesFileExport") - 3).toString(Qt::ISODate);
    const TRecords full = RunSales({"--dry-run", "--since", since}, 0, &output);
    ASSERT_EQ(full.size(), 3u) << output.toStdString();
    const QString fullLine = full.front().join('|');
    ASSERT_TRUE(fullLine.contains("12 Elm St") || fullLine.contains("77 Harbor Rd")) << fullLine.toStdString();
    ASSERT_EQ(late.size(), full.size());
    for (std::size_t line = 0; line < late.size(); ++line) {
      ASSERT_EQ(late[line].size(), full[line].size()) << "line " << line;
      for (qsizetype column = 0; column < late[line].size(); ++column)
        EXPECT_EQ(late[line][column], full[line][column]) << "line " << line << ", column " << column;
    }
  }

  // Export files (waiting, archived or previews) that were not there at the last call.
  QStringList NewFiles() {
    QStringList found;
    for (const QString& folder : {FBox->ExportFolder(), FBox->ArchiveFolder(), FBox->ExportFolder() + "/Preview"})
      for (const QString& file : TExportSandbox::Files(folder, "*.csv"))
        if (!FSeen.contains(file)) {
          FSeen.insert(file);
          found << file;
        }
    return found;
  }

private:
  std::unique_ptr<TRPro9TestStore> FStore;
  std::unique_ptr<TExportSandbox> FBox;
  QSet<QString> FSeen;
};

void RemoveLedgers(TLateRecordsTest& t) {
  for (const char* name : {"customers", "sales"}) ASSERT_TRUE(QFile::remove(t.Ledger(name)));
}
void DamageLedgers(TLateRecordsTest& t) {
  for (const char* name : {"customers", "sales"}) {
    QFile file(t.Ledger(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("this is no ledger\n");
  }
}
void LookbackOff(TLateRecordsTest& t) {
  t.Box().SetIni("CustomerFileExport", "LookbackDays", "0");
  t.Box().SetIni("SalesFileExport", "LookbackDays", "0");
}

}  // namespace

TEST_P(TLateRecordsTest, EachLateRecordWithinTheLookbackIsSentOnce) {
  const TLateCase cases[] = {
      {"late records are sent once, after today's",
       nullptr,
       {},
       {true, true},
       {false, false},
       "Late customers: 1 found"},
      {"an upgrade without a ledger takes the window as sent",
       RemoveLedgers,
       {},
       {false, false},
       {false, false},
       "no record of sent customers yet"},
      {"a damaged ledger sends the window again", DamageLedgers, {}, {true, true}, {false, false}, "cannot be read"},
      {"a dry run previews them and leaves the ledger",
       nullptr,
       {"--dry-run"},
       {true, true},
       {true, true},
       "Late receipt lines: 3 found"},
      {"--since sends from its date and adds no window",
       nullptr,
       {"--since", "__ONE_HOUR_BEFORE__"},
       {true, false},
       {false, true},
       "(--since)"},
      {"a lookback of 0 looks for nothing",
       LookbackOff,
       {},
       {false, false},
       {false, false},
       "No customers found to export"},
  };
  for (const TLateCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Begin();
    if (!Ready()) GTEST_SKIP();
    HideLateRecords();
    QString output;
    Run({}, 0, &output);  // the first run: everything, no window (there was no export before)
    for (const char* name : {"customers", "sales"}) {
      const QFileInfo ledger(Ledger(name));
      ASSERT_TRUE(ledger.exists()) << name;
      EXPECT_EQ(ledger.permissions() & 0x0077, 0) << "the owner's only";
    }
    if (c.Prepare) c.Prepare(*this);
    if (HasFailure()) return;
    LateRecordsArrive();
    const QByteArray ledgerBefore = TestSupport::readFile(Ledger("customers"));
    QStringList options = c.SecondRunOptions;
    if (options.contains("__ONE_HOUR_BEFORE__"))
      options.replace(options.indexOf("__ONE_HOUR_BEFORE__"),
                      DateTime::ToQDateTime(Watermark("CustomerFileExport") - 1.0 / 24).toString(Qt::ISODate));
    const TSent second = Run(options, 0, &output);
    EXPECT_EQ(second.Customer, c.Second.Customer) << output.toStdString();
    EXPECT_EQ(second.Receipt, c.Second.Receipt) << output.toStdString();
    EXPECT_TRUE(output.contains(c.SecondLog)) << output.toStdString();
    if (options.contains("--dry-run"))
      EXPECT_EQ(TestSupport::readFile(Ledger("customers")), ledgerBefore) << "read only";
    const TSent third = Run({}, 0, &output);
    EXPECT_EQ(third.Customer, c.Third.Customer) << output.toStdString();
    EXPECT_EQ(third.Receipt, c.Third.Receipt) << output.toStdString();
    if (c.Prepare == LookbackOff) EXPECT_FALSE(QFileInfo::exists(Ledger("customers")));
  }
}

// A late receipt's lines carry their addresses like any other: the late pass follows a
// pass that looked nothing up (today's selection is empty here).
TEST_P(TLateRecordsTest, LateLinesEqualTheSameLinesOfAFullExport) {
  Begin();
  if (!Ready()) GTEST_SKIP();
  QString output;
  ArriveAfterTheFirstRun(&output);
  const TRecords late = RunSales({}, 0, &output);
  EXPECT_TRUE(output.contains("Late receipt lines: 3 found")) << output.toStdString();
  ExpectAsInAFullExport(late);
}

// A lookup of late lines' addresses that fails ends the run as one of today's lines would:
// ABORTED, the watermark and the ledger unmoved, so the next run sends the lines whole.
TEST_P(TLateRecordsTest, AFailedLookupOfLateLinesAbortsTheRun) {
  Begin();
  if (!Ready()) GTEST_SKIP();
  QString output;
  ArriveAfterTheFirstRun(&output);
  const QString watermark = Box().Ini("SalesFileExport", "LastExportDateTime");
  ASSERT_TRUE(Store().Execute({"ALTER TABLE cust_address_v RENAME TO cust_address_gone"}));
  EXPECT_TRUE(RunSales({}, 1, &output).empty());
  EXPECT_TRUE(output.contains("ABORTED")) << output.toStdString();
  EXPECT_TRUE(output.contains("Problem exporting sales: ")) << output.toStdString();
  EXPECT_EQ(Box().Ini("SalesFileExport", "LastExportDateTime"), watermark);

  ASSERT_TRUE(Store().Execute({"ALTER TABLE cust_address_gone RENAME TO cust_address_v"}));
  const TRecords late = RunSales({}, 0, &output);
  EXPECT_TRUE(output.contains("Late receipt lines: 3 found")) << output.toStdString();
  ExpectAsInAFullExport(late);
}

// The watermark is the database's clock (its own zone), not this machine's; a --since
// later than it would skip what lies between and is refused before anything runs.
TEST_P(TLateRecordsTest, WatermarkIsTheDatabaseClockAndSinceNeverSkips) {
  Begin();
  if (!Ready()) GTEST_SKIP();
  QString output;
  Run({}, 0, &output);
  const auto database = Store().NewConnection();
  const TDateTime clock = database->DatabaseNow();
  for (const char* section : {"CustomerFileExport", "SalesFileExport"})
    EXPECT_LT(std::abs(Watermark(section) - clock) * 86400, 120)
        << section << " " << Box().Ini(section, "LastExportDateTime").toStdString();

  // --check shows how far the database's clock is off this machine's, and warns above five
  // minutes (the test PostgreSQL runs in another zone than this machine, hours off).
  const bool far = std::abs(database->DatabaseNow() - DateTime::Now()) * 86400 > 5 * 60;
  EXPECT_EQ(Box().RunProgram({"--check"}, &output, TestSupport::poAllOutput), 0) << output.toStdString();
  EXPECT_TRUE(output.contains(far ? "WARN  Database clock: " : "OK    Database clock: ")) << output.toStdString();

  // The sales export last ran long ago: a date after that run would skip the receipts between.
  Box().SetIni("SalesFileExport", "LastExportDateTime", "2024-01-01T00:00:00");
  EXPECT_EQ(Box().RunProgram({"--since", "2025-01-01", "-ExportCustomers", "-ExportSales"}, &output,
                             TestSupport::poAllOutput),
            2)
      << output.toStdString();
  EXPECT_TRUE(output.contains("is later than the last export of Export Sales (2024-01-01 00:00:00)"))
      << output.toStdString();
  EXPECT_TRUE(output.contains("Nothing was run.")) << output.toStdString();
  EXPECT_FALSE(output.contains("STARTED")) << output.toStdString();
  EXPECT_TRUE(NewFiles().isEmpty());
  EXPECT_EQ(Box().Ini("SalesFileExport", "LastExportDateTime"), "2024-01-01T00:00:00");
}

INSTANTIATE_TEST_SUITE_P(Backends, TLateRecordsTest,
                         ::testing::Values(TTestBackend::tbSQLite, TTestBackend::tbPostgreSQL), BackendName);
