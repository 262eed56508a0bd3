// UDF name mapping, address value names, stored date columns and the Velquist date rules.
#include "export/uExportFieldValues.h"
#include "rpro9/uRPro9Customer.h"
#include "tests/support/TestSupport.h"

using namespace ExportFieldValues;

namespace {

// The number comes from the entry's own text: with 8 as the third argument, "AUX 1" gives 9 and
// "AUX 2" gives 10, although "AUX 2" is fifth in the list. Matching ignores case, and a name not
// in the list (including an empty one or "Birthday" alone) gives 0.
TEST(ExportFieldValuesTest, UdfNumberComesFromTheEntryNotItsPosition) {
  // Customer definitions 1, 2, 8, 9 and 10: "AUX 2" sits at position 4 but is UDF 10.
  const QStringList customer{"UDF 1 (Birthday)", "UDF 2", "UDF 8", "AUX 1 (VIP)", "AUX 2"};
  struct Case {
    const char* Name;
    int Expected;
  };
  const Case cases[] = {
      {"UDF 1 (Birthday)", 1},
      {"udf 1 (birthday)", 1},
      {"UDF 8", 8},
      {"AUX 1 (VIP)", 9},
      {"AUX 2", 10},
      {"UDF 3", 0},
      {"", 0},
      {"Birthday", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(UdfNumberForName(customer, c.Name, 8), c.Expected);
  }
  // With 6 as the third argument, "AUX 1" gives 7, so AUX numbers count on from that argument.
  EXPECT_EQ(UdfNumberForName({"UDF 1", "AUX 1 (Season)"}, "AUX 1 (Season)", 6), 7);
  EXPECT_EQ(UdfNumberForName({}, "UDF 1", 8), 0);
}

// A name worked out once for a file gives, line after line, what the name itself gives.
TEST(ExportFieldValuesTest, AddressPartGivesTheNamedValue) {
  // Address 3 holds a comma, so its city is the text before it and its state is the rest ("IL
  // 62701"). Address 4 has no comma and still yields the city "Austin".
  const TRPro9CustAddress address(QStringLiteral("1"), "12 Elm St", "Unit 4", "Springfield, IL 62701", "Austin TX",
                                  "Line 5", "Line 6", "62701", "555-0101", "555-0102", "a@example.com", 1, 0);
  struct Case {
    const char* Name;
    const char* Expected;
  };
  const Case cases[] = {
      {"Address 1", "12 Elm St"},
      {"address 2", "Unit 4"},
      {" Address 6 ", "Line 6"},
      {"Phone 1", "555-0101"},
      {"PHONE 2", "555-0102"},
      {"Phone 3", ""},
      {"City from Address 3", "Springfield"},
      {"State from Address 3", "IL 62701"},
      {"city from address 4", "Austin"},
      {"City from Address 1", ""},
      {"Address 7", ""},
      {"Address1", ""},
      {"Zip 1", ""},
      {"", ""},
  };
  // Names are trimmed and matched without case. "Address1", "Address 7", "Phone 3" and "Zip 1"
  // give empty, and a null address gives empty for every name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString name = QString::fromUtf8(c.Name);
    EXPECT_EQ(AddressValue(&address, AddressPartFor(name)), QString::fromUtf8(c.Expected));
    EXPECT_EQ(AddressValue(&address, name), QString::fromUtf8(c.Expected));
    EXPECT_EQ(AddressValue(nullptr, AddressPartFor(name)), QString());
  }
}

TEST(ExportFieldValuesTest, StoredDateTimeIsWrittenUnconverted) {
  // The value is written as stored, with milliseconds and a literal Z. The 1899-12-30 midnight
  // value writes as empty, like an invalid QDateTime.
  EXPECT_EQ(StoredDateTimeZ(QDateTime(QDate(1975, 6, 1), QTime(13, 4, 5, 6))), "1975-06-01T13:04:05.006Z");
  EXPECT_EQ(StoredDateTimeZ(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), "");
  EXPECT_EQ(StoredDateTimeZ(QDateTime()), "");
}

TEST(ExportFieldValuesTest, VelquistParts) {
  struct Case {
    const char* Text;
    int Month;
    int Day;
  };
  // A month name in any case, trimmed, gives that month and day 1. A number gives month and day
  // alike ("7" is 7 July), "13" gives 13 January, other text gives 1 January, and "0" keeps day 0.
  const Case cases[] = {{"Mar", 3, 1}, {"march", 3, 1}, {" DEC ", 12, 1}, {"7", 7, 7},
                        {"13", 1, 13}, {"x", 1, 1},     {"", 1, 1},       {"0", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(VelquistMonth(c.Text), c.Month);
    EXPECT_EQ(VelquistDay(c.Text), c.Day);
  }
  // With 2024 as the current year, "23" becomes 2023 but "24" becomes 1924. A leading four-digit
  // year is read as is, and unreadable text gives 1980.
  EXPECT_EQ(VelquistYear("23", 2024), 2023);
  EXPECT_EQ(VelquistYear("24", 2024), 1924);
  EXPECT_EQ(VelquistYear("1999-xx", 2024), 1999);
  EXPECT_EQ(VelquistYear("abc", 2024), 1980);
}

TEST(ExportFieldValuesTest, VelquistDateCarriesTheLocalOffset) {
  // Setting TZ and then calling tzset moves local time. Midnight is -05:00 in New York in March
  // and -04:00 in July, and under UTC the offset is written as Z.
  qputenv("TZ", "America/New_York");
  ::tzset();
  EXPECT_EQ(VelquistDate(1980, 3, 15).value_or("invalid"), "1980-03-15T00:00:00.000-05:00");
  EXPECT_EQ(VelquistDate(1980, 7, 4).value_or("invalid"), "1980-07-04T00:00:00.000-04:00");
  EXPECT_FALSE(VelquistDate(1980, 2, 30).has_value());
  qputenv("TZ", "UTC");
  ::tzset();
  EXPECT_EQ(VelquistDate(1980, 3, 15).value_or("invalid"), "1980-03-15T00:00:00.000Z");
  qunsetenv("TZ");
  ::tzset();
}

}  // namespace
