// Run control through the real window and the test integration module: progress and
// status display, pause/resume/stop, abort and cancel endings, error counts and history.
#include "tests/host/HostTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>

using namespace HostTest;

namespace {

const QString kSection = QStringLiteral("TestAlpha");

class RunControlTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Each test starts from a fresh sandbox whose Alpha run reports 250 records unless the test
    // sets another count; the integration reads its settings when a run starts, so a value changed
    // between runs applies to the next one.
    FSandbox = std::make_unique<TSandbox>();
    FSandbox->SetIni(kSection, QStringLiteral("Records"), QStringLiteral("250"));
  }
  // The window is destroyed before the sandbox it was built from, whose options and log folder it
  // uses.
  void TearDown() override {
    FWindow.reset();
    FSandbox.reset();
  }

  // Builds the window on first use, so a test can change the sandbox's settings before start-up,
  // then waits for start-up; EXPECT rather than ASSERT because the helper returns a reference, so
  // a failed wait is recorded and the window is still handed back.
  TfrmQuayhostMain& Window() {
    if (!FWindow) {
      FWindow = std::make_unique<TfrmQuayhostMain>(FSandbox->Options());
      EXPECT_TRUE(WaitFor([this] { return FWindow->StartedUp(); }));
    }
    return *FWindow;
  }
  QAction* Action(const QString& name) { return Window().findChild<QAction*>(name); }
  // Status panels by index: after a run, 0 shows the integration's display name, 1 the state text,
  // and 2 is empty.
  QString Panel(int index) { return Window().findChild<QLabel*>(QStringLiteral("pnlStatus%1").arg(index))->text(); }
  QProgressBar* Progress() { return Window().findChild<QProgressBar*>(QStringLiteral("pbProgress")); }
  // Alpha is assumed to be the first integration plugin, which is also the one behind
  // actIntegration0.
  ENonVisualPluginState State() { return Window().IntegrationPlugins().at(0).pluginState(); }
  // Starts Alpha from its button and waits for the end of the run.
  void RunAlpha() {
    Action(QStringLiteral("actIntegration0"))->trigger();
    // An ASSERT inside a void helper leaves only this helper, so the calling test goes on even
    // after a timed-out run.
    ASSERT_TRUE(WaitFor([this] { return State() == nvpStopped; }));
  }
  QString AlphaLog() {
    // Flushes the window's log first so the lines just written are in the file being read.
    Window().FlushLog();
    return FSandbox->ReadLog(kAlphaName);
  }
  QString MainLog() {
    Window().FlushLog();
    return FSandbox->ReadLog(QStringLiteral("main"));
  }

  std::unique_ptr<TSandbox> FSandbox;
  std::unique_ptr<TfrmQuayhostMain> FWindow;
};

// The bar's maximum comes from the Records setting, so a run of 250 records ends with maximum and
// value both at 250, and the bar stays shown after the run.
TEST_F(RunControlTest, AFinishedRunShowsItsTotalsAndWritesHistory) {
  RunAlpha();
  EXPECT_FALSE(Progress()->isHidden());
  EXPECT_EQ(Progress()->maximum(), 250);
  EXPECT_EQ(Progress()->value(), 250);
  EXPECT_EQ(Panel(0), kAlphaName);
  EXPECT_EQ(Panel(1), QStringLiteral("Finished"));
  EXPECT_EQ(Panel(2), QString());
  EXPECT_EQ(Window().AppState(), wapStopped);

  const QString alpha = AlphaLog();
  // Each marker line must appear exactly once in Alpha's own log for a single run.
  for (const char* text :
       {"] STARTED [Export Alphas]", "] Processing 250 records [Export Alphas]", "] FINISHED [Export Alphas]"})
    EXPECT_EQ(LinesWith(alpha, QString::fromLatin1(text)).size(), 1) << text;
  EXPECT_EQ(LinesWith(MainLog(), QStringLiteral("[INFO      ] Integration: Export Alphas [main]")).size(), 1);

  // History is read with the section and key in the reverse order of the other settings: section
  // History, key TestAlpha; it holds the run's time as yyyy-MM-dd hh:mm:ss.
  const QString history = FSandbox->Ini(QStringLiteral("History"), kSection);
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)")).match(history).hasMatch())
      << qPrintable(history);
  // On the first run no history exists, so the value the integration saw is 0.
  EXPECT_EQ(FSandbox->Ini(kSection, QStringLiteral("LastProcessedSeen")), QStringLiteral("0"));

  // The next start reads the history back, and hides the bar until a new total comes.
  FSandbox->SetIni(kSection, QStringLiteral("Records"), QStringLiteral("3"));
  RunAlpha();
  // The second run sees exactly the timestamp the first run stored.
  EXPECT_EQ(FSandbox->Ini(kSection, QStringLiteral("LastProcessedSeen")), history);
  EXPECT_EQ(Progress()->maximum(), 3);
}

