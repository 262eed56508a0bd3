// The main job end to end: the real quayhost with the real quayexport module, unattended,
// against a demo store, with and without uploads to the real FTP and SFTP servers.
#include "framework/uIniFile.h"
#include "rpro9/demo/uRPro9DemoStore.h"
#include "tests/export/ExportSandbox.h"
#include "tests/rpro9/RPro9TestStore.h"
#include "tests/support/TestSupport.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>

namespace {

TRPro9DemoOptions SmallStore() {
  TRPro9DemoOptions options;
  options.Customers = 0;
  options.Receipts = 0;
  options.Items = 3;
  options.Today = QDate(2024, 3, 5);
  return options;
}

// The record whose first field is key.
QStringList RecordOf(const TRecords& records, const QString& key) {
  for (const QStringList& record : records)
    if (!record.isEmpty() && record.first() == key) return record;
  return {};
}

std::vector<QStringList> RecordsOf(const TRecords& records, const QString& key) {
  std::vector<QStringList> found;
  for (const QStringList& record : records)
    if (!record.isEmpty() && record.first() == key) found.push_back(record);
  return found;
}

QString Sid(qint64 sid) { return QString::number(sid); }

// A small store and uploads to new folders on the test FTP server, with files already
// waiting in the export folder as a former run left them.
TRemoteFolders UseSmallStoreAndFtp(const TExportSandbox& box) {
  box.UseSqliteStore(SmallStore());
  const TRemoteFolders folders = MakeRemoteFolders(TestSupport::testBase() + "/ftp/home", "", nullptr);
  UseFtp(box, TestSupport::ftp(), TestSupport::ftp().Port, folders);
  QDir().mkpath(box.ArchiveFolder());
  return folders;
}

TEST(ExportEndToEndTest, SqliteStoreWithoutUpload) {
  TExportSandbox box;
  box.UseSqliteStore(SmallStore());
  box.SetIni("CustomerExportOptions", "ExportAllAddresses", "True");
  QString output;
  ASSERT_EQ(box.RunProgram({"-exportcustomers", "-EXPORTSALES"}, &output, TestSupport::poAllOutput), 0)
      << output.toStdString();

  const QStringList customerFiles = TExportSandbox::Files(box.ExportFolder(), "customers_*.csv");
  const QStringList salesFiles = TExportSandbox::Files(box.ExportFolder(), "sales_*.csv");
  ASSERT_EQ(customerFiles.size(), 1) << output.toStdString();
  ASSERT_EQ(salesFiles.size(), 1) << output.toStdString();
  const TRecords customers = ReadDelimited(TestSupport::readFile(customerFiles[0]));
  const TRecords sales = ReadDelimited(TestSupport::readFile(salesFiles[0]));
  for (const QStringList& record : customers) EXPECT_EQ(record.size(), 22) << record.join('|').toStdString();
  for (const QStringList& record : sales) EXPECT_EQ(record.size(), 32) << record.join('|').toStdString();

  const QStringList many = RecordOf(customers, Sid(RPro9Demo::kSidManyAddresses));
  ASSERT_EQ(many.size(), 22);
  EXPECT_EQ(many[9], "Springfield");
  EXPECT_EQ(many[10], "IL 62701");   // the state rule keeps what follows the comma
  EXPECT_FALSE(many[21].isEmpty());  // the other active address (number 3)

  const QStringList noMain = RecordOf(customers, Sid(RPro9Demo::kSidNoMainAddress));
  ASSERT_EQ(noMain.size(), 22);
  for (int column : {7, 8, 9, 10, 11, 12, 14, 15}) EXPECT_EQ(noMain[column - 1], "") << column;
  EXPECT_FALSE(noMain[12].isEmpty());  // the e-mail address stays

  const QByteArray raw = TestSupport::readFile(customerFiles[0]);
  EXPECT_FALSE(raw.startsWith("\xEF\xBB\xBF"));
  EXPECT_TRUE(raw.endsWith("\r\n"));

  const auto threeItems = RecordsOf(sales, Sid(RPro9Demo::kInvcThreeItems));
  EXPECT_EQ(threeItems.size(), 3u);
  const auto returned = RecordsOf(sales, Sid(RPro9Demo::kInvcReturn));
  ASSERT_EQ(returned.size(), 1u);
  EXPECT_EQ(returned[0][19], "-2");
  const auto noCustomer = RecordsOf(sales, Sid(RPro9Demo::kInvcNoCustomer));
  ASSERT_FALSE(noCustomer.empty());
  EXPECT_EQ(noCustomer[0][1], "");
  for (int column = 22; column <= 27; ++column) EXPECT_EQ(noCustomer[0][column - 1], "") << column;
  EXPECT_TRUE(RecordsOf(sales, Sid(RPro9Demo::kInvcNoNumber)).empty());

  // The watermark is the run's start, and a second run finds nothing new.
  EXPECT_NE(box.Ini("CustomerFileExport", "LastExportDateTime"), "<missing>");
  EXPECT_NE(box.Ini("CustomerFileExport", "LastExportDateTime"), "");
  ASSERT_EQ(box.RunProgram({"-ExportCustomers"}, &output, TestSupport::poAllOutput), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("No customers found to export")) << output.toStdString();
  EXPECT_EQ(TExportSandbox::Files(box.ExportFolder(), "customers_*.csv").size(), 1);
}

// The mapping options the golden files were made with: UDF and AUX names (customer UDFs
// 11 and 12 are not defined, so "AUX 5" is UDF 13), item UDFs, other addresses.
void UseGoldenMapping(const TExportSandbox& box) {
  const char* settings[][3] = {
      {"CustomerExportOptions", "BirthdayField", "UDF 1 (Birthday)"},
      {"CustomerExportOptions", "AnniversaryField", "UDF 2 (Anniversary)"},
      {"CustomerExportOptions", "PreferredAssocCodeField", "UDF 5 (Pref Assoc Code)"},
      {"CustomerExportOptions", "PreferredAssocNameField", "UDF 6 (Pref Assoc Name)"},
      {"CustomerExportOptions", "SecondaryAssocCodeField", "AUX 1 (VIP)"},
      {"CustomerExportOptions", "SecondaryAssocNameField", "AUX 5 (Anniv Month)"},
      {"CustomerExportOptions", "ExportAllAddresses", "True"},
      {"SalesExportOptions", "SKUField", "UPC"},
      {"SalesExportOptions", "StyleDescField", "UDF 2 (Fabric)"},
      {"SalesExportOptions", "ClassDescField", "AUX 1 (Season)"},
      {"SalesExportOptions", "VendorNameField", "Vendor Name"},
  };
  for (const auto& s : settings) box.SetIni(s[0], s[1], s[2]);
}

std::vector<std::string> SortedLines(const QByteArray& bytes) {
  std::vector<std::string> lines;
  for (const QByteArray& line : bytes.split('\n')) lines.push_back(line.toStdString());
  std::sort(lines.begin(), lines.end());
  return lines;
}

QByteArray Golden(const char* name) {
  return TestSupport::readFile(TestSupport::sourceDir() + "/tests/export/golden/" + name);
}

TEST(ExportEndToEndTest, FilesMatchTheGoldenFiles) {
  TExportSandbox box;
  box.UseSqliteStore(SmallStore());
  UseGoldenMapping(box);
  QString output;
  ASSERT_EQ(box.RunProgram({"-ExportCustomers", "-ExportSales"}, &output, TestSupport::poAllOutput), 0)
      << output.toStdString();
  const QStringList customerFiles = TExportSandbox::Files(box.ExportFolder(), "customers_*.csv");
  const QStringList salesFiles = TExportSandbox::Files(box.ExportFolder(), "sales_*.csv");
  ASSERT_EQ(customerFiles.size(), 1);
  ASSERT_EQ(salesFiles.size(), 1);
  EXPECT_EQ(TestSupport::readFile(customerFiles[0]).toStdString(), Golden("customers.csv").toStdString());
  EXPECT_EQ(TestSupport::readFile(salesFiles[0]).toStdString(), Golden("sales.csv").toStdString());
  // The folders of customers' data are the owner's alone.
  for (const QString& folder : {box.ExportFolder(), box.ArchiveFolder()}) {
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0) << folder.toStdString();
    EXPECT_EQ(info.st_mode & 07777, 0700u) << folder.toStdString();
  }
}

