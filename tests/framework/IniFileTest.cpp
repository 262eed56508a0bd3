// The INI facility against real files: reading and writing rules, encodings, atomic
// replacement and two processes writing one file.
#include "framework/uExceptions.h"
#include "framework/uIniFile.h"
#include "tests/support/TestSupport.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Each test gets a fresh QTemporaryDir with Quayhost.ini inside it; Put writes raw bytes and Bytes
// reads them back, so the checks compare exact bytes, including line ends and encodings. The rules
// tests are tables of rows, each written, acted on with a newly made TIniFile and checked under
// SCOPED_TRACE. The process tests either fork a child that writes and kill it, or start the
// ini_writer helper from the build folder. The permission tests change file and folder modes and
// set them back before the file is read again.
class IniFileTest : public ::testing::Test {
protected:
  QTemporaryDir FDir;
  // FFile is built from FDir, so FDir must stay declared above it, because members are initialised
  // in declaration order.
  QString FFile = FDir.filePath(QStringLiteral("Quayhost.ini"));
  void Put(const QByteArray& bytes) { TestSupport::writeFile(FFile, bytes); }
  QByteArray Bytes() const { return TestSupport::readFile(FFile); }
};

struct ReadCase {
  const char* Name;
  QByteArray File;
  const char* Section;
  const char* Key;
  const char* Expected;  // read with the default "DEF"
};

