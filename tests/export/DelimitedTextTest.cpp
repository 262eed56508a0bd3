// The delimited line format and the export file writer.
#include "export/uExportTextFile.h"
#include "framework/uExceptions.h"
#include "framework/uPlatform.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

TEST(DelimitedLineTest, QuotingRules) {
  struct Case {
    const char* Name;
    QStringList Values;
    QChar Separator;
    const char* Expected;
  };
  const Case cases[] = {
      {"plain values", {"a", "b", "c"}, '\t', "a\tb\tc"},
      {"empty values stay empty", {"", "x", ""}, '\t', "\tx\t"},
      {"tab inside is quoted", {"a\tb", "c"}, '\t', "\"a\tb\"\tc"},
      {"quote inside is doubled", {"say \"hi\""}, '\t', "\"say \"\"hi\"\"\""},
      {"spaces and commas stay bare", {"  ", "a,b"}, '\t', "  \ta,b"},
      {"comma separator quotes commas", {"a,b", "c"}, ',', "\"a,b\",c"},
      {"CR LF inside is quoted", {"a\r\nb", "c"}, '\t', "\"a\r\nb\"\tc"},
      {"LF alone is quoted", {"line 1\nline 2"}, '\t', "\"line 1\nline 2\""},
      {"CR alone is quoted", {"x\ry"}, '\t', "\"x\ry\""},
      {"line break and quote", {"2\"\nwide"}, '\t', "\"2\"\"\nwide\""},
      {"one value", {"x"}, '\t', "x"},
      {"no values", {}, '\t', ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DelimitedLine(c.Values, c.Separator, QChar('"')).toStdString(), c.Expected);
  }
  EXPECT_EQ(DelimitedLine({"it's", "x"}, '\t', QChar('\'')), "'it''s'\tx");
}

TEST(ExportTextFileTest, WritesAnsiWithCrLfAndNoMark) {
  QTemporaryDir dir;
  const QString name = dir.filePath("customers.csv");
  {
    TExportTextFile file(name, TExportTextFile::TEncoding::Ansi);
    file.Open();
    file.WriteLine(QStringLiteral("Zo\u00eb\t\u20ac5\t\u2713"));
    file.WriteLine(QString());
    EXPECT_FALSE(QFile::exists(name));  // not under its name before Commit
    file.Commit();
    EXPECT_EQ(file.LineCount(), 2);
  }
  EXPECT_EQ(TestSupport::readFile(name), QByteArray("Zo\xEB\t\x80"
                                                    "5\t?\r\n\r\n"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"customers.csv"});
}

// Export lines are converted eight ASCII characters at a time: a character outside ASCII
// at any place, a pair of UTF-16 units across two groups of eight, a short tail.
TEST(ExportTextFileTest, AnsiConvertsEveryCharacterWhereverItStands) {
  const struct {
    QString Text;
    QByteArray Bytes;
  } specials[] = {{QStringLiteral("\u00eb"), "\xEB"},
                  {QStringLiteral("\u20ac"), "\x80"},
                  {QStringLiteral("\u2713"), "?"},
                  {QString::fromUtf8("\xF0\x9F\x98\x80"), "?"}};  // outside the basic plane: one '?'
  for (const auto& special : specials)
    for (int length = 0; length <= 20; ++length)
      for (int at = 0; at <= length; ++at) {
        SCOPED_TRACE(QStringLiteral("length %1, at %2").arg(length).arg(at).toStdString());
        const QString before = QString(at, QLatin1Char('a')), after = QString(length - at, QLatin1Char('b'));
        EXPECT_EQ(Platform::toAnsi(before + special.Text + after),
                  before.toLatin1() + special.Bytes + after.toLatin1());
      }
}

// A comment typed on two lines and an address pasted with a line break: each record stays
// one record for a receiver that reads quoted values, as the golden file beside this test
// shows byte for byte.
TEST(ExportTextFileTest, ValuesWithLineBreaksStayInsideTheirRecord) {
  QTemporaryDir dir;
  const QString name = dir.filePath("customers.csv");
  TExportTextFile file(name, TExportTextFile::TEncoding::Ansi);
  file.Open();
  file.WriteLine(DelimitedLine({"1001", "Ada", "Call before\r\ndelivery", "ada@example.com"}, '\t', '"'));
  file.WriteLine(DelimitedLine({"1002", "Bo", "12 Quay St\nFlat 3", "bo@example.com"}, '\t', '"'));
  file.WriteLine(DelimitedLine({"1003", "Cy", "plain", "cy@example.com"}, '\t', '"'));
  file.Commit();
  EXPECT_EQ(TestSupport::readFile(name).toStdString(),
            TestSupport::readFile(TestSupport::sourceDir() + "/tests/export/golden/line-breaks.csv").toStdString());
}