// The same store in the loopback PostgreSQL, read through unixODBC and the PostgreSQL
// ODBC driver: the path an Oracle data source takes. The files must not differ.
TEST(ExportEndToEndTest, PostgresThroughOdbcGivesTheSameFiles) {
  TRPro9TestStore store(TTestBackend::tbPostgreSQL);
  if (!store.Ready()) GTEST_SKIP();
  TExportSandbox box;
  const TIniFile storeIni(store.IniFile());
  for (const QString& key : storeIni.ReadSection("RetailPro9DB"))
    box.SetIni("RetailPro9DB", key, storeIni.ReadString("RetailPro9DB", key, QString()));
  UseGoldenMapping(box);
  QString output;
  ASSERT_EQ(box.RunProgram({"-ExportCustomers", "-ExportSales"}, &output, TestSupport::poAllOutput), 0)
      << output.toStdString();
  const QStringList customerFiles = TExportSandbox::Files(box.ExportFolder(), "customers_*.csv");
  const QStringList salesFiles = TExportSandbox::Files(box.ExportFolder(), "sales_*.csv");
  ASSERT_EQ(customerFiles.size(), 1) << output.toStdString();
  ASSERT_EQ(salesFiles.size(), 1) << output.toStdString();
  // The selections carry no order: another database may return the same lines in another.
  EXPECT_EQ(SortedLines(TestSupport::readFile(customerFiles[0])), SortedLines(Golden("customers.csv")));
  EXPECT_EQ(SortedLines(TestSupport::readFile(salesFiles[0])), SortedLines(Golden("sales.csv")));
}

