// The operating options with the real program and module: --check against the demo store
// and the loopback servers, the run record and --status after each outcome, --dry-run
// and --since.
#include "framework/uDateTime.h"
#include "rpro9/demo/uRPro9DemoStore.h"
#include "tests/export/ExportSandbox.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>

namespace {

TRPro9DemoOptions TinyStore() {
  TRPro9DemoOptions options;
  options.Customers = 5;
  options.Receipts = 5;
  options.Items = 3;
  options.Today = QDate(2024, 3, 5);
  return options;
}

// A tiny demo store, uploads to the test FTP server at port into new folders.
TRemoteFolders UseTinyStoreAndFtp(const TExportSandbox& box, int port) {
  box.UseSqliteStore(TinyStore());
  const TRemoteFolders folders = MakeRemoteFolders(TestSupport::testBase() + "/ftp/home", "", nullptr);
  UseFtp(box, TestSupport::ftp(), port, folders);
  return folders;
}

// The run record sits in the sandbox's data folder; the tests read it directly and also through
// --status, and --check must never create it.
QString RunRecordFile(const TExportSandbox& box) { return box.DataFolder() + "/last-run.json"; }

// The entry of one integration in last-run.json.
QJsonObject RunRecordOf(const TExportSandbox& box, const QString& key) {
  // No check on the parse: invalid or missing JSON gives an empty document, and each value()
  // lookup of an absent key falls through to an empty object. A missing entry therefore reads as
  // an empty QJsonObject, which the dry-run test relies on to show that no real-run entry was
  // written.
  const QJsonDocument document = QJsonDocument::fromJson(TestSupport::readFile(RunRecordFile(box)));
  return document.object().value("integrations").toObject().value(key).toObject();
}

// Counts newline characters, so a final line without a trailing newline is not counted. The tests
// compare this count with recordsExported, one record per line of the delivered or preview file.
int LineCount(const QString& file) { return TestSupport::readFile(file).count('\n'); }

// One row of a --check table: a trace name, a change made to the sandbox after the store is set
// up, the expected exit code and one line the output must contain.
struct TCheckCase {
  const char* Name;
  // A std::function lets rows hold captureless lambdas here and, in the proxy test, lambdas that
  // capture useProxy by reference.
  std::function<void(const TExportSandbox&)> Setup;
  int ExitCode;
  const char* Expected;  // a line of the output that must be there
};

}  // namespace

TEST(CheckOptionTest, PassesOnTheDemoStoreAndNamesEachFailure) {
  const std::vector<TCheckCase> cases = {
      {"demo store", [](const TExportSandbox&) {}, 0, "OK    Database: connected (SQLite), subsidiary 1 found"},
      {"missing store file",
       [](const TExportSandbox& box) { box.SetIni("RetailPro9DB", "Database", box.DataFolder() + "/missing.db"); }, 1,
       "/missing.db\" does not exist"},
      {"unknown driver", [](const TExportSandbox& box) { box.SetIni("RetailPro9DB", "Driver", "Oracle9"); }, 1,
       "FAIL  Database: Unknown database driver \"Oracle9\""},
      {"unknown subsidiary", [](const TExportSandbox& box) { box.SetIni("RetailPro9DB", "SBSNum", "99"); }, 1,
       "the subsidiary 99 is not in the database"},
      {"empty host with upload on",
       [](const TExportSandbox& box) { box.SetIni("CustomerFileExport", "UploadAfter", "True"); }, 1,
       "FAIL  FTP server settings: No server is set"},
      {"port out of range",
       [](const TExportSandbox& box) {
         box.SetIni("CustomerFileExport", "UploadAfter", "True");
         box.SetIni("FTP", "HostName", "127.0.0.1");
         box.SetIni("FTP", "Port", "70000");
       },
       1, "The port 70000 is out of range"},
      {"key login without a key file",
       [](const TExportSandbox& box) {
         box.SetIni("SalesFileExport", "UploadAfter", "True");
         box.SetIni("FTP", "HostName", "127.0.0.1");
         box.SetIni("FTP", "UseSFTP", "1");
         box.SetIni("FTP", "UseSFTPAuthKeys", "1");
       },
       1, "127.0.0.1.key, which does not exist"},
      {"no settings file", [](const TExportSandbox& box) { QFile::remove(box.IniFile()); }, 1, "FAIL  Settings file: "},
  };
  // Each case builds a fresh sandbox, so an ini change or a removed settings file in one row
  // cannot leak into the next.
  for (const TCheckCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TExportSandbox box;
    box.UseSqliteStore(TinyStore());
    // Setup runs after UseSqliteStore, so its RetailPro9DB, FTP or export keys override what the
    // store wrote, and removing the ini comes last.
    c.Setup(box);
    QString output;
    EXPECT_EQ(box.RunProgram({"--check"}, &output, TestSupport::poAllOutput), c.ExitCode) << output.toStdString();
    EXPECT_TRUE(output.contains(c.Expected)) << output.toStdString();
    // Whatever fails, even the FTP settings or the ini file, the output still holds exactly one
    // "Database: " line, because both exports share one database check.
    EXPECT_EQ(LinesWith(output, "Database: ").size(), 1u) << "the shared database is checked once";
    // Nothing was exported or recorded.
    EXPECT_TRUE(TExportSandbox::Files(box.ExportFolder(), "*").isEmpty());
    EXPECT_FALSE(QFile::exists(RunRecordFile(box)));
    // --check never saves a watermark; "<missing>" is the text the tests compare against when the
    // key was never written.
    EXPECT_EQ(box.Ini("CustomerFileExport", "LastExportDateTime"), "<missing>");
  }
}

