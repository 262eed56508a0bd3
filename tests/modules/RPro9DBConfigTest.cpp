// The "Retail Pro 9" page against real INI files and the demo store: defaults, the fixed
// local database, the ECM tab and its keys, number boxes that stop a save, and the
// connection test with its messages.
#include "framework/uExceptions.h"
#include "modules/dbconfig/ufrmRPro9DBConfig.h"
#include "tests/modules/ModuleTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <functional>

using namespace ModuleTest;

namespace {

const QString kSection = QStringLiteral("RetailPro9DB");

// Fixture pairing a data folder with one database page that is reloaded within each test.
class RPro9DBConfigTest : public ::testing::Test {
protected:
  TDataFolder Folder;
  TfrmRPro9DBConfig Page;

  // Reads a key from the database section of the fixture's INI file.
  QString DB(const char* key) const { return Folder.Ini(kSection, QString::fromLatin1(key)); }
  void SetDB(const char* key, const QString& value) { Folder.SetIni(kSection, QString::fromLatin1(key), value); }
  // Both checks are needed because negating one is not the other: a mix of enabled and disabled
  // ECM controls fails both.
  bool ECMControlsEnabled() const {
    return Page.edtECMAppPath()->isEnabled() && Page.btnBrowseECMPath()->isEnabled() &&
           Page.edtECMUsername()->isEnabled() && Page.edtECMPassword()->isEnabled() &&
           Page.edtECMStationID()->isEnabled() && Page.lblECMStationExample()->isEnabled();
  }
  bool ECMControlsDisabled() const {
    return !Page.edtECMAppPath()->isEnabled() && !Page.btnBrowseECMPath()->isEnabled() &&
           !Page.edtECMUsername()->isEnabled() && !Page.edtECMPassword()->isEnabled() &&
           !Page.edtECMStationID()->isEnabled() && !Page.lblECMStationExample()->isEnabled();
  }
  // Clicks Test Connection and waits for its message.
  QStringList TestConnection() {
    // The answerer exists before the click, so its timer is already running when the message
    // appears. WaitFor pumps events until the test has finished and a message has been recorded.
    TDialogAnswerer answerer;
    Page.btnTest()->click();
    EXPECT_TRUE(WaitFor([&] { return !Page.Testing() && !answerer.Texts().isEmpty(); }));
    return answerer.Texts();
  }
};

TEST_F(RPro9DBConfigTest, WithoutFileShowsTheLocalDatabase) {
  EXPECT_EQ(Caption(Page), QStringLiteral("Retail Pro 9"));
  Load(Page, Folder);
  // With no INI file the database is always local: the remote choice, host and port are disabled
  // and hold fixed defaults.
  EXPECT_TRUE(Page.radRPro9Local()->isChecked());
  EXPECT_FALSE(Page.radRPro9Remote()->isEnabled());
  EXPECT_FALSE(Page.edtOracleHost()->isEnabled());
  EXPECT_EQ(Page.edtOracleHost()->text(), QStringLiteral("RPROODS"));
  EXPECT_FALSE(Page.edtOraclePort()->isEnabled());
  EXPECT_EQ(Page.edtOraclePort()->text(), QStringLiteral("1521"));
  EXPECT_EQ(Page.edtRProSBSNum()->text(), QStringLiteral("1"));
  // The ECM tab is shown by default, but the first tab is the current one.
  EXPECT_TRUE(Page.pgcDBConfig()->isTabVisible(Page.pgcDBConfig()->indexOf(Page.shtECM())));
  EXPECT_EQ(Page.pgcDBConfig()->currentWidget(), Page.shtRetailPro());
  EXPECT_FALSE(Page.chkECMProcessIn()->isChecked());
  EXPECT_TRUE(ECMControlsDisabled());
  EXPECT_EQ(Page.edtECMPassword()->echoMode(), QLineEdit::Password);
}

TEST_F(RPro9DBConfigTest, TheHostBoxStoresWhatItShows) {
  struct TCase {
    const char* Name;
    bool ClickLocal;
    const char* SavedHost;
  };
  const TCase cases[] = {{"Local clicked", true, "localhost"}, {"untouched", false, "RPROODS"}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    // The key is spelled "OracelHost" as the page stores it. Load ignores both this stored host
    // and OracleLocal=0.
    SetDB("OracelHost", QStringLiteral("db.example.test"));
    SetDB("OracleLocal", QStringLiteral("0"));
    Load(Page, Folder);
    EXPECT_EQ(Page.edtOracleHost()->text(), QStringLiteral("RPROODS"));
    // Clicking Local puts "localhost" in the host box, and that is what gets saved; untouched, the
    // box saves "RPROODS".
    if (test.ClickLocal) Page.radRPro9Local()->click();
    EXPECT_FALSE(Page.edtOracleHost()->isEnabled());
    Save(Page);
    EXPECT_EQ(DB("OracelHost"), QString::fromLatin1(test.SavedHost));
    // The database is saved as local in every case.
    EXPECT_EQ(DB("OracleLocal"), QStringLiteral("1"));
  }
}

TEST_F(RPro9DBConfigTest, HiddenECMTabKeepsItsKeys) {
  const std::pair<const char*, const char*> ecm[] = {
      {"ECMProcessIn", "1"},         {"ECMAppPath", "C:\\ECM"},   {"ECMImportPath", "C:\\ECM\\In"},
      {"ECMArchivePath", "C:\\Arc"}, {"ECMUsername", "sysadmin"}, {"ECMPassword", "ecm-secret"},
      {"ECMStationID", "001001A"},
  };
  for (const auto& [key, value] : ecm) SetDB(key, QString::fromLatin1(value));
  SetDB("ShowECMSettings", QStringLiteral("0"));
  Load(Page, Folder);
  EXPECT_FALSE(Page.pgcDBConfig()->isTabVisible(Page.pgcDBConfig()->indexOf(Page.shtECM())));
  // SBSNum is the only change, yet every ECM key must come back unchanged although its tab is
  // hidden.
  Page.edtRProSBSNum()->setText(QStringLiteral("4"));
  Save(Page);
  for (const auto& [key, value] : ecm) {
    SCOPED_TRACE(key);
    EXPECT_EQ(DB(key), QString::fromLatin1(value));
  }
  EXPECT_EQ(DB("ShowECMSettings"), QStringLiteral("0"));
  EXPECT_EQ(DB("SBSNum"), QStringLiteral("4"));
}

TEST_F(RPro9DBConfigTest, ShownECMTabLoadsAndSavesEveryValue) {
  SetDB("ECMProcessIn", QStringLiteral("1"));
  SetDB("ECMAppPath", QStringLiteral("/opt/ecm"));
  SetDB("ECMPassword", QStringLiteral("ecm-secret"));
  SetDB("ECMStationID", QStringLiteral("001001A"));
  Load(Page, Folder);
  EXPECT_TRUE(Page.chkECMProcessIn()->isChecked());
  EXPECT_TRUE(ECMControlsEnabled());
  EXPECT_EQ(Page.edtECMAppPath()->text(), QStringLiteral("/opt/ecm"));
  EXPECT_EQ(Page.edtECMPassword()->text(), QStringLiteral("ecm-secret"));
  // Password echo mode hides the value from the displayed text.
  EXPECT_EQ(Page.edtECMPassword()->displayText().contains(QStringLiteral("ecm")), false);

  // The click turns the loaded "1" off, which disables every ECM control.
  Page.chkECMProcessIn()->click();
  EXPECT_TRUE(ECMControlsDisabled());
  // These boxes are edited while disabled, and the save still takes their text.
  Page.edtECMImportFilePath()->setText(QStringLiteral("/srv/ecm/in"));
  Page.edtECMUsername()->setText(QStringLiteral("ops"));
  Save(Page);
  EXPECT_EQ(DB("ECMProcessIn"), QStringLiteral("0"));
  EXPECT_EQ(DB("ECMImportPath"), QStringLiteral("/srv/ecm/in"));
  EXPECT_EQ(DB("ECMUsername"), QStringLiteral("ops"));
  // Keys that were not touched keep their loaded values.
  EXPECT_EQ(DB("ECMStationID"), QStringLiteral("001001A"));
  EXPECT_EQ(DB("ECMAppPath"), QStringLiteral("/opt/ecm"));
}

TEST_F(RPro9DBConfigTest, ANumberBoxWithoutNumberStopsTheSaveBeforeWriting) {
  struct TCase {
    const char* Name;
    const char* Port;
    const char* SBSNum;
    bool Saves;
  };
  const TCase cases[] = {
      {"empty SBS box", "1521", "", false},
      {"empty port box", "", "2", false},
      {"both numbers", "1600", "2", true},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    // Each case gets its own folder holding only StoreNum, so the file can be compared byte for
    // byte.
    TDataFolder folder;
    folder.SetIni(kSection, QStringLiteral("StoreNum"), QStringLiteral("7"));
    const QByteArray before = TestSupport::readFile(folder.IniFile());
    Load(Page, folder);
    Page.edtOraclePort()->setText(QString::fromLatin1(test.Port));
    Page.edtRProSBSNum()->setText(QString::fromLatin1(test.SBSNum));
    // The valid case checks the stored numbers and skips the unchanged-file check, because its
    // save writes.
    if (test.Saves) {
      Save(Page);
      EXPECT_EQ(folder.Ini(kSection, QStringLiteral("OraclePort")), QStringLiteral("1600"));
      EXPECT_EQ(folder.Ini(kSection, QStringLiteral("SBSNum")), QStringLiteral("2"));
      continue;
    }
    // Either empty number box makes the save throw with the conversion message.
    try {
      Save(Page);
      ADD_FAILURE() << "the save went through";
    } catch (const EPluginCallFailed& error) {
      EXPECT_TRUE(error.Message().contains(QStringLiteral("is not a valid integer value")))
          << qPrintable(error.Message());
    }
    // A failed save leaves the INI file exactly as it was before Load.
    EXPECT_EQ(TestSupport::readFile(folder.IniFile()), before);
  }
}

TEST_F(RPro9DBConfigTest, TestConnectionReportsTheOutcome) {
  struct TCase {
    const char* Name;
    bool Demo;
    QString Message;
  };
  const TCase cases[] = {
      {"demo store", true, TfrmRPro9DBConfig::ConnectedText()},
      {"missing database", false, TfrmRPro9DBConfig::NotConnectedText()},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    // The case uses either the demo store or a path whose folder does not exist.
    if (test.Demo)
      Folder.UseDemoDatabase();
    else
      Folder.UseMissingDatabase();
    Load(Page, Folder);
    EXPECT_EQ(TestConnection(), QStringList{test.Message});
    // The button is enabled again once the test has finished.
    EXPECT_TRUE(Page.btnTest()->isEnabled());
  }
}

TEST_F(RPro9DBConfigTest, AFailedTestConnectionSaysWhyBelowItsMessage) {
  struct TCase {
    const char* Name;
    std::function<void()> Setup;
    QStringList InReason;
    QString Secret;  // never shown
  };
  // Every case fails in a different place: a missing file, an ODBC data source naming an unknown
  // driver, and an unknown driver name.
  const TCase cases[] = {
      {"missing file",
       [this] { Folder.UseMissingDatabase(); },
       {QStringLiteral("no-such-folder/store.sqlite"), QStringLiteral("does not exist")},
       {}},
      {"ODBC data source that does not exist",
       [this] {
         SetDB("Driver", QStringLiteral("ODBC"));
         // The connection string carries a PWD value that must not show up in the reason.
         SetDB("Database", QStringLiteral("DRIVER={NoSuchDriver};SERVER=127.0.0.1;UID=rpro;PWD=secret-pw;"));
       },
       {QStringLiteral("ODBC"), QStringLiteral("NoSuchDriver")},
       QStringLiteral("secret-pw")},
      {"unknown driver",
       [this] { SetDB("Driver", QStringLiteral("Oracle9")); },
       {QStringLiteral("Unknown database driver \"Oracle9\"")},
       {}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    test.Setup();
    Load(Page, Folder);
    QStringList informative;
    // The handler records the informative text and returns false, so the answerer still records
    // the main text and closes the box.
    TDialogAnswerer answerer([&informative](QWidget* modal) {
      if (auto* box = qobject_cast<QMessageBox*>(modal)) informative << box->informativeText();
      return false;  // answered as usual
    });
    Page.btnTest()->click();
    // ASSERT ends the test if no message arrives, instead of reading empty lists below.
    ASSERT_TRUE(WaitFor([&] { return !Page.Testing() && !answerer.Texts().isEmpty(); }));
    // The fixed message stays; the reason stands below it.
    EXPECT_EQ(answerer.Texts(), QStringList{TfrmRPro9DBConfig::NotConnectedText()});
    ASSERT_EQ(informative.size(), 1);
    for (const QString& part : test.InReason) EXPECT_TRUE(informative[0].contains(part)) << qPrintable(informative[0]);
    if (!test.Secret.isEmpty()) {
      EXPECT_FALSE(informative[0].contains(test.Secret)) << qPrintable(informative[0]);
    }
    // The page keeps the same reason that it showed.
    EXPECT_EQ(Page.LastTestReason(), informative[0]);
  }
  // A success says nothing more.
  Folder.UseDemoDatabase();
  Load(Page, Folder);
  // The same page is reused after the failures, so this also shows that the last reason is cleared
  // on success.
  EXPECT_EQ(TestConnection(), QStringList{TfrmRPro9DBConfig::ConnectedText()});
  EXPECT_TRUE(Page.LastTestReason().isEmpty());
}

TEST_F(RPro9DBConfigTest, TestConnectionWithAnEmptySBSBoxShowsTheConversionError) {
  Folder.UseDemoDatabase();
  Load(Page, Folder);
  const QByteArray before = TestSupport::readFile(Folder.IniFile());
  Page.edtRProSBSNum()->clear();
  TDialogAnswerer answerer;
  Page.btnTest()->click();
  // Testing() is already false and one message is already recorded when click() returns. No
  // connection test started, and the error box was shown and closed inside the click.
  EXPECT_FALSE(Page.Testing());
  ASSERT_EQ(answerer.Texts().size(), 1);
  EXPECT_TRUE(answerer.Texts().constFirst().contains(QStringLiteral("is not a valid integer value")));
  // Nothing is written to the INI file.
  EXPECT_EQ(TestSupport::readFile(Folder.IniFile()), before);
}

}  // namespace
