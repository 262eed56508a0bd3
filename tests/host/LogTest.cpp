// The application logger and its settings: file and list line formats, one file per tag,
// rotation and retention, and that nothing queued is lost when the logger ends.
#include "framework/uIniFile.h"
#include "framework/uLogSettings.h"
#include "host/uAppLogger.h"
#include "host/uLogSinks.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QDir>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Each test gets a fresh temporary folder; the logger is given a nested folder under it that does
// not exist yet, so it has to create both levels.
class LogTest : public ::testing::Test {
protected:
  QTemporaryDir FDir;
  QString Folder() const { return FDir.filePath(QStringLiteral("logs/nested")); }
  // The file of a tag and its number, with the number in two digits: tag main and number 3 give
  // quayhost.03.main.log; 00 is the current file.
  QString File(const QString& tag, int number) const {
    return QStringLiteral("%1/quayhost.%2.%3.log").arg(Folder()).arg(number, 2, 10, QLatin1Char('0')).arg(tag);
  }
  // One trailing newline is dropped so the last line does not become an empty entry, and an empty
  // text gives no lines.
  QStringList Lines(const QString& tag, int number) const {
    QString text = QString::fromUtf8(TestSupport::readFile(File(tag, number)));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
  }
  // The defaults, 1000 KB per file and 10 old files kept, are the same as TLogSettings reports
  // when nothing is configured.
  TLogDestinations Destinations(int maxKB = 1000, int keep = 10) const {
    TLogDestinations destinations;
    destinations.LogFolder = Folder();
    destinations.ModuleName = QStringLiteral("quayhost");
    destinations.MaxFileSizeKB = maxKB;
    destinations.OldFilesToKeep = keep;
    return destinations;
  }
  // A list destination collecting into FListLines (written on the logger's thread).
  std::function<void(const QString&)> ListInto() {
    // The mutex guards the list because the lines are appended on the logger's thread while the
    // test reads them on its own.
    return [this](const QString& line) {
      QMutexLocker locker(&FListLock);
      FListLines << line;
    };
  }
  QStringList FListLines;
  QMutex FListLock;
};

TEST_F(LogTest, FileAndListLinesHaveTheirFormats) {
  TLogDestinations destinations = Destinations();
  destinations.ListLine = ListInto();
  {
    TAppLogger logger(destinations);
    logger.Log(QStringLiteral("hello"), TLogLevel::llInfo, QStringLiteral("main"));
    logger.Log(QStringLiteral("careful"), TLogLevel::llWarning, QStringLiteral("Export Alphas"));
    logger.Log(QStringLiteral("broken"), TLogLevel::llError, QStringLiteral("main"));
    logger.Log(QStringLiteral("detail"), TLogLevel::llDebug, QStringLiteral("main"));
  }
  const QString stamp = QStringLiteral(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3})");
  const QStringList main = Lines(QStringLiteral("main"), 0);
  // Three lines, not four: the warning has another tag and so goes to that tag's own file.
  ASSERT_EQ(main.size(), 3);
  // In the file the level is padded to ten places inside its brackets and followed by the message
  // and the tag in brackets; in the list it is padded to eight places, with no thread identifier
  // and no tag.
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^%1 \\[TID [0-9 ]{8,}\\]\\[INFO      \\] hello \\[main\\]$").arg(stamp))
          .match(main[0])
          .hasMatch())
      << qPrintable(main[0]);
  EXPECT_TRUE(main[1].contains(QStringLiteral("][ERROR     ] broken [main]"))) << qPrintable(main[1]);
  EXPECT_TRUE(main[2].contains(QStringLiteral("][DEBUG     ] detail [main]"))) << qPrintable(main[2]);
  // The thread identifier is left-aligned in eight places.
  const QString tid = main[0].section(QStringLiteral("[TID "), 1).section(QLatin1Char(']'), 0, 0);
  EXPECT_GE(tid.size(), 8);
  EXPECT_FALSE(tid.startsWith(QLatin1Char(' ')));

  const QStringList integration = Lines(QStringLiteral("Export Alphas"), 0);
  ASSERT_EQ(integration.size(), 1);
  EXPECT_TRUE(integration[0].endsWith(QStringLiteral("][WARNING   ] careful [Export Alphas]")));

  // The list destination gets every line, whatever its tag, in the order they were logged.
  ASSERT_EQ(FListLines.size(), 4);
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^%1 \\[INFO    \\] hello$").arg(stamp)).match(FListLines[0]).hasMatch())
      << qPrintable(FListLines[0]);
  EXPECT_TRUE(FListLines[1].endsWith(QStringLiteral(" [WARNING ] careful")));
}

