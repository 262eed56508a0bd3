// The FTP LIST parser: the line forms servers send, and listings built to exhaust memory.
#include "transfer/uFTPListing.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

TEST(FTPListingTest, LinesOfEveryFormGiveTheirEntries) {
  const struct {
    const char* Name;
    const char* Line;
    bool Parsed;
    const char* EntryName;
    TFTPItemType Type;
  } cases[] = {
      {"unix file", "-rw-r--r--    1 ftp      ftp         12345 Mar 05 14:07 customers_1.csv", true, "customers_1.csv",
       fitFile},
      {"unix folder", "drwxr-xr-x    2 ftp      ftp          4096 Mar 05 14:07 archive", true, "archive", fitDirectory},
      {"unix link", "lrwxrwxrwx    1 ftp      ftp            11 Jan  1  2023 link -> target", true, "link", fitLink},
      {"without group", "-rw-r--r-- 1 ftp 7 Dec 31 23:59 a b.txt", true, "a b.txt", fitFile},
      {"dos file", "03-05-2024  14:07           12345 sales_1.csv", true, "sales_1.csv", fitFile},
      {"dos folder", "03-05-24  02:07PM       <DIR>          archive", true, "archive", fitDirectory},
      {"total line", "total 12", false, "", fitOther},
      {"blank", "", false, "", fitOther},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    TFTPListItem item;
    ASSERT_EQ(FTPListing::ParseLine(QString::fromLatin1(row.Line), item), row.Parsed);
    if (!row.Parsed) continue;
    EXPECT_EQ(item.Name.toStdString(), row.EntryName);
    EXPECT_EQ(item.ItemType, row.Type);
  }
}

TEST(FTPListingTest, ListingSkipsDotsAndReadsCrLfAndLfLines) {
  const QList<TFTPListItem> items = FTPListing::Parse(
      "total 3\r\ndrwxr-xr-x 2 a b 4096 Mar 05 14:07 .\r\ndrwxr-xr-x 2 a b 4096 Mar 05 14:07 ..\r\n"
      "-rw-r--r-- 1 a b 1 Mar 05 14:07 one.csv\n\n\r\n-rw-r--r-- 1 a b 1 Mar 05 14:07 two.csv");
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].Name, QStringLiteral("one.csv"));
  EXPECT_EQ(items[1].Name, QStringLiteral("two.csv"));
}

long PeakMemoryKB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A server (or someone between it and us) may send millions of empty lines or one endless
// line: the parser's memory follows the entries, not the lines. Splitting 16 million empty
// lines first costs about 400 MB.
TEST(FTPListingTest, HugeListingsWithoutEntriesCostNoMemoryPerLine) {
  for (const char filler : {'\n', '\r', 'x'}) {
    SCOPED_TRACE(int(filler));
    const QByteArray listing(16 * 1024 * 1024, filler);
    const long before = PeakMemoryKB();
    EXPECT_TRUE(FTPListing::Parse(listing).isEmpty());
    EXPECT_LT(PeakMemoryKB() - before, 100 * 1024) << "kilobytes more at the peak";
  }
}

}  // namespace

// A line the parser does not understand is named; blank and "total" lines are no such line.
TEST(FTPListingTest, TheFirstUnreadableLineIsNamed) {
  struct TCase {
    const char* Name;
    QByteArray Listing;
    QString Unreadable;
  };
  const TCase cases[] = {
      {"empty", "", ""},
      {"unix lines with a total and blank lines",
       "total 8\r\n-rw-r--r--   1 ftp ftp 12 Dec 13 23:01 a.csv\r\n\r\n   \r\n", ""},
      {"dos lines", "12-13-26  11:01PM       <DIR>          in\r\n12-13-26  11:01PM  12 a.csv\r\n", ""},
      {"a name broken by a line break",
       "-rw-r--r--   1 ftp ftp 0 Dec 13 23:01 bad\nname.csv\n-rw-r--r--   1 ftp ftp 0 Dec 13 23:01 c.csv\n",
       "name.csv"},
      {"a form of its own", "-rwx a.csv\r\n", "-rwx a.csv"},
      {"a line far longer than any entry", QByteArray(9000, 'x'), QString(200, QLatin1Char('x'))},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(FTPListing::FirstUnreadableLine(c.Listing), c.Unreadable);
  }
}