TEST(CheckOptionTest, LogsInToTheServerAndWritesItsFolders) {
  // The test skips rather than fails when the loopback FTP server is not reachable.
  if (!TestSupport::serverUp(TestSupport::ftp(), "FTP")) GTEST_SKIP();
  TExportSandbox box;
  const TRemoteFolders folders = UseTinyStoreAndFtp(box, TestSupport::ftp().Port);
  QString output;
  EXPECT_EQ(box.RunProgram({"--check"}, &output, TestSupport::poAllOutput), 0) << output.toStdString();
  EXPECT_EQ(LinesWith(output, "OK    FTP server: logged in to 127.0.0.1").size(), 1u) << output.toStdString();
  // --check writes something to the server to prove the folders are writable. Afterwards both the
  // final and the temporary folders must be empty again.
  EXPECT_TRUE(TExportSandbox::Files(folders.LocalFinal(), "*").isEmpty()) << "the probe file is removed";
  EXPECT_TRUE(TExportSandbox::Files(folders.LocalTemp(), "*").isEmpty());
  // The FTP password must not be echoed in any check output.
  EXPECT_FALSE(output.contains("ftppass"));

  // A subfolder of the real upload path that was never made; the server check fails with a single
  // FAIL line, not one per export.
  box.SetIni("FTP", "UploadPath", folders.FinalPath + "/missing");
  EXPECT_EQ(box.RunProgram({"--check"}, &output, TestSupport::poAllOutput), 1) << output.toStdString();
  EXPECT_EQ(LinesWith(output, "FAIL  FTP server: ").size(), 1u) << output.toStdString();

  box.SetIni("FTP", "UploadPath", folders.FinalPath);
  // Same folders, but a port nothing listens on, so the login itself fails.
  box.SetIni("FTP", "Port", QString::number(ClosedPort()));
  EXPECT_EQ(box.RunProgram({"--check"}, &output, TestSupport::poAllOutput), 1) << output.toStdString();
  EXPECT_EQ(LinesWith(output, "FAIL  FTP server: ").size(), 1u) << output.toStdString();
  EXPECT_FALSE(output.contains("ftppass"));
}

