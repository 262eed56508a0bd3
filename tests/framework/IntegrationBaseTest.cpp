// The integration base end to end: the fixture integration runs in its module, its
// worker on its own thread, and every notification reaches a test host through the
// framework's host object.
#include "framework/uDateTime.h"
#include "framework/uExceptions.h"
#include "framework/uHYModuleManager.h"
#include "framework/uIniFile.h"
#include "framework/uPluginIntf.h"
#include "tests/framework/TestProcessHost.h"
#include "tests/framework/fixtures/uTestIntegrationProbe.h"

#include <gtest/gtest.h>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// The folder comes from the compile-time macro QUAYHOST_TEST_PLUGIN_DIR, joined to the file name
// by string-literal concatenation.
const QString kGoodModule = QStringLiteral(QUAYHOST_TEST_PLUGIN_DIR "/fixture_good.so");
// Options writes the fixture integration's run options into this section: Records, DelayMs,
// ThrowAt, AbortAt, ErrorMessages and FailStart.
const QString kSection = QStringLiteral("TestIntegration");
// A finished run stores its end time here, under the process name "TestIntegration", and
// HistoryEntry reads it back.
const QString kHistory = QStringLiteral("History");

class TIntegrationRunTest : public ::testing::Test {
protected:
  // The manager is given the test host as its IProcessNotify, so notifications reach FHost. Both
  // interfaces are queried from the same created plugin. A failed ASSERT here ends the test before
  // its body runs.
  void SetUp() override {
    ASSERT_TRUE(FTemp.isValid());
    FIni = FTemp.filePath(QStringLiteral("quayhost.ini"));
    FManager = std::make_unique<THYModuleManager>(static_cast<IProcessNotify*>(&FHost));
    ASSERT_TRUE(FManager->LoadModule(kGoodModule));
    TIntf<IHYNonVisualPlugin> created = FManager->CreateNonVisualPlugin(QStringLiteral("Test Integration"));
    FPlugin = TIntegrationPluginRef(created.Query<INonVisualIntegrationPlugin>());
    FProbe = created.Query<ITestIntegrationProbe>();
    ASSERT_TRUE(FPlugin);
    ASSERT_TRUE(FProbe);
  }
  void TearDown() override {
    // A run still going is stopped and pumped to nvpStopped before any reference is dropped.
    // Plugin and probe are released before the manager that loaded their module is reset.
    if (FPlugin && FPlugin.pluginState() != nvpStopped) {
      FPlugin.stop();
      PumpUntil([&] { return FPlugin.pluginState() == nvpStopped; });
    }
    FPlugin = TIntegrationPluginRef();
    FProbe.Reset();
    FManager.reset();
  }

  // Later writes overwrite earlier ones. Because the ini persists across the cases of one test,
  // each case resets the options it does not set.
  void Options(std::initializer_list<std::pair<const char*, int>> values) {
    TIniFile ini(FIni);
    for (const auto& [key, value] : values) ini.WriteInteger(kSection, QLatin1String(key), value);
  }
  // Hands over the paths and starts, as the host does.
  void Start() {
    FPlugin.setAppIniFilename(FIni);
    FPlugin.setAppDataPath(FTemp.path());
    FPlugin.start();
  }
  // An ASSERT inside a void helper only returns from the helper, so the test body goes on after a
  // failure here.
  void RunToEnd() {
    Start();
    ASSERT_TRUE(PumpUntil([&] { return FPlugin.pluginState() == nvpStopped; })) << "the run did not end";
  }
  int ErrorCount() {
    // The value starts at -1, so a call that fails to fill it shows as -1 rather than as a real
    // count.
    std::int32_t value = -1;
    EXPECT_EQ(FProbe->GetErrorCount(&value), S_OK);
    return value;
  }
  TDateTime LastProcessed() {
    double value = -1;
    EXPECT_EQ(FProbe->GetLastProcessed(&value), S_OK);
    return value;
  }
  QString ErrorCountChanges() {
    // TWideStringHolder provides the out parameter and turns the returned wide string into a
    // QString.
    TWideStringHolder text;
    EXPECT_EQ(FProbe->GetErrorCountChanges(text.Out()), S_OK);
    return text.Text();
  }
  void SetProcessName(const QString& name) {
    // The wide string is allocated for the call and freed right after it.
    const WideString text = WideStringAlloc(name);
    EXPECT_EQ(FProbe->SetProcessName(text), S_OK);
    WideStringFree(text);
  }
  QString HistoryEntry() { return TIniFile(FIni).ReadString(kHistory, QStringLiteral("TestIntegration"), QString()); }

