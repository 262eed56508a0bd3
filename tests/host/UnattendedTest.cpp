// The real program, copied next to a plugins/ folder with the test modules and run the
// way a scheduler runs it: no display, parameters in any letter case, files only.
#include "framework/uPlatform.h"
#include "host/uHeadlessHost.h"
#include "host/uRunRecord.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

using namespace HostTest;

namespace {

class UnattendedTest : public ::testing::Test {
protected:
  void SetUp() override {
    FSandbox.CopyProgram();
    FSandbox.SetIni(QStringLiteral("TestAlpha"), QStringLiteral("Records"), QStringLiteral("20"));
    FSandbox.SetIni(QStringLiteral("TestBeta"), QStringLiteral("Records"), QStringLiteral("30"));
  }
  QString MainLog() const { return FSandbox.ReadLog(QStringLiteral("main")); }

  TSandbox FSandbox;
};

TEST_F(UnattendedTest, NamedIntegrationsRunInOrderWithoutADisplay) {
  QString output;
  ASSERT_EQ(FSandbox.RunProgram({QStringLiteral("-testbeta"), QStringLiteral("-TESTALPHA")}, &output), 0);
  const QString main = MainLog();
  EXPECT_EQ(LinesWith(main, QStringLiteral("] Running UNATTENDED [main]")).size(), 1);
  const qsizetype unattended = main.indexOf(QStringLiteral("Running UNATTENDED"));
  const qsizetype beta = main.indexOf(QStringLiteral("] Integration: Beta Tool [main]"));
  const qsizetype alpha = main.indexOf(QStringLiteral("] Integration: Export Alphas [main]"));
  EXPECT_LT(main.indexOf(QStringLiteral("Loading Module: qhtest_beta.so")), unattended);
  EXPECT_LT(unattended, beta);
  EXPECT_LT(beta, alpha);
  EXPECT_TRUE(main.trimmed().endsWith(QStringLiteral("] Close down [main]")));
  EXPECT_EQ(LinesWith(FSandbox.ReadLog(kBetaName), QStringLiteral("] FINISHED [Beta Tool]")).size(), 1);
  EXPECT_EQ(LinesWith(FSandbox.ReadLog(kAlphaName), QStringLiteral("] FINISHED [Export Alphas]")).size(), 1);
  // Beta had ended before Alpha started.
  EXPECT_LT(output.indexOf(QStringLiteral("] FINISHED [Beta Tool]")),
            output.indexOf(QStringLiteral("] STARTED [Export Alphas]")));
  // Standard output carries the file lines as well.
  EXPECT_EQ(LinesWith(output, QStringLiteral("][INFO      ] Running UNATTENDED [main]")).size(), 1);
  EXPECT_FALSE(FSandbox.Ini(QStringLiteral("History"), QStringLiteral("TestAlpha")).startsWith(QLatin1Char('<')));
}

TEST_F(UnattendedTest, TheExitCodeTellsHowTheRunsEnded) {
  struct TCase {
    const char* Name;
    QStringList Arguments;
    QString AlphaKey;
    QString AlphaValue;
    int ExitCode;
  };
  const TCase cases[] = {
      {"all finished", {"-TestAlpha", "-testalpha"}, "Abort", "0", 0},
      {"aborted run", {"-TestAlpha", "-TestBeta"}, "Abort", "1", 1},
      {"failed worker", {"-TestAlpha"}, "Throw", "1", 1},
      {"unknown parameter", {"-ExportNothing"}, "Abort", "0", 2},
      {"word without dash", {"TestAlpha"}, "Abort", "0", 2},
      {"unknown and failed", {"-Nothing", "-TestAlpha"}, "Abort", "1", 1},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    QFile::remove(FSandbox.LogFile(QStringLiteral("main")));
    FSandbox.SetIni(QStringLiteral("TestAlpha"), QStringLiteral("Abort"), QStringLiteral("0"));
    FSandbox.SetIni(QStringLiteral("TestAlpha"), QStringLiteral("Throw"), QStringLiteral("0"));
    FSandbox.SetIni(QStringLiteral("TestAlpha"), test.AlphaKey, test.AlphaValue);
    EXPECT_EQ(FSandbox.RunProgram(test.Arguments), test.ExitCode);
    const QString main = MainLog();
    const bool unknown = test.ExitCode == 2 || QString::fromLatin1(test.Name).startsWith(QStringLiteral("unknown"));
    EXPECT_EQ(LinesWith(main, QStringLiteral("[WARNING   ] Unknown command-line parameter: ")).size(), unknown ? 1 : 0);
    EXPECT_TRUE(main.trimmed().endsWith(QStringLiteral("] Close down [main]")));
  }
  // An aborted run does not stop the later ones: Beta still finished.
  EXPECT_FALSE(LinesWith(FSandbox.ReadLog(kBetaName), QStringLiteral("] FINISHED [Beta Tool]")).isEmpty());
}

TEST_F(UnattendedTest, ASecondInstanceEndsAtOnce) {
  // The running instance holds the lock on the data folder's lock file.
  const auto lock = Platform::TFileLock::tryAcquire(FSandbox.DataFolder() + QStringLiteral("/quayhost.lock"));
  ASSERT_TRUE(lock);
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(FSandbox.RunProgram({QStringLiteral("-TestAlpha")}), 1);
  const QString main = MainLog();
  EXPECT_EQ(
      LinesWith(main, QStringLiteral("[ERROR     ] Quayhost is already running--aborting second instance. [main]"))
          .size(),
      1);
  EXPECT_TRUE(LinesWith(main, QStringLiteral("Loading Module")).isEmpty());
  EXPECT_TRUE(LinesWith(main, QStringLiteral("Running UNATTENDED")).isEmpty());
  EXPECT_FALSE(QFile::exists(FSandbox.IniFile()) &&
               !FSandbox.Ini(QStringLiteral("History"), QStringLiteral("TestAlpha")).startsWith(QLatin1Char('<')));
}

TEST_F(UnattendedTest, ATerminationRequestStopsTheRunInOrder) {
  // A scheduler's time limit or a service stop sends SIGTERM: the run is stopped, the
  // next integration is not started, the log is completed and the exit code says so.
  FSandbox.SetIni(QStringLiteral("TestAlpha"), QStringLiteral("Records"), QStringLiteral("1000"));
  FSandbox.SetIni(QStringLiteral("TestAlpha"), QStringLiteral("DelayMs"), QStringLiteral("20"));
  QProcess program;
  program.setProcessEnvironment(FSandbox.ProgramEnvironment());
  program.start(FSandbox.ProgramFile(), {QStringLiteral("-TestAlpha"), QStringLiteral("-TestBeta")});
  ASSERT_TRUE(program.waitForStarted());
  ASSERT_TRUE(WaitFor([&] { return MainLog().contains(QStringLiteral("Integration: Export Alphas")); }, 20000));
  program.terminate();
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 1);
  const QString main = MainLog();
  EXPECT_EQ(LinesWith(main, QStringLiteral("Termination requested: stopping the run")).size(), 1) << qPrintable(main);
  EXPECT_TRUE(LinesWith(main, QStringLiteral("Integration: Beta Tool")).isEmpty());
  EXPECT_TRUE(main.trimmed().endsWith(QStringLiteral("Close down [main]"))) << qPrintable(main.right(300));
  EXPECT_EQ(LinesWith(FSandbox.ReadLog(kAlphaName), QStringLiteral("CANCELED")).size(), 1);
  // The run record says so too, and --status fails on it.
  const std::vector<TRunRecordEntry> record = RunRecord::Load(RunRecord::FileName(FSandbox.DataFolder()));
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(record[0].Integration, kAlphaName);
  EXPECT_EQ(record[0].Status, QStringLiteral("CANCELED"));
  QString status;
  EXPECT_EQ(FSandbox.RunProgram({QStringLiteral("--status")}, &status), 1);
  EXPECT_EQ(LinesWith(status, QStringLiteral("CANCELED")).size(), 1) << qPrintable(status);
}

