// The statements the customer and sales selections are built into: the lines added to the
// initial text, their order and spacing, the debug message, and that each one runs.
#include "rpro9/udmRPro9DBCustomer.h"
#include "rpro9/udmRPro9Sales.h"
#include "tests/rpro9/RPro9TestStore.h"

namespace {

// The expected lines assume StoreDay(-10) is written into the statement as exactly this quoted
// text.
const QString kSince = QStringLiteral("'2024-02-24 00:00:00'");
// Compared character for character, so the leading space and the spacing inside must match the
// built statement.
const QString kSaleLine =
    QStringLiteral(" (LST_SALE_DATE IS NOT NULL AND LST_SALE_DATE > TO_DATE(%1, 'YYYY-MM-DD HH24:MI:SS'))").arg(kSince);
// The five leading spaces, the double spaces around OR and the trailing space are all part of the
// expected line.
const QString kChangeLine = QStringLiteral(
                                "     (MODIFIED_DATE > TO_DATE(%1, 'YYYY-MM-DD HH24:MI:SS')   OR  CREATED_DATE  > "
                                "TO_DATE(%1, 'YYYY-MM-DD HH24:MI:SS')) ")
                                .arg(kSince);

// Runs once per backend; SetUp skips the test when the store could not be prepared, for example
// when no PostgreSQL server answers.
class RPro9StatementTest : public ::testing::TestWithParam<TTestBackend> {
protected:
  void SetUp() override {
    FStore = std::make_unique<TRPro9TestStore>(GetParam());
    if (!FStore->Ready()) GTEST_SKIP() << "no " << FStore->Name().toStdString() << " test database";
    // The connection finds the store through the ini file that the store's constructor wrote.
    FDatabase = FStore->NewConnection();
  }
  // The lines after the initial statement.
  static QStringList AddedLines(const QString& statement, const QString& initial) {
    // A statement equal to the initial text is accepted and means that no lines were added.
    EXPECT_TRUE(statement.startsWith(initial + QLatin1Char('\n')) || statement == initial) << statement.toStdString();
    // Skips the newline after the initial text; when nothing was added, mid past the end gives
    // empty text and so an empty list.
    const QString rest = statement.mid(initial.size() + 1);
    return rest.isEmpty() ? QStringList() : rest.split(QLatin1Char('\n'));
  }
  std::unique_ptr<TRPro9TestStore> FStore;
  std::unique_ptr<TdmRPro9DBAccess> FDatabase;
};

TEST_P(RPro9StatementTest, CustomerFilterLines) {
  struct Case {
    const char* Name;
    TCustDataFilterRec Filter;
    QStringList Lines;
  };
  // One date serves as both the sale and the modified limit, so both expected lines can share
  // kSince.
  const double since = StoreDay(-10);
  auto filter = [&](bool email, bool active, bool sales, bool modified, bool junk = false) {
    TCustDataFilterRec f;
    f.RequireEmail = email;
    f.RequireActive = active;
    f.IncludeRecentSales = sales;
    f.EarliestSaleDate = since;
    f.RestrictLastModified = modified;
    f.EarliestModifiedDate = since;
    f.ExcludeJunkEmails = junk;
    return f;
  };
  // With both recent sales and modified dates on, the two conditions are grouped in parentheses
  // with OR; with either alone it follows a bare " AND" line; the junk e-mail line comes before
  // the active line.
  const Case cases[] = {
      {"all filters on",
       filter(true, true, true, true),
       {" AND LENGTH(c.email_addr) > 0", " AND c.Active = 1", " AND (", kSaleLine, " OR ", kChangeLine, " )"}},
      {"as the export sets it",
       filter(false, true, true, true),
       {" AND c.Active = 1", " AND (", kSaleLine, " OR ", kChangeLine, " )"}},
      {"no filter", filter(false, false, false, false), {}},
      {"recent sales alone", filter(false, false, true, false), {" AND", kSaleLine}},
      {"last modified alone", filter(true, false, false, true), {" AND LENGTH(c.email_addr) > 0", " AND", kChangeLine}},
      {"junk e-mails",
       filter(false, true, false, false, true),
       {" AND c.email_addr NOT LIKE '%@marketplace.amazon.%'", " AND c.Active = 1"}},
  };
  TdmRPro9DBCustomer customers;
  customers.SetRPro9DB(FDatabase.get());
  QStringList debug;
  customers.OnDebugLogMsg = [&](const QString& message) { debug << message; };
  // The same object is reopened for every case, so each open must replace the previous case's
  // lines instead of adding to them, and must log exactly one message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    debug.clear();
    customers.OpenCustomerData(c.Filter);
    const QString statement = customers.qryCustomerData().SQLText();
    EXPECT_EQ(AddedLines(statement, TdmRPro9DBCustomer::InitialCustomerSQL()), c.Lines);
    EXPECT_EQ(debug, QStringList{QStringLiteral("Customer Export Query: ") + statement});
    // Active shows that the built statement was accepted and run by the backend.
    EXPECT_TRUE(customers.qryCustomerData().Active()) << "the statement runs";
  }
}

TEST_P(RPro9StatementTest, SalesReturnsLineOnceOnEveryOpen) {
  TdmRPro9Sales sales;
  sales.SetRPro9DB(FDatabase.get());
  QStringList debug;
  sales.OnDebugLogMsg = [&](const QString& message) { debug << message; };
  struct Case {
    const char* Name;
    bool ExcludeReturns;
    const char* Line;
  };
  // Returns are switched off and then on again twice, so a line left over from an earlier open
  // would show up as an extra line.
  const Case cases[] = {{"with returns", false, " and i.invc_type in (0,2)"},
                        {"without returns", true, " and i.invc_type = 0 and items.qty >= 0"},
                        {"with returns again", false, " and i.invc_type in (0,2)"},
                        {"with returns a third time", false, " and i.invc_type in (0,2)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    debug.clear();
    sales.OpenSales(StoreDay(-30), c.ExcludeReturns);
    const QString statement = sales.qrySales().SQLText();
    EXPECT_EQ(AddedLines(statement, TdmRPro9Sales::InitialSalesSQL()), QStringList{QString::fromLatin1(c.Line)});
    EXPECT_EQ(debug, QStringList{QStringLiteral("Sales Export Query: ") + statement});
    EXPECT_TRUE(sales.qrySales().Active());
  }
}

// BackendName gives each instance a readable suffix for its backend.
INSTANTIATE_TEST_SUITE_P(Backends, RPro9StatementTest,
                         ::testing::Values(TTestBackend::tbSQLite, TTestBackend::tbPostgreSQL), BackendName);

}  // namespace
