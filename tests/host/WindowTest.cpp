// The main window offscreen: actions, buttons per integration in load order, help
// entries, configuration pages (enter, save, cancel), view states, the log list, debug
// lines after a saved switch, layout and dialog texts.
#include "host/uCategoryButtonBar.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QToolButton>

using namespace HostTest;

namespace {

// Opens the real main window on a sandbox and checks what a user sees: actions, the button bar
// built from the loaded modules, the help menu, the configuration pages with save and cancel, view
// states, the log list, the kept layout, dialog texts and styles. Open shows the window and waits
// until start-up is done, so modules are loaded before any check. Child looks a widget up by
// object name and records a failure when it is missing, so each lookup both fetches and asserts.
// Each test makes its own sandbox; one given an empty list loads no integration modules. The last
// tests cover two pure helpers: building a message box from a task dialog spec, and shortening a
// version string.
class WindowTest : public ::testing::Test {
protected:
  // The window is shown so that isVisible checks reflect the view state. A failed start-up wait is
  // recorded, not fatal.
  std::unique_ptr<TfrmQuayhostMain> Open(const TSandbox& sandbox) {
    auto window = std::make_unique<TfrmQuayhostMain>(sandbox.Options());
    window->show();
    EXPECT_TRUE(WaitFor([&] { return window->StartedUp(); }));
    return window;
  }
  template <typename T>
  static T* Child(const QWidget& window, const QString& name) {
    T* child = window.findChild<T*>(name);
    // The name is printed with the failure so the broken lookup is easy to find. Callers still get
    // nullptr.
    EXPECT_TRUE(child) << qPrintable(name);
    return child;
  }
  static QStringList Items(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
  }
};

TEST_F(WindowTest, ActionsCarryTheirCaptionsShortcutsAndHints) {
  TSandbox sandbox(QStringList{});
  const auto window = Open(sandbox);
  struct TCase {
    const char* Name;
    const char* Caption;
    const char* Shortcut;
    const char* Hint;
  };
  // A hint holds a short and a long text separated by a bar. An empty string means no shortcut or
  // no hint.
  const TCase cases[] = {
      {"actFileExit", "E&xit", "Ctrl+F4", "Exit|Quits the application"},
      {"actPopupHelp", "Help", "F1", ""},
      {"actFileConfig", "Configuration", "F2", "Configure|Setup options for this application"},
      {"actViewLogs", "View Logs", "", ""},
      {"actHelpAbout", "About", "", "About|About this program"},
      {"actHelpContents", "User Guide", "F1", "Help|Documentation"},
      {"actCLHelp", "Unattended Help", "", ""},
      {"actShowLoadedPlugins", "Show Loaded Plugins", "",
       "Show Loaded Plugins|Display information about each of the modules and plugins."},
      {"actConfigSave", "Save", "", ""},
      {"actConfigCancel", "Cancel", "", ""},
      {"actPluginStop", "Stop", "", "Stop|Terminate the integration"},
      {"actPluginPause", "Pause", "", "Pause|Pause the integration"},
      {"actPluginResume", "Resume", "", "Resume|Resume the integration process"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    const QAction* action = Child<QAction>(*window, QString::fromLatin1(test.Name));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->text(), QString::fromLatin1(test.Caption));
    // QKeySequence::toString gives the portable text, for example Ctrl+F4.
    EXPECT_EQ(action->shortcut().toString(), QString::fromLatin1(test.Shortcut));
    // The hint is kept as a dynamic property on the action.
    EXPECT_EQ(action->property("hint").toString(), QString::fromLatin1(test.Hint));
  }
  // Resume stays disabled until a run is paused, as the view-state test also shows.
  EXPECT_FALSE(Child<QAction>(*window, QStringLiteral("actPluginResume"))->isEnabled());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Quayhost"));
  // AppTitle adds the version after the name, while the window title stays the bare name.
  EXPECT_EQ(window->AppTitle(), QStringLiteral("Quayhost ") + window->AppVersion());
  // Expected pixel widths of the status panels pnlStatus0 to pnlStatus2.
  const int widths[3] = {200, 150, 376};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Child<QLabel>(*window, QStringLiteral("pnlStatus%1").arg(i))->width(), widths[i]);
}