// A proxy is a line of its own before the server's; its refusal and settings that cannot
// work through it are named as such.
TEST(CheckOptionTest, ShowsTheProxyAsALineOfItsOwn) {
  const TestSupport::TServer proxy = TestSupport::tinyproxy();
  if (!TestSupport::serverUp(TestSupport::ftp(), "FTP") || !TestSupport::serverUp(proxy, "tinyproxy")) GTEST_SKIP();
  const auto useProxy = [&proxy](const TExportSandbox& box, const char* type, const char* password) {
    box.SetIni("FTP", "ProxyType", type);
    box.SetIni("FTP", "ProxyHost", proxy.Host);
    box.SetIni("FTP", "ProxyPort", QString::number(proxy.Port));
    box.SetIni("FTP", "ProxyUserName", proxy.User);
    box.SetIni("FTP", "ProxyPassword", QString::fromLatin1(QByteArray(password).toBase64()));
  };
  const std::vector<TCheckCase> cases = {
      {"through the proxy", [&](const TExportSandbox& box) { useProxy(box, "HTTP", "proxypass"); }, 0,
       "OK    Proxy: the HTTP proxy 127.0.0.1:"},
      {"wrong proxy password", [&](const TExportSandbox& box) { useProxy(box, "HTTP", "wrong-proxy-password"); }, 1,
       "FAIL  Proxy: The HTTP proxy 127.0.0.1:"},
      {"active mode",
       [&](const TExportSandbox& box) {
         useProxy(box, "HTTP", "proxypass");
         box.SetIni("FTP", "PassiveMode", "0");
       },
       1, "FAIL  FTP server settings: Active FTP mode cannot work through the HTTP proxy"},
      {"unknown proxy type", [&](const TExportSandbox& box) { useProxy(box, "SOCKS4", "proxypass"); }, 1,
       "FAIL  FTP server settings: ProxyType \"SOCKS4\""},
  };
  for (const TCheckCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TExportSandbox box;
    const TRemoteFolders folders = UseTinyStoreAndFtp(box, TestSupport::ftp().Port);
    c.Setup(box);
    QString output;
    EXPECT_EQ(box.RunProgram({"--check"}, &output, TestSupport::poAllOutput), c.ExitCode) << output.toStdString();
    EXPECT_EQ(LinesWith(output, QString::fromUtf8(c.Expected)).size(), 1u) << output.toStdString();
    // The server login line appears only when the row passes. A proxy refusal or a setting that
    // cannot work through the proxy stops the check before the server is logged in to.
    EXPECT_EQ(LinesWith(output, "OK    FTP server: logged in").size(), c.ExitCode == 0 ? 1u : 0u)
        << output.toStdString();
    EXPECT_FALSE(output.contains("proxypass") || output.contains("wrong-proxy-password")) << output.toStdString();
    EXPECT_TRUE(TExportSandbox::Files(folders.LocalFinal(), "*").isEmpty());
  }
}

TEST(CheckOptionTest, RefusesAnUnknownSftpServerKeyUntilItIsPinned) {
  if (!TestSupport::serverUp(TestSupport::sftp(), "SFTP")) GTEST_SKIP();
  TExportSandbox box;
  box.UseSqliteStore(TinyStore());
  const auto server = TestSupport::sftp();
  const TRemoteFolders folders =
      MakeRemoteFolders(TestSupport::testBase() + "/sftp/home/sftptest", "upload/", "sftptest");
  UseFtp(box, server, server.Port, folders);
  box.SetIni("FTP", "UseSFTP", "1");
  QString output;
  // No HostKeyFingerprint is set yet, so the server's key is unknown and the check fails on the
  // SFTP server line.
  EXPECT_EQ(box.RunProgram({"--check"}, &output, TestSupport::poAllOutput), 1) << output.toStdString();
  EXPECT_EQ(LinesWith(output, "FAIL  SFTP server: ").size(), 1u) << output.toStdString();
  // Once the fingerprints are pinned in the ini, the same check passes and still leaves nothing in
  // the upload folder.
  box.SetIni("FTP", "HostKeyFingerprint", HostKeyFingerprints());
  EXPECT_EQ(box.RunProgram({"--check"}, &output, TestSupport::poAllOutput), 0) << output.toStdString();
  EXPECT_TRUE(TExportSandbox::Files(folders.LocalFinal(), "*").isEmpty());
  EXPECT_FALSE(output.contains("sftppass"));
}