// A run killed without a chance to record its end (kill -9, out of memory, a crash) must
// not leave the previous run's FINISHED standing: while it runs --status shows RUNNING and
// answers as the run before it did; once it is dead, it shows as failed with its start.
TEST_F(UnattendedTest, StatusTellsARunInProgressFromARunThatDied) {
  ASSERT_EQ(FSandbox.RunProgram({QStringLiteral("-TestAlpha")}), 0);
  FSandbox.SetIni(QStringLiteral("TestAlpha"), QStringLiteral("Records"), QStringLiteral("100000"));
  FSandbox.SetIni(QStringLiteral("TestAlpha"), QStringLiteral("DelayMs"), QStringLiteral("20"));
  QProcess program;
  program.setProcessEnvironment(FSandbox.ProgramEnvironment());
  program.start(FSandbox.ProgramFile(), {QStringLiteral("-TestAlpha")});
  ASSERT_TRUE(program.waitForStarted());
  const QString recordFile = RunRecord::FileName(FSandbox.DataFolder());
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::vector<TRunRecordEntry> record = RunRecord::Load(recordFile);
        return record.size() == 1 && record[0].Running();
      },
      20000));
  QString status;
  EXPECT_EQ(FSandbox.RunProgram({QStringLiteral("--status")}, &status), 0) << qPrintable(status);
  EXPECT_EQ(LinesWith(status, QStringLiteral("Export Alphas  RUNNING ")).size(), 1) << qPrintable(status);
  program.kill();
  ASSERT_TRUE(program.waitForFinished(30000));

  EXPECT_EQ(FSandbox.RunProgram({QStringLiteral("--status")}, &status), 1) << qPrintable(status);
  const QStringList dead = LinesWith(status, QStringLiteral("Export Alphas  FAILED "));
  ASSERT_EQ(dead.size(), 1) << qPrintable(status);
  EXPECT_TRUE(dead[0].contains(QStringLiteral("killed or crashed"))) << qPrintable(dead[0]);
  const std::vector<TRunRecordEntry> record = RunRecord::Load(RunRecord::FileName(FSandbox.DataFolder()));
  ASSERT_EQ(record.size(), 1u);
  EXPECT_TRUE(dead[0].contains(record[0].Started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));

  // The next run that finishes puts it right.
  FSandbox.SetIni(QStringLiteral("TestAlpha"), QStringLiteral("Records"), QStringLiteral("20"));
  FSandbox.SetIni(QStringLiteral("TestAlpha"), QStringLiteral("DelayMs"), QStringLiteral("0"));
  ASSERT_EQ(FSandbox.RunProgram({QStringLiteral("-TestAlpha")}), 0);
  EXPECT_EQ(FSandbox.RunProgram({QStringLiteral("--status")}, &status), 0) << qPrintable(status);
}

