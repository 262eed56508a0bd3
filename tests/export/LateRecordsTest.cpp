// Records that reach the store after the export that should have taken them, dated before
// it (a database clock behind, a till that was offline, replication): the lookback window
// sends each of them once, with the ledger of what completed runs wrote. The real program
// and module against a store in SQLite and in the loopback PostgreSQL.
#include "export/uExportHistoryChange.h"
#include "export/uFileExportSettings.h"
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
#include <QThread>
#include <algorithm>
#include <cmath>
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
    FTimesSent.clear();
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
  void LateRecordsArrive() { LateRecordsArrive(Watermark("CustomerFileExport"), Watermark("SalesFileExport")); }
  void LateRecordsArrive(TDateTime watermark, TDateTime salesWatermark) {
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
        ++FTimesSent[(sales ? QStringLiteral("s:") : QStringLiteral("c:")) + record.first()];
        if (!sales && record.first() == kLateCustomer) sent.Customer = true;
        if (sales && record.first() == kLateReceipt) sent.Receipt = true;
      }
    }
    return sent;
  }

  // How many lines of the customer (sales: false) or the receipt all runs so far wrote.
  int TimesSent(bool sales, qint64 sid) const {
    return FTimesSent.value((sales ? QStringLiteral("s:") : QStringLiteral("c:")) + QString::number(sid));
  }
  TDateTime DatabaseNow() const { return FStore->NewConnection()->DatabaseNow(); }
  // Sets a customer's modified date and a receipt's creation date (SQL date literals).
  void Date(qint64 customer, const QString& modified, qint64 receipt, const QString& created) {
    ASSERT_TRUE(FStore->Execute(
        {QStringLiteral("UPDATE customer_v SET modified_date = %1 WHERE cust_sid = %2").arg(modified).arg(customer),
         QStringLiteral("UPDATE invoice_v SET created_date = %1 WHERE invc_sid = %2").arg(created).arg(receipt)}));
  }
  static QString Literal(TDateTime value) { return QStringLiteral("'%1'").arg(RPro9::DateTimeText(value)); }
  // Applies a history change as the export page saves it, to both exports: the time moved by
  // offsetSeconds from the one shown (none: not changed; reset: to never) and the lookback.
  void ChangeHistory(std::optional<double> offsetSeconds, bool reset, std::optional<int> lookbackDays) {
    for (const auto& [section, base] : {std::pair{"CustomerFileExport", "customers"}, {"SalesFileExport", "sales"}}) {
      TFileExportSettings settings{QLatin1String(section)};
      settings.SetAppDataPath(FBox->DataFolder());
      settings.SetConfigFilename(FBox->IniFile());
      settings.Load();
      const TDateTime shown = settings.LastExported;
      std::optional<TDateTime> picked;
      if (reset) picked = 0.0;
      // The picker holds whole seconds: what it gives back starts from the shown second,
      // so an offset under a second is the same time picked again.
      if (offsetSeconds) picked = std::floor(shown * 86400 + 1e-6) / 86400 + *offsetSeconds / 86400;
      ApplyExportHistoryChange(settings, QLatin1String(base), shown, picked, lookbackDays);
    }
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
  QHash<QString, int> FTimesSent;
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

// Runs over days, the lookback raised and lowered between them: what a run sent is never
// sent again (the ledger knows the span it covers; before it, records count as sent), and
// a late record within what the ledger covers is sent once.
TEST_P(TLateRecordsTest, LookbackRaisedAndLoweredNeverResends) {
  Begin();
  if (!Ready()) GTEST_SKIP();
  HideLateRecords();
  const qint64 customer = RPro9Demo::kSidQuotedName;
  const qint64 receipt = RPro9Demo::kInvcOld;
  // A customer changed and a receipt rung up five days ago: in the first run's file.
  const TDateTime now = DatabaseNow();
  Date(customer, Literal(now - 5), receipt, Literal(now - 5));
  struct TStep {
    const char* Name;
    int LookbackDays;
    bool LateArrive;  // the late customer and receipt arrive, dated two days before the last export
    TSent Expected;
    const char* Log;
  };
  const TStep steps[] = {
      {"the first run sends everything", 3, false, {false, false}, "Exported"},
      {"the next day's run", 3, false, {false, false}, "Late customers: 0 found"},
      {"the lookback raised to 7", 7, false, {false, false}, "of the 7 days before the last export"},
      {"a late record within what the ledger covers", 7, true, {true, true}, "Late customers: 1 found"},
      {"the lookback lowered to 1", 1, false, {false, false}, "of the 1 days before the last export"},
      {"raised again to 5", 5, false, {false, false}, "Late receipt lines: 0 found"},
  };
  QString output;
  int lines = 0;  // the receipt's, as the first run sent them
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    for (const char* section : {"CustomerFileExport", "SalesFileExport"})
      Box().SetIni(section, "LookbackDays", QString::number(step.LookbackDays));
    if (step.LateArrive) {
      LateRecordsArrive();
      Date(RPro9Demo::kSidUnchanged, Literal(Watermark("CustomerFileExport") - 2), RPro9Demo::kInvcThreeItems,
           Literal(Watermark("SalesFileExport") - 2));
    }
    const TSent sent = Run({}, 0, &output);
    EXPECT_EQ(sent.Customer, step.Expected.Customer) << output.toStdString();
    EXPECT_EQ(sent.Receipt, step.Expected.Receipt) << output.toStdString();
    EXPECT_TRUE(output.contains(step.Log)) << output.toStdString();
    if (lines == 0) lines = TimesSent(true, receipt);
    EXPECT_EQ(TimesSent(false, customer), 1) << "sent by the first run only";
    EXPECT_EQ(TimesSent(true, receipt), lines) << "sent by the first run only";
    if (HasFailure()) return;
  }
}