TEST(ExportUploadTest, FtpDeliversArchivesAndMovesTheWatermark) {
  if (!TestSupport::serverUp(TestSupport::ftp(), "FTP")) GTEST_SKIP();
  TExportSandbox box;
  box.UseSqliteStore(SmallStore());
  const TRemoteFolders folders = MakeRemoteFolders(TestSupport::testBase() + "/ftp/home", "", nullptr);
  UseFtp(box, TestSupport::ftp(), TestSupport::ftp().Port, folders);
  QString output;
  ASSERT_EQ(box.RunProgram({"-ExportCustomers", "-ExportSales"}, &output, TestSupport::poAllOutput), 0)
      << output.toStdString();
  EXPECT_EQ(TExportSandbox::Files(folders.LocalFinal(), "customers_*.csv").size(), 1) << output.toStdString();
  EXPECT_EQ(TExportSandbox::Files(folders.LocalFinal(), "sales_*.csv").size(), 1);
  EXPECT_TRUE(TExportSandbox::Files(folders.LocalTemp(), "*").isEmpty());
  EXPECT_TRUE(TExportSandbox::Files(box.ExportFolder(), "*.csv").isEmpty());
  EXPECT_EQ(TExportSandbox::Files(box.ArchiveFolder(), "*.csv").size(), 2);
  EXPECT_NE(box.Ini("SalesFileExport", "LastExportDateTime"), "<missing>");
  EXPECT_FALSE(output.contains("ftppass"));
  // Plain FTP is named as such once in each export's run, as a warning.
  EXPECT_EQ(
      output.count(QStringLiteral("[WARNING   ] FTP without TLS: the password and the files travel in clear text.")), 2)
      << output.toStdString();
}

TEST(ExportUploadTest, StoppedServerAbortsKeepsFilesAndTheNextRunDelivers) {
  if (!TestSupport::serverUp(TestSupport::ftp(), "FTP")) GTEST_SKIP();
  TExportSandbox box;
  box.UseSqliteStore(SmallStore());
  const TRemoteFolders folders = MakeRemoteFolders(TestSupport::testBase() + "/ftp/home", "", nullptr);
  UseFtp(box, TestSupport::ftp(), ClosedPort(), folders);
  QString output;
  EXPECT_EQ(box.RunProgram({"-ExportCustomers"}, &output, TestSupport::poAllOutput), 1) << output.toStdString();
  EXPECT_EQ(LinesWith(output, "ABORTED: FTP Problem: ").size(), 1) << output.toStdString();
  EXPECT_FALSE(output.contains("FINISHED [Export Customers]"));
  EXPECT_EQ(TExportSandbox::Files(box.ExportFolder(), "customers_*.csv").size(), 1);
  EXPECT_TRUE(TExportSandbox::Files(box.ArchiveFolder(), "*.csv").isEmpty());
  EXPECT_EQ(box.Ini("CustomerFileExport", "LastExportDateTime"), "<missing>");

  box.SetClockOffset(60);  // a new file name: the time stamp has seconds
  box.SetIni("FTP", "Port", QString::number(TestSupport::ftp().Port));
  ASSERT_EQ(box.RunProgram({"-ExportCustomers"}, &output, TestSupport::poAllOutput), 0) << output.toStdString();
  EXPECT_EQ(TExportSandbox::Files(folders.LocalFinal(), "customers_*.csv").size(), 2);
  EXPECT_TRUE(TExportSandbox::Files(box.ExportFolder(), "*.csv").isEmpty());
  EXPECT_NE(box.Ini("CustomerFileExport", "LastExportDateTime"), "<missing>");
}

TEST(ExportUploadTest, SftpRefusesAnUnknownServerKeyUnattendedUnlessPinned) {
  if (!TestSupport::serverUp(TestSupport::sftp(), "SFTP")) GTEST_SKIP();
  TExportSandbox box;
  box.UseSqliteStore(SmallStore());
  const auto server = TestSupport::sftp();
  const TRemoteFolders folders =
      MakeRemoteFolders(TestSupport::testBase() + "/sftp/home/sftptest", "upload/", "sftptest");
  UseFtp(box, server, server.Port, folders);
  box.SetIni("FTP", "UseSFTP", "1");
  QString output;
  EXPECT_EQ(box.RunProgram({"-ExportSales"}, &output, TestSupport::poAllOutput), 1) << output.toStdString();
  EXPECT_EQ(LinesWith(output, "ABORTED: SFTP Problem: ").size(), 1) << output.toStdString();
  EXPECT_TRUE(output.contains("SHA256:")) << output.toStdString();  // the fingerprint to check
  EXPECT_EQ(TExportSandbox::Files(box.ExportFolder(), "sales_*.csv").size(), 1);

  box.SetClockOffset(60);  // a new file name: the time stamp has seconds
  box.SetIni("FTP", "HostKeyFingerprint", HostKeyFingerprints());
  ASSERT_EQ(box.RunProgram({"-ExportSales"}, &output, TestSupport::poAllOutput), 0) << output.toStdString();
  const QStringList delivered = TExportSandbox::Files(folders.LocalFinal(), "sales_*.csv");
  EXPECT_EQ(delivered.size(), 2);
  for (const QString& file : delivered) {
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
  }
  EXPECT_TRUE(TExportSandbox::Files(box.ExportFolder(), "*.csv").isEmpty());
  EXPECT_FALSE(output.contains("sftppass"));
}

