// The "Logging" page against real INI files: defaults, the slider steps and limits, the
// custom folder rule, the keys a save writes, the folder dialog and a load failure.
#include "framework/uExceptions.h"
#include "modules/logconfig/ufrmLoggerConfigPlugin.h"
#include "tests/modules/ModuleTestSupport.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

using namespace ModuleTest;

namespace {

// Every key this page reads or writes lives in this INI section.
const QString kSection = QStringLiteral("Logging");

// Fixture with a data folder whose INI file the page reads and writes. The same page is loaded
// again and again inside one test, so each case must set every key it depends on.
class LoggerConfigPluginTest : public ::testing::Test {
protected:
  TDataFolder Folder;
  TfrmLoggerConfigPlugin Page;
  // This is the folder the page shows when no CustomLogFolder is stored: "log" under the data
  // folder.
  QString DefaultLogFolder() const { return QDir(Folder.DataFolder()).filePath(QStringLiteral("log")); }
};

TEST_F(LoggerConfigPluginTest, WithoutSectionShowsTheDefaults) {
  EXPECT_EQ(Caption(Page), QStringLiteral("Logging"));
  Load(Page, Folder);
  EXPECT_EQ(Page.edtLogPath()->text(), DefaultLogFolder());
  EXPECT_FALSE(Page.swDetailMessages()->isChecked());
  EXPECT_EQ(Page.swDetailMessages()->text(), QStringLiteral("Suppress"));
  // These defaults imply the slider steps: trkOldFiles moves in tens of files, so position 1 shows
  // "10". trkMaxFileSize moves in 200 K steps, so position 5 shows "1000 K bytes".
  EXPECT_EQ(Page.lblOldFiles()->text(), QStringLiteral("10"));
  EXPECT_EQ(Page.lblMaxFileSize()->text(), QStringLiteral("1000 K bytes"));
  EXPECT_EQ(Page.trkOldFiles()->minimum(), 0);
  EXPECT_EQ(Page.trkOldFiles()->maximum(), 10);
  EXPECT_EQ(Page.trkMaxFileSize()->minimum(), 1);
  EXPECT_EQ(Page.trkMaxFileSize()->maximum(), 20);
  EXPECT_FALSE(Page.edtLogPath()->placeholderText().isEmpty());
}

TEST_F(LoggerConfigPluginTest, SlidersShowAndSaveWholeSteps) {
  struct TCase {
    const char* Name;
    const char* StoredFiles;
    const char* StoredSize;
    const char* ShownFiles;
    const char* ShownSize;
    const char* SavedFiles;
    const char* SavedSize;
  };
  // Traced against the steps of ten files and 200 K. "15" files is position 1, shown as 10. "100"
  // K is position 0, below the size minimum of 1, so it shows 200. "200" files is position 20,
  // clamped to 10, shown as 100. "9999" K is position 49, clamped to 20, shown as 4000. "-5" files
  // is 0, and "0" K is 0, raised to 1.
  const TCase cases[] = {
      {"between steps round down", "15", "100", "10", "200 K bytes", "10", "200"},
      {"no old files", "0", "1000", "0", "1000 K bytes", "0", "1000"},
      {"above the ranges", "200", "9999", "100", "4000 K bytes", "100", "4000"},
      {"below the ranges", "-5", "0", "0", "200 K bytes", "0", "200"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    // Both keys are overwritten in each case, so an earlier case leaves nothing behind for the
    // next one.
    Folder.SetIni(kSection, QStringLiteral("OldFilesToKeep"), QString::fromLatin1(test.StoredFiles));
    Folder.SetIni(kSection, QStringLiteral("MaxFileSize"), QString::fromLatin1(test.StoredSize));
    Load(Page, Folder);
    EXPECT_EQ(Page.lblOldFiles()->text(), QString::fromLatin1(test.ShownFiles));
    EXPECT_EQ(Page.lblMaxFileSize()->text(), QString::fromLatin1(test.ShownSize));
    // A save writes back position times step, not the stored text, so an off-step or out-of-range
    // value is replaced.
    Save(Page);
    EXPECT_EQ(Folder.Ini(kSection, QStringLiteral("OldFilesToKeep")), QString::fromLatin1(test.SavedFiles));
    EXPECT_EQ(Folder.Ini(kSection, QStringLiteral("MaxFileSize")), QString::fromLatin1(test.SavedSize));
  }
}

TEST_F(LoggerConfigPluginTest, MovingASliderShowsItsValue) {
  Load(Page, Folder);
  // Defaults are positions 1 and 5, so these are real changes. setValue emits valueChanged, and
  // that is what updates the labels.
  Page.trkOldFiles()->setValue(3);
  Page.trkMaxFileSize()->setValue(7);
  EXPECT_EQ(Page.lblOldFiles()->text(), QStringLiteral("30"));
  EXPECT_EQ(Page.lblMaxFileSize()->text(), QStringLiteral("1400 K bytes"));
}

TEST_F(LoggerConfigPluginTest, SaveWritesAllFiveKeysAndAlwaysClearsCodeSite) {
  // The debugging key is preset to True to show that a save writes False no matter what was
  // stored.
  Folder.SetIni(kSection, QStringLiteral("CodeSiteDebugging"), QStringLiteral("True"));
  Load(Page, Folder);
  // The switch text follows its state: "Include" when checked, "Suppress" when not.
  Page.swDetailMessages()->setChecked(true);
  EXPECT_EQ(Page.swDetailMessages()->text(), QStringLiteral("Include"));
  Save(Page);
  // The folder was never changed, so the key is written, but empty.
  EXPECT_EQ(Folder.Ini(kSection, QStringLiteral("CustomLogFolder")), QString());
  EXPECT_EQ(Folder.Ini(kSection, QStringLiteral("DebugInfo")), QStringLiteral("True"));
  EXPECT_EQ(Folder.Ini(kSection, QStringLiteral("CodeSiteDebugging")), QStringLiteral("False"));
  EXPECT_EQ(Folder.Ini(kSection, QStringLiteral("OldFilesToKeep")), QStringLiteral("10"));
  EXPECT_EQ(Folder.Ini(kSection, QStringLiteral("MaxFileSize")), QStringLiteral("1000"));

  // Reloading shows that DebugInfo=True reads back as a checked switch.
  Load(Page, Folder);
  EXPECT_TRUE(Page.swDetailMessages()->isChecked());
}

TEST_F(LoggerConfigPluginTest, OnlyAChangedFolderBecomesTheCustomFolder) {
  struct TCase {
    const char* Name;
    QString Stored;  // CustomLogFolder before
    QString Typed;   // the path box at save; "=" keeps what Load showed
    QString Saved;
  };
  // A custom folder inside the data folder, distinct from the default "log" folder.
  const QString custom = Folder.DataFile(QStringLiteral("custom-logs"));
  // The default folder is compared without regard to letter case, so an upper-case copy still
  // counts as unchanged. An emptied box writes an empty key, which Load turns back into the
  // default.
  const TCase cases[] = {
      {"untouched default stays empty", QString(), QStringLiteral("="), QString()},
      {"same folder in other letter case", QString(), DefaultLogFolder().toUpper(), QString()},
      {"a new folder is stored", QString(), QStringLiteral("/var/log/quay"), QStringLiteral("/var/log/quay")},
      {"untouched custom folder stays", custom, QStringLiteral("="), custom},
      {"an emptied box returns to the default", custom, QString(), QString()},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    // An empty Stored value covers the no-custom-folder case within the same loop.
    Folder.SetIni(kSection, QStringLiteral("CustomLogFolder"), test.Stored);
    Load(Page, Folder);
    // An empty stored folder loads as the default path, not as an empty box.
    EXPECT_EQ(Page.edtLogPath()->text(), test.Stored.isEmpty() ? DefaultLogFolder() : test.Stored);
    // "=" leaves the box exactly as Load filled it.
    if (test.Typed != QStringLiteral("=")) Page.edtLogPath()->setText(test.Typed);
    Save(Page);
    EXPECT_EQ(Folder.Ini(kSection, QStringLiteral("CustomLogFolder")), test.Saved);
  }
}

TEST_F(LoggerConfigPluginTest, BrowseStartsAtTheTypedFolderAndTakesTheChoice) {
  const QString start = Folder.DataFile(QStringLiteral("start"));
  const QString chosen = Folder.DataFile(QStringLiteral("chosen"));
  // Both folders are created on disk, so the dialog can open at one and hand back the other as an
  // existing directory.
  QDir().mkpath(start);
  QDir().mkpath(chosen);
  Load(Page, Folder);
  Page.edtLogPath()->setText(start);
  QString title;
  QString startFolder;
  // The handler takes only the file dialog. Returning false for any other modal widget leaves it
  // to the answerer's usual message-box handling.
  TDialogAnswerer answerer([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog) return false;
    title = dialog->windowTitle();
    startFolder = dialog->directory().absolutePath();
    AcceptFileDialog(dialog, chosen);
    return true;
  });
  // The answerer's timer fires while the dialog is open, so once click() returns the choice has
  // already been made.
  Page.btnBrowseLogPath()->click();
  EXPECT_EQ(title, QStringLiteral("Override the folder for application logging."));
  EXPECT_EQ(startFolder, start);
  // cleanPath evens out separators in the returned path before it is compared.
  EXPECT_EQ(QDir::cleanPath(Page.edtLogPath()->text()), chosen);
}

TEST_F(LoggerConfigPluginTest, LoadWithoutTheIniFileNameFails) {
  try {
    // The reference is built directly, skipping Load's path setters, so the page has no INI file
    // name when load() runs.
    TConfigurationPluginRef(TIntf<IIntegrationConfiguration>(static_cast<IIntegrationConfiguration*>(&Page))).load();
    // Reaching this line means load() did not throw.
    FAIL() << "Load succeeded without an INI file name";
  } catch (const EPluginCallFailed& error) {
    EXPECT_TRUE(error.Message().contains(QStringLiteral("Did not set configuration filename")))
        << qPrintable(error.Message());
  }
}

}  // namespace
