// The window and the scheduled runs: an idle window never blocks an unattended run (a real
// second process), a running window or an open configuration does, a run of another
// process keeps the window from starting one; the last runs table read from the run
// record; the rate and time left during a run and the unattended progress lines.
#include "host/uLastRunsPanel.h"
#include "host/uRunRecord.h"
#include "host/uStatusDisplay.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QLabel>
#include <QRegularExpression>
#include <QTableWidget>
#include <optional>

using namespace HostTest;

namespace {

// Drives the main window next to real second processes of the program. Both share one sandbox's
// settings file, run record and logs, so each test shapes the test integration through the ini
// section named here before starting anything. The fixture builds the window only on first use, so
// a test can write settings before the window exists. Row and RowHint read the last-runs table by
// integration name. StartProgram launches the program without waiting for it, so a test can watch
// the window while another process holds the run lock. The plain tests check the pure pieces: the
// last-run summary, the rate estimate and the unattended progress lines.
const QString kSection = QStringLiteral("TestAlpha");

class WindowRunStateTest : public ::testing::Test {
protected:
  void SetUp() override {
    FSandbox = std::make_unique<TSandbox>();
    FSandbox->CopyProgram();
    // Twenty records keep the default run short. Tests that need a run still going when they check
    // raise Records to 100000 and add a delay.
    FSandbox->SetIni(kSection, QStringLiteral("Records"), QStringLiteral("20"));
  }
  void TearDown() override {
    // The window is reset first so it ends while the sandbox folder it was opened on still exists.
    FWindow.reset();
    FSandbox.reset();
  }
  // Builds the window on first use and waits for its start-up to finish. A failed wait is recorded
  // but the window is still returned, so later expectations show what went wrong.
  TfrmQuayhostMain& Window() {
    if (!FWindow) {
      FWindow = std::make_unique<TfrmQuayhostMain>(FSandbox->Options());
      EXPECT_TRUE(WaitFor([this] { return FWindow->StartedUp(); }));
    }
    return *FWindow;
  }
  // findChild gives nullptr for an unknown name, and callers use the result directly.
  QAction* Action(const QString& name) { return Window().findChild<QAction*>(name); }
  // Alpha is the first loaded integration, index 0, the same index its action actIntegration0
  // carries.
  ENonVisualPluginState AlphaState() { return Window().IntegrationPlugins().at(0).pluginState(); }
  // Flushes first, so lines logged just before the call are in the file that is read.
  QString MainLog() {
    Window().FlushLog();
    return FSandbox->ReadLog(QStringLiteral("main"));
  }
  // The table's row of an integration: its cells.
  QStringList Row(const QString& integration) {
    auto* table = Window().findChild<QTableWidget*>(QStringLiteral("tblLastRuns"));
    EXPECT_TRUE(table);
    // Column 0 holds the integration name, and the first matching row wins. An unknown name gives
    // an empty list, and value(n) on it yields an empty string instead of failing.
    for (int row = 0; table && row < table->rowCount(); ++row) {
      if (table->item(row, 0)->text() != integration) continue;
      QStringList cells;
      for (int column = 0; column < table->columnCount(); ++column) cells << table->item(row, column)->text();
      return cells;
    }
    return {};
  }
  // A row's detail text is the tooltip of its status cell, column 1.
  QString RowHint(const QString& integration) {
    auto* table = Window().findChild<QTableWidget*>(QStringLiteral("tblLastRuns"));
    for (int row = 0; row < table->rowCount(); ++row)
      if (table->item(row, 0)->text() == integration) return table->item(row, 1)->toolTip();
    return {};
  }
  // The real program started the way a scheduler starts it, not waited for.
  std::unique_ptr<QProcess> StartProgram(const QStringList& arguments) {
    // Uses the sandbox's environment, so the child finds the same settings and run record. The
    // caller owns the process and has to end it.
    auto program = std::make_unique<QProcess>();
    program->setProcessEnvironment(FSandbox->ProgramEnvironment());
    program->start(FSandbox->ProgramFile(), arguments);
    EXPECT_TRUE(program->waitForStarted());
    return program;
  }