TEST(ExportEndToEndTest, UnreachableDatabaseAbortsWithoutMovingTheWatermark) {
  TExportSandbox box;
  box.SetIni("RetailPro9DB", "Driver", "SQLite");
  box.SetIni("RetailPro9DB", "Database", box.DataFolder() + "/missing.db");
  QString output;
  EXPECT_EQ(box.RunProgram({"-ExportCustomers"}, &output, TestSupport::poAllOutput), 1) << output.toStdString();
  EXPECT_EQ(LinesWith(output, "ABORTED: Retail Pro 9 Database error: ").size(), 1) << output.toStdString();
  EXPECT_EQ(box.Ini("CustomerFileExport", "LastExportDateTime"), "<missing>");
  EXPECT_TRUE(TExportSandbox::Files(box.ExportFolder(), "*.csv").isEmpty());
}

// A lookup that fails during the export (here the address table is gone) ends the run
// aborted: no file with empty address columns, and the last-export time stays. The sales
// export looks its addresses up on a connection of its own, so its failure has to come back
// from there.
TEST(ExportEndToEndTest, FailedLookupAbortsWithoutFileOrWatermark) {
  const struct {
    const char* Word;
    const char* Section;
    const char* Name;
  } cases[] = {{"-ExportCustomers", "CustomerFileExport", "Export Customers"},
               {"-ExportSales", "SalesFileExport", "Export Sales"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Word);
    TExportSandbox box;
    TRPro9DemoOptions options = SmallStore();
    options.Customers = 20;
    options.Receipts = 20;
    box.UseSqliteStore(options);
    {
      QSqlDatabase store = QSqlDatabase::addDatabase("QSQLITE", "drop-addresses");
      store.setDatabaseName(box.StoreFile());
      ASSERT_TRUE(store.open());
      ASSERT_TRUE(QSqlQuery(store).exec("DROP TABLE cust_address_v"));
      store.close();
    }
    QSqlDatabase::removeDatabase("drop-addresses");
    box.SetIni(c.Section, "LastExportDateTime", "2020-01-01T00:00:00+00:00");
    QString output;
    EXPECT_EQ(box.RunProgram({c.Word}, &output, TestSupport::poAllOutput), 1) << output.toStdString();
    EXPECT_EQ(LinesWith(output, "ABORTED").size(), 1) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("FINISHED [%1]").arg(QLatin1String(c.Name)))) << output.toStdString();
    EXPECT_TRUE(TExportSandbox::Files(box.ExportFolder(), "*.csv*").isEmpty());
    EXPECT_EQ(box.Ini(c.Section, "LastExportDateTime"), "2020-01-01T00:00:00+00:00");
  }
}

// Sales lines are read a batch ahead of their addresses, and a customer's address may still
// be on its way while the next batch asks for it again. Over many batches of few customers,
// every line must carry the zip of its own receipt's address, as the store has it.
TEST(ExportEndToEndTest, SalesAddressesRightAcrossManyBatches) {
  TExportSandbox box;
  TRPro9DemoOptions options = SmallStore();
  options.Customers = 40;
  options.SalesLines = 15000;
  box.UseSqliteStore(options);
  QHash<QString, QString> zipOfReceipt;
  {
    QSqlDatabase store = QSqlDatabase::addDatabase("QSQLITE", "receipt-zips");
    store.setDatabaseName(box.StoreFile());
    ASSERT_TRUE(store.open());
    QSqlQuery q(store);
    ASSERT_TRUE(
        q.exec("SELECT CAST(i.invc_sid AS TEXT), a.zip FROM invoice_v i"
               "  LEFT JOIN cust_address_v a ON a.cust_sid = i.cust_sid AND a.addr_no = i.addr_no"));
    while (q.next()) zipOfReceipt.insert(q.value(0).toString(), q.value(1).toString());
  }
  QSqlDatabase::removeDatabase("receipt-zips");
  QString output;
  ASSERT_EQ(box.RunProgram({"-ExportSales"}, &output, TestSupport::poAllOutput), 0) << output.toStdString();
  const QStringList salesFiles = TExportSandbox::Files(box.ExportFolder(), "sales_*.csv");
  ASSERT_EQ(salesFiles.size(), 1) << output.toStdString();
  const TRecords sales = ReadDelimited(TestSupport::readFile(salesFiles[0]));
  ASSERT_GT(sales.size(), 12000u);  // four batches at least
  int withZip = 0;
  for (const QStringList& record : sales) {
    ASSERT_TRUE(zipOfReceipt.contains(record[0])) << record.join('|').toStdString();
    EXPECT_EQ(record[26], zipOfReceipt.value(record[0])) << record.join('|').toStdString();
    if (!record[26].isEmpty()) ++withZip;
  }
  EXPECT_GT(withZip, 12000) << withZip;
}