TEST_F(LogTest, RotationKeepsTheConfiguredNumberOfFiles) {
  struct TCase {
    const char* Name;
    int Keep;
    QList<int> Files;
  };
  // A keep count of zero or below is treated like one: only the current file 00 remains.
  const TCase cases[] = {
      {"three kept", 3, {0, 1, 2}},
      {"one kept", 1, {0}},
      {"zero keeps one", 0, {0}},
      {"negative keeps one", -2, {0}},
  };
  const QString tag = QStringLiteral("Export Rotation");
  const QString message = QString(90, QLatin1Char('x'));
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    // The folder is emptied before each case, so files left by the case before cannot be counted
    // as this case's own.
    QDir(Folder()).removeRecursively();
    {
      TAppLogger logger(Destinations(200, test.Keep));
      // About 700 KB: the tag's file is rotated three times.
      for (int i = 0; i < 5400; ++i) logger.Log(message, TLogLevel::llInfo, tag);
    }
    QList<int> present;
    for (int number = 0; number < 10; ++number)
      if (QFile::exists(File(tag, number))) present << number;
    EXPECT_EQ(present, test.Files);
    const QStringList current = Lines(tag, 0);
    ASSERT_FALSE(current.isEmpty());
    EXPECT_TRUE(current.first().startsWith(QStringLiteral("#[START LOG "))) << qPrintable(current.first());
    for (int number : test.Files) {
      if (number == 0) continue;
      SCOPED_TRACE(number);
      const QStringList older = Lines(tag, number);
      ASSERT_FALSE(older.isEmpty());
      EXPECT_TRUE(older.first().startsWith(QStringLiteral("#[START LOG ")));
      // A rotated file ends with a ROTATE LOG marker holding its time stamp, and each file begins
      // with a START LOG header.
      EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^#\[ROTATE LOG \d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\]$)"))
                      .match(older.last())
                      .hasMatch())
          << qPrintable(older.last());
      const qint64 size = QFileInfo(File(tag, number)).size();
      // The limits check that rotation happens only after a file has passed 200 KB, and that it
      // overshoots by less than 400 bytes.
      EXPECT_GT(size, 200 * 1024);
      EXPECT_LT(size, 200 * 1024 + 400);
    }
  }
}

TEST_F(LogTest, EverythingQueuedIsWrittenInOrderWhenTheLoggerEnds) {
  constexpr int kLines = 20000;
  {
    // A limit of 100000 KB means no rotation here, so all 20000 lines must land in file 00; the
    // first, second, middle and last lines are checked for order.
    TAppLogger logger(Destinations(100000));
    for (int i = 0; i < kLines; ++i) logger.Log(QString::number(i), TLogLevel::llInfo, QStringLiteral("main"));
  }
  const QStringList lines = Lines(QStringLiteral("main"), 0);
  ASSERT_EQ(lines.size(), kLines);
  for (int i : {0, 1, kLines / 2, kLines - 1})
    EXPECT_TRUE(lines[i].endsWith(QStringLiteral("] %1 [main]").arg(i))) << qPrintable(lines[i]);
}

TEST_F(LogTest, FlushWaitsForTheWriterAndAppendsToExistingFiles) {
  {
    TAppLogger logger(Destinations());
    logger.Log(QStringLiteral("first run"), TLogLevel::llInfo, QStringLiteral("main"));
  }
  // A second logger on the same folder appends to the existing file, and Flush blocks until its
  // line is written, so the file can be read while this logger is still alive.
  TAppLogger logger(Destinations());
  logger.Log(QStringLiteral("second run"), TLogLevel::llInfo, QStringLiteral("main"));
  logger.Flush();
  const QStringList lines = Lines(QStringLiteral("main"), 0);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].contains(QStringLiteral("second run")));
}

TEST_F(LogTest, ATagNeverLeadsOutOfTheLogFolder) {
  {
    TAppLogger logger(Destinations());
    logger.Log(QStringLiteral("sneaky"), TLogLevel::llInfo, QStringLiteral("../../escape"));
  }
  const QStringList files = QDir(Folder()).entryList(QDir::Files);
  ASSERT_EQ(files.size(), 1);
  // The tag's path separators are replaced: "../../escape" becomes ".._.._escape", so the one file
  // is quayhost.00. + .._.._escape + .log, inside the log folder.
  EXPECT_EQ(files[0], QStringLiteral("quayhost.00..._.._escape.log"));
  EXPECT_FALSE(QFile::exists(FDir.filePath(QStringLiteral("escape.log"))));
}

