// The program as a person meets it, with the real modules: the window opens, every page
// and tab is shown, the FTP page's Test runs against the test FTP server, a customer
// export runs from its button, and what the window shows (run status, last runs, Test
// results) is read from the widgets. scripts/smoke-x11.sh runs it under Xvfb on the real
// X11 platform (QH_SMOKE_X11=1 then insists on it); ctest runs it offscreen.
// QH_SMOKE_SHOTS=<folder> keeps a picture of each view.
#include "framework/uIniFile.h"
#include "host/ufrmMain.h"
#include "tests/modules/ModuleTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

using namespace ModuleTest;

namespace {

// Grabs the widget and saves it as "<name>.png" in the QH_SMOKE_SHOTS folder, creating the folder
// first; it does nothing when the variable is unset or empty, or the widget is null.
void Shot(QWidget* widget, const QString& name) {
  const QString folder = qEnvironmentVariable("QH_SMOKE_SHOTS");
  if (folder.isEmpty() || !widget) return;
  QDir().mkpath(folder);
  widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Returns the texts of every column of the first row whose column 0 equals integration, or an
// empty list when no row matches, so a caller's value(n) yields an empty string and the comparison
// fails instead of crashing; it assumes every cell of the scanned rows holds an item.
QStringList TableRow(const QTableWidget* table, const QString& integration) {
  for (int row = 0; row < table->rowCount(); ++row) {
    if (table->item(row, 0)->text() != integration) continue;
    QStringList cells;
    for (int column = 0; column < table->columnCount(); ++column) cells << table->item(row, column)->text();
    return cells;
  }
  return {};
}

TEST(DesktopSmokeTest, PagesTestButtonAndAnExportAsTheWindowShowsThem) {
  // The xcb platform is required only when QH_SMOKE_X11 is set; any other run, such as offscreen
  // under ctest, takes whatever platform Qt chose.
  if (qEnvironmentVariableIsSet("QH_SMOKE_X11")) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  }
  const TestSupport::TServer ftp = TestSupport::ftp();
  // A test FTP server that does not answer skips the test instead of failing it.
  if (!TestSupport::serverUp(ftp, "FTP")) GTEST_SKIP();

  TestSupport::TProgramFolder program;
  program.AddModules(TestSupport::pluginDir(), {QStringLiteral("quaydb"), QStringLiteral("quayexport"),
                                                QStringLiteral("quayjournal"), QStringLiteral("quaywire")});
  // Process id plus milliseconds keep the server folders of parallel or repeated runs apart.
  const QString unique = QStringLiteral("smoke-%1-%2").arg(::getpid()).arg(QDateTime::currentMSecsSinceEpoch());
  // The same folder as seen on the local disk under the FTP server's home, so the test can create
  // tmp and final and later count the uploaded files.
  const QString local = TestSupport::testBase() + QStringLiteral("/ftp/home/") + unique;
  QDir().mkpath(local + QStringLiteral("/tmp"));
  QDir().mkpath(local + QStringLiteral("/final"));
  // The settings are written before the window is built. The password goes in base64 with
  // PasswordEncrypted=1, the form the FTP page itself saves.
  TIniFile ini(program.IniFile());
  // Writes one key of one section into the program's INI file.
  auto set = [&ini](const char* section, const char* key, const QString& value) {
    ini.WriteString(QString::fromLatin1(section), QString::fromLatin1(key), value);
  };
  set("RetailPro9DB", "Driver", QStringLiteral("SQLite"));
  set("RetailPro9DB", "Database", DemoDatabaseFile());
  set("FTP", "HostName", ftp.Host);
  set("FTP", "Port", QString::number(ftp.Port));
  set("FTP", "UserName", ftp.User);
  set("FTP", "PasswordEncrypted", QStringLiteral("1"));
  set("FTP", "Password", QString::fromLatin1(ftp.Password.toUtf8().toBase64()));
  set("FTP", "TempUploadPath", QStringLiteral("/%1/tmp").arg(unique));
  set("FTP", "UploadPath", QStringLiteral("/%1/final").arg(unique));
  set("CustomerFileExport", "UploadAfter", QStringLiteral("True"));

  TStartOptions options;
  options.ProgramFile = program.ProgramFile();
  TfrmQuayhostMain window(options);
  window.show();
  // No widget is looked up until the window reports it has started up.
  ASSERT_TRUE(WaitFor([&] { return window.StartedUp(); }));
  auto* lastRuns = window.findChild<QTableWidget*>(QStringLiteral("tblLastRuns"));
  ASSERT_TRUE(lastRuns);
  // Before any run the customer export's row shows "Never ran" in column 1; a missing row gives an
  // empty string and fails here too.
  EXPECT_EQ(TableRow(lastRuns, QStringLiteral("Export Customers")).value(1), QStringLiteral("Never ran"));
  Shot(&window, QStringLiteral("01-main-window"));
  QWidget* mainBar = window.findChild<QWidget*>(QStringLiteral("catMenuItems"));
  ASSERT_TRUE(mainBar);
  // Width of the main bar before any run, compared with its width after the export at the end.
  const int barWidth = mainBar->width();

  // Every page and every tab of it.
  ASSERT_TRUE(window.EnterConfiguration());
  auto* sections = window.findChild<QListWidget*>(QStringLiteral("lbConfigSections"));
  ASSERT_TRUE(sections);
  EXPECT_EQ(sections->count(), 6);
  // Row of the FTP page, found by its caption; it stays -1 if absent, and the assert after the
  // loop stops the test.
  int ftpSection = -1;
  for (int i = 0; i < sections->count(); ++i) {
    SCOPED_TRACE(qPrintable(sections->item(i)->text()));
    sections->setCurrentRow(i);
    // Lets the page switch take effect before the current page's visibility is checked.
    QApplication::processEvents();
    auto* pages = window.findChild<QTabWidget*>(QStringLiteral("pgcConfig"));
    ASSERT_TRUE(pages);
    QWidget* page = pages->currentWidget();
    ASSERT_TRUE(page && page->isVisible());
    if (sections->item(i)->text() == QStringLiteral("FTP Settings")) ftpSection = i;
    // Every tab widget nested on the page, and each of its visible tabs in turn; tabs hidden by
    // settings cannot be shown and are skipped.
    for (QTabWidget* tabs : page->findChildren<QTabWidget*>()) {
      for (int tab = 0; tab < tabs->count(); ++tab) {
        if (!tabs->isTabVisible(tab)) continue;
        tabs->setCurrentIndex(tab);
        QApplication::processEvents();
        EXPECT_TRUE(tabs->widget(tab)->isVisible()) << qPrintable(tabs->tabText(tab));
        Shot(&window, QStringLiteral("02-page-%1-%2").arg(i).arg(tab));
      }
      // Leaves each tab widget on its first tab again once all its tabs were shown.
      tabs->setCurrentIndex(0);
    }
  }

  // The FTP page's Test, with the values on the page.
  ASSERT_GE(ftpSection, 0);
  // Back to the FTP page, so its Test button is visible and takes the values on that page.
  sections->setCurrentRow(ftpSection);
  auto* test = window.findChild<QPushButton*>(QStringLiteral("btnTestServer"));
  ASSERT_TRUE(test && test->isVisible());
  test->click();
  QLabel* status = nullptr;
  // Polls for up to 60 seconds; the label is looked up on every poll, so one that appears only
  // after the click is still found, and the wait ends once its text no longer starts with
  // "Testing", whether the test passed or not.
  ASSERT_TRUE(WaitFor(
      [&] {
        status = window.findChild<QLabel*>(QStringLiteral("lblTestStatus"));
        return status && !status->text().startsWith(QStringLiteral("Testing"));
      },
      60000));
  auto* steps = window.findChild<QTreeWidget*>(QStringLiteral("tvTestSteps"));
  ASSERT_TRUE(steps);
  QStringList names;
  for (int i = 0; i < steps->topLevelItemCount(); ++i) names << steps->topLevelItem(i)->text(0);
  // The step names in the order the tree lists them, top-level items only.
  EXPECT_EQ(names, (QStringList{QStringLiteral("Settings"), QStringLiteral("Connect"), QStringLiteral("Login"),
                                QStringLiteral("Temporary folder"), QStringLiteral("Upload folder")}));
  EXPECT_EQ(status->text(), QStringLiteral("The server works with these settings."));
  // One picture of the test dialog's own window, one of the main window behind it.
  Shot(status->window(), QStringLiteral("03-ftp-test"));
  Shot(&window, QStringLiteral("03-ftp-page"));
  // Closes the test dialog, then leaves the configuration through its cancel action before the
  // export is started.
  window.findChild<QPushButton*>(QStringLiteral("btnTestClose"))->click();
  window.findChild<QAction*>(QStringLiteral("actConfigCancel"))->trigger();

  // A customer export from its button, as the window shows it.
  QAction* customers = nullptr;
  // The integration action is picked by its caption among the actions named actIntegration…; if
  // several matched, the last one found would be used.
  for (QAction* action : window.findChildren<QAction*>())
    if (action->objectName().startsWith(QStringLiteral("actIntegration")) &&
        action->text() == QStringLiteral("Export Customers"))
      customers = action;
  ASSERT_TRUE(customers);
  customers->trigger();
  auto* panel1 = window.findChild<QLabel*>(QStringLiteral("pnlStatus1"));
  // Waits up to two minutes for either end state, so an aborted run fails the next check showing
  // its text instead of timing out.
  ASSERT_TRUE(WaitFor(
      [&] { return panel1->text() == QStringLiteral("Finished") || panel1->text() == QStringLiteral("Aborted"); },
      120000))
      << qPrintable(panel1->text());
  EXPECT_EQ(panel1->text(), QStringLiteral("Finished"));
  // After the run the row must read "Finished" in column 1, a number above zero in column 3 and
  // "1" in column 4.
  const QStringList row = TableRow(lastRuns, QStringLiteral("Export Customers"));
  EXPECT_EQ(row.value(1), QStringLiteral("Finished"));
  EXPECT_GT(row.value(3).toInt(), 0);
  EXPECT_EQ(row.value(4), QStringLiteral("1"));
  // With UploadAfter set, exactly one file arrives in the server's final folder, counted through
  // the local path.
  EXPECT_EQ(QDir(local + QStringLiteral("/final")).entryList(QDir::Files).size(), 1);
  Shot(&window, QStringLiteral("04-after-export"));
  // The main bar comes back whole after the run (it once kept half the panel, its
  // captions cut to "...").
  EXPECT_GE(mainBar->width(), barWidth);
}

}  // namespace