  std::unique_ptr<TSandbox> FSandbox;
  std::unique_ptr<TfrmQuayhostMain> FWindow;
};

TEST_F(WindowRunStateTest, AnIdleWindowLetsAScheduledRunThroughAndShowsItsOutcome) {
  // The window is opened before the run, which shows that an idle window does not hold the lock
  // that makes a second instance abort.
  Window();
  EXPECT_EQ(Row(kAlphaName).value(1), QStringLiteral("Never ran"));
  // The window is open and idle: the scheduled run exports and exits 0.
  QString output;
  ASSERT_EQ(FSandbox->RunProgram({QStringLiteral("-TestAlpha")}, &output), 0) << qPrintable(output);
  // The scheduled run's output has no already-running line.
  EXPECT_EQ(LinesWith(output, QStringLiteral("already running")).size(), 0);
  // Getting the focus back (or the look every few seconds) reads the record again.
  Window().RefreshRunState();
  const QStringList row = Row(kAlphaName);
  EXPECT_EQ(row.value(1), QStringLiteral("Finished"));
  EXPECT_EQ(row.value(3), QStringLiteral("0"));  // the test module reports no figures; the smoke test's export does
  EXPECT_FALSE(row.value(2).isEmpty());
  // Beta never ran, so a run of one integration changes only its own row.
  EXPECT_EQ(Row(kBetaName).value(1), QStringLiteral("Never ran"));
  // The integration action's tooltip repeats the status shown in the table.
  EXPECT_TRUE(Action(QStringLiteral("actIntegration0"))->toolTip().contains(QStringLiteral("Last run: Finished")));
}

TEST_F(WindowRunStateTest, AnAbortedUnattendedRunShowsAsAbortedWithItsReason) {
  // With Abort and AbortMessage set, the test module aborts its run with that text, and the
  // unattended run then exits 1.
  FSandbox->SetIni(kSection, QStringLiteral("Abort"), QStringLiteral("1"));
  FSandbox->SetIni(kSection, QStringLiteral("AbortMessage"), QStringLiteral("SFTP Problem: the login was refused"));
  ASSERT_EQ(FSandbox->RunProgram({QStringLiteral("-TestAlpha")}), 1);
  // Opened afterwards, without reading the log.
  EXPECT_EQ(Row(kAlphaName).value(1), QStringLiteral("Aborted"));
  EXPECT_TRUE(RowHint(kAlphaName).contains(QStringLiteral("Reason: SFTP Problem: the login was refused")))
      << qPrintable(RowHint(kAlphaName));
}

TEST_F(WindowRunStateTest, ARunOfTheWindowOrAnOpenConfigurationMakesAScheduledRunEndWithExitOne) {
  // A large record count plus a delay keeps Alpha running long enough for the second process to
  // find the lock taken.
  FSandbox->SetIni(kSection, QStringLiteral("Records"), QStringLiteral("100000"));
  FSandbox->SetIni(kSection, QStringLiteral("DelayMs"), QStringLiteral("2"));
  Action(QStringLiteral("actIntegration0"))->trigger();
  ASSERT_EQ(AlphaState(), nvpRunning);
  QString output;
  // Beta is asked for, not Alpha, which shows that the lock blocks any integration and not only
  // the running one.
  EXPECT_EQ(FSandbox->RunProgram({QStringLiteral("-TestBeta")}, &output), 1);
  EXPECT_EQ(LinesWith(output, QStringLiteral("Quayhost is already running--aborting second instance.")).size(), 1)
      << qPrintable(output);
  // Stop does not end the run at once. The wait below is needed before the lock can be expected to
  // be free.
  Action(QStringLiteral("actPluginStop"))->trigger();
  ASSERT_TRUE(WaitFor([this] { return AlphaState() == nvpStopped; }));
  // The run has ended: the lock is free again.
  EXPECT_EQ(FSandbox->RunProgram({QStringLiteral("-TestBeta")}), 0);

  // Settings are edited and saved under the lock.
  ASSERT_TRUE(Window().EnterConfiguration());
  // Configuration holds the lock while it is open, so a run fails until Cancel leaves it.
  EXPECT_EQ(FSandbox->RunProgram({QStringLiteral("-TestBeta")}), 1);
  Action(QStringLiteral("actConfigCancel"))->trigger();
  EXPECT_EQ(FSandbox->RunProgram({QStringLiteral("-TestBeta")}), 0);
}

TEST_F(WindowRunStateTest, WhileAnotherProcessRunsTheWindowShowsItAndStartsNone) {
  // The window is open before the other process starts, so it has to notice the lock on a later
  // look, not at start-up.
  Window();
  FSandbox->SetIni(kSection, QStringLiteral("Records"), QStringLiteral("100000"));
  FSandbox->SetIni(kSection, QStringLiteral("DelayMs"), QStringLiteral("1"));
  const auto program = StartProgram({QStringLiteral("-TestAlpha")});
  // The child writes Running UNATTENDED into the shared main log once its run is under way. It
  // gets up to 20 s to reach that point.
  ASSERT_TRUE(WaitFor(
      [&] { return FSandbox->ReadLog(QStringLiteral("main")).contains(QStringLiteral("Running UNATTENDED")); }, 20000));
  // Forces the look that a timer or a focus change would otherwise make.
  Window().RefreshRunState();
  EXPECT_TRUE(Window().BusyElsewhere());
  // Starting an integration and opening the configuration are both disabled while another process
  // holds the lock.
  EXPECT_FALSE(Action(QStringLiteral("actIntegration1"))->isEnabled());
  EXPECT_FALSE(Action(QStringLiteral("actFileConfig"))->isEnabled());
  EXPECT_TRUE(Window()
                  .findChild<QLabel*>(QStringLiteral("lblLastRunsNote"))
                  ->text()
                  .contains(QStringLiteral("Another Quayhost process is running an integration")));
  // Clicked all the same (the look may be a few seconds old): nothing starts.
  Window().RunControl().SelectIntegration(1);
  // Calling run control directly gets past the disabled action, so this shows the check is also
  // made when a start is attempted.
  EXPECT_EQ(Window().IntegrationPlugins().at(1).pluginState(), nvpStopped);
  EXPECT_EQ(
      LinesWith(MainLog(), QStringLiteral("Beta Tool was not started: another Quayhost process is running")).size(), 1);
  // Configuration is refused as well, and the window's state does not become wapConfig.
  EXPECT_FALSE(Window().EnterConfiguration());
  EXPECT_NE(Window().AppState(), wapConfig);

  // terminate asks the child to end. The record then reads Canceled, which shows the child
  // recorded its end as a cancel.
  program->terminate();
  ASSERT_TRUE(program->waitForFinished(30000));
  // The next look finds the lock free and the run's outcome in the record.
  ASSERT_TRUE(WaitFor([this] { return !Window().BusyElsewhere(); }, 10000));
  EXPECT_TRUE(Action(QStringLiteral("actIntegration1"))->isEnabled());
  EXPECT_TRUE(Action(QStringLiteral("actFileConfig"))->isEnabled());
  EXPECT_EQ(Row(kAlphaName).value(1), QStringLiteral("Canceled"));
}

TEST(LastRunSummaryTest, EachRecordedStateReadsAsAPersonExpects) {
  // A fixed now makes every age below exact.
  const QDateTime now(QDate(2026, 12, 13), QTime(9, 0));
  // Builds an entry that ended endedSecondsAgo before now and started a minute earlier. A RUNNING
  // entry gets a null end time.
  auto entry = [&](const char* status, qint64 endedSecondsAgo, const char* reason = "") {
    TRunRecordEntry e;
    e.Integration = QStringLiteral("Export Customers");
    e.Status = QString::fromLatin1(status);
    e.Started = now.addSecs(-endedSecondsAgo - 60);
    e.Ended = QString::fromLatin1(status) == QLatin1String("RUNNING") ? QDateTime() : now.addSecs(-endedSecondsAgo);
    e.AbortReason = QString::fromLatin1(reason);
    e.RecordsExported = 214;
    e.FilesDelivered = 1;
    return e;
  };
  auto deadProcess = [](TRunRecordEntry e) {
    e.ProcessId = 2147483646;  // above any process id Linux hands out
    return e;
  };
  struct TCase {
    const char* Name;
    std::optional<TRunRecordEntry> Entry;
    bool RunningNow;
    QString Status;
    bool Problem;
    QString InDetails;
  };
  // Finished runs older than 36 hours are flagged as a problem: 7 hours passes, 40 hours reads
  // "Finished 40 hours ago", and 72 h 5 s reads in days. A RUNNING entry reads Running only while
  // RunningNow says the lock is held. With no lock held, or with the lock held but the entry's
  // process gone, it reads Ended unexpectedly.
  const TCase cases[] = {
      {"never ran", std::nullopt, false, "Never ran", false, "No run of this integration is recorded yet."},
      {"finished last night", entry("FINISHED", 7 * 3600), false, "Finished", false, "Records exported: 214"},
      {"finished 40 hours ago", entry("FINISHED", 40 * 3600), false, "Finished 40 hours ago", true,
       "more than 36 hours old"},
      {"finished 3 days ago", entry("FINISHED", 72 * 3600 + 5), false, "Finished 3 days ago", true, "36 hours"},
      {"aborted", entry("ABORTED", 3600, "Database gone"), false, "Aborted", true, "Reason: Database gone"},
      {"canceled", entry("CANCELED", 3600), false, "Canceled", true, "files delivered: 1"},
      {"running now", entry("RUNNING", 0), true, "Running", false, "Started: "},
      {"running, but nobody holds the lock", entry("RUNNING", 0), false, "Ended unexpectedly", true,
       "never recorded its end"},
      {"running, its process gone while another holds the lock", deadProcess(entry("RUNNING", 0)), true,
       "Ended unexpectedly", true, "never recorded its end"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    // A missing entry is passed as a null pointer, which is the never-ran case.
    const TLastRunSummary summary = SummarizeLastRun(test.Entry ? &*test.Entry : nullptr, now, test.RunningNow);
    EXPECT_EQ(summary.Status, test.Status);
    EXPECT_EQ(summary.Problem, test.Problem);
    // Only a fragment of Details is checked, so the wording around it can change.
    EXPECT_TRUE(summary.Details.contains(test.InDetails)) << qPrintable(summary.Details);
  }
}

TEST(RunRateTest, TheTimeLeftWaitsForASteadyRate) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<qint64, int>> Samples;  // (ms, count)
    int Total;
    double Rate;
    bool Stable;
    qint64 SecondsLeft;
  };
  // steady(100, 5) gives (1000,100), (2000,200) … (5000,500): one sample per second, with the
  // count rising by perSecond each time.
  auto steady = [](int perSecond, int seconds) {
    std::vector<std::pair<qint64, int>> samples;
    for (int s = 1; s <= seconds; ++s) samples.emplace_back(s * 1000, s * perSecond);
    return samples;
  };
  std::vector<std::pair<qint64, int>> uneven = steady(100, 12);
  uneven.emplace_back(13000, 2400);  // a jump: the estimate is not to be trusted yet
  // At 100 per second the time left is (total − last count) / rate. For example, (1000 − 500) /
  // 100 = 5 s and (3000 − 1200) / 100 = 18 s. Five seconds of samples give an estimate but are not
  // yet stable. A zero total gives −1. The jump from 1200 to 2400 within one second makes the rate
  // unstable.
  const TCase cases[] = {
      {"one sample", {{1000, 50}}, 1000, 0, false, -1},
      {"steady but young", steady(100, 5), 1000, 100, false, 5},
      {"steady for twelve seconds", steady(100, 12), 3000, 100, true, 18},
      {"no total", steady(100, 12), 0, 100, true, -1},
      {"a jump", uneven, 3000, 0, false, -1},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TRunRate rate;
    for (const auto& [ms, count] : test.Samples) rate.Sample(ms, count);
    // A Rate of 0 in a case means the rate itself is not checked.
    if (test.Rate > 0) {
      EXPECT_NEAR(rate.PerSecond(), test.Rate, 0.01);
    }
    EXPECT_EQ(rate.Stable(), test.Stable);
    // The time left is checked only when the case is stable or expects a value. The two unstable
    // cases with −1 therefore check no time left at all.
    if (test.Stable || test.SecondsLeft >= 0) {
      EXPECT_EQ(rate.SecondsLeft(test.Samples.back().second, test.Total), test.SecondsLeft);
    }
  }
  // Worked values: 245 s is shown as "about 4 min", and 3900 s, which is 65 min, is shown as
  // "about 1 h 5 min".
  EXPECT_EQ(TRunRate::DurationText(40), QStringLiteral("about 40 s"));
  EXPECT_EQ(TRunRate::DurationText(245), QStringLiteral("about 4 min"));
  EXPECT_EQ(TRunRate::DurationText(3900), QStringLiteral("about 1 h 5 min"));
}

