// The file manager against real folders: listing by name pattern, archiving, purging.
#include "export/uFileExportSettings.h"
#include "export/uIntegrationFileManager.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Each test gets a fresh temporary folder with Exports created; the Archive path is only named, so
// each test decides whether it exists.
class FileManagerTest : public ::testing::Test {
protected:
  QTemporaryDir FDir;
  // These initialisers call FDir, which is declared first and so is constructed before them.
  QString FExports = FDir.filePath("Exports");
  QString FArchive = FDir.filePath("Exports/Archive");
  QStringList FLog;
  QStringList FDebug;

  void SetUp() override { QDir().mkpath(FExports); }
  void Touch(const QString& path, const QByteArray& bytes = "x") { TestSupport::writeFile(path, bytes); }
  // Builds a manager for the ".csv" extension with 30 as the keep-days that PurgeByAge relies on.
  // Normal and debug messages are captured, and the error event is left unset.
  TIntegrationFileManager Manager(const QString& base = "customers") {
    TIntegrationFileManager manager(FExports, FArchive, base, ".csv", 30);
    // The handlers capture this, so a manager must not outlive its fixture.
    manager.OnLogMessage = [this](const QString& text) { FLog << text; };
    manager.OnLogDebugMessage = [this](const QString& text) { FDebug << text; };
    return manager;
  }
};

TEST_F(FileManagerTest, ListsOnlyMatchingFiles) {
  Touch(FExports + "/customers_1.csv");
  Touch(FExports + "/sales_1.csv");
  Touch(FExports + "/customers_2.txt");
  Touch(FExports + "/CUSTOMERS_3.CSV");
  Touch(FExports + "/customers_4.csv.part");
  QDir().mkpath(FExports + "/customers_dir.csv");
  auto manager = Manager();
  manager.RefreshFileList();
  // Matching ignores case, excludes other extensions, suffixes such as .part, directories and
  // other base names, and sorts uppercase before lowercase.
  EXPECT_EQ(manager.Files(), (QStringList{FExports + "/CUSTOMERS_3.CSV", FExports + "/customers_1.csv"}));
  EXPECT_EQ(FDebug, (QStringList{"Search Path: " + FExports, "Search Pattern: customers*.csv"}));
}

// Both failures arrive as debug lines; ReadFiles lets no exception out.
TEST_F(FileManagerTest, EmptyOrMissingPathIsReportedNotRaised) {
  TIntegrationFileManager manager(" ", FArchive, "customers", ".csv", 30);
  manager.OnLogDebugMessage = [this](const QString& text) { FDebug << text; };
  manager.ReadFiles(false);
  EXPECT_EQ(FDebug, QStringList{"ERROR: Search Path is empty. Please check settings."});
  FDebug.clear();
  // Path is a plain field and is read again on each call.
  manager.Path = FDir.filePath("missing");
  manager.ReadFiles(false);
  ASSERT_EQ(FDebug.size(), 1);
  EXPECT_TRUE(FDebug[0].startsWith("EXCEPTION raised: ")) << FDebug[0].toStdString();
  EXPECT_TRUE(FDebug[0].endsWith(" - ReadFiles"));
}

// A file already archived under the same name is a different file: it stays, and the
// newcomer gets a suffix.
TEST_F(FileManagerTest, ArchiveMovesAndKeepsNamesakes) {
  // customers_1 and customers_1_1 are already taken in the archive, so the suffix counter moves on
  // to _2.
  Touch(FExports + "/customers_1.csv", "new");
  Touch(FExports + "/customers_2.csv", "two");
  QDir().mkpath(FArchive);
  Touch(FArchive + "/customers_1.csv", "old");
  Touch(FArchive + "/customers_1_1.csv", "older");
  auto manager = Manager();
  manager.ArchiveFiles();
  EXPECT_EQ(TestSupport::readFile(FArchive + "/customers_1.csv"), "old");
  EXPECT_EQ(TestSupport::readFile(FArchive + "/customers_1_1.csv"), "older");
  EXPECT_EQ(TestSupport::readFile(FArchive + "/customers_1_2.csv"), "new");
  EXPECT_EQ(TestSupport::readFile(FArchive + "/customers_2.csv"), "two");
  // Archiving empties the manager's own file list.
  EXPECT_TRUE(manager.Files().isEmpty());
  EXPECT_EQ(FLog, (QStringList{"File customers_1.csv was archived to " + FArchive + "/customers_1_2.csv",
                               "File customers_2.csv was archived to " + FArchive + "/customers_2.csv"}));
}