TEST(RunRecordTest, EachRunReplacesItsEntryAndStatusTellsTheOutcome) {
  if (!TestSupport::serverUp(TestSupport::ftp(), "FTP")) GTEST_SKIP();
  TExportSandbox box;
  // The folders are real but the port is closed, so the first export writes its file and then
  // fails to upload it.
  const TRemoteFolders folders = UseTinyStoreAndFtp(box, ClosedPort());
  QString output;
  // Before any run, --status exits 1 and says nothing is recorded.
  EXPECT_EQ(box.RunProgram({"--status"}, &output, TestSupport::poAllOutput), 1);
  EXPECT_TRUE(output.contains("No run recorded yet")) << output.toStdString();

  // A failed upload: the entry says why, and the watermark stayed.
  EXPECT_EQ(box.RunProgram({"-ExportCustomers"}, &output, TestSupport::poAllOutput), 1) << output.toStdString();
  QJsonObject customers = RunRecordOf(box, "Export Customers");
  EXPECT_EQ(customers.value("status").toString(), "ABORTED");
  EXPECT_TRUE(customers.value("abortReason").toString().startsWith("FTP Problem: ")) << output.toStdString();
  // The file was written but not delivered; it stays waiting in the export folder for the next
  // run.
  EXPECT_EQ(customers.value("filesWritten").toInt(), 1);
  EXPECT_EQ(customers.value("filesDelivered").toInt(), 0);
  // This was the first run, so there is no watermark before it. Because the run aborted, none is
  // saved after it either.
  EXPECT_TRUE(customers.value("watermarkBefore").isNull());
  EXPECT_TRUE(customers.value("watermarkAfter").isNull());
  EXPECT_EQ(box.RunProgram({"--status"}, &output, TestSupport::poAllOutput), 1) << output.toStdString();
  EXPECT_EQ(LinesWith(output, "ABORTED").size(), 1u) << output.toStdString();

  // The next run delivers the waiting file and its own; each entry is replaced alone.
  box.SetClockOffset(60);  // a new file name: the time stamp has seconds
  // Back to the working port: the next run must upload both the file left waiting and its own.
  box.SetIni("FTP", "Port", QString::number(TestSupport::ftp().Port));
  ASSERT_EQ(box.RunProgram({"-ExportCustomers", "-ExportSales"}, &output, TestSupport::poAllOutput), 0)
      << output.toStdString();
  const QStringList delivered = TExportSandbox::Files(folders.LocalFinal(), "customers_*.csv");
  // Two customer files arrive: the one from the aborted run and the one from this run.
  ASSERT_EQ(delivered.size(), 2);
  customers = RunRecordOf(box, "Export Customers");
  EXPECT_EQ(customers.value("status").toString(), "FINISHED");
  EXPECT_EQ(customers.value("abortReason").toString(), "");
  // Compared with the last file listed; the record counts only the records this run exported, not
  // the earlier waiting file.
  EXPECT_EQ(customers.value("recordsExported").toInt(), LineCount(delivered.last()));
  EXPECT_EQ(customers.value("filesWritten").toInt(), 1);
  // One file written by this run, but two delivered, because delivery includes the file the
  // aborted run left behind.
  EXPECT_EQ(customers.value("filesDelivered").toInt(), 2);
  // Still null: the aborted run saved no watermark, so this run started without one.
  EXPECT_TRUE(customers.value("watermarkBefore").isNull());
  EXPECT_FALSE(customers.value("watermarkAfter").isNull());
  // Both are ISO-style text, so comparing them as strings follows time order.
  EXPECT_LE(customers.value("started").toString(), customers.value("ended").toString());
  EXPECT_EQ(RunRecordOf(box, "Export Sales").value("status").toString(), "FINISHED");
  EXPECT_EQ(box.RunProgram({"--status"}, &output, TestSupport::poAllOutput), 0) << output.toStdString();
  EXPECT_EQ(LinesWith(output, "FINISHED").size(), 2u) << output.toStdString();
  // The record is written through a temporary file beside it, and none may remain after the run.
  EXPECT_TRUE(TExportSandbox::Files(box.DataFolder(), "last-run.json?*").isEmpty()) << "no temporary file left";

  // A damaged record is reported, and the next run writes a good one.
  TestSupport::writeFile(RunRecordFile(box), "{ not json");
  EXPECT_EQ(box.RunProgram({"--status"}, &output, TestSupport::poAllOutput), 1);
  EXPECT_TRUE(output.contains("damaged")) << output.toStdString();
  box.SetIni("FTP", "Port", QString::number(TestSupport::ftp().Port));
  ASSERT_EQ(box.RunProgram({"-ExportCustomers"}, &output, TestSupport::poAllOutput), 0) << output.toStdString();
  EXPECT_EQ(box.RunProgram({"--status"}, &output, TestSupport::poAllOutput), 0) << output.toStdString();
}

