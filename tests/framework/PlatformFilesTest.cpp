// The platform's private files: data folders created 0700 whatever the umask, the
// settings file's others' bits taken away, and credentials handed over by the service
// manager.
#include "framework/uPlatform.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>

namespace {

unsigned ModeOf(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0u;
}

// Sets an environment variable and the umask for as long as it lives.
class TScope {
public:
  TScope(const char* name, const QString& value)
      : FName(name), FOld(qgetenv(name)), FHad(qEnvironmentVariableIsSet(name)) {
    qputenv(name, QFile::encodeName(value));
  }
  ~TScope() {
    if (FHad)
      qputenv(FName, FOld);
    else
      qunsetenv(FName);
  }

private:
  const char* FName;
  QByteArray FOld;
  bool FHad;
};

TEST(PlatformFilesTest, DataFolderIsCreatedPrivateWhateverTheUmask) {
  QTemporaryDir base;
  const mode_t oldMask = ::umask(022);
  const struct {
    const char* Name;
    const char* Variable;
    QString Value;
    QString Expected;
  } cases[] = {
      {"QUAYHOST_DATA_DIR", "QUAYHOST_DATA_DIR", base.filePath("set/data"), base.filePath("set/data")},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    const TScope scope(row.Variable, row.Value);
    EXPECT_EQ(Platform::applicationDataFolder(QStringLiteral("quayhost")), row.Expected);
    EXPECT_EQ(ModeOf(row.Expected), 0700u);
    EXPECT_EQ(ModeOf(base.filePath("set")), 0700u) << "a missing parent too";
  }
  // The personal folder, when /var/lib cannot be used (not as root, who can write there).
  if (::geteuid() != 0) {
    const TScope unset("QUAYHOST_DATA_DIR", QString());
    const TScope home("XDG_DATA_HOME", base.filePath("home/.local/share"));
    EXPECT_EQ(Platform::applicationDataFolder(QStringLiteral("quayhost")), base.filePath("home/.local/share/quayhost"));
    EXPECT_EQ(ModeOf(base.filePath("home/.local/share/quayhost")), 0700u);
  }
  ::umask(oldMask);
}

TEST(PlatformFilesTest, OthersAccessIsTakenAwayOnce) {
  QTemporaryDir base;
  const QString file = base.filePath("quayhost.ini");
  TestSupport::writeFile(file, "[A]\r\n");
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0664), 0);
  const auto change = Platform::removeOthersAccess(file);
  ASSERT_TRUE(change.has_value());
  EXPECT_EQ(change->OldMode, 0664u);
  EXPECT_EQ(change->NewMode, 0660u);
  EXPECT_EQ(ModeOf(file), 0660u);
  EXPECT_FALSE(Platform::removeOthersAccess(file).has_value()) << "nothing left to take";
  EXPECT_FALSE(Platform::removeOthersAccess(base.filePath("missing.ini")).has_value());
}

