// The host window with the real modules of the program's plug-ins folder: six sections
// ("General" and the five pages), every page loaded, edited and saved in one go.
#include "framework/uIniFile.h"
#include "host/ufrmMain.h"
#include "tests/modules/ModuleTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

using namespace ModuleTest;

namespace {

// Looks the widget up by object name. A miss records a failure naming the widget but continues and
// returns null, so callers assert on the pointer before using it.
template <typename T>
T* Child(const QWidget& parent, const char* name) {
  T* child = parent.findChild<T*>(QString::fromLatin1(name));
  EXPECT_TRUE(child) << name;
  return child;
}

// Four real modules are copied into a program folder, and the ini file points Retail Pro at the
// SQLite demo database. The window then starts up, and the test checks the sections, edits one
// field on each page and saves. Finally it reads the results back from the ini file and the main
// log.
TEST(ConfigurationWindowTest, AllPagesLoadFromTheRealModulesAndSave) {
  TestSupport::TProgramFolder program;
  program.AddModules(TestSupport::pluginDir(), {QStringLiteral("quaydb"), QStringLiteral("quayexport"),
                                                QStringLiteral("quayjournal"), QStringLiteral("quaywire")});
  TIniFile ini(program.IniFile());
  // The SQLite driver and the demo database let the Retail Pro 9 page load without an Oracle
  // server.
  ini.WriteString(QStringLiteral("RetailPro9DB"), QStringLiteral("Driver"), QStringLiteral("SQLite"));
  ini.WriteString(QStringLiteral("RetailPro9DB"), QStringLiteral("Database"), DemoDatabaseFile());

  TStartOptions options;
  options.ProgramFile = program.ProgramFile();
  TfrmQuayhostMain window(options);
  window.show();
  // Nothing below runs until the window reports that it has started up.
  ASSERT_TRUE(WaitFor([&] { return window.StartedUp(); }));

  auto* sections = Child<QListWidget>(window, "lbConfigSections");
  ASSERT_TRUE(sections);
  QStringList captions;
  for (int i = 0; i < sections->count(); ++i) captions << sections->item(i)->text();
  // Only "General" has a fixed position. The remaining captions are sorted before comparing, so
  // their order does not matter.
  EXPECT_EQ(captions.value(0), QStringLiteral("General"));
  captions.sort();
  EXPECT_EQ(captions,
            (QStringList{QStringLiteral("Customer Export"), QStringLiteral("FTP Settings"), QStringLiteral("General"),
                         QStringLiteral("Logging"), QStringLiteral("Retail Pro 9"), QStringLiteral("Sales Export")}));

  // The window is switched into its configuration state before the edit fields are read and
  // changed.
  window.SetAppState(wapConfig);
  auto* host = Child<QLineEdit>(window, "edtFTPHost");
  auto* sbsNum = Child<QLineEdit>(window, "edtRProSBSNum");
  auto* files = Child<QSlider>(window, "trkOldFiles");
  auto* requireEmail = Child<QCheckBox>(window, "chkRequireEmail");
  auto* excludeReturns = Child<QCheckBox>(window, "chkExcludeReturns");
  ASSERT_TRUE(host && sbsNum && files && requireEmail && excludeReturns);
  // Before any edit, the SBS number already shows "1", which shows that the pages read their
  // settings on load.
  EXPECT_EQ(sbsNum->text(), QStringLiteral("1"));  // each page was loaded
  host->setText(QStringLiteral("files.example.test"));
  sbsNum->setText(QStringLiteral("3"));
  // The check below expects slider position 2 to be saved as OldFilesToKeep "20".
  files->setValue(2);
  requireEmail->setChecked(true);
  excludeReturns->setChecked(true);
  window.SaveConfiguration();
  // The log is flushed so that the save message is on disk before the log file is read.
  window.FlushLog();

  EXPECT_EQ(ini.ReadString(QStringLiteral("FTP"), QStringLiteral("HostName"), {}),
            QStringLiteral("files.example.test"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("RetailPro9DB"), QStringLiteral("SBSNum"), {}), QStringLiteral("3"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Logging"), QStringLiteral("OldFilesToKeep"), {}), QStringLiteral("20"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("CustomerExportOptions"), QStringLiteral("RequireEmail"), {}),
            QStringLiteral("True"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("SalesExportOptions"), QStringLiteral("ExcludeReturns"), {}),
            QStringLiteral("True"));
  const QString log =
      QString::fromUtf8(TestSupport::readFile(program.DataFolder() + QStringLiteral("/log/quayhost.00.main.log")));
  EXPECT_TRUE(log.contains(QStringLiteral("Configuration settings saved.")));
  // No "Could not" line means no page reported a failure while saving.
  EXPECT_FALSE(log.contains(QStringLiteral("Could not"))) << qPrintable(log);
}

// At the window's default size every fixed mapping list of the export pages shows its
// longest value whole ("City from Address 6" was cut to "City from Addres...").
TEST(ConfigurationWindowTest, MappingListsShowTheirLongestValueAtTheDefaultSize) {
  TestSupport::TProgramFolder program;
  program.AddModules(TestSupport::pluginDir(), {QStringLiteral("quayexport")});
  TStartOptions options;
  options.ProgramFile = program.ProgramFile();
  TfrmQuayhostMain window(options);
  window.show();
  ASSERT_TRUE(WaitFor([&] { return window.StartedUp(); }));
  // This test enters configuration through EnterConfiguration, which must report success before
  // any page is inspected.
  ASSERT_TRUE(window.EnterConfiguration());
  auto* sections = Child<QListWidget>(window, "lbConfigSections");
  ASSERT_TRUE(sections);
  const QStringList fixedLists = {
      "cmbAddress1",         "cmbAddress2",  "cmbAddress3",       "cmbCity",           "cmbState",
      "cmbMainPhone",        "cmbCellPhone", "cmbAssocCodeField", "cmbAssocNameField", "cmbCashierCodeField",
      "cmbCashierNameField", "cmbSKUField",  "cmbStyleDescField", "cmbClassDescField", "cmbVendNameField"};
  int checked = 0;
  // Each section is selected in turn, and events are processed so that its page is shown. Lists on
  // hidden pages are skipped, so each list is measured only on the page that is visible.
  for (int section = 0; section < sections->count(); ++section) {
    sections->setCurrentRow(section);
    QApplication::processEvents();
    for (const QString& name : fixedLists) {
      for (QComboBox* list : window.findChildren<QComboBox*>(name)) {
        if (!list->isVisible()) continue;
        SCOPED_TRACE(qPrintable(sections->item(section)->text() + QStringLiteral(" / ") + name));
        int longest = 0;
        // The widest item is measured in the list's own font.
        for (int i = 0; i < list->count(); ++i)
          longest = std::max(longest, list->fontMetrics().horizontalAdvance(list->itemText(i)));
        QStyleOptionComboBox option;
        option.initFrom(list);
        // The style's edit-field rectangle is the width actually left for text once the frame and
        // the arrow are taken out.
        const QRect text =
            list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
        EXPECT_GE(text.width(), longest) << "the list is " << list->width() << " px in a window of " << window.width();
        ++checked;
      }
    }
  }
  // The address lists are counted once on each export page, so the count reaches at least the
  // fifteen names listed.
  EXPECT_GE(checked, fixedLists.size());  // the address lists are on both pages
}

}  // namespace