TEST_F(WindowTest, ModulesBecomeButtonsHelpEntriesAndPagesInLoadOrder) {
  TSandbox sandbox;
  // A module that cannot load, named so it sorts first, checks that loading goes on past it.
  sandbox.AddBrokenModule(QStringLiteral("aaa_broken"));
  const auto window = Open(sandbox);
  const auto* bar = Child<TCategoryButtonBar>(*window, QStringLiteral("catMenuItems"));
  EXPECT_EQ(bar->Categories(), QStringList({"Application", "Integrations"}));
  QStringList application;
  for (const QToolButton* button : bar->Buttons(QStringLiteral("Application"))) application << button->text();
  // A button shows its action's caption without the mnemonic marker.
  EXPECT_EQ(application, QStringList({"Exit", "Help", "Configuration", "View Logs"}));

  // Integration buttons follow load order. Each action's data is its index into
  // IntegrationPlugins, and imageIndex is checked as each module gives it.
  const QList<QToolButton*> buttons = bar->Buttons(QStringLiteral("Integrations"));
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_EQ(buttons[0]->defaultAction()->text(), kAlphaName);
  EXPECT_EQ(buttons[0]->defaultAction()->data().toInt(), 0);
  EXPECT_EQ(buttons[0]->defaultAction()->property("imageIndex").toInt(), 14);
  EXPECT_EQ(buttons[1]->defaultAction()->text(), kBetaName);
  EXPECT_EQ(buttons[1]->defaultAction()->data().toInt(), 1);
  EXPECT_EQ(buttons[1]->defaultAction()->property("imageIndex").toInt(), 16);

  // Each integration adds an empty line, its switch and its description, in load order.
  EXPECT_EQ(window->CLHelp(), QStringList({"", "-TestAlpha", "Description: Test integration Alpha", "", "-TestBeta",
                                           "Description: Test integration Beta"}));
  // Unattended Help is visible only when integrations are loaded; the empty-folder test checks the
  // other case.
  EXPECT_TRUE(Child<QAction>(*window, QStringLiteral("actCLHelp"))->isVisible());

  // Only Alpha names a help file.
  QStringList menu;
  // Separators are recorded as "-" so the menu's layout can be compared as one list.
  for (const QAction* action : Child<QMenu>(*window, QStringLiteral("pmHelp"))->actions())
    menu << (action->isSeparator() ? QStringLiteral("-") : action->text());
  EXPECT_EQ(menu, QStringList({"About", "-", "User Guide", "Unattended Help", "-", "Alpha Help"}));

  // There is one page per module after General at index 0, and each page's object name ends with
  // its page index.
  EXPECT_EQ(Items(Child<QListWidget>(*window, QStringLiteral("lbConfigSections"))),
            QStringList({"General", "Alpha Settings", "Beta Settings"}));
  const auto* pages = Child<QTabWidget>(*window, QStringLiteral("pgcConfig"));
  ASSERT_EQ(pages->count(), 3);
  EXPECT_EQ(pages->widget(1)->objectName(), QStringLiteral("shtAlphaConfiguration1"));
  EXPECT_EQ(pages->widget(2)->objectName(), QStringLiteral("shtBetaConfiguration2"));

  window->FlushLog();
  const QString main = sandbox.ReadLog(QStringLiteral("main"));
  // There is exactly one failure line for the broken file and one version line per loaded module,
  // two in all.
  EXPECT_EQ(LinesWith(main, QStringLiteral("Could not load plugin: ")).size(), 1);
  EXPECT_EQ(LinesWith(main, QStringLiteral("]   Module version 1.2 [main]")).size(), 2);
  for (const char* text : {"] Loading Module: qhtest_alpha.so [main]", "]   Plugin: Alpha Integration [main]",
                           "]   Plugin: Alpha Configuration [main]", "] Added module help: Alpha Help [main]",
                           "] Loading Module: qhtest_beta.so [main]"})
    EXPECT_EQ(LinesWith(main, QString::fromLatin1(text)).size(), 1) << text;
  // The broken file came first and cost only its own line.
  EXPECT_LT(main.indexOf(QStringLiteral("Could not load plugin: ")), main.indexOf(QStringLiteral("qhtest_alpha.so")));

  // The plugin list is built as a spec, so it is checked without showing a dialog.
  const TTaskDialogSpec plugins = window->LoadedPluginsSpec();
  EXPECT_EQ(plugins.Caption, QStringLiteral("List of Plug-ins"));
  EXPECT_EQ(plugins.Title, QStringLiteral("Application Plugins"));
  // Alpha's two plugins come first, each tagged (Non-Visual) or (Visual) and followed by a blank
  // line.
  EXPECT_TRUE(plugins.Text.startsWith(
      QStringLiteral("Plugin Name: Alpha Integration (Non-Visual)\nDescription: Test integration\n\n"
                     "Plugin Name: Alpha Configuration (Visual)\nDescription: Test settings page\n\n")))
      << qPrintable(plugins.Text);
  EXPECT_EQ(plugins.ExpandedCaption, QStringLiteral("Show Modules"));
}