// --- delivery that heals itself ------------------------------------------------------

// One export run's setup on either server, with a file waiting in the export folder as
// an interrupted run leaves it.
class DeliveryTest : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    const bool sftp = GetParam();
    const TestSupport::TServer server = sftp ? TestSupport::sftp() : TestSupport::ftp();
    if (!TestSupport::serverUp(server, sftp ? "SFTP" : "FTP")) GTEST_SKIP();
    FBox.UseSqliteStore(SmallStore());
    FFolders = sftp ? MakeRemoteFolders(TestSupport::testBase() + "/sftp/home/sftptest", "upload/", "sftptest")
                    : MakeRemoteFolders(TestSupport::testBase() + "/ftp/home", "", nullptr);
    UseFtp(FBox, server, server.Port, FFolders);
    if (sftp) {
      FBox.SetIni("FTP", "UseSFTP", "1");
      FBox.SetIni("FTP", "HostKeyFingerprint", HostKeyFingerprints());
    }
    QDir().mkpath(FBox.ArchiveFolder());
    TestSupport::writeFile(Pending(), "pending\r\n");
  }
  QString Pending() const { return FBox.ExportFolder() + "/customers_pending.csv"; }
  QString Record() const { return Pending() + ".delivering"; }
  QString Final() const { return FFolders.LocalFinal() + "/customers_pending.csv"; }
  QString Temp() const { return FFolders.LocalTemp() + "/customers_pending.csv"; }
  // A file on the server as the server's account would have written it.
  void PutRemote(const QString& path, const QByteArray& bytes) const {
    TestSupport::writeFile(path, bytes);
    const passwd* user = GetParam() ? ::getpwnam("sftptest") : nullptr;
    if (user) {
      ASSERT_EQ(::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid), 0);
    }
  }
  int Run(QString& output) const { return FBox.RunProgram({"-ExportCustomers"}, &output, TestSupport::poAllOutput); }

  TExportSandbox FBox;
  TRemoteFolders FFolders;
};

// An upload killed halfway leaves its part in the temporary folder: the next run
// replaces it and delivers.
TEST_P(DeliveryTest, LeftoverInTheTemporaryFolderIsReplaced) {
  PutRemote(Temp(), "pen");
  QString output;
  ASSERT_EQ(Run(output), 0) << output.toStdString();
  EXPECT_EQ(TestSupport::readFile(Final()), "pending\r\n");
  EXPECT_TRUE(TExportSandbox::Files(FFolders.LocalTemp(), "*").isEmpty());
  EXPECT_TRUE(TExportSandbox::Files(FBox.ExportFolder(), "*.csv*").isEmpty());
  EXPECT_TRUE(QFile::exists(FBox.ArchiveFolder() + "/customers_pending.csv"));
}

// A run killed after the move into the upload folder and before the archive: the record
// says the file went out, so it is archived and not sent again.
TEST_P(DeliveryTest, FileMovedByAnInterruptedRunIsArchivedNotSentAgain) {
  TestSupport::writeFile(Record(), "customers_pending.csv\n");
  PutRemote(Final(), "pending\r\n(taken by the receiver's watcher)");
  QString output;
  ASSERT_EQ(Run(output), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("customers_pending.csv was delivered by an earlier run")) << output.toStdString();
  EXPECT_EQ(TestSupport::readFile(Final()), "pending\r\n(taken by the receiver's watcher)");
  EXPECT_TRUE(QFile::exists(FBox.ArchiveFolder() + "/customers_pending.csv"));
  EXPECT_TRUE(TExportSandbox::Files(FBox.ExportFolder(), "*.csv*").isEmpty());
}

// Without a record a file of that name in the upload folder is not ours: with
// OverwriteUploads off it stays, and the error names it.
TEST_P(DeliveryTest, NamesakeInTheUploadFolderIsNotReplaced) {
  PutRemote(Final(), "someone else's");
  QString output;
  EXPECT_EQ(Run(output), 1) << output.toStdString();
  EXPECT_TRUE(output.contains("already holds a file named customers_pending.csv")) << output.toStdString();
  EXPECT_EQ(TestSupport::readFile(Final()), "someone else's");
  EXPECT_TRUE(QFile::exists(Pending()));
  EXPECT_EQ(FBox.Ini("CustomerFileExport", "LastExportDateTime"), "<missing>");

  // Allowed to overwrite, the next run replaces it.
  FBox.SetIni("FTP", "OverwriteUploads", "1");
  ASSERT_EQ(Run(output), 0) << output.toStdString();
  EXPECT_EQ(TestSupport::readFile(Final()), "pending\r\n");
}