TEST(DryRunTest, WritesOnlyAPreviewAndSaysSoFirstAndLast) {
  if (!TestSupport::serverUp(TestSupport::ftp(), "FTP")) GTEST_SKIP();
  TExportSandbox box;
  const TRemoteFolders folders = UseTinyStoreAndFtp(box, TestSupport::ftp().Port);
  QString output;
  // The option order is swapped between the two dry runs, so --dry-run is accepted before or after
  // the export option.
  ASSERT_EQ(box.RunProgram({"--dry-run", "-ExportCustomers"}, &output, TestSupport::poAllOutput), 0)
      << output.toStdString();
  box.SetClockOffset(60);  // a new file name: the time stamp has seconds
  ASSERT_EQ(box.RunProgram({"-ExportCustomers", "--dry-run"}, &output, TestSupport::poAllOutput), 0)
      << output.toStdString();

  const QStringList previews = TExportSandbox::Files(box.ExportFolder() + "/Preview", "customers_*.csv");
  // Two dry runs with different time stamps leave one preview, because each dry run removes the
  // previous one.
  EXPECT_EQ(previews.size(), 1) << "each dry run replaces the preview";
  EXPECT_TRUE(TExportSandbox::Files(box.ExportFolder(), "*.csv").isEmpty());
  EXPECT_TRUE(TExportSandbox::Files(box.ArchiveFolder(), "*.csv").isEmpty());
  EXPECT_TRUE(TExportSandbox::Files(folders.LocalFinal(), "*").isEmpty()) << "nothing uploaded";
  // A dry run saves no watermark.
  EXPECT_EQ(box.Ini("CustomerFileExport", "LastExportDateTime"), "<missing>");

  // The run's lines begin and end with the dry-run notice (after the start-up banner,
  // before the close-down line).
  QStringList runLines = output.split('\n', Qt::SkipEmptyParts);
  // LinesWith returns an empty list when nothing matches. value(0) then yields an empty string,
  // indexOf gives -1 and the start becomes 0. Otherwise the run's lines begin just after the
  // "Version: " banner line.
  const qsizetype firstRunLine = runLines.indexOf(LinesWith(output, "Version: ").value(0)) + 1;
  // Drops the banner lines and the single close-down line at the end. For example, 10 lines with
  // the first run line at 3 keep the 6 lines from 3 to 8.
  runLines = runLines.mid(firstRunLine, runLines.size() - firstRunLine - 1);
  ASSERT_FALSE(runLines.isEmpty()) << output.toStdString();
  EXPECT_TRUE(runLines.first().contains("DRY RUN: ")) << output.toStdString();
  EXPECT_TRUE(runLines.last().contains("DRY RUN ended: ")) << output.toStdString();

  // A dry run records itself under its own key, separate from the real export's entry.
  const QJsonObject entry = RunRecordOf(box, "Export Customers (dry run)");
  EXPECT_EQ(entry.value("status").toString(), "FINISHED");
  EXPECT_EQ(entry.value("recordsExported").toInt(), LineCount(previews[0]));
  EXPECT_TRUE(RunRecordOf(box, "Export Customers").isEmpty()) << "a dry run is no real run";
}