  // Members are destroyed in reverse order: the probe, plugin and manager go first, then FHost,
  // and FTemp last. So the host and the temporary folder outlive everything that uses them.
  QTemporaryDir FTemp;
  QString FIni;
  TTestProcessHost FHost;
  std::unique_ptr<THYModuleManager> FManager;
  TIntegrationPluginRef FPlugin;
  TIntf<ITestIntegrationProbe> FProbe;
};

TEST_F(TIntegrationRunTest, AllRecordsFinishWithCountAndMaximum) {
  Options({{"Records", 250}});
  RunToEnd();
  EXPECT_EQ(FPlugin.processCount(), 250);
  EXPECT_EQ(FPlugin.maxProcessCount(), 250);
  // At least four events are expected: Started, the Total, the Count notifications and Finished.
  ASSERT_GE(FHost.Events.size(), 4);
  EXPECT_EQ(FHost.Events.first(), QStringLiteral("Started"));
  EXPECT_EQ(FHost.Events.last(), QStringLiteral("Finished"));
  EXPECT_EQ(FHost.CountOf(QStringLiteral("Started")), 1);
  // ResetMaxProcessCount then AddMaxProcessCount: one notification, with the new total.
  EXPECT_EQ(FHost.Matching(QStringLiteral("Total")), QStringList{QStringLiteral("Total 250")});
  const QStringList counts = FHost.Matching(QStringLiteral("Count"));
  ASSERT_EQ(counts.size(), 251);  // the reset, then one per record
  EXPECT_EQ(counts.first(), QStringLiteral("Count 0"));
  EXPECT_EQ(counts.last(), QStringLiteral("Count 250"));
  // Every notification names the integration by its own contract reference.
  EXPECT_EQ(FHost.MissingPlugin, 0);
  EXPECT_EQ(FHost.LastPlugin, FPlugin.Get());
}

TEST_F(TIntegrationRunTest, StopWhilePausedEndsCanceledAndWritesNoHistory) {
  // A million records with a delay keep the run going for the whole test.
  Options({{"Records", 1000000}, {"DelayMs", 2}});
  Start();
  ASSERT_TRUE(PumpUntil([&] { return FPlugin.processCount() >= 3; }));
  FPlugin.pause();
  EXPECT_EQ(FPlugin.pluginState(), nvpPaused);
  PumpFor(300);  // the pause takes hold at the worker's next record
  const int heldAt = FPlugin.processCount();
  PumpFor(300);
  EXPECT_EQ(FPlugin.processCount(), heldAt) << "the worker went on while paused";

  FPlugin.stop();
  ASSERT_TRUE(PumpUntil([&] { return FPlugin.pluginState() == nvpStopped; }));
  EXPECT_EQ(FHost.Events.last(), QStringLiteral("Canceled"));
  EXPECT_EQ(FHost.CountOf(QStringLiteral("Paused")), 1);
  EXPECT_EQ(FHost.CountOf(QStringLiteral("Finished")), 0);
  // A canceled run writes no history entry.
  EXPECT_TRUE(HistoryEntry().isEmpty());
}

TEST_F(TIntegrationRunTest, ResumeLetsThePausedWorkerFinish) {
  Options({{"Records", 40}, {"DelayMs", 2}});
  Start();
  ASSERT_TRUE(PumpUntil([&] { return FPlugin.processCount() >= 3; }));
  FPlugin.pause();
  PumpFor(200);
  FPlugin.resume();
  // Resume changes the state at once, before the worker picks up again.
  EXPECT_EQ(FPlugin.pluginState(), nvpRunning);
  ASSERT_TRUE(PumpUntil([&] { return FPlugin.pluginState() == nvpStopped; }));
  EXPECT_EQ(FPlugin.processCount(), 40);
  EXPECT_EQ(FHost.CountOf(QStringLiteral("Resumed")), 1);
  EXPECT_EQ(FHost.Events.last(), QStringLiteral("Finished"));
}