// The Windows-1252 row expects é and € in their UTF-8 form because toStdString gives UTF-8. The
// binary row passes an explicit length so its zero bytes reach the file. In "first duplicate
// section wins", the second [a] matches [A] regardless of letter case and is ignored, so its y=3
// is never seen and the default comes back.
TEST_F(IniFileTest, ReadRules) {
  const ReadCase cases[] = {
      {"missing key", "[A]\r\nx=1\r\n", "A", "y", "DEF"},
      {"missing section", "[A]\r\nx=1\r\n", "B", "x", "DEF"},
      {"empty value is not the default", "[A]\r\nx=\r\n", "A", "x", ""},
      {"section letter case", "[Logging]\r\nx=1\r\n", "LOGGING", "x", "1"},
      {"key letter case", "[A]\r\nLogFolder=c\r\n", "A", "logfolder", "c"},
      {"blanks trimmed", "[A]\r\nx =  v w  \r\n", "A", "x", "v w"},
      {"double quotes removed", "[A]\r\nx=\" v \"\r\n", "A", "x", " v "},
      {"single quotes removed", "[A]\r\nx='v'\r\n", "A", "x", "v"},
      {"unmatched quotes kept", "[A]\r\nx=\"v'\r\n", "A", "x", "\"v'"},
      {"only one pair removed", "[A]\r\nx=\"\"v\"\"\r\n", "A", "x", "\"v\""},
      {"comment line ignored", "[A]\r\n;x=1\r\nx=2\r\n", "A", "x", "2"},
      {"first duplicate key wins", "[A]\r\nx=1\r\nx=2\r\n", "A", "x", "1"},
      {"first duplicate section wins", "[A]\r\nx=1\r\n[a]\r\nx=2\r\ny=3\r\n", "A", "y", "DEF"},
      {"LF only", "[A]\nx=1\ny=2\n", "A", "y", "2"},
      {"CR only", "[A]\rx=1\ry=2\r", "A", "y", "2"},
      {"blanks around section", "  [ A ]  \r\nx=1\r\n", "A", "x", "1"},
      {"no final line end", "[A]\r\nx=last", "A", "x", "last"},
      {"key before any section ignored", "x=0\r\n[A]\r\nx=1\r\n", "A", "x", "1"},
      {"value holds equals", "[A]\r\nx=a=b\r\n", "A", "x", "a=b"},
      {"Windows-1252 text", "[A]\r\nx=caf\xE9 \x80\r\n", "A", "x", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"binary garbage", QByteArray("\x00\x01[A]\x00\r\nx=\xFF\xFE\x00\r\n", 16), "B", "x", "DEF"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Put(c.File);
    // A new TIniFile is made after each Put, so every row reads only its own file.
    EXPECT_EQ(TIniFile(FFile)
                  .ReadString(QString::fromUtf8(c.Section), QString::fromUtf8(c.Key), QStringLiteral("DEF"))
                  .toStdString(),
              c.Expected);
  }
}

TEST_F(IniFileTest, MissingFileGivesDefaultsAndTypedReads) {
  // The object is made before the file exists, and the test expects later reads through the same
  // object to see what Put writes at 275.
  TIniFile ini(FFile);
  EXPECT_EQ(ini.ReadString("S", "k", "d"), "d");
  EXPECT_EQ(ini.ReadInteger("S", "k", 7), 7);
  EXPECT_TRUE(ini.ReadBool("S", "k", true));
  Put("[S]\r\nn=12\r\nbad=abc\r\nhex=0x1F\r\nb1=1\r\nb0=0\r\nbt=TRUE\r\nbf=false\r\nbx=yes\r\n");
  EXPECT_EQ(ini.ReadInteger("S", "n", 0), 12);
  EXPECT_EQ(ini.ReadInteger("S", "bad", 5), 5);
  // 0x1F is read as hexadecimal: 1×16 + 15 = 31.
  EXPECT_EQ(ini.ReadInteger("S", "hex", 0), 31);
  EXPECT_TRUE(ini.ReadBool("S", "b1", false));
  EXPECT_FALSE(ini.ReadBool("S", "b0", true));
  EXPECT_TRUE(ini.ReadBool("S", "bt", false));
  EXPECT_FALSE(ini.ReadBool("S", "bf", true));
  // "yes" is neither a number nor true/false, so the default comes back: true here and false on
  // the next line.
  EXPECT_TRUE(ini.ReadBool("S", "bx", true));
  EXPECT_FALSE(ini.ReadBool("S", "bx", false));
}

// An empty Before means the row starts with no file at all.
struct WriteCase {
  const char* Name;
  QByteArray Before;
  const char* Section;
  const char* Key;
  const char* Value;
  QByteArray After;
};

// In the last row, CR and LF each become one space, so "a\r\n[B]\r\ny=1" is written as "a  [B]
// y=1" with two spaces each time. A replaced key takes the letter case of the write ("KEY"), and
// U+2713 has no Windows-1252 byte, so it becomes "?".
TEST_F(IniFileTest, WriteRules) {
  const WriteCase cases[] = {
      {"new file", "", "A", "x", "1", "[A]\r\nx=1\r\n"},
      {"replace in place", "[A]\r\nx=1\r\ny=2\r\n", "A", "x", "9", "[A]\r\nx=9\r\ny=2\r\n"},
      {"replace ignores case", "[A]\r\nKey=1\r\n", "a", "KEY", "2", "[A]\r\nKEY=2\r\n"},
      {"append to end of section", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", "A", "z", "3",
       "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"},
      {"new section directly after the last line", "[A]\r\nx=1\r\n", "B", "y", "2", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
      {"new section after a blank last line", "[A]\r\nx=1\r\n\r\n", "B", "y", "2", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"},
      {"comments and odd lines kept", "; top\r\n[A]\r\nnoequals\r\n;c=1\r\nx=1\r\n", "A", "x", "2",
       "; top\r\n[A]\r\nnoequals\r\n;c=1\r\nx=2\r\n"},
      {"first duplicate takes the write", "[A]\r\nx=1\r\nx=2\r\n", "A", "x", "3", "[A]\r\nx=3\r\nx=2\r\n"},
      {"LF file rewritten with CR LF", "[A]\nx=1\n", "A", "x", "2", "[A]\r\nx=2\r\n"},
      {"Windows-1252 written", "", "A", "x", "caf\xC3\xA9 \xE2\x82\xAC", "[A]\r\nx=caf\xE9 \x80\r\n"},
      {"outside the code page becomes ?", "", "A", "x", "\xE2\x9C\x93", "[A]\r\nx=?\r\n"},
      {"line breaks in a value stay on one line", "", "A", "x", "a\r\n[B]\r\ny=1", "[A]\r\nx=a  [B]  y=1\r\n"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The remove makes every row start without a file, even one that a previous row wrote.
    QFile::remove(FFile);
    if (!c.Before.isEmpty()) Put(c.Before);
    TIniFile(FFile).WriteString(QString::fromUtf8(c.Section), QString::fromUtf8(c.Key), QString::fromUtf8(c.Value));
    EXPECT_EQ(Bytes().toStdString(), c.After.toStdString());
  }
}

TEST_F(IniFileTest, Utf16FileStaysUtf16) {
  const QString content = QStringLiteral("[A]\r\nx=\u2713\r\n");
  QByteArray bytes("\xFF\xFE", 2);
  // utf16() gives host byte order, so on a little-endian host these bytes are UTF-16LE, which
  // matches the FF FE mark in front.
  bytes.append(reinterpret_cast<const char*>(content.utf16()), content.size() * 2);
  Put(bytes);
  TIniFile ini(FFile);
  EXPECT_EQ(ini.ReadString("A", "x", ""), QStringLiteral("\u2713"));
  ini.WriteString("A", "y", QStringLiteral("\u00e9\u2713"));
  const QString expected = QStringLiteral("[A]\r\nx=\u2713\r\ny=\u00e9\u2713\r\n");
  QByteArray after("\xFF\xFE", 2);
  after.append(reinterpret_cast<const char*>(expected.utf16()), expected.size() * 2);
  EXPECT_EQ(Bytes(), after);
}

TEST_F(IniFileTest, NewFileIsOwnerOnlyAndExistingModeIsKept) {
  TIniFile ini(FFile);
  ini.WriteString("A", "Password", "secret");
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(FFile).constData(), &info), 0);
  // A newly created file gets mode 0600. After the chmod to 0640, the next write must keep 0640
  // rather than reset it.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ::chmod(QFile::encodeName(FFile).constData(), 0640);
  ini.WriteString("A", "Other", "x");
  ASSERT_EQ(::stat(QFile::encodeName(FFile).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// A rewrite by root keeps the owner and group of a file that belongs to another account.
TEST_F(IniFileTest, RewriteKeepsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another account";
  Put("[A]\r\nx=1\r\n");
  const QByteArray path = QFile::encodeName(FFile);
  ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
  TIniFile(FFile).WriteString("A", "x", "2");
  struct stat info {};
  ASSERT_EQ(::stat(path.constData(), &info), 0);
  // The ids are the ones set at 353, so they must survive the file being replaced.
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(Bytes(), QByteArray("[A]\r\nx=2\r\n"));
}

// A file that exists but cannot be read is never taken for empty: reads and writes raise
// and the file stays byte for byte. Root reads everything, so the unreadable case runs
// the writer as the unprivileged account "nobody".
TEST_F(IniFileTest, UnreadableFileRaisesAndStaysAsItWas) {
  const QByteArray original("[A]\r\nx=1\r\nPassword=secret\r\n");
  Put(original);
  ::chmod(QFile::encodeName(FFile).constData(), 0600);

  // A folder where the file should be: exists, cannot be read as a file.
  const QString folder = FDir.filePath(QStringLiteral("folder.ini"));
  ASSERT_TRUE(QDir().mkpath(folder));
  // A folder exists under the file's name but cannot be read as a file, so both reading and
  // writing must raise rather than treat it as empty.
  EXPECT_THROW(TIniFile(folder).ReadString("A", "x", ""), EIniFileException);
  EXPECT_THROW(TIniFile(folder).WriteString("A", "x", "2"), EIniFileException);

  // As non-root, mode 0000 makes the file unreadable. As root, the file stays 0600 and owned by
  // root, while the folder is opened to 0777 so that nobody fails only at reading.
  if (::geteuid() != 0) {
    ::chmod(QFile::encodeName(FFile).constData(), 0000);
  } else {
    // nobody may create the replacement in the folder but not read the file.
    ::chmod(QFile::encodeName(FDir.path()).constData(), 0777);
  }
  const QString writer = TestSupport::buildDir() + QStringLiteral("/tests/framework/ini_writer");
  QProcess process;
  if (::geteuid() == 0)
    process.start(QStringLiteral("runuser"), {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                                              writer, FFile, QStringLiteral("Watermark"), QStringLiteral("1")});
  else
    process.start(writer, {FFile, QStringLiteral("Watermark"), QStringLiteral("1")});
  ASSERT_TRUE(process.waitForFinished(30'000));
  EXPECT_NE(process.exitCode(), 0);
  // The helper must fail on the read with "Unable to read" instead of writing Watermark into a
  // file it could not load.
  EXPECT_TRUE(process.readAllStandardError().contains("Unable to read"));
  ::chmod(QFile::encodeName(FFile).constData(), 0600);
  ::chmod(QFile::encodeName(FDir.path()).constData(), 0700);
  // The modes are set back before this read, because a non-root test process could not read a 0000
  // file.
  EXPECT_EQ(Bytes(), original);
}

TEST_F(IniFileTest, FailedWriteRaisesAndKeepsTheOldFile) {
  TIniFile missingFolder(FDir.filePath(QStringLiteral("no/such/folder/x.ini")));
  EXPECT_THROW(missingFolder.WriteString("A", "x", "1"), EIniFileException);

  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  Put("[A]\r\nx=1\r\n");
  ::chmod(QFile::encodeName(FDir.path()).constData(), 0500);
  EXPECT_THROW(TIniFile(FFile).WriteString("A", "x", "2"), EIniFileException);
  ::chmod(QFile::encodeName(FDir.path()).constData(), 0700);
  EXPECT_EQ(Bytes(), QByteArray("[A]\r\nx=1\r\n"));
}

TEST_F(IniFileTest, VeryLongLineAndDeleteKey) {
  // The 2,000,000-byte value tests a line far longer than any ordinary buffer.
  Put("[A]\r\nlong=" + QByteArray(2'000'000, 'z') + "\r\nx=1\r\n");
  TIniFile ini(FFile);
  EXPECT_EQ(ini.ReadString("A", "long", "").size(), 2'000'000);
  EXPECT_EQ(ini.ReadSection("A"), (QStringList{"long", "x"}));
  ini.DeleteKey("A", "long");
  // DeleteKey removes the whole line together with its CR LF.
  EXPECT_EQ(Bytes(), QByteArray("[A]\r\nx=1\r\n"));
  // These checks ignore letter case, as reads do, and run after the delete.
  EXPECT_TRUE(ini.ValueExists("a", "X"));
  EXPECT_FALSE(ini.ValueExists("A", "long"));
  EXPECT_TRUE(ini.SectionExists("A"));
}

// A writer killed at any moment leaves either the old or the new file, never a part.
TEST_F(IniFileTest, KilledWriterLeavesOldOrNewContent) {
  const QByteArray oldValue(100'000, 'o');
  const QByteArray newValue(100'000, 'n');
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    Put("[A]\r\nx=" + oldValue + "\r\n");
    const pid_t child = ::fork();
    if (child == 0) {
      // The child leaves through _exit so it does not run the parent's exit handlers or test
      // teardown.
      TIniFile(FFile).WriteString("A", "x", QString::fromLatin1(newValue));
      ::_exit(0);
    }
    ::usleep(static_cast<useconds_t>(round * 150));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const QByteArray bytes = Bytes();
    // Any other content, such as a cut-off value, means a partly written file became visible.
    EXPECT_TRUE(bytes == "[A]\r\nx=" + oldValue + "\r\n" || bytes == "[A]\r\nx=" + newValue + "\r\n")
        << "size " << bytes.size();
  }
}

TEST_F(IniFileTest, TwoProcessesLoseNoWrite) {
  const QString writer = TestSupport::buildDir() + QStringLiteral("/tests/framework/ini_writer");
  QProcess first, second;
  first.start(writer, {FFile, QStringLiteral("First"), QStringLiteral("1000")});
  // Both helpers run at the same time on the same file, and each must exit with 0.
  second.start(writer, {FFile, QStringLiteral("Second"), QStringLiteral("1000")});
  ASSERT_TRUE(first.waitForFinished(120'000));
  ASSERT_TRUE(second.waitForFinished(120'000));
  EXPECT_EQ(first.exitCode(), 0);
  EXPECT_EQ(second.exitCode(), 0);
  TIniFile ini(FFile);
  // Each helper's key must end at 1000, so a rewrite by one writer must not undo the other's
  // writes.
  EXPECT_EQ(ini.ReadInteger("Race", "First", 0), 1000);
  EXPECT_EQ(ini.ReadInteger("Race", "Second", 0), 1000);
}

}  // namespace

// The settings hold passwords: a write takes away every bit for others and keeps the
// owner's and the group's (a service group may read the file).
TEST_F(IniFileTest, WriteTakesAwayOthersBitsAndKeepsTheGroups) {
  const struct {
    const char* Name;
    mode_t Before;
    mode_t After;
  } cases[] = {
      {"readable by everyone", 0644, 0640},  {"writable by everyone", 0666, 0660}, {"others only", 0604, 0600},
      {"group already private", 0640, 0640}, {"owner only", 0600, 0600},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    Put("[A]\r\nx=1\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(FFile).constData(), row.Before), 0);
    TIniFile(FFile).WriteString("A", "x", "2");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(FFile).constData(), &info), 0);
    // The mask 07777 also catches special bits. For example, 0644 becomes 0640: the others lose
    // their read bit, and the group keeps its own.
    EXPECT_EQ(info.st_mode & 07777, row.After) << std::oct << (info.st_mode & 07777);
  }
}

// A settings file past the size limit is refused with the reason, for reads and writes,
// and a write leaves it as it was.
TEST_F(IniFileTest, FileLargerThanTheLimitIsRefused) {
  const QByteArray head("[A]\r\nx=1\r\nfill=");
  const struct {
    const char* Name;
    qint64 Size;
    bool Refused;
  } cases[] = {
      {"at the limit", TIniFile::kMaxFileSize, false},
      {"one byte over", TIniFile::kMaxFileSize + 1, true},
      {"far over", TIniFile::kMaxFileSize * 4, true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    // The fill makes the file exactly row.Size bytes long, so the first row sits at the limit and
    // the second one byte past it.
    const QByteArray content = head + QByteArray(row.Size - head.size(), 'z');
    Put(content);
    if (!row.Refused) {
      EXPECT_EQ(TIniFile(FFile).ReadString("A", "x", ""), QStringLiteral("1"));
      continue;
    }
    try {
      TIniFile(FFile).ReadString("A", "x", "");
      ADD_FAILURE() << "the file was read";
    } catch (const EIniFileException& error) {
      // The message must name the limit in bytes.
      EXPECT_TRUE(error.Message().contains(QStringLiteral("larger than %1 bytes").arg(TIniFile::kMaxFileSize)))
          << error.Message().toStdString();
    }
    EXPECT_THROW(TIniFile(FFile).WriteString("A", "x", "2"), EIniFileException);
    // The size is compared because the file still holds its 2, 5 or more megabytes of padding, and
    // any rewrite would have changed its length.
    EXPECT_EQ(Bytes().size(), content.size());
  }
}
