// Window mode with the real module and the real SFTP server, whose key this program does
// not know yet: the run asks whether to trust it. A termination request while the
// question is on screen withdraws it as answered no, the run ends canceled and the
// process exits, with nothing delivered.
#include "rpro9/demo/uRPro9DemoStore.h"
#include "tests/export/ExportSandbox.h"
#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QProcess>

namespace {

// Long enough for the window to start and for any stop; a program still going then hangs.
constexpr int kHangMs = 60000;
const QString kWatermark = QStringLiteral("2020-01-01T00:00:00+00:00");

TEST(ExportWindowTest, TerminationWhileTheHostKeyQuestionIsOpenCancelsTheRun) {
  const TestSupport::TServer server = TestSupport::sftp();
  if (!TestSupport::serverUp(server, "SFTP")) GTEST_SKIP();
  TExportSandbox box;
  TRPro9DemoOptions options;
  options.Customers = 20;
  options.Receipts = 0;
  options.Today = QDate(2024, 3, 5);
  box.UseSqliteStore(options);
  const TRemoteFolders folders =
      MakeRemoteFolders(TestSupport::testBase() + "/sftp/home/sftptest", "upload/", "sftptest");
  UseFtp(box, server, server.Port, folders);
  box.SetIni("FTP", "UseSFTP", "1");  // and no pinned key: the server's key is unknown
  box.SetIni("CustomerFileExport", "LastExportDateTime", kWatermark);

  QProcess program;
  QProcessEnvironment environment = box.ProgramEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(environment);
  program.start(TestSupport::buildDir() + "/tests/export/quayhost_window_driver",
                {box.ProgramFile(), QStringLiteral("Export Customers")});
  ASSERT_TRUE(program.waitForStarted());
  QByteArray said;
  QDeadlineTimer patience(kHangMs);
  while (!said.contains("question: Unknown SFTP server key")) {
    ASSERT_FALSE(patience.hasExpired()) << "no question: " << said.toStdString();
    ASSERT_NE(program.state(), QProcess::NotRunning) << said.toStdString();
    program.waitForReadyRead(100);
    said += program.readAllStandardOutput();
  }

  program.terminate();
  const bool ended = program.waitForFinished(kHangMs);
  if (!ended) program.kill();
  ASSERT_TRUE(ended) << "the program hung with the question open";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);

  const QString log = box.ReadLog("Export Customers");
  EXPECT_EQ(LinesWith(log, "CANCELED").size(), 1) << log.toStdString();
  EXPECT_TRUE(LinesWith(log, "FINISHED").isEmpty()) << log.toStdString();
  EXPECT_TRUE(LinesWith(log, "ABORTED").isEmpty()) << log.toStdString();
  EXPECT_TRUE(TExportSandbox::Files(folders.LocalFinal(), "*").isEmpty());
  EXPECT_TRUE(TExportSandbox::Files(box.ArchiveFolder(), "*").isEmpty());
  EXPECT_EQ(box.Ini("CustomerFileExport", "LastExportDateTime"), kWatermark);
  // The file written stays for the next run, which asks again or uses a pinned key.
  EXPECT_EQ(TExportSandbox::Files(box.ExportFolder(), "customers_*.csv").size(), 1);
}

}  // namespace