TEST_F(TIntegrationRunTest, HowTheWorkerEndsDecidesTheEndNotification) {
  struct TCase {
    const char* Name;
    std::initializer_list<std::pair<const char*, int>> Options;
    QString LastEvent;
    int Count;
  };
  const TCase cases[] = {
      {"unhandled exception ends aborted with its text",
       {{"Records", 20}, {"ThrowAt", 5}},
       "Aborted: The integration stopped on an unexpected error: test worker failure",
       4},
      {"abort mark ends aborted with its message",
       {{"Records", 20}, {"AbortAt", 10}},
       "Aborted: Gave up at record 10",
       9},
      {"no records still finishes", {{"Records", 0}}, "Finished", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Events, the history entry and the end options are reset, because the fixture, host and ini
    // carry over from the previous case.
    FHost.Events.clear();
    TIniFile(FIni).DeleteKey(kHistory, QStringLiteral("TestIntegration"));
    Options({{"ThrowAt", -1}, {"AbortAt", -1}});
    Options(c.Options);
    RunToEnd();
    ASSERT_FALSE(FHost.Events.isEmpty());
    EXPECT_EQ(FHost.Events.last(), c.LastEvent);
    EXPECT_EQ(FPlugin.processCount(), c.Count);
    // Only a run that ends with Finished writes history.
    EXPECT_EQ(HistoryEntry().isEmpty(), c.LastEvent != QStringLiteral("Finished"));
  }
}

TEST_F(TIntegrationRunTest, ErrorMessagesAreCountedAndTheNextStartResetsTheCount) {
  Options({{"Records", 5}, {"ErrorMessages", 3}});
  RunToEnd();
  EXPECT_EQ(ErrorCount(), 3);
  EXPECT_EQ(ErrorCountChanges(), QStringLiteral("1,2,3"));
  EXPECT_EQ(FHost.Matching(QStringLiteral("Error")),
            (QStringList{"Error: Test error 1", "Error: Test error 2", "Error: Test error 3"}));
  EXPECT_EQ(FHost.Events.last(), QStringLiteral("Finished"));  // error messages alone do not abort

  Options({{"ErrorMessages", 0}});
  // There is no pumping before the check, so the count is already reset to 0 by the start itself.
  Start();
  EXPECT_EQ(ErrorCount(), 0);
  ASSERT_TRUE(PumpUntil([&] { return FPlugin.pluginState() == nvpStopped; }));
  EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(TIntegrationRunTest, AHostFailureComesBackToTheWorkerAsAnException) {
  Options({{"Records", 5}, {"ErrorMessages", 1}});
  // The host fails the Error notification. The worker receives that failure as an exception, and
  // the run aborts with "Host failure:" followed by the host's text.
  FHost.FailOn = QStringLiteral("Error");
  FHost.FailText = QStringLiteral("Protokoll voll – the host refused it");
  RunToEnd();
  EXPECT_EQ(FHost.Events.last(), QStringLiteral("Aborted: Host failure: Protokoll voll – the host refused it"));
  EXPECT_EQ(ErrorCount(), 1);  // counted although the host failed
}

TEST_F(TIntegrationRunTest, FinishWritesHistoryThatTheNextStartReadsBack) {
  Options({{"Records", 3}});
  Start();
  // With no history entry yet, the last-processed time reads as 0.
  EXPECT_EQ(LastProcessed(), 0.0);  // no history yet
  ASSERT_TRUE(PumpUntil([&] { return FPlugin.pluginState() == nvpStopped; }));
  const QString written = HistoryEntry();
  // History is written in the fixed form yyyy-MM-dd HH:mm:ss.
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(written).hasMatch())
      << written.toStdString();
  const std::optional<TDateTime> finished = DateTime::FromHistoryText(written);
  ASSERT_TRUE(finished.has_value());
  // TDateTime counts in days, so 10.0/86400 allows ten seconds of difference.
  EXPECT_NEAR(*finished, DateTime::Now(), 10.0 / 86400);

  Start();
  // The second start reads back the time the first run wrote.
  EXPECT_DOUBLE_EQ(LastProcessed(), *finished);
}

TEST_F(TIntegrationRunTest, ProcessNameReReadsHistoryOnlyWhenItChanges) {
  // Only the ini name is set and nothing is started; history is read through SetProcessName alone.
  FPlugin.setAppIniFilename(FIni);
  TIniFile ini(FIni);
  ini.WriteString(kHistory, QStringLiteral("A"), QStringLiteral("2020-01-02 03:04:05"));
  SetProcessName(QStringLiteral("A"));
  EXPECT_DOUBLE_EQ(LastProcessed(), *DateTime::FromHistoryText(QStringLiteral("2020-01-02 03:04:05")));

  ini.WriteString(kHistory, QStringLiteral("A"), QStringLiteral("2021-06-07 08:09:10"));
  // The name is unchanged, so the newer entry is not read and the 2020 time stays.
  SetProcessName(QStringLiteral("A"));
  EXPECT_DOUBLE_EQ(LastProcessed(), *DateTime::FromHistoryText(QStringLiteral("2020-01-02 03:04:05")));

  // Switching to B and back to A forces a re-read, which then finds the 2021 time.
  SetProcessName(QStringLiteral("B"));  // no entry
  EXPECT_EQ(LastProcessed(), 0.0);
  SetProcessName(QStringLiteral("A"));
  EXPECT_DOUBLE_EQ(LastProcessed(), *DateTime::FromHistoryText(QStringLiteral("2021-06-07 08:09:10")));

  ini.WriteString(kHistory, QStringLiteral("C"), QStringLiteral("07/06/2021 8:09"));
  // Text not in the fixed form gives 0, the same as no entry.
  SetProcessName(QStringLiteral("C"));  // not in the fixed form
  EXPECT_EQ(LastProcessed(), 0.0);
}

TEST_F(TIntegrationRunTest, AHostWithoutProcessNotifySkipsNotificationsAndStillWritesHistory) {
  // With interfaces no longer resolved to the owner, the integration finds no process notify. No
  // events arrive, yet counting and history go on.
  FManager->SetResolveInterfacesToOwner(false);
  Options({{"Records", 10}, {"ErrorMessages", 2}});
  RunToEnd();
  EXPECT_TRUE(FHost.Events.isEmpty());
  EXPECT_EQ(FPlugin.processCount(), 10);
  EXPECT_EQ(ErrorCount(), 2);
  EXPECT_FALSE(HistoryEntry().isEmpty());
}

TEST_F(TIntegrationRunTest, AFailedStartEndsTheRunAborted) {
  TIniFile(FIni).WriteBool(kSection, QStringLiteral("FailStart"), true);
  // Start does not throw. The host sees Started and then the Aborted reason, and the state is
  // already stopped.
  Start();  // no exception: the run ends at once and tells why
  EXPECT_EQ(FPlugin.pluginState(), nvpStopped);
  EXPECT_EQ(FHost.Events, (QStringList{"Started", "Aborted: The test integration refuses to start"}));
}

TEST_F(TIntegrationRunTest, StartingARunningIntegrationFailsWithoutDisturbingTheRun) {
  Options({{"Records", 1000000}, {"DelayMs", 1}});
  Start();
  try {
    // The second start throws EPluginCallFailed, and the run already going is untouched: Started
    // is still counted once.
    FPlugin.start();
    FAIL() << "a second start should fail";
  } catch (const EPluginCallFailed& error) {
    EXPECT_TRUE(error.Message().endsWith(QStringLiteral("is already running"))) << error.Message().toStdString();
  }
  EXPECT_EQ(FHost.CountOf(QStringLiteral("Started")), 1);
  FPlugin.stop();
  ASSERT_TRUE(PumpUntil([&] { return FPlugin.pluginState() == nvpStopped; }));
  EXPECT_EQ(FHost.Events.last(), QStringLiteral("Canceled"));
}

TEST_F(TIntegrationRunTest, StopWithoutAWorkerStopsAtOnceWithoutNotification) {
  // Nothing was started, so pause only notifies Paused, and stop ends at once without Canceled.
  FPlugin.pause();
  EXPECT_EQ(FPlugin.pluginState(), nvpPaused);
  FPlugin.stop();
  EXPECT_EQ(FPlugin.pluginState(), nvpStopped);
  EXPECT_EQ(FHost.Events, QStringList{QStringLiteral("Paused")});
}

TEST_F(TIntegrationRunTest, AFailingStartNotificationFailsTheStart) {
  // When the host fails the Started notification, start throws and the plugin stays stopped.
  FHost.FailOn = QStringLiteral("Started");
  FPlugin.setAppIniFilename(FIni);
  EXPECT_THROW(FPlugin.start(), EPluginCallFailed);
  EXPECT_EQ(FPlugin.pluginState(), nvpStopped);
}

TEST_F(TIntegrationRunTest, SynchronizeOnTheMainThreadRunsTheClosureDirectly) {
  bool ran = false;
  // The test calls from the main thread, so the closure runs inline and ran is already true when
  // the call returns.
  EXPECT_EQ(FProbe->SynchronizeOnMainThread(&ran), S_OK);
  EXPECT_TRUE(ran);
}

}  // namespace