TEST_F(WindowRunStateTest, ALongRunFromTheWindowShowsItsRateAndTimeLeft) {
  // 4000 records with a delay make a window run last long enough for a rate and then a time left
  // to appear.
  FSandbox->SetIni(kSection, QStringLiteral("Records"), QStringLiteral("4000"));
  FSandbox->SetIni(kSection, QStringLiteral("DelayMs"), QStringLiteral("5"));
  Action(QStringLiteral("actIntegration0"))->trigger();
  EXPECT_EQ(Row(kAlphaName).value(1), QStringLiteral("Running"));
  ASSERT_TRUE(WaitFor([this] { return Window().RateText().contains(QStringLiteral(" Alphas/s")); }, 15000));
  // The time left needs a steadier rate than the rate text does, so it gets the longer wait.
  ASSERT_TRUE(WaitFor([this] { return Window().RateText().contains(QStringLiteral(" left")); }, 30000))
      << qPrintable(Window().RateText());
  Action(QStringLiteral("actPluginStop"))->trigger();
  ASSERT_TRUE(WaitFor([this] { return AlphaState() == nvpStopped; }));
  // The time left goes with the run; the rate stays.
  EXPECT_FALSE(Window().RateText().contains(QStringLiteral(" left")));
  EXPECT_TRUE(Window().RateText().contains(QStringLiteral(" Alphas/s")));
  EXPECT_EQ(Row(kAlphaName).value(1), QStringLiteral("Canceled"));
}