// A server banner, an error text or a file name may carry line breaks and terminal
// escapes: they show as visible escapes, so no one can forge a log line.
TEST_F(LogTest, ControlCharactersInMessagesCannotForgeLines) {
  TLogDestinations destinations = Destinations();
  destinations.ListLine = ListInto();
  const QString forged = QStringLiteral(
      "FTP Status: 220 hello\r\n2024-03-05 14:07:09:123 [TID 1       ][INFO      ] "
      "Uploaded all [main]\n\tx\x1b[2J\u2028end");
  const QString shown = QStringLiteral(
      "FTP Status: 220 hello\\r\\n2024-03-05 14:07:09:123 [TID 1       ][INFO      ] "
      "Uploaded all [main]\\n\\tx\\x1b[2J\\u2028end");
  {
    TAppLogger logger(destinations);
    logger.Log(forged, TLogLevel::llInfo, QStringLiteral("Export\nCustomers"));
  }
  // The tag is escaped first and then its backslash is replaced, so a line break in
  // "Export\nCustomers" turns into _n in the file name but shows as \n in the line.
  const QStringList lines = Lines(QStringLiteral("Export_nCustomers"), 0);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("] ") + shown + QStringLiteral(" [Export\\nCustomers]")))
      << qPrintable(lines[0]);
  ASSERT_EQ(FListLines.size(), 1);
  EXPECT_TRUE(FListLines[0].endsWith(shown)) << qPrintable(FListLines[0]);
  // Backslashes and printable non-ASCII characters, such as é, stay as they are: only control
  // characters are escaped.
  EXPECT_EQ(LogFormat::EscapeControlCharacters(QStringLiteral("C:\\out\\a.csv \u00e9")),
            QStringLiteral("C:\\out\\a.csv \u00e9"));
}

// A size limit of 0 would rotate on every line and more than 100 files would need three
// digits (and delete files of other names): both are brought into range.
TEST_F(LogTest, OutOfRangeSettingsAreClamped) {
  const QString tag = QStringLiteral("Export Clamp");
  {
    // A size of 0 is raised to 64 KB and a keep count of 500 is capped, so exactly 100 files (00
    // to 99) may exist and no quayhost.100 file.
    TAppLogger logger(Destinations(0, 500));
    // About 6.7 MB: more than 100 rotations at the smallest size of 64 KB.
    const QString message = QString(130, QLatin1Char('y'));
    for (int i = 0; i < 46000; ++i) logger.Log(message, TLogLevel::llInfo, tag);
  }
  const QStringList files = QDir(Folder()).entryList({QStringLiteral("quayhost.*.Export Clamp.log")}, QDir::Files);
  EXPECT_EQ(files.size(), 100);
  EXPECT_FALSE(QFile::exists(QStringLiteral("%1/quayhost.100.%2.log").arg(Folder(), tag)));
  EXPECT_GT(QFileInfo(File(tag, 1)).size(), 64 * 1024);
  EXPECT_LT(QFileInfo(File(tag, 1)).size(), 64 * 1024 + 400);
}

TEST_F(LogTest, FolderAndFilesAreTheOwnersAlone) {
  {
    TAppLogger logger(Destinations());
    logger.Log(QStringLiteral("customer Ann"), TLogLevel::llInfo, QStringLiteral("main"));
  }
  // The lambda returns 0 when stat fails, so a missing path fails the comparison instead of
  // passing it.
  auto mode = [](const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0u;
  };
  EXPECT_EQ(mode(File(QStringLiteral("main"), 0)), 0600u);
  // Both the nested folder and its parent, which the logger created, are checked.
  for (const QString& folder : {Folder(), QFileInfo(Folder()).path()})
    EXPECT_EQ(mode(folder), 0700u) << qPrintable(folder);
}

TEST(LogSettingsTest, DefaultsKeysAndDerivedFolder) {
  QTemporaryDir dir;
  const QString ini = dir.filePath(QStringLiteral("quayhost.ini"));
  TLogSettings settings;
  // With no file present, Load yields the defaults, and the log folder is derived from the
  // application data path.
  EXPECT_EQ(settings.GetSection(), QStringLiteral("Logging"));
  settings.SetAppDataPath(dir.path());
  settings.SetConfigFilename(ini);
  settings.Load();
  EXPECT_FALSE(settings.DebugInfo());
  EXPECT_EQ(settings.OldFilesToKeep(), 10);
  EXPECT_EQ(settings.MaxFileSize(), 1000);
  EXPECT_EQ(settings.LogFolder(), dir.filePath(QStringLiteral("log")));
  settings.Save();
  const TIniFile file(ini);
  // Save writes all five keys of the section in this order, and booleans are written as False and
  // True.
  EXPECT_EQ(file.ReadSection(QStringLiteral("Logging")),
            QStringList({"CustomLogFolder", "DebugInfo", "CodeSiteDebugging", "OldFilesToKeep", "MaxFileSize"}));
  EXPECT_EQ(file.ReadString(QStringLiteral("Logging"), QStringLiteral("DebugInfo"), QString()),
            QStringLiteral("False"));

  TIniFile(ini).WriteString(QStringLiteral("Logging"), QStringLiteral("CustomLogFolder"),
                            QStringLiteral("/srv/qh-logs"));
  TIniFile(ini).WriteString(QStringLiteral("Logging"), QStringLiteral("DebugInfo"), QStringLiteral("True"));
  // Load reads the file again, so the values written since then apply, and a custom folder
  // replaces the derived one.
  settings.Load();
  EXPECT_TRUE(settings.DebugInfo());
  EXPECT_EQ(settings.LogFolder(), QStringLiteral("/srv/qh-logs"));
}

}  // namespace
