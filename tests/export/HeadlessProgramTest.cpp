// Every command-line mode of the real program, with every real module loaded, run as a
// scheduler runs it: no display and no platform chosen. None of them may start the window
// system (a module building a page it was not asked for would end the run), and each
// answers with its exit code and its usual output.
#include "rpro9/demo/uRPro9DemoStore.h"
#include "tests/export/ExportSandbox.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QByteArray>

namespace {

// Qt names every plug-in folder it searches while this is set: a window system shows as
// its "platforms" folder, a database driver as "sqldrivers".
class TPluginSearchReport {
public:
  TPluginSearchReport() { qputenv("QT_DEBUG_PLUGINS", "1"); }
  ~TPluginSearchReport() { qunsetenv("QT_DEBUG_PLUGINS"); }
  TPluginSearchReport(const TPluginSearchReport&) = delete;
  TPluginSearchReport& operator=(const TPluginSearchReport&) = delete;
};

struct TModeCase {
  const char* Name;
  QStringList Arguments;
  int ExitCode;
  const char* Expected;  // a text the output must hold
  bool Logs;             // writes the main log: the start-up and close-down lines
};

}  // namespace

TEST(HeadlessProgramTest, EveryCommandLineModeRunsWithoutAWindowSystem) {
  if (!TestSupport::serverUp(TestSupport::ftp(), "FTP")) GTEST_SKIP();
  TExportSandbox box;
  box.AddModules(TestSupport::pluginDir(),
                 {QStringLiteral("quaydb"), QStringLiteral("quaywire"), QStringLiteral("quayjournal")});
  TRPro9DemoOptions store;
  store.Customers = 5;
  store.Receipts = 5;
  store.Items = 3;
  box.UseSqliteStore(store);
  UseFtp(box, TestSupport::ftp(), TestSupport::ftp().Port,
         MakeRemoteFolders(TestSupport::testBase() + "/ftp/home", "", nullptr));

  // In this order: the status before and after the runs.
  const std::vector<TModeCase> cases = {
      {"version", {"--version"}, 0, "Quayhost 1.0.0\n", false},
      {"help", {"--help"}, 0, "  -ExportCustomers", false},
      {"help, short form", {"-?"}, 0, "  -ExportSales", false},
      {"status before any run", {"--status"}, 1, "No run recorded yet", false},
      {"check", {"--check"}, 0, "OK    Database: connected (SQLite), subsidiary 1 found", false},
      {"dry run", {"--dry-run", "-ExportCustomers"}, 0, "DRY RUN ended: ", true},
      {"unattended runs", {"-ExportCustomers", "-exportsales"}, 0, "] Running UNATTENDED [main]", true},
      {"status after the runs", {"--status"}, 0, "FINISHED", false},
      {"unknown integration", {"-ExportNothing"}, 2, "Unknown command-line parameter: -ExportNothing", true},
      {"dry run without an integration", {"--dry-run"}, 2, "Nothing was run.", false},
  };
  const QString mainLog = box.LogFile(QStringLiteral("main"));
  for (const TModeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QFile::remove(mainLog);
    QString output;
    int exitCode = -1;
    {
      const TPluginSearchReport report;
      exitCode = box.RunProgram(c.Arguments, &output, TestSupport::poAllOutput);
    }
    EXPECT_EQ(exitCode, c.ExitCode) << qPrintable(output);
    EXPECT_TRUE(output.contains(QString::fromUtf8(c.Expected))) << qPrintable(output);
    EXPECT_FALSE(output.contains(QStringLiteral("plugins/platform"))) << "a window system was started\n"
                                                                      << qPrintable(output);
    const QString log = box.ReadLog(QStringLiteral("main"));
    EXPECT_EQ(!log.isEmpty(), c.Logs) << qPrintable(log);
    if (!c.Logs) continue;
    EXPECT_EQ(LinesWith(log, QStringLiteral("] ------------ Startup ------------ [main]")).size(), 1)
        << qPrintable(log);
    EXPECT_TRUE(log.trimmed().endsWith(QStringLiteral("] Close down [main]"))) << qPrintable(log);
    // The report above is not empty talk: a run reads the demo store through a driver.
    if (c.ExitCode == 0) EXPECT_TRUE(output.contains(QStringLiteral("sqldrivers"))) << qPrintable(output);
  }
}