TEST_F(WindowTest, AnEmptyPluginFolderLeavesOnlyTheGeneralPage) {
  TSandbox sandbox(QStringList{});
  const auto window = Open(sandbox);
  EXPECT_TRUE(Child<TCategoryButtonBar>(*window, QStringLiteral("catMenuItems"))
                  ->Buttons(QStringLiteral("Integrations"))
                  .isEmpty());
  // With no integrations the Unattended Help action is hidden.
  EXPECT_FALSE(Child<QAction>(*window, QStringLiteral("actCLHelp"))->isVisible());
  EXPECT_EQ(Items(Child<QListWidget>(*window, QStringLiteral("lbConfigSections"))), QStringList({"General"}));
  // The interactive log list got the start-up lines, newest selected and shown below.
  const auto* list = Child<QListWidget>(*window, QStringLiteral("lbLog"));
  // The wait allows for start-up lines arriving after StartedUp is true.
  ASSERT_TRUE(WaitFor([&] { return list->count() >= 3; }));
  EXPECT_TRUE(list->item(0)->text().endsWith(QStringLiteral(" [INFO    ] ------------ Startup ------------")));
  // The newest line is the last row, and that row is selected.
  EXPECT_EQ(list->currentRow(), list->count() - 1);
  // The detail field shows the selected line's full text.
  EXPECT_EQ(Child<QLineEdit>(*window, QStringLiteral("edtLogDetail"))->text(), list->currentItem()->text());
}

TEST_F(WindowTest, ViewStatesShowTheirBarsAndActions) {
  TSandbox sandbox(QStringList{});
  const auto window = Open(sandbox);
  const QWidget* mainBar = Child<QWidget>(*window, QStringLiteral("catMenuItems"));
  const QWidget* configBar = Child<QWidget>(*window, QStringLiteral("catConfig"));
  const QWidget* runBar = Child<QWidget>(*window, QStringLiteral("catIntegration"));
  const auto* pages = Child<QTabWidget>(*window, QStringLiteral("pgcMain"));
  const QAction* pause = Child<QAction>(*window, QStringLiteral("actPluginPause"));
  const QAction* resume = Child<QAction>(*window, QStringLiteral("actPluginResume"));

  EXPECT_EQ(window->AppState(), wapStopped);
  EXPECT_TRUE(mainBar->isVisible());
  EXPECT_FALSE(runBar->isVisible());
  EXPECT_TRUE(Child<QProgressBar>(*window, QStringLiteral("pbProgress"))->isHidden());

  // SetAppState switches the bars and actions directly, without a run.
  window->SetAppState(wapRunning);
  EXPECT_FALSE(mainBar->isVisible());
  EXPECT_TRUE(runBar->isVisible());
  EXPECT_TRUE(pause->isEnabled());
  EXPECT_FALSE(resume->isEnabled());
  // The cursor is busy while running and back to the arrow when paused.
  EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor);

  window->SetAppState(wapPaused);
  EXPECT_FALSE(pause->isEnabled());
  EXPECT_TRUE(resume->isEnabled());
  EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);

  window->SetAppState(wapStopped);
  EXPECT_TRUE(mainBar->isVisible());
  EXPECT_FALSE(runBar->isVisible());
  EXPECT_TRUE(Child<QAction>(*window, QStringLiteral("actFileExit"))->isEnabled());
  EXPECT_TRUE(Child<QAction>(*window, QStringLiteral("actFileConfig"))->isEnabled());

  // Triggering Configuration sets wapConfig, shows the configuration sheet and selects General.
  Child<QAction>(*window, QStringLiteral("actFileConfig"))->trigger();
  EXPECT_EQ(window->AppState(), wapConfig);
  EXPECT_FALSE(mainBar->isVisible());
  EXPECT_TRUE(configBar->isVisible());
  EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("shtConfiguration"));
  EXPECT_EQ(Child<QListWidget>(*window, QStringLiteral("lbConfigSections"))->currentRow(), 0);
  // The data folder is shown as a file link whose text is the folder path.
  EXPECT_EQ(Child<QLabel>(*window, QStringLiteral("lnkAppDataPath"))->text(),
            QStringLiteral("<a href=\"file://%1\">%1</a>").arg(sandbox.DataFolder()));

  // Leaving shows the log again but keeps the stored state until run control sets one.
  Child<QAction>(*window, QStringLiteral("actConfigCancel"))->trigger();
  EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("shtLogMessages"));
  EXPECT_TRUE(mainBar->isVisible());
  EXPECT_FALSE(configBar->isVisible());
  EXPECT_EQ(window->AppState(), wapConfig);
}