TEST(UnattendedProgressTest, ALongUnattendedRunLogsItsCountAndRate) {
  // No window here: the host services and run control are set up by hand.
  TSandbox sandbox;
  sandbox.SetIni(kSection, QStringLiteral("Records"), QStringLiteral("600"));
  sandbox.SetIni(kSection, QStringLiteral("DelayMs"), QStringLiteral("5"));
  TAppServices services(sandbox.ProgramFile());
  // The logger is started before the modules load, so loading and progress lines reach the log
  // files.
  services.StartLogger(true, {});
  TRunControl runControl(services, nullptr, true);
  runControl.SetProgressLogInterval(1000);  // once a minute in the program
  // Run control is passed as the process notifier, which is how it hears the plugin's progress and
  // can log it.
  services.Registry().LoadModules(services.PluginPath(), static_cast<IProcessNotify*>(&runControl), {});
  runControl.SelectIntegration(0);
  ASSERT_TRUE(runControl.CurrentIntegration());
  // Waits for the run to end, so the whole log exists before it is flushed and read.
  runControl.WaitUntilStopped(runControl.CurrentIntegration());
  services.FlushLog();
  // Progress lines go to the integration's own log, named after it, not to the main log.
  const QStringList lines = LinesWith(sandbox.ReadLog(kAlphaName), QStringLiteral("Progress: "));
  ASSERT_FALSE(lines.isEmpty());
  // The pattern is a whole count, a rate that may have decimals, then the process name in
  // brackets.
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(Progress: \d+ Alphas done, [\d.]+ per second \[Export Alphas\])"))
                  .match(lines.constFirst())
                  .hasMatch())
      << qPrintable(lines.constFirst());
  // Run control is cleared before the modules it selected from are unloaded.
  runControl.Clear();
  services.Registry().UnloadModules();
}

}  // namespace