TEST(SinceOptionTest, ResendsOnceAndRefusesDatesThatCannotBeMeant) {
  TExportSandbox box;
  box.UseSqliteStore(TinyStore());
  QString output;
  ASSERT_EQ(box.RunProgram({"-ExportCustomers"}, &output, TestSupport::poAllOutput), 0) << output.toStdString();
  // The first run, with no watermark, exports every customer; that total is the yardstick for the
  // --since run below.
  const int all = RunRecordOf(box, "Export Customers").value("recordsExported").toInt();
  ASSERT_GT(all, 0);
  ASSERT_EQ(box.RunProgram({"-ExportCustomers"}, &output, TestSupport::poAllOutput), 0) << output.toStdString();
  EXPECT_EQ(RunRecordOf(box, "Export Customers").value("recordsExported").toInt(), 0) << "nothing changed since";

  const QString watermark = box.Ini("CustomerFileExport", "LastExportDateTime");
  const int filesBefore = TExportSandbox::Files(box.ExportFolder(), "*.csv").size();
  // Four argument lists the program must refuse with exit 2 before any export starts. A far-future
  // date is refused, and so is --since given as "--since=yesterday". So are --since with no value
  // and --since without an export option.
  const QStringList refused[] = {{"--since", "2999-01-01", "-ExportCustomers"},
                                 {"--since=yesterday", "-ExportCustomers"},
                                 {"-ExportCustomers", "--since"},
                                 {"--since", "2020-01-01"}};
  for (const QStringList& arguments : refused) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    EXPECT_EQ(box.RunProgram(arguments, &output, TestSupport::poAllOutput), 2) << output.toStdString();
    EXPECT_TRUE(output.contains("Nothing was run.")) << output.toStdString();
    EXPECT_FALSE(output.contains("STARTED")) << output.toStdString();
  }
  // The refused runs moved neither the watermark nor the export files.
  EXPECT_EQ(box.Ini("CustomerFileExport", "LastExportDateTime"), watermark);
  EXPECT_EQ(TExportSandbox::Files(box.ExportFolder(), "*.csv").size(), filesBefore);

  // The saved time an hour back, as if the last run were that long ago: the database's
  // clock has whole seconds, and this run may start in the same second as the last.
  const std::optional<TDateTime> saved = DateTime::FromIso8601(watermark);
  ASSERT_TRUE(saved.has_value()) << watermark.toStdString();
  // 1.0/24 of a day is one hour, so the saved time lies clearly before the run's start, whatever
  // second it begins in.
  const QString hourAgo = DateTime::ToIso8601(*saved - 1.0 / 24);
  box.SetIni("CustomerFileExport", "LastExportDateTime", hourAgo);
  // --since 2000-01-01 lies before the saved time, so it is accepted and takes the export back to
  // everything.
  ASSERT_EQ(box.RunProgram({"--since", "2000-01-01", "-ExportCustomers"}, &output, TestSupport::poAllOutput), 0)
      << output.toStdString();
  const QJsonObject entry = RunRecordOf(box, "Export Customers");
  EXPECT_EQ(entry.value("recordsExported").toInt(), all) << "everything again";
  EXPECT_GT(entry.value("watermarkAfter").toString(), entry.value("watermarkBefore").toString())
      << "afterwards the watermark is the run's start";
  // Both are ISO text, so the string comparison follows time order; the new watermark is not
  // earlier than the one saved before the hour was taken off.
  EXPECT_GE(box.Ini("CustomerFileExport", "LastExportDateTime"), watermark) << "not before the last run's start";
  ASSERT_EQ(box.RunProgram({"-ExportCustomers"}, &output, TestSupport::poAllOutput), 0) << output.toStdString();
  // A plain run afterwards exports nothing, because --since applied to one run only and the
  // watermark moved on.
  EXPECT_EQ(RunRecordOf(box, "Export Customers").value("recordsExported").toInt(), 0) << "a one-off";
}