TEST(PlatformFilesTest, ServiceCredentials) {
  QTemporaryDir folder;
  TestSupport::writeFile(folder.filePath("ftp-password"), "secret\n");
  TestSupport::writeFile(folder.filePath("windows"), "secret\r\n");
  TestSupport::writeFile(folder.filePath("kept"), "  two lines\nsecond\n");
  TestSupport::writeFile(folder.filePath("huge"), QByteArray(100'000, 'x'));
  QDir(folder.path()).mkdir("folder");
  const struct {
    const char* Name;
    QString Credential;
    std::optional<QString> Expected;
  } cases[] = {
      {"one line", "ftp-password", QStringLiteral("secret")},
      {"CR LF", "windows", QStringLiteral("secret")},
      {"only the last line break goes", "kept", QStringLiteral("  two lines\nsecond")},
      {"missing", "database-password", std::nullopt},
      {"too large", "huge", std::nullopt},
      {"a folder", "folder", std::nullopt},
      {"no paths", "../ftp-password", std::nullopt},
  };
  {
    const TScope scope("CREDENTIALS_DIRECTORY", folder.path());
    for (const auto& row : cases) {
      SCOPED_TRACE(row.Name);
      EXPECT_EQ(Platform::serviceCredential(row.Credential), row.Expected);
    }
  }
  const TScope none("CREDENTIALS_DIRECTORY", QString());
  EXPECT_EQ(Platform::serviceCredential("ftp-password"), std::nullopt) << "outside the service";
}

// A lock another holder keeps is given up after the patience with EWOULDBLOCK, so a
// settings write can end with a reason instead of waiting for ever; once released, it is
// taken at once.
TEST(PlatformFilesTest, AFileLockHeldElsewhereIsGivenUpAfterThePatience) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString lockFile = folder.filePath(QStringLiteral("quayhost.ini.lock"));
  auto holder = Platform::TFileLock::tryAcquire(lockFile);
  ASSERT_NE(holder, nullptr);
  errno = 0;
  EXPECT_EQ(Platform::TFileLock::acquire(lockFile, std::chrono::milliseconds(100)), nullptr);
  EXPECT_EQ(errno, EWOULDBLOCK);
  holder.reset();
  EXPECT_NE(Platform::TFileLock::acquire(lockFile, std::chrono::milliseconds(100)), nullptr);
  EXPECT_EQ(
      Platform::TFileLock::acquire(folder.filePath(QStringLiteral("no/such/folder.lock")), std::chrono::seconds(30)),
      nullptr)
      << "a lock file that cannot be opened fails at once";
}

}  // namespace

// The running-run check finds an flock in the kernel's table by inode and device. On btrfs
// stat gives each subvolume a device of its own while the table names the file system's,
// which mountinfo gives for the mount that holds the file.
TEST(PlatformFilesTest, TheLockTableIsMatchedByInodeAndTheDeviceOfFileOrMount) {
  const QByteArray mountinfo =
      "22 1 0:21 / / rw,relatime - ext4 /dev/sda1 rw\n"
      "31 22 0:31 /@data /var/lib rw,relatime - btrfs /dev/sdb1 rw,subvol=/@data\n"
      "32 22 0:32 / /var/lib/other\\040folder rw - tmpfs tmpfs rw\n";
  const QByteArray flockOnBtrfs = "1: FLOCK  ADVISORY  WRITE 4242 00:1f:7777 0 EOF\n";
  const quint64 subvolumeDevice = makedev(0, 0x35);  // what stat says on the subvolume
  struct TCase {
    const char* Name;
    QByteArray Locks;
    QString Path;
    quint64 Device;
    quint64 Inode;
    bool Held;
  };
  const std::vector<TCase> cases = {
      {"btrfs: the table names the mount's device", flockOnBtrfs, "/var/lib/quayhost/quayhost.lock", subvolumeDevice,
       7777, true},
      {"the file's own device", "1: FLOCK  ADVISORY  WRITE 4242 00:35:7777 0 EOF\n", "/var/lib/quayhost/quayhost.lock",
       subvolumeDevice, 7777, true},
      {"another inode", flockOnBtrfs, "/var/lib/quayhost/quayhost.lock", subvolumeDevice, 7778, false},
      {"another mount", flockOnBtrfs, "/srv/quayhost.lock", makedev(0, 0x15), 7777, false},
      {"a POSIX lock is not ours", "1: POSIX  ADVISORY  WRITE 4242 00:1f:7777 0 EOF\n",
       "/var/lib/quayhost/quayhost.lock", subvolumeDevice, 7777, false},
      {"a mount point with a blank", "1: FLOCK  ADVISORY  WRITE 4242 00:20:9 0 EOF\n",
       "/var/lib/other folder/quayhost.lock", subvolumeDevice, 9, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Platform::lockTableNames(c.Locks, mountinfo, c.Path, c.Device, c.Inode), c.Held);
  }
}