// A delivery record vouches only for a move that happened: with the staged copy gone it
// counts as delivered only when the upload folder holds the file; otherwise the file is
// sent again (never archived unsent), with a temporary folder and without one.
TEST_P(DeliveryTest, ARecordCountsOnlyWhenTheUploadFolderHoldsTheFile) {
  struct TCase {
    const char* Name;
    bool TempFolder;
    bool InUploadFolder;  // before the run: the file an interrupted run moved there
    bool Staged;          // before the run: the staged copy an interrupted run left
    bool SentAgain;
  };
  const TCase cases[] = {
      {"moved, then killed before the archive", true, true, false, false},
      {"staged copy emptied out of the temporary folder by an operator", true, false, false, true},
      {"killed before the move", true, false, true, true},
      {"no temporary folder: moved, then killed", false, true, false, false},
      {"no temporary folder: killed before the move", false, false, true, true},
      {"no temporary folder: nothing on the server", false, false, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QFile::remove(Final());
    QFile::remove(Temp());
    QFile::remove(FFolders.LocalFinal() + "/.customers_pending.csv.part");
    QFile::remove(FBox.ArchiveFolder() + "/customers_pending.csv");
    TestSupport::writeFile(Pending(), "pending\r\n");
    TestSupport::writeFile(Record(), "customers_pending.csv\n");
    FBox.SetIni("FTP", "TempUploadPath", c.TempFolder ? FFolders.TempPath : QString());
    if (c.InUploadFolder) PutRemote(Final(), "pending\r\n(moved before the kill)");
    if (c.Staged) PutRemote(c.TempFolder ? Temp() : FFolders.LocalFinal() + "/.customers_pending.csv.part", "pend");
    QString output;
    ASSERT_EQ(Run(output), 0) << output.toStdString();
    EXPECT_EQ(TestSupport::readFile(Final()), c.SentAgain ? "pending\r\n" : "pending\r\n(moved before the kill)")
        << output.toStdString();
    EXPECT_EQ(output.contains("customers_pending.csv was delivered by an earlier run"), !c.SentAgain)
        << output.toStdString();
    EXPECT_TRUE(QFile::exists(FBox.ArchiveFolder() + "/customers_pending.csv"));
    EXPECT_TRUE(TExportSandbox::Files(FBox.ExportFolder(), "*.csv*").isEmpty());
    EXPECT_TRUE(TExportSandbox::Files(FFolders.LocalTemp(), "*").isEmpty());
    EXPECT_FALSE(QFile::exists(FFolders.LocalFinal() + "/.customers_pending.csv.part"));
  }
}

// A move refused for a namesake leaves no record behind: the next run, after the
// namesake is gone, must upload the file rather than take it for delivered.
TEST_P(DeliveryTest, ARefusedMoveTakesItsRecordAway) {
  for (const bool tempFolder : {true, false}) {
    SCOPED_TRACE(tempFolder ? "temporary folder" : "no temporary folder");
    FBox.SetIni("FTP", "TempUploadPath", tempFolder ? FFolders.TempPath : QString());
    // Plain FTP without a temporary folder leaves a namesake to the server's rules.
    if (!tempFolder && !GetParam()) continue;
    TestSupport::writeFile(Pending(), "pending\r\n");
    PutRemote(Final(), "someone else's");
    QString output;
    EXPECT_EQ(Run(output), 1) << output.toStdString();
    EXPECT_TRUE(output.contains("already holds a file named customers_pending.csv")) << output.toStdString();
    EXPECT_EQ(TestSupport::readFile(Final()), "someone else's");
    EXPECT_TRUE(QFile::exists(Pending()));
    EXPECT_FALSE(QFile::exists(Record())) << "a record of a move that did not happen";
    EXPECT_FALSE(QFile::exists(FFolders.LocalFinal() + "/.customers_pending.csv.part"));

    QFile::remove(Final());  // the receiver took its file away
    QFile::remove(Temp());   // and an operator cleaned the temporary folder
    ASSERT_EQ(Run(output), 0) << output.toStdString();
    EXPECT_EQ(TestSupport::readFile(Final()), "pending\r\n") << output.toStdString();
    QFile::remove(Final());
  }
}

// A file whose move into Archive failed went out all the same: the next run archives it
// without sending it again, also when the receiver has taken it from the upload folder.
// The move is made to fail by a dead link of the archived file's name in the way.
TEST_P(DeliveryTest, FileWhoseArchiveMoveFailedIsNotSentAgain) {
  const QString inTheWay = FBox.ArchiveFolder() + "/customers_pending.csv";
  ASSERT_TRUE(QFile::link("/nonexistent-folder/customers_pending.csv", inTheWay));
  QString output;
  Run(output);
  EXPECT_TRUE(output.contains("Could not move")) << output.toStdString();
  ASSERT_EQ(TestSupport::readFile(Final()), "pending\r\n") << output.toStdString();
  ASSERT_TRUE(QFile::exists(Pending()));
  EXPECT_TRUE(QFile::exists(Record()));

  QFile::remove(Final());  // the receiver took its file
  ASSERT_TRUE(QFile::remove(inTheWay));
  FBox.SetClockOffset(60);  // the new run's own file gets a new name
  ASSERT_EQ(Run(output), 0) << output.toStdString();
  EXPECT_TRUE(
      output.contains("customers_pending.csv was delivered by an earlier run; it is archived now without "
                      "sending it again"))
      << output.toStdString();
  EXPECT_FALSE(QFile::exists(Final())) << "sent again: " << output.toStdString();
  EXPECT_EQ(TestSupport::readFile(FBox.ArchiveFolder() + "/customers_pending.csv"), "pending\r\n");
  EXPECT_TRUE(TExportSandbox::Files(FBox.ExportFolder(), "customers_*").isEmpty());
}

// A record that says the move happened is enough: the file is archived without asking the
// server, even one that cannot be reached; a record from before the mark existed (the
// file's name alone) still needs the server's word.
TEST_P(DeliveryTest, RecordOfAMoveDoneArchivesWithoutTheServer) {
  FBox.SetIni("FTP", "Port", QString::number(ClosedPort()));
  struct TCase {
    const char* Name;
    QByteArray Record;
    bool Archived;
  } const cases[] = {
      {"marked delivered", "customers_pending.csv\ndelivered\t/final/customers_pending.csv\n", true},
      {"file name alone", "customers_pending.csv\n", false},
      {"marked, but for another file", "customers_other.csv\ndelivered\t/final/customers_other.csv\n", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QFile::remove(FBox.ArchiveFolder() + "/customers_pending.csv");
    TestSupport::writeFile(Pending(), "pending\r\n");
    TestSupport::writeFile(Record(), c.Record);
    QString output;
    Run(output);
    EXPECT_EQ(QFile::exists(FBox.ArchiveFolder() + "/customers_pending.csv"), c.Archived) << output.toStdString();
    EXPECT_EQ(QFile::exists(Pending()), !c.Archived);
    EXPECT_EQ(QFile::exists(Record()), !c.Archived);
    EXPECT_FALSE(QFile::exists(Final()));
  }
}

INSTANTIATE_TEST_SUITE_P(Protocols, DeliveryTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "SFTP" : "FTP"; });

// An FTP listing with a line of no known form (here a file whose name holds a line break)
// may hide the very file looked for: the check fails the run with that reason, instead
// of taking the file for delivered.
TEST(ExportUploadTest, AnUnreadableListingFailsTheDeliveryCheck) {
  if (!TestSupport::serverUp(TestSupport::ftp(), "FTP")) GTEST_SKIP();
  TExportSandbox box;
  const TRemoteFolders folders = UseSmallStoreAndFtp(box);
  const QString pending = box.ExportFolder() + "/customers_pending.csv";
  TestSupport::writeFile(pending, "pending\r\n");
  TestSupport::writeFile(pending + ".delivering", "customers_pending.csv\n");
  TestSupport::writeFile(folders.LocalTemp() + "/odd\nname.csv", "x");
  TestSupport::writeFile(folders.LocalFinal() + "/odd\nname.csv", "x");
  QString output;
  EXPECT_EQ(box.RunProgram({"-ExportCustomers"}, &output, TestSupport::poAllOutput), 1) << output.toStdString();
  EXPECT_TRUE(output.contains("\"name.csv\"")) << "the line is named: " << output.toStdString();
  EXPECT_FALSE(output.contains("was delivered by an earlier run")) << output.toStdString();
  EXPECT_TRUE(QFile::exists(pending));
  EXPECT_FALSE(QFile::exists(box.ArchiveFolder() + "/customers_pending.csv"));
  EXPECT_EQ(box.Ini("CustomerFileExport", "LastExportDateTime"), "<missing>");
}

// A batch cut short by an error (here a listing line of no known form, met while checking
// a later file's record) archives the files it delivered before the error: a later run
// would otherwise send them again once the receiver has taken them.
TEST(ExportUploadTest, FilesDeliveredBeforeTheBatchIsCutAreArchived) {
  if (!TestSupport::serverUp(TestSupport::ftp(), "FTP")) GTEST_SKIP();
  TExportSandbox box;
  const TRemoteFolders folders = UseSmallStoreAndFtp(box);
  const QString first = box.ExportFolder() + "/customers_a.csv";
  const QString second = box.ExportFolder() + "/customers_b.csv";
  TestSupport::writeFile(first, "first\r\n");
  TestSupport::writeFile(second, "second\r\n");
  TestSupport::writeFile(second + ".delivering", "customers_b.csv\n");
  TestSupport::writeFile(folders.LocalTemp() + "/odd\nname.csv", "x");
  QString output;
  EXPECT_EQ(box.RunProgram({"-ExportCustomers"}, &output, TestSupport::poAllOutput), 1) << output.toStdString();
  ASSERT_EQ(TestSupport::readFile(folders.LocalFinal() + "/customers_a.csv"), "first\r\n") << output.toStdString();
  EXPECT_EQ(TestSupport::readFile(box.ArchiveFolder() + "/customers_a.csv"), "first\r\n") << output.toStdString();
  EXPECT_FALSE(QFile::exists(first + ".delivering"));
  EXPECT_TRUE(QFile::exists(second)) << "not delivered, kept for the next run";
  EXPECT_EQ(box.Ini("CustomerFileExport", "LastExportDateTime"), "<missing>");
}

// What a killed run leaves in the export folder goes at the start of the next run; the
// new file never replaces one of the same name.
TEST(ExportEndToEndTest, LeftoversOfAKilledRunAreRemoved) {
  TExportSandbox box;
  box.UseSqliteStore(SmallStore());
  QDir().mkpath(box.ExportFolder());
  TestSupport::writeFile(box.ExportFolder() + "/customers_2024-01-01_000000.csv.part", "half");
  TestSupport::writeFile(box.ExportFolder() + "/customers_gone.csv.delivering", "customers_gone.csv\n");
  TestSupport::writeFile(box.ExportFolder() + "/sales_other.csv.part", "not this export's");
  QString output;
  ASSERT_EQ(box.RunProgram({"-ExportCustomers"}, &output, TestSupport::poAllOutput), 0) << output.toStdString();
  EXPECT_EQ(TExportSandbox::Files(box.ExportFolder(), "customers*"),
            TExportSandbox::Files(box.ExportFolder(), "customers_*.csv"));
  EXPECT_EQ(TExportSandbox::Files(box.ExportFolder(), "customers_*.csv").size(), 1);
  EXPECT_TRUE(QFile::exists(box.ExportFolder() + "/sales_other.csv.part"));
}

// The end of a run writes the last-export time alone: nothing else of the section is
// written back over what the configuration page may have saved meanwhile.
TEST(ExportEndToEndTest, EndOfRunWritesOnlyTheLastExportTime) {
  TExportSandbox box;
  box.UseSqliteStore(SmallStore());
  box.SetIni("CustomerFileExport", "UploadAfter", "False");
  QString output;
  ASSERT_EQ(box.RunProgram({"-ExportCustomers"}, &output, TestSupport::poAllOutput), 0) << output.toStdString();
  EXPECT_EQ(TIniFile(box.IniFile()).ReadSection("CustomerFileExport"),
            QStringList({"UploadAfter", "LastExportDateTime"}));
}

// A last-export time that cannot be saved fails the run with the reason: the next run
// would otherwise send everything again without anyone knowing why.
TEST(ExportEndToEndTest, FailedLastExportSaveFailsTheRun) {
  TExportSandbox box;
  box.UseSqliteStore(SmallStore());
  QFile::remove(box.IniFile() + ".lock");
  ASSERT_TRUE(QDir().mkpath(box.IniFile() + ".lock"));  // no writer can take the file's lock
  QString output;
  EXPECT_EQ(box.RunProgram({"-ExportCustomers"}, &output, TestSupport::poAllOutput), 1) << output.toStdString();
  EXPECT_EQ(LinesWith(output, "ABORTED: Could not save the last export time: ").size(), 1) << output.toStdString();
  EXPECT_FALSE(output.contains("FINISHED [Export Customers]"));
  QDir(box.IniFile() + ".lock").removeRecursively();
  EXPECT_EQ(box.Ini("CustomerFileExport", "LastExportDateTime"), "<missing>");
}

// After a successful run the export's archived files older than PurgeArchiveAfterDays
// go, each named in the log; other files of the archive stay; 0 keeps everything.
TEST(ExportEndToEndTest, SuccessfulRunPurgesTheArchive) {
  TExportSandbox box;
  box.UseSqliteStore(SmallStore());
  QDir().mkpath(box.ArchiveFolder());
  auto aged = [&](const QString& name, int days) {
    const QString path = box.ArchiveFolder() + "/" + name;
    TestSupport::writeFile(path, "x");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime));
  };
  aged("customers_old.csv", 11);
  aged("customers_recent.csv", 9);
  aged("sales_old.csv", 11);
  box.SetIni("CustomerFileExport", "PurgeArchiveAfterDays", "0");
  QString output;
  ASSERT_EQ(box.RunProgram({"-ExportCustomers"}, &output, TestSupport::poAllOutput), 0) << output.toStdString();
  EXPECT_TRUE(QFile::exists(box.ArchiveFolder() + "/customers_old.csv"));

  box.SetIni("CustomerFileExport", "PurgeArchiveAfterDays", "10");
  ASSERT_EQ(box.RunProgram({"-ExportCustomers"}, &output, TestSupport::poAllOutput), 0) << output.toStdString();
  EXPECT_FALSE(QFile::exists(box.ArchiveFolder() + "/customers_old.csv"));
  EXPECT_TRUE(QFile::exists(box.ArchiveFolder() + "/customers_recent.csv"));
  EXPECT_TRUE(QFile::exists(box.ArchiveFolder() + "/sales_old.csv"));
  EXPECT_TRUE(output.contains("Purged: " + box.ArchiveFolder() + "/customers_old.csv")) << output.toStdString();
}

}  // namespace
