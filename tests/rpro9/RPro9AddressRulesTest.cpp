// The city and state rules for a free-text address line, as one table of cases.
#include "rpro9/uRPro9Customer.h"

#include <gtest/gtest.h>

namespace {

TEST(RPro9AddressRulesTest, CityAndStateFromAnAddressLine) {
  struct Case {
    const char* Line;
    const char* City;
    const char* State;
  };
  const Case cases[] = {
      {"Springfield, IL 62701", "Springfield", "IL 62701"},
      {"Springfield, IL", "Springfield", "IL"},
      {"Springfield IL", "Springfield", "IL"},
      {"Springfield", "Springfield", "Springfield"},
      {"IL", "IL", "IL"},
      {"", "", ""},
      {"Springfield,IL", "Springfield", "L"},
      {"Springfield,", "Springfield", ""},
      // A comma in first position: the city rule reads the line as "city ST".
      {", IL", ",", "IL"},
      // Up to three characters after trimming: the line as it is, blanks included.
      {"  NY ", "  NY ", "  NY "},
      // Without a blank before the last two characters the line is no "city ST".
      {"Portland-OR", "Portland-OR", "Portland-OR"},
      {"  Portland OR  ", "Portland", "OR"},
      {"São Paulo SP", "São Paulo", "SP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    const QString line = QString::fromUtf8(c.Line);
    EXPECT_EQ(TRPro9CustAddress::ExtractCityFrom(line), QString::fromUtf8(c.City));
    EXPECT_EQ(TRPro9CustAddress::ExtractStateFrom(line), QString::fromUtf8(c.State));
  }
}

TEST(RPro9AddressRulesTest, ClearKeepsTheNumberAndMarksNoShipping) {
  TRPro9CustAddress address(QStringLiteral("1"), QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3"),
                            QStringLiteral("a4"), QStringLiteral("a5"), QStringLiteral("a6"), QStringLiteral("z"),
                            QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("e"), 4, 1);
  EXPECT_EQ(address.AddressLine(6), QStringLiteral("a6"));
  EXPECT_EQ(address.AddressLine(7), QString());
  address.Clear();
  EXPECT_EQ(address.AddrNum, 4);
  EXPECT_EQ(address.IsShipping, -1);
  EXPECT_TRUE(address.Address1.isEmpty() && address.Zip.isEmpty() && address.Phone2.isEmpty() &&
              address.EmailAddr.isEmpty() && address.CustSID.isEmpty());
}

}  // namespace