// The look at the lock takes no lock: a run in progress keeps it, and its RUNNING entry
// counts as the failed run before it.
TEST_F(UnattendedTest, StatusDuringARunAfterAFailedOneFailsAndTakesNoLock) {
  TRunRecordEntry entry;
  entry.Integration = kAlphaName;
  entry.Status = QStringLiteral("RUNNING");
  entry.PreviousStatus = QStringLiteral("ABORTED");
  entry.Started = QDateTime::currentDateTime();
  RunRecord::Store(RunRecord::FileName(FSandbox.DataFolder()), entry);
  const QString lockFile = FSandbox.DataFolder() + QStringLiteral("/quayhost.lock");
  EXPECT_FALSE(Platform::fileLockHeld(lockFile));
  {
    const auto lock = Platform::TFileLock::tryAcquire(lockFile);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(Platform::fileLockHeld(lockFile));
    QString status;
    EXPECT_EQ(FSandbox.RunProgram({QStringLiteral("--status")}, &status), 1) << qPrintable(status);
    EXPECT_EQ(LinesWith(status, QStringLiteral("Export Alphas  RUNNING ")).size(), 1) << qPrintable(status);
  }
  EXPECT_FALSE(Platform::fileLockHeld(lockFile));
}

// A program that could not load a module says so in the run record and its exit code,
// until every module loads again.
TEST_F(UnattendedTest, AModuleThatDidNotLoadIsRecordedAsAFailure) {
  ASSERT_EQ(FSandbox.RunProgram({QStringLiteral("-TestAlpha")}), 0);
  FSandbox.AddBrokenModule(QStringLiteral("aaa_broken"));
  EXPECT_EQ(FSandbox.RunProgram({QStringLiteral("-TestAlpha")}), 1);
  QString status;
  EXPECT_EQ(FSandbox.RunProgram({QStringLiteral("--status")}, &status), 1) << qPrintable(status);
  const QStringList loading = LinesWith(status, QStringLiteral("Module loading  ABORTED "));
  ASSERT_EQ(loading.size(), 1) << qPrintable(status);
  EXPECT_TRUE(loading[0].contains(QStringLiteral("Could not load plugin: "))) << qPrintable(loading[0]);

  QFile::remove(FSandbox.PluginFolder() + QStringLiteral("/aaa_broken") + Platform::moduleSuffix());
  EXPECT_EQ(FSandbox.RunProgram({QStringLiteral("-TestAlpha")}), 0);
  EXPECT_EQ(FSandbox.RunProgram({QStringLiteral("--status")}, &status), 0) << qPrintable(status);
  EXPECT_TRUE(LinesWith(status, QStringLiteral("Module loading")).isEmpty()) << qPrintable(status);
}

