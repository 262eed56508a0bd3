// The MLSD parser: the entry lines servers send (facts in any order and letter case,
// names with blanks), the folder's own entries left out, and unreadable text refused.
#include "transfer/uMLSDListing.h"
#include "transfer/uTransferErrors.h"

#include <gtest/gtest.h>

namespace {

// In an entry line, facts are separated by ';' and end at one blank; everything after that blank
// is the name, including further blanks and semicolons. The type fact is matched in any letter
// case. A missing type gives fitOther, and OS.unix=symlink gives fitLink. ParseLine keeps cdir
// entries; only Parse drops them.
TEST(MLSDListingTest, EntryLinesGiveTheirNamesAndTypes) {
  const struct {
    const char* Name;
    const char* Line;
    bool Parsed;
    const char* EntryName;
    TFTPItemType Type;
  } cases[] = {
      {"ProFTPD file",
       "modify=20240305140700;perm=adfrw;size=12;type=file;unique=FD00U1;UNIX.group=65534;"
       "UNIX.mode=0644;UNIX.owner=65534; customers_1.csv",
       true, "customers_1.csv", fitFile},
      {"pyftpdlib folder", "type=dir;size=4096;perm=elradfmwMT;modify=20240305140700;unix.mode=0755; archive", true,
       "archive", fitDirectory},
      {"type in capitals", "Type=FILE;Size=1; a.csv", true, "a.csv", fitFile},
      {"name with blanks", "type=file;size=1; a b  c.csv", true, "a b  c.csv", fitFile},
      {"name with a semicolon", "type=file; a;b.csv", true, "a;b.csv", fitFile},
      {"symbolic link", "type=OS.unix=symlink;size=6; link", true, "link", fitLink},
      {"no facts", " bare.csv", true, "bare.csv", fitOther},
      {"the folder itself", "type=cdir;modify=20240305140700; /in", true, "/in", fitDirectory},
      {"a LIST line", "-rw-r--r--    1 ftp      ftp         12345 Mar 05 14:07 customers_1.csv", false, "", fitOther},
      {"facts without the blank", "type=file;size=1;a.csv", false, "", fitOther},
      {"a fact without a value", "type;size=1; a.csv", false, "", fitOther},
      {"no name", "type=file;size=1; ", false, "", fitOther},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    TFTPListItem item;
    // ASSERT skips the name and type checks for a row whose parse result is already wrong.
    ASSERT_EQ(MLSDListing::ParseLine(QString::fromLatin1(row.Line), item), row.Parsed);
    if (!row.Parsed) continue;
    EXPECT_EQ(item.Name.toStdString(), row.EntryName);
    EXPECT_EQ(item.ItemType, row.Type);
  }
}

TEST(MLSDListingTest, ListingLeavesOutTheFolderAndItsParentAndSkipsBlankLines) {
  // The input mixes CRLF and LF line ends and contains blank lines, and its last line has no
  // terminator, yet it is still read.
  const QList<TFTPListItem> items = MLSDListing::Parse(
      "type=cdir;perm=el; .\r\ntype=pdir;perm=el; ..\r\ntype=file;size=1; one.csv\n\n\r\ntype=dir; two");
  // The cdir "." and pdir ".." entries are dropped, leaving only one.csv and two.
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].Name, QStringLiteral("one.csv"));
  EXPECT_EQ(items[1].ItemType, fitDirectory);
}

// An existence check must not read "absent" from a reply it could not read.
TEST(MLSDListingTest, UnreadableLinesFailTheListing) {
  // One unreadable line among good ones fails the whole listing, and so does a single line with a
  // name several thousand bytes long.
  for (const QByteArray& listing :
       {QByteArray("type=file;size=1; one.csv\r\ngarbage\r\n"), QByteArray("type=file; ") + QByteArray(9000, 'x')}) {
    // Only the first 40 bytes are traced, to keep failure output short.
    SCOPED_TRACE(listing.left(40).toStdString());
    EXPECT_THROW(MLSDListing::Parse(listing), EFTPReplyError);
  }
}

}  // namespace