TEST_F(FileManagerTest, ArchiveEdgeCases) {
  auto manager = Manager();
  // With no export files at all, the manager logs this and creates nothing.
  manager.ArchiveFiles();
  EXPECT_EQ(FLog, QStringList{"No files found for Archival"});
  FLog.clear();
  // A path of only whitespace counts as none.
  manager.ArchivePath = "  ";
  manager.ArchiveFiles();
  EXPECT_EQ(FLog, QStringList{"No Archive Path Found"});
}

TEST_F(FileManagerTest, ArchiveFailureKeepsFilesForTheNextRun) {
  Touch(FExports + "/customers_1.csv");
  // A plain file standing at the archive path makes the move fail.
  Touch(FArchive, "a file where the archive folder should be");
  auto manager = Manager();
  manager.ArchiveFiles();
  // The file stays listed and on disk, to be archived by a later run.
  EXPECT_EQ(manager.Files(), QStringList{FExports + "/customers_1.csv"});
  ASSERT_FALSE(FDebug.isEmpty());
  EXPECT_TRUE(FDebug.last().endsWith(" - Tryied to archive files to \"" + FArchive + "\""))
      << FDebug.last().toStdString();

  // With an error event the failure is an error, not a debug line.
  QStringList errors;
  // With this handler set, the failure goes here instead of to the debug channel.
  manager.OnLogErrorMessage = [&errors](const QString& text) { errors << text; };
  FDebug.clear();
  manager.ArchiveFiles();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].endsWith(" - Tryied to archive files to \"" + FArchive + "\"")) << errors[0].toStdString();
  for (const QString& line : FDebug) EXPECT_FALSE(line.contains("EXCEPTION")) << line.toStdString();
}

TEST_F(FileManagerTest, TimeStampedArchiveName) {
  auto manager = Manager();
  manager.TimeStampArchives = true;
  // With TimeStampArchives the name gets an eight-digit date and a six-digit time after the base
  // name.
  const QString name = QFileInfo(manager.GetArchiveFilename(FExports + "/customers.csv")).fileName();
  EXPECT_TRUE(QRegularExpression("^customers_\\d{8}_\\d{6}\\.csv$").match(name).hasMatch()) << name.toStdString();
}

TEST_F(FileManagerTest, PurgeByAge) {
  QDir().mkpath(FArchive);
  // Backdates the file's modification time by the given number of days.
  auto age = [&](const QString& name, int days) {
    Touch(FArchive + "/" + name);
    QFile file(FArchive + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime));
  };
  age("customers_old.csv", 31);
  age("customers_new.csv", 29);
  age("sales_old.csv", 31);
  auto manager = Manager();
  // At 31 days the file is past the 30-day limit and at 29 it is not; the sales file does not
  // match the base name. The return value counts deleted files.
  EXPECT_EQ(manager.PurgeArchive(), 1);
  EXPECT_FALSE(QFile::exists(FArchive + "/customers_old.csv"));
  EXPECT_TRUE(QFile::exists(FArchive + "/customers_new.csv"));
  EXPECT_TRUE(QFile::exists(FArchive + "/sales_old.csv")) << "another integration's file";
  EXPECT_EQ(FLog.last(), "  Purged: " + FArchive + "/customers_old.csv");

  QTemporaryDir empty;
  // An empty archive returns 0 and reports it only on the debug channel.
  manager.ArchivePath = empty.path();
  EXPECT_EQ(manager.PurgeArchive(), 0);
  EXPECT_EQ(FDebug.last(), "No files found in archive folder: " + empty.path());
}

TEST_F(FileManagerTest, ExportManagerTakesTheSettings) {
  TFileExportSettings settings;
  settings.ExportPath = FExports;
  settings.ArchivePath = FArchive;
  settings.BaseFilename = "sales";
  // The bare "csv" comes back as ".csv", with the dot added.
  settings.SetExtensionName("csv");
  settings.PurgeAfterDays = 12;
  TIntegrationFileExportManager manager(settings);
  EXPECT_EQ(manager.Path, FExports);
  EXPECT_EQ(manager.ArchivePath, FArchive);
  EXPECT_EQ(manager.BaseFilename, "sales");
  EXPECT_EQ(manager.FileExtension, ".csv");
  EXPECT_EQ(manager.DaysToKeepInArchive, 12);
}

}  // namespace