TEST_F(WindowTest, ConfigurationPagesReloadOnEnterAndSaveOnSave) {
  TSandbox sandbox;
  sandbox.SetIni(QStringLiteral("TestAlpha"), QStringLiteral("Value"), QStringLiteral("from file"));
  const auto window = Open(sandbox);
  // The test module's page adds this edit for its Value setting.
  auto* edit = Child<QLineEdit>(*window, QStringLiteral("edtTestAlphaValue"));
  ASSERT_TRUE(edit);
  QAction* config = Child<QAction>(*window, QStringLiteral("actFileConfig"));

  config->trigger();
  // Entering configuration reloads the pages from the ini.
  EXPECT_EQ(edit->text(), QStringLiteral("from file"));
  auto* sections = Child<QListWidget>(*window, QStringLiteral("lbConfigSections"));
  // Picking a section row selects the matching page.
  sections->setCurrentRow(1);
  EXPECT_EQ(Child<QTabWidget>(*window, QStringLiteral("pgcConfig"))->currentIndex(), 1);

  edit->setText(QStringLiteral("edited, then cancelled"));
  Child<QAction>(*window, QStringLiteral("actConfigCancel"))->trigger();
  // Cancel writes nothing.
  EXPECT_EQ(sandbox.Ini(QStringLiteral("TestAlpha"), QStringLiteral("Value")), QStringLiteral("from file"));
  config->trigger();
  // Entering again discards the cancelled edit.
  EXPECT_EQ(edit->text(), QStringLiteral("from file"));

  edit->setText(QStringLiteral("saved"));
  // Save writes the pages and the General settings, ShowDev among them, then returns to the log
  // sheet.
  Child<QAction>(*window, QStringLiteral("actConfigSave"))->trigger();
  EXPECT_EQ(sandbox.Ini(QStringLiteral("TestAlpha"), QStringLiteral("Value")), QStringLiteral("saved"));
  EXPECT_EQ(sandbox.Ini(QStringLiteral("Application"), QStringLiteral("ShowDev")), QStringLiteral("True"));
  EXPECT_EQ(Child<QTabWidget>(*window, QStringLiteral("pgcMain"))->currentWidget()->objectName(),
            QStringLiteral("shtLogMessages"));
  window->FlushLog();
  EXPECT_EQ(LinesWith(sandbox.ReadLog(QStringLiteral("main")), QStringLiteral("] Configuration settings saved. [main]"))
                .size(),
            1);
}

TEST_F(WindowTest, DebugLinesAppearOnlyAfterTheSwitchIsSaved) {
  TSandbox sandbox;
  {
    const auto window = Open(sandbox);
    window->findChild<QAction*>(QStringLiteral("actIntegration0"))->trigger();
    // Waits for Alpha's run to end, so its lines are logged before the window closes.
    ASSERT_TRUE(WaitFor([&] { return window->IntegrationPlugins().at(0).pluginState() == nvpStopped; }));
  }
  // Closing unloads the modules with debug lines, which stay out while DebugInfo is off.
  EXPECT_TRUE(LinesWith(sandbox.ReadLog(QStringLiteral("main")), QStringLiteral("Unloading module: ")).isEmpty());
  EXPECT_TRUE(LinesWith(sandbox.ReadLog(kAlphaName), QStringLiteral("[DEBUG")).isEmpty());

  // The old logs are removed so the counts below cover only the second session.
  QFile::remove(sandbox.LogFile(QStringLiteral("main")));
  QFile::remove(sandbox.LogFile(kAlphaName));
  {
    const auto window = Open(sandbox);
    window->findChild<QAction*>(QStringLiteral("actFileConfig"))->trigger();
    // As the logging page would: the switch is written, then the configuration saved.
    sandbox.SetIni(QStringLiteral("Logging"), QStringLiteral("DebugInfo"), QStringLiteral("True"));
    window->findChild<QAction*>(QStringLiteral("actConfigSave"))->trigger();
    // The run comes after the save, so its detail line is logged at debug level.
    window->findChild<QAction*>(QStringLiteral("actIntegration0"))->trigger();
    ASSERT_TRUE(WaitFor([&] { return window->IntegrationPlugins().at(0).pluginState() == nvpStopped; }));
  }
  const QString main = sandbox.ReadLog(QStringLiteral("main"));
  // Each of the two modules adds one unloading line and one unloaded line.
  EXPECT_EQ(LinesWith(main, QStringLiteral("[DEBUG     ] Unloading module: ")).size(), 2);
  EXPECT_EQ(LinesWith(main, QStringLiteral("[DEBUG     ] Unloaded module: ")).size(), 2);
  EXPECT_EQ(
      LinesWith(sandbox.ReadLog(kAlphaName), QStringLiteral("[DEBUG     ] Test detail message [Export Alphas]")).size(),
      1);
  // Nothing is lost at shutdown: "Close down" is the last line.
  EXPECT_TRUE(main.trimmed().endsWith(QStringLiteral("] Close down [main]")));
}