TEST_F(RunControlTest, PauseResumeAndStopWhilePausedEndsCanceled) {
  // 100000 records with a delay keep the run going long enough to pause, resume and stop it while
  // it runs.
  FSandbox->SetIni(kSection, QStringLiteral("Records"), QStringLiteral("100000"));
  FSandbox->SetIni(kSection, QStringLiteral("DelayMs"), QStringLiteral("2"));
  Action(QStringLiteral("actIntegration0"))->trigger();
  // Triggering the action sets the application state to running at once, before any worker
  // progress.
  EXPECT_EQ(Window().AppState(), wapRunning);
  // The status timer replaces "Starting" with the count about once a second.
  ASSERT_TRUE(WaitFor([this] { return Panel(1).endsWith(QStringLiteral(" Alphas")); }, 10000)) << qPrintable(Panel(1));
  // Resume is disabled while the run is not paused.
  EXPECT_FALSE(Action(QStringLiteral("actPluginResume"))->isEnabled());

  // Pausing takes effect synchronously: plugin state, application state, panel text and both
  // actions are checked without waiting.
  Action(QStringLiteral("actPluginPause"))->trigger();
  EXPECT_EQ(State(), nvpPaused);
  EXPECT_EQ(Window().AppState(), wapPaused);
  EXPECT_EQ(Panel(1), QStringLiteral("Paused"));
  EXPECT_TRUE(Action(QStringLiteral("actPluginResume"))->isEnabled());
  EXPECT_FALSE(Action(QStringLiteral("actPluginPause"))->isEnabled());

  Action(QStringLiteral("actPluginResume"))->trigger();
  EXPECT_EQ(State(), nvpRunning);
  EXPECT_EQ(Panel(1), QStringLiteral("Resuming"));
  // Pausing a second time means the stop below reaches a paused run, and the main log ends with
  // two Pausing lines.
  Action(QStringLiteral("actPluginPause"))->trigger();

  // A stop while paused ends the run as Canceled, never Finished, and only the stopped state needs
  // a wait.
  Action(QStringLiteral("actPluginStop"))->trigger();
  ASSERT_TRUE(WaitFor([this] { return State() == nvpStopped; }));
  EXPECT_EQ(Panel(1), QStringLiteral("Canceled"));
  EXPECT_EQ(Window().AppState(), wapStopped);

  const QString main = MainLog();
  EXPECT_EQ(LinesWith(main, QStringLiteral("] Pausing integration: Export Alphas [main]")).size(), 2);
  EXPECT_EQ(LinesWith(main, QStringLiteral("] Stopping integration: Export Alphas [main]")).size(), 1);
  const QString alpha = AlphaLog();
  for (const char* text : {"] PAUSED [", "] RESUMED [", "] CANCELED [Export Alphas]"})
    EXPECT_FALSE(LinesWith(alpha, QString::fromLatin1(text)).isEmpty()) << text;
  EXPECT_TRUE(LinesWith(alpha, QStringLiteral("FINISHED")).isEmpty());
  // The History key reads as <missing>, so the canceled run stored no history.
  EXPECT_EQ(FSandbox->Ini(QStringLiteral("History"), kSection), QStringLiteral("<missing>"));
}

TEST_F(RunControlTest, AnAbortIsLoggedAsAnErrorUnderTheDisplayName) {
  struct TCase {
    const char* Name;
    QString Message;
  };
  // With an empty reason the expected line still keeps the colon and a space, giving "ABORTED:
  // [Export Alphas]" with two spaces.
  const TCase cases[] = {{"empty reason", QString()}, {"with reason", QStringLiteral("Database gone")}};
  // Abort stays on for both cases; only the message changes, and both runs use the same window.
  FSandbox->SetIni(kSection, QStringLiteral("Abort"), QStringLiteral("1"));
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    FSandbox->SetIni(kSection, QStringLiteral("AbortMessage"), test.Message);
    RunAlpha();
    EXPECT_EQ(Panel(1), QStringLiteral("Aborted"));
    EXPECT_EQ(
        LinesWith(AlphaLog(), QStringLiteral("[ERROR     ] ABORTED: %1 [Export Alphas]").arg(test.Message)).size(), 1);
  }
}