TEST_F(UnattendedTest, HelpAndVersionPrintAndRunNothing) {
  QString output;
  EXPECT_EQ(FSandbox.RunProgram({QStringLiteral("--version")}, &output), 0);
  EXPECT_EQ(output, QStringLiteral("Quayhost 1.0.0\n"));
  for (const char* option : {"--help", "-?"}) {
    SCOPED_TRACE(option);
    EXPECT_EQ(FSandbox.RunProgram({QString::fromLatin1(option)}, &output), 0);
    // One line per integration: its option and its description.
    for (const char* text : {"  -TestAlpha", "Test integration Alpha\n", "  -TestBeta", "--check", "--status",
                             "Exit codes:", "  2  a parameter matched no integration"})
      EXPECT_TRUE(output.contains(QString::fromLatin1(text))) << text;
  }
  EXPECT_FALSE(QFile::exists(FSandbox.LogFile(kAlphaName)));
  EXPECT_FALSE(QFile::exists(FSandbox.LogFile(QStringLiteral("main"))));
}

// The test modules offer configuration pages too: none may be built for a run nobody
// sees, and the run needs nothing of the window.
TEST(HeadlessHostTest, AnUnattendedRunBuildsNoWidgetAndLogsAsAlways) {
  TSandbox sandbox({kAlpha});
  {
    THeadlessHost host(sandbox.Options({QStringLiteral("-testalpha")}));
    EXPECT_EQ(host.RunUnattended(), 0);
    EXPECT_TRUE(QApplication::allWidgets().isEmpty());
    EXPECT_TRUE(host.Services().HoldsInstanceLock());
  }
  const QString main = sandbox.ReadLog(QStringLiteral("main"));
  const qsizetype unattended = main.indexOf(QStringLiteral("] Running UNATTENDED [main]"));
  EXPECT_LT(main.indexOf(QStringLiteral("Loading Module: qhtest_alpha.so")), unattended);
  EXPECT_LT(unattended, main.indexOf(QStringLiteral("] Integration: Export Alphas [main]")));
  EXPECT_TRUE(main.trimmed().endsWith(QStringLiteral("] Close down [main]"))) << qPrintable(main);
  EXPECT_TRUE(QApplication::allWidgets().isEmpty());
}

TEST(HeadlessHostTest, HelpAndCheckLoadTheModulesWithoutLogOrWidget) {
  TSandbox sandbox({kAlpha, kBeta});
  {
    THeadlessHost host(sandbox.Options());
    EXPECT_EQ(host.CommandLineHelp(), QStringList({"", "-TestAlpha", "Description: Test integration Alpha", "",
                                                   "-TestBeta", "Description: Test integration Beta"}));
    EXPECT_FALSE(host.Services().HoldsInstanceLock());
  }
  {
    THeadlessHost host(sandbox.Options());
    host.Check();
  }
  EXPECT_TRUE(QApplication::allWidgets().isEmpty());
  EXPECT_FALSE(QFile::exists(sandbox.LogFile(QStringLiteral("main"))));
}

}  // namespace