TEST(ExportTextFileTest, Utf8Encoding) {
  QTemporaryDir dir;
  const QString name = dir.filePath("sales.csv");
  TExportTextFile file(name, TExportTextFile::TEncoding::Utf8);
  file.Open();
  file.WriteLine(QStringLiteral("\u2713"));
  file.Commit();
  EXPECT_EQ(TestSupport::readFile(name), QByteArray("\xE2\x9C\x93\r\n"));
}

// A sales line is written from its parts (the address values come between two); the file
// must hold what the joined line gives, in either encoding.
TEST(ExportTextFileTest, LineFromPartsEqualsTheJoinedLine) {
  const QString parts[] = {QStringLiteral("Zo\u00eb\t\U0001F600\t"), QStringLiteral("Stra\u00dfe\t\u20ac"), QString(),
                           QStringLiteral("\t\"x\"\u2713")};
  for (const auto encoding : {TExportTextFile::TEncoding::Ansi, TExportTextFile::TEncoding::Utf8}) {
    SCOPED_TRACE(encoding == TExportTextFile::TEncoding::Ansi ? "ANSI" : "UTF-8");
    QTemporaryDir dir;
    TExportTextFile joined(dir.filePath("joined.csv"), encoding), inParts(dir.filePath("parts.csv"), encoding);
    joined.Open();
    inParts.Open();
    joined.WriteLine(parts[0] + parts[1] + parts[2] + parts[3]);
    inParts.WriteLine({parts[0], parts[1], parts[2], parts[3]});
    joined.Commit();
    inParts.Commit();
    EXPECT_EQ(TestSupport::readFile(inParts.FileName()), TestSupport::readFile(joined.FileName()));
    EXPECT_EQ(inParts.LineCount(), 1);
  }
}

TEST(ExportTextFileTest, UncommittedFileLeavesNothing) {
  QTemporaryDir dir;
  const QString name = dir.filePath("customers_1.csv");
  {
    TExportTextFile file(name, TExportTextFile::TEncoding::Ansi);
    file.Open();
    for (int i = 0; i < 20000; ++i) file.WriteLine(QStringLiteral("line %1").arg(i));
  }  // a stop or an error: the writer goes away without Commit
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// A commit never replaces a file of the final name (one not yet delivered): the new
// file takes the first free numbered name.
TEST(ExportTextFileTest, CommitKeepsAFileOfTheSameName) {
  QTemporaryDir dir;
  const QString name = dir.filePath("customers.csv");
  TestSupport::writeFile(name, "yesterday");
  TestSupport::writeFile(dir.filePath("customers_1.csv"), "the day before");
  TExportTextFile file(name, TExportTextFile::TEncoding::Ansi);
  file.Open();
  file.WriteLine(QStringLiteral("today"));
  file.Commit();
  EXPECT_EQ(file.FileName(), dir.filePath("customers_2.csv"));
  EXPECT_EQ(TestSupport::readFile(name), "yesterday");
  EXPECT_EQ(TestSupport::readFile(dir.filePath("customers_1.csv")), "the day before");
  EXPECT_EQ(TestSupport::readFile(dir.filePath("customers_2.csv")), "today\r\n");
}

// A name already archived was delivered under it: a new file of the same second must
// not take it again.
TEST(ExportTextFileTest, FreeNameAvoidsNamesTakenInOtherFolders) {
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath("Archive"));
  TestSupport::writeFile(dir.filePath("Archive/customers_x.csv"), "delivered");
  TestSupport::writeFile(dir.filePath("customers_x_1.csv"), "waiting");
  EXPECT_EQ(TExportTextFile::FreeName(dir.filePath("customers_x.csv"), {dir.filePath("Archive")}),
            dir.filePath("customers_x_2.csv"));
  EXPECT_EQ(TExportTextFile::FreeName(dir.filePath("customers_y.csv"), {dir.filePath("Archive")}),
            dir.filePath("customers_y.csv"));
}

TEST(ExportTextFileTest, UnwritableFolderRaisesWithTheFileName) {
  TExportTextFile file(QStringLiteral("/nonexistent-folder/customers.csv"), TExportTextFile::TEncoding::Ansi);
  try {
    file.Open();
    FAIL() << "opening in a missing folder must fail";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains("/nonexistent-folder/customers.csv")) << e.Message().toStdString();
  }
}

// A full disk: /dev/full accepts the open and fails every write.
TEST(ExportTextFileTest, FullDiskRaisesAndRemovesThePartialFile) {
  QTemporaryDir dir;
  const QString name = dir.filePath("customers.csv");
  ASSERT_TRUE(QFile::link("/dev/full", name + ".part"));
  TExportTextFile file(name, TExportTextFile::TEncoding::Ansi);
  file.Open();
  EXPECT_THROW(
      {
        for (int i = 0; i < 100000; ++i) file.WriteLine(QStringLiteral("some customer line %1").arg(i));
        file.Commit();
      },
      Exception);
  EXPECT_FALSE(QFile::exists(name));
  EXPECT_FALSE(QFileInfo(name + ".part").exists() && QFileInfo(name + ".part").isFile() &&
               !QFileInfo(name + ".part").isSymLink());
}

}  // namespace