TEST_F(RunControlTest, ErrorMessagesAreCountedPerRun) {
  // Five records with three errors and one warning; the integration records the error count it
  // sees after each error.
  FSandbox->SetIni(kSection, QStringLiteral("Records"), QStringLiteral("5"));
  FSandbox->SetIni(kSection, QStringLiteral("Errors"), QStringLiteral("3"));
  FSandbox->SetIni(kSection, QStringLiteral("Warnings"), QStringLiteral("1"));
  RunAlpha();
  // The counts seen after each error are 1, 2 and 3, ending at 3.
  EXPECT_EQ(FSandbox->Ini(kSection, QStringLiteral("ErrorCounts")), QStringLiteral("1,2,3"));
  EXPECT_EQ(FSandbox->Ini(kSection, QStringLiteral("ErrorCountAtEnd")), QStringLiteral("3"));
  const QString alpha = AlphaLog();
  EXPECT_EQ(LinesWith(alpha, QStringLiteral("[ERROR     ] Test error ")).size(), 3);
  EXPECT_EQ(LinesWith(alpha, QStringLiteral("[WARNING   ] Test warning 1 [Export Alphas]")).size(), 1);
  EXPECT_EQ(Panel(1), QStringLiteral("Finished"));  // error messages alone do not abort

  FSandbox->SetIni(kSection, QStringLiteral("Errors"), QStringLiteral("0"));
  RunAlpha();
  // A later run without errors starts from 0, so the count is per run rather than carried over
  // from the previous 3.
  EXPECT_EQ(FSandbox->Ini(kSection, QStringLiteral("ErrorCountAtStart")), QStringLiteral("0"));
  EXPECT_EQ(FSandbox->Ini(kSection, QStringLiteral("ErrorCountAtEnd")), QStringLiteral("0"));
}

// A defect in a worker is a failure, not an operator's stop: the run ends aborted and the
// integration's own log holds the error's text.
TEST_F(RunControlTest, AnExceptionInTheWorkerEndsTheRunAbortedWithItsTextAndTheHostGoesOn) {
  FSandbox->SetIni(kSection, QStringLiteral("Throw"), QStringLiteral("1"));
  // The worker throws when it reaches record 5.
  FSandbox->SetIni(kSection, QStringLiteral("ThrowAt"), QStringLiteral("5"));
  RunAlpha();
  EXPECT_EQ(Panel(1), QStringLiteral("Aborted"));
  const QString alpha = AlphaLog();
  EXPECT_EQ(LinesWith(alpha, QStringLiteral("] ABORTED: The integration stopped on an unexpected error: test worker "
                                            "failure [Export Alphas]"))
                .size(),
            1)
      << alpha.toStdString();
  // The exception is not reported as an operator's cancel.
  EXPECT_TRUE(LinesWith(alpha, QStringLiteral("CANCELED")).isEmpty());

  // The same window runs Alpha again without the throw and finishes, so the failed run left the
  // host usable.
  FSandbox->SetIni(kSection, QStringLiteral("Throw"), QStringLiteral("0"));
  RunAlpha();
  EXPECT_EQ(Panel(1), QStringLiteral("Finished"));
}

TEST_F(RunControlTest, StartingARunningIntegrationIsRefusedWithALogLine) {
  FSandbox->SetIni(kSection, QStringLiteral("Records"), QStringLiteral("100000"));
  // A long, slow run so the second trigger surely arrives while the first run is still going.
  FSandbox->SetIni(kSection, QStringLiteral("DelayMs"), QStringLiteral("1"));
  QAction* alpha = Action(QStringLiteral("actIntegration0"));
  alpha->trigger();
  // The second start is refused with exactly one main-log line and does not start a second run.
  alpha->trigger();
  EXPECT_EQ(LinesWith(MainLog(), QStringLiteral("] Export Alphas is already started [main]")).size(), 1);
  // Closing the window stops the run and waits for its worker.
  Window().close();
  // No wait is needed: the state is already stopped once close returns.
  EXPECT_EQ(State(), nvpStopped);
  EXPECT_EQ(LinesWith(MainLog(), QStringLiteral("] Stopping integration: Export Alphas [main]")).size(), 1);
  EXPECT_EQ(LinesWith(AlphaLog(), QStringLiteral("] CANCELED [Export Alphas]")).size(), 1);
}

TEST_F(RunControlTest, NotificationsOutsideARunAreHarmless) {
  // The notification calls below pass this interface pointer directly to the run control, outside
  // any run.
  INonVisualIntegrationPlugin* alpha = Window().IntegrationPlugins().at(0).Get();
  // A count before any total leaves the bar hidden and its position alone.
  EXPECT_TRUE(Progress()->isHidden());
  // The position is set by hand so the test can show the notification leaves it unchanged.
  Progress()->setRange(0, 100);
  Progress()->setValue(40);
  // The call still reports S_OK.
  EXPECT_EQ(Window().RunControl().ProcessCountChanged(alpha), S_OK);
  EXPECT_TRUE(Progress()->isHidden());
  EXPECT_EQ(Progress()->value(), 40);
  // A broken notification is a failure status with a reason, not a crash.
  const HRESULT status = Window().RunControl().ProcessStarted(nullptr);
  EXPECT_FALSE(Succeeded(status));
  // The failed notification does not leave the application in a running state.
  EXPECT_EQ(Window().AppState(), wapStopped);
  // A tag outside the list does nothing.
  QAction stray(QStringLiteral("Gone"));
  // Tag 7 points past the integrations list, so selecting it leaves no current integration.
  stray.setData(7);
  Window().SelectIntegration(&stray);
  EXPECT_FALSE(Window().CurrentIntegration());
}

}  // namespace
