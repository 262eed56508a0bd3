// A stop during the export, with the real module loaded in this process: the run ends
// cancelled, nothing is uploaded or archived, no file is left to be sent later, and the
// last-export time stays.
#include "framework/uHYModuleManager.h"
#include "framework/uIniFile.h"
#include "rpro9/demo/uRPro9DemoStore.h"
#include "tests/export/ExportSandbox.h"
#include "tests/framework/TestProcessHost.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>

namespace {

TEST(ExportStopTest, StopDuringTheExportLeavesNoFileAndNoWatermark) {
  TExportSandbox box;
  TRPro9DemoOptions options;
  options.Customers = 20000;
  options.Receipts = 0;
  options.Today = QDate(2024, 3, 5);
  box.UseSqliteStore(options);
  // Uploading is on, towards a server that would take the file: nothing may reach it.
  const QString final =
      TestSupport::testBase() + QStringLiteral("/ftp/home/stop-%1").arg(QCoreApplication::applicationPid());
  QDir().mkpath(final);
  box.SetIni("CustomerFileExport", "UploadAfter", "True");
  box.SetIni("FTP", "HostName", "127.0.0.1");
  box.SetIni("FTP", "Port", QString::number(TestSupport::ftp().Port));
  box.SetIni("FTP", "UserName", "ftpuser");
  box.SetIni("FTP", "Password", "ZnRwcGFzcw==");
  box.SetIni("FTP", "UploadPath", "/" + QFileInfo(final).fileName());

  TTestProcessHost host;
  THYModuleManager manager(static_cast<IProcessNotify*>(&host));
  ASSERT_TRUE(manager.LoadModule(TestSupport::pluginDir() + QStringLiteral("/quayexport.so")));
  {
    TIntegrationPluginRef plugin(manager.CreateNonVisualPlugin(QStringLiteral("Vavozerizez Customer CSV Export"))
                                     .Query<INonVisualIntegrationPlugin>());
    ASSERT_TRUE(plugin);
    plugin.setAppIniFilename(box.IniFile());
    plugin.setAppDataPath(box.DataFolder());
    plugin.start();
    ASSERT_TRUE(PumpUntil([&] { return !host.Matching(QStringLiteral("Count ")).isEmpty(); }));
    plugin.pause();  // holds the worker at its next customer
    plugin.stop();
    ASSERT_TRUE(PumpUntil([&] { return plugin.pluginState() == nvpStopped; }));
    EXPECT_EQ(host.CountOf(QStringLiteral("Canceled")), 1) << host.Events.join('\n').toStdString();
    EXPECT_EQ(host.CountOf(QStringLiteral("Finished")), 0);
    // Stopped before the end: the host says nothing of its run mode, so the run counts as
    // unattended and sets no progress maximum.
    EXPECT_EQ(plugin.maxProcessCount(), 0);
    EXPECT_LT(plugin.processCount(), options.Customers);
  }
  manager.UnloadModules();
  EXPECT_TRUE(TExportSandbox::Files(box.ExportFolder(), QStringLiteral("*")).isEmpty());
  EXPECT_TRUE(TExportSandbox::Files(box.ArchiveFolder(), QStringLiteral("*")).isEmpty());
  EXPECT_TRUE(TExportSandbox::Files(final, QStringLiteral("*")).isEmpty());
  EXPECT_EQ(box.Ini("CustomerFileExport", "LastExportDateTime"), "<missing>");
  QDir(final).removeRecursively();
}

}  // namespace
