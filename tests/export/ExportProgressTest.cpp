// The progress of an export run: the selection is counted for the bar only when someone
// can see it (a window), never in an unattended run; the count of exported records and
// the final log line are exact either way.
#include "framework/uHYModuleManager.h"
#include "rpro9/demo/uRPro9DemoStore.h"
#include "tests/export/ExportSandbox.h"
#include "tests/framework/TestProcessHost.h"
#include "tests/support/TestSupport.h"

namespace {

// Each case loads the real module into this process and runs one export plugin against a fresh
// demo store of 300 customers and 200 receipts. It then checks the plugin's progress counters and
// the host's log line against the line count of the written CSV.
TEST(ExportProgressTest, CountedForAVisibleBarOnlyAndExactEitherWay) {
  struct TCase {
    const char* Name;
    const char* Plugin;
    std::optional<bool> Unattended;  // unset: the host does not say
    // When false, maxProcessCount must stay 0, while processCount must still equal the exported
    // line count.
    bool Counted;
  };
  const TCase cases[] = {
      {"customers, window", "Vavozerizez Customer CSV Export", false, true},
      {"customers, unattended", "Vavozerizez Customer CSV Export", true, false},
      {"customers, host silent", "Vavozerizez Customer CSV Export", std::nullopt, false},
      {"sales, window", "Vavozerizez Sales CSV Export", false, true},
      {"sales, unattended", "Vavozerizez Sales CSV Export", true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TExportSandbox box;
    TRPro9DemoOptions options;
    options.Customers = 300;
    options.Receipts = 200;
    options.Today = QDate(2024, 3, 5);
    box.UseSqliteStore(options);
    TTestProcessHost host;
    // The host's answer decides whether a progress maximum is expected; the "host silent" case
    // expects the same as unattended.
    host.RunsUnattended = c.Unattended;
    THYModuleManager manager(static_cast<IProcessNotify*>(&host));
    ASSERT_TRUE(manager.LoadModule(TestSupport::pluginDir() + QStringLiteral("/quayexport.so")));
    // The counters are copied out here so they outlive the plugin reference, which leaves scope
    // before the module is unloaded.
    int total = 0, count = 0;
    {
      TIntegrationPluginRef plugin(
          manager.CreateNonVisualPlugin(QString::fromLatin1(c.Plugin)).Query<INonVisualIntegrationPlugin>());
      ASSERT_TRUE(plugin);
      plugin.setAppIniFilename(box.IniFile());
      plugin.setAppDataPath(box.DataFolder());
      plugin.start();
      // start() does not wait for the export, so the test pumps until the plugin reports
      // nvpStopped and fails if PumpUntil gives up.
      ASSERT_TRUE(PumpUntil([&] { return plugin.pluginState() == nvpStopped; }));
      ASSERT_EQ(host.CountOf(QStringLiteral("Finished")), 1) << host.Events.join('\n').toStdString();
      total = plugin.maxProcessCount();
      count = plugin.processCount();
    }
    manager.UnloadModules();
    const QStringList files = TExportSandbox::Files(box.ExportFolder(), QStringLiteral("*.csv"));
    ASSERT_EQ(files.size(), 1);
    // Each newline is counted as one exported record, so this relies on every record ending in a
    // single newline.
    const int lines = static_cast<int>(TestSupport::readFile(files[0]).count('\n'));
    ASSERT_GT(lines, 0);
    EXPECT_EQ(count, lines);
    EXPECT_EQ(total, c.Counted ? lines : 0);
    const QStringList exported = host.Matching(QStringLiteral("Log: Exported "));
    ASSERT_EQ(exported.size(), 1) << host.Events.join('\n').toStdString();
    // The trailing space makes the prefix exact: for 300 lines it is "Log: Exported 300 ", which a
    // line reporting 3000 would not match.
    EXPECT_TRUE(exported[0].startsWith(QStringLiteral("Log: Exported %1 ").arg(lines))) << exported[0].toStdString();
  }
}

}  // namespace