TEST_F(WindowTest, TheButtonBarWidthIsKeptBetweenSessions) {
  TSandbox sandbox(QStringList{});
  {
    const auto window = Open(sandbox);
    auto* splitter = Child<QSplitter>(*window, QStringLiteral("splMain"));
    // 140 is the width used when nothing is saved yet.
    EXPECT_EQ(splitter->sizes().value(0), 140);
    // Closing the window at the brace saves the first splitter size to the program's QSettings,
    // not to the sandbox ini.
    splitter->setSizes({183, 600});
  }
  EXPECT_EQ(QSettings(QStringLiteral("Quayhost"), QStringLiteral("Quayhost"))
                .value(QStringLiteral("Layout/MainButtonBarWidth"))
                .toInt(),
            183);
  const auto window = Open(sandbox);
  EXPECT_EQ(Child<QSplitter>(*window, QStringLiteral("splMain"))->sizes().value(0), 183);
}

TEST_F(WindowTest, DialogTextsFollowTheSettings) {
  TSandbox sandbox(QStringList{});
  {
    const auto window = Open(sandbox);
    const TTaskDialogSpec about = window->AboutDialogSpec();
    EXPECT_EQ(about.Caption, QStringLiteral("About this Application"));
    EXPECT_EQ(about.Title, QStringLiteral("Quayhost"));
    EXPECT_EQ(about.Text, QStringLiteral("Version: ") + window->AppVersion());
    // The second button returns 101, the result that leads to the module list.
    ASSERT_EQ(about.Buttons.size(), 2u);
    EXPECT_EQ(about.Buttons[1].Caption, QStringLiteral("Show Loaded Modules"));
    EXPECT_EQ(about.Buttons[1].Result, 101);
    EXPECT_EQ(about.ExpandedCaption, QStringLiteral("Developer"));
    // The developer text is filled here; with ShowDev False below it is empty.
    EXPECT_FALSE(about.ExpandedText.isEmpty());

    const TTaskDialogSpec sorry = window->UserGuideMissingSpec();
    EXPECT_EQ(sorry.Caption, QStringLiteral("Quayhost"));
    EXPECT_EQ(sorry.Title, QStringLiteral("Sorry"));
    EXPECT_EQ(sorry.Text, QStringLiteral("No User Guide was found."));

    const TTaskDialogSpec help = window->UnattendedHelpSpec();
    EXPECT_EQ(help.Caption, QStringLiteral("Unattended Help"));
    EXPECT_EQ(help.Title, QStringLiteral("Command-line parameters for running in unattended mode"));
    EXPECT_EQ(help.ExpandedCaption, QStringLiteral("Task Scheduler"));
    EXPECT_TRUE(help.AllowCancel);
  }
  // The setting is read by the next window that opens.
  sandbox.SetIni(QStringLiteral("Application"), QStringLiteral("ShowDev"), QStringLiteral("False"));
  const auto window = Open(sandbox);
  EXPECT_TRUE(window->AboutDialogSpec().ExpandedText.isEmpty());
}