// What the export page's Change, Reset and lookback do to the ledger: only a real change
// of the time acts on it. The late customer is dated five seconds and the late receipt two
// days before the last export as it was before the change; a further run sends neither again.
TEST_P(TLateRecordsTest, HistoryChangeKeepsWhatWasSent) {
  struct TCase {
    const char* Name;
    std::optional<double> MovedBySeconds;  // none: the time is not changed
    bool Reset;
    std::optional<int> Lookback;
    bool IniUnchanged;
    TSent Expected;
  };
  const TCase cases[] = {
      {"Change, then Save without altering the time", 0.4, false, std::nullopt, true, {true, true}},
      {"moved back an hour to send it again", -3600.0, false, std::nullopt, false, {true, true}},
      {"moved forward ten minutes", 600.0, false, std::nullopt, false, {true, true}},
      {"reset: everything is sent", std::nullopt, true, std::nullopt, false, {true, true}},
      {"the lookback raised", std::nullopt, false, 5, false, {true, true}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Begin();
    if (!Ready()) GTEST_SKIP();
    HideLateRecords();
    QString output;
    Run({}, 0, &output);
    Run({}, 0, &output);
    const TDateTime watermark = Watermark("CustomerFileExport");
    const TDateTime salesWatermark = Watermark("SalesFileExport");
    const QByteArray ini = TestSupport::readFile(Box().IniFile());
    const QByteArray ledger = TestSupport::readFile(Ledger("customers"));
    ChangeHistory(c.MovedBySeconds, c.Reset, c.Lookback);
    if (c.IniUnchanged) {
      EXPECT_EQ(TestSupport::readFile(Box().IniFile()), ini) << "nothing written back";
      EXPECT_EQ(TestSupport::readFile(Ledger("customers")), ledger);
    }
    LateRecordsArrive(watermark, salesWatermark);
    const TSent sent = Run({}, 0, &output);
    EXPECT_EQ(sent.Customer, c.Expected.Customer) << output.toStdString();
    EXPECT_EQ(sent.Receipt, c.Expected.Receipt) << output.toStdString();
    const TSent again = Run({}, 0, &output);
    EXPECT_FALSE(again.Customer) << output.toStdString();
    EXPECT_FALSE(again.Receipt) << output.toStdString();
    if (HasFailure()) return;
  }
}

// The ledger cannot be written for one run (a folder stands where its new file goes), right
// after an upgrade (no ledger yet): that run fails before it delivers anything, so a
// record that arrives late afterwards is still sent by the next run.
TEST_P(TLateRecordsTest, LedgerThatCannotBeWrittenFailsTheRunAndLosesNothing) {
  Begin();
  if (!Ready()) GTEST_SKIP();
  HideLateRecords();
  QString output;
  Run({}, 0, &output);
  RemoveLedgers(*this);
  const QStringList inTheWay = {Ledger("customers") + ".new", Ledger("customers") + ".pending.new",
                                Ledger("sales") + ".new", Ledger("sales") + ".pending.new"};
  for (const QString& folder : inTheWay) ASSERT_TRUE(QDir().mkpath(folder));
  QThread::sleep(2);
  const TDateTime beforeRun = DatabaseNow();
  const TDateTime watermark = Watermark("CustomerFileExport");
  const QStringList files = TExportSandbox::Files(Box().ExportFolder(), "*.csv");
  Run({}, 1, &output);
  EXPECT_TRUE(output.contains("Could not save the record of sent records")) << output.toStdString();
  EXPECT_EQ(Watermark("CustomerFileExport"), watermark) << "the time stays";
  EXPECT_EQ(TExportSandbox::Files(Box().ExportFolder(), "*.csv"), files) << "no file of the failed run to deliver";
  for (const QString& folder : inTheWay) ASSERT_TRUE(QDir(folder).removeRecursively());
  // Changed after the last completed run and before the failed one started.
  LateRecordsArrive(beforeRun + 4.0 / 86400, beforeRun + 2);
  const TSent sent = Run({}, 0, &output);
  EXPECT_TRUE(sent.Customer) << output.toStdString();
  EXPECT_TRUE(sent.Receipt) << output.toStdString();
}

// A customer changed a year ahead (a till's clock) and a receipt dated at the end of time
// (PostgreSQL's infinity): sent once, not by every run; a customer changed again, with new
// dates, is sent again. Without a lookback (no ledger) every run sends them, as before.
TEST_P(TLateRecordsTest, RecordDatedAheadIsSentOnce) {
  struct TCase {
    const char* Name;
    int LookbackDays;
    int TimesAfterThreeRuns;
  };
  const TCase cases[] = {{"with the ledger", 3, 1}, {"without a lookback", 0, 3}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Begin();
    if (!Ready()) GTEST_SKIP();
    for (const char* section : {"CustomerFileExport", "SalesFileExport"})
      Box().SetIni(section, "LookbackDays", QString::number(c.LookbackDays));
    const qint64 customer = RPro9Demo::kSidQuotedName;
    const qint64 receipt = RPro9Demo::kInvcOld;
    const QString endOfTime = Store().Backend() == TTestBackend::tbPostgreSQL ? QStringLiteral("'infinity'")
                                                                              : QStringLiteral("'9999-12-31 00:00:00'");
    Date(customer, Literal(DatabaseNow() + 365), receipt, endOfTime);
    QString output;
    Run({}, 0, &output);
    const int lines = TimesSent(true, receipt);
    ASSERT_GT(lines, 0) << output.toStdString();
    for (int run = 1; run < 3; ++run) Run({}, 0, &output);
    EXPECT_EQ(TimesSent(false, customer), c.TimesAfterThreeRuns) << output.toStdString();
    EXPECT_EQ(TimesSent(true, receipt), lines * c.TimesAfterThreeRuns) << output.toStdString();
    Date(customer, Literal(DatabaseNow() + 366), receipt, endOfTime);
    Run({}, 0, &output);
    EXPECT_EQ(TimesSent(false, customer), c.TimesAfterThreeRuns + 1) << "changed again" << output.toStdString();
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, TLateRecordsTest,
                         ::testing::Values(TTestBackend::tbSQLite, TTestBackend::tbPostgreSQL), BackendName);
