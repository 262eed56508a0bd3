// Private files whatever the umask: a whole unattended export and SFTP delivery started
// with umask 022 leaves every folder it created 0700 and every file it wrote 0600, and a
// settings file left readable by everyone loses the others' bits (said once in the log).
#include "rpro9/demo/uRPro9DemoStore.h"
#include "tests/export/ExportSandbox.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

unsigned ModeOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// Sets the umask for as long as it lives; the program started meanwhile inherits it.
class TUmask {
public:
  explicit TUmask(mode_t mask) : FOld(::umask(mask)) {}
  ~TUmask() { ::umask(FOld); }

private:
  mode_t FOld;
};

TEST(ExportFileModesTest, WholeExportWithUmask022LeavesOnlyPrivateFiles) {
  if (!TestSupport::serverUp(TestSupport::sftp(), "SFTP")) GTEST_SKIP();
  TExportSandbox box;
  TRPro9DemoOptions store;
  store.Customers = 3;
  store.Receipts = 2;
  store.Items = 3;
  store.Today = QDate(2024, 3, 5);
  box.UseSqliteStore(store);
  const auto server = TestSupport::sftp();
  const TRemoteFolders folders =
      MakeRemoteFolders(TestSupport::testBase() + "/sftp/home/sftptest", "upload/", "sftptest");
  UseFtp(box, server, server.Port, folders);
  box.SetIni("FTP", "UseSFTP", "1");
  box.SetIni("FTP", "HostKeyFingerprint", HostKeyFingerprints());  // stores the key in known_hosts
  ASSERT_EQ(::chmod(QFile::encodeName(box.IniFile()).constData(), 0664), 0);

  const TUmask umask(022);
  QString output;
  ASSERT_EQ(box.RunProgram({"-ExportCustomers", "-ExportSales"}, &output, TestSupport::poAllOutput), 0)
      << output.toStdString();
  ASSERT_EQ(TExportSandbox::Files(box.ArchiveFolder(), "*.csv").size(), 2) << output.toStdString();

  const struct {
    const char* Name;
    QString Path;
    unsigned Mode;
  } expected[] = {
      {"Exports", box.ExportFolder(), 0700},
      {"Archive", box.ArchiveFolder(), 0700},
      {"log folder", box.DataFile("log"), 0700},
      {"last-run.json: the service's group may read it, for monitoring", box.DataFile("last-run.json"), 0640},
      {"known_hosts", box.DataFile("known_hosts"), 0600},
      {"settings file: group bits kept, others' taken", box.IniFile(), 0660},
  };
  for (const auto& row : expected) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(ModeOf(row.Path), row.Mode) << row.Path.toStdString();
  }
  // Every file the run wrote below the data folder (exports, archives, logs, records).
  int files = 0;
  for (QDirIterator it(box.DataFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
    const QString file = it.next();
    if (file == box.IniFile() || file == box.StoreFile()) continue;  // the test's own
    ++files;
    // The run record and the (empty) lock files are the group's to read, for a monitoring
    // account; nothing else, and nothing the group may write.
    const QString name = QFileInfo(file).fileName();
    const bool groupReads = name == QLatin1String("last-run.json") || name.endsWith(QLatin1String(".lock"));
    EXPECT_EQ(ModeOf(file) & 077, groupReads ? 040u : 0u)
        << file.toStdString() << " is open to others: " << std::oct << ModeOf(file);
  }
  EXPECT_GE(files, 5);
  for (QDirIterator it(box.DataFolder(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                       QDirIterator::Subdirectories);
       it.hasNext();) {
    const QString folder = it.next();
    EXPECT_EQ(ModeOf(folder), 0700u) << folder.toStdString();
  }
  const QString notice = QStringLiteral("was open to other users (mode 0664); their access is removed (mode 0660)");
  EXPECT_EQ(LinesWith(output, notice).size(), 1) << output.toStdString();

  // Said once: the next run finds nothing to change.
  ASSERT_EQ(box.RunProgram({"-ExportSales"}, &output, TestSupport::poAllOutput), 0) << output.toStdString();
  EXPECT_TRUE(LinesWith(output, QStringLiteral("was open to other users")).isEmpty()) << output.toStdString();
  EXPECT_EQ(ModeOf(box.IniFile()), 0660u);
}

}  // namespace