TEST_F(WindowTest, TheSavedStyleIsSelectedAndAChosenOneSaved) {
  // The keys are sorted case-blind, the order the combo is expected to list them in.
  QStringList styles = QStyleFactory::keys();
  styles.sort(Qt::CaseInsensitive);
  ASSERT_FALSE(styles.isEmpty());
  struct TCase {
    const char* Name;
    QString Saved;
    int Selected;
  };
  // A saved name that is not offered, or no name at all, leaves no selection (index −1) and skips
  // the style check.
  const TCase cases[] = {
      {"first of the sorted list", styles.first(), 0},
      {"no longer offered", QStringLiteral("NoSuchStyle"), -1},
      {"none saved", QString(), -1},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TSandbox sandbox(QStringList{});
    sandbox.SetIni(QStringLiteral("Application"), QStringLiteral("StyleName"), test.Saved);
    const auto window = Open(sandbox);
    auto* combo = Child<QComboBox>(*window, QStringLiteral("cmbStyles"));
    QStringList listed;
    for (int i = 0; i < combo->count(); ++i) listed << combo->itemText(i);
    EXPECT_EQ(listed, styles);
    EXPECT_EQ(combo->currentIndex(), test.Selected);
    if (test.Selected >= 0) {
      // The names are compared case-blind.
      EXPECT_EQ(QApplication::style()->name().toLower(), test.Saved.toLower());
    }
  }
  // Picking a style applies and saves it at once.
  TSandbox sandbox(QStringList{});
  const auto window = Open(sandbox);
  auto* combo = Child<QComboBox>(*window, QStringLiteral("cmbStyles"));
  combo->setCurrentIndex(styles.size() - 1);
  // Qt emits activated only on user interaction, not on setCurrentIndex, so the test emits it the
  // way a user's pick would.
  emit combo->activated(styles.size() - 1);
  EXPECT_EQ(sandbox.Ini(QStringLiteral("Application"), QStringLiteral("StyleName")), styles.last());
  EXPECT_EQ(QApplication::style()->name().toLower(), styles.last().toLower());
}

TEST(TaskDialogTest, AMessageBoxCarriesEveryPartOfTheDialog) {
  TTaskDialogSpec spec;
  spec.Caption = QStringLiteral("About this Application");
  spec.Title = QStringLiteral("Quayhost");
  spec.Text = QStringLiteral("Version: 1.0.0");
  spec.Footer = QStringLiteral("Footer text");
  spec.Buttons = {{QStringLiteral("OK"), mrOk}, {QStringLiteral("Show Loaded Modules"), 101}};
  spec.ExpandedCaption = QStringLiteral("Developer");
  spec.ExpandedText = QStringLiteral("About the developer");
  // Caption becomes the window title and Title the main text. Text and Footer are joined by a
  // blank line into the informative text, and ExpandedText becomes the detailed text.
  const std::unique_ptr<QMessageBox> box = CreateTaskDialog(nullptr, spec);
  EXPECT_EQ(box->windowTitle(), spec.Caption);
  EXPECT_EQ(box->text(), spec.Title);
  EXPECT_EQ(box->informativeText(), QStringLiteral("Version: 1.0.0\n\nFooter text"));
  EXPECT_EQ(box->detailedText(), spec.ExpandedText);
  QStringList captions;
  for (const QPushButton* button : box->findChildren<QPushButton*>()) captions << button->text();
  // Developer is the expanded caption, used as the label of the details button.
  for (const char* caption : {"OK", "Show Loaded Modules", "Developer"})
    EXPECT_TRUE(captions.contains(QString::fromLatin1(caption))) << caption;
  // Escape gives the first button's result; a click gives the button's own.
  EXPECT_EQ(TaskDialogResult(*box, spec), mrOk);
  for (QPushButton* button : box->findChildren<QPushButton*>())
    if (button->text() == QStringLiteral("Show Loaded Modules")) button->click();
  EXPECT_EQ(TaskDialogResult(*box, spec), 101);
}

TEST(VersionTest, OnlyThreeNumbersAreShown) {
  struct TCase {
    const char* Given;
    const char* Shown;
  };
  // At most the first three dot-separated parts are kept: 1.2.3.4.5 becomes 1.2.3. Shorter
  // versions and the empty string stay as given.
  for (const TCase& test : {TCase{"1.6.5.65", "1.6.5"}, TCase{"2.0", "2.0"}, TCase{"1.0.0", "1.0.0"},
                            TCase{"1.2.3.4.5", "1.2.3"}, TCase{"", ""}}) {
    SCOPED_TRACE(test.Given);
    EXPECT_EQ(TfrmQuayhostMain::ShortVersion(QString::fromLatin1(test.Given)), QString::fromLatin1(test.Shown));
  }
}

}  // namespace
