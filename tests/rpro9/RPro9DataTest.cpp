// Customers, sales and lookups read from the demo store's fixed cases in SQLite and in
// PostgreSQL through ODBC: the same statements, the same answers.
#include "framework/uIniFile.h"
#include "rpro9/demo/uRPro9DemoStore.h"
#include "rpro9/udmRPro9DBCustomer.h"
#include "rpro9/udmRPro9DBUtils.h"
#include "rpro9/udmRPro9Sales.h"
#include "tests/rpro9/RPro9TestStore.h"

#include <sqlite3.h>
#include <QSqlDriver>
#include <functional>
#include <set>

namespace {

using namespace RPro9Demo;

// Keys are compared as text because the tests read the key columns with AsString. Turning the demo
// store's numeric constants into text the same way lets both sides match.
QString Sid(qint64 sid) { return QString::number(sid); }

// A multiset rather than a set: the sales selection gives one row per item line, so
// kInvcThreeItems must appear three times in an expected column.
std::multiset<QString> Sids(std::initializer_list<qint64> sids) {
  std::multiset<QString> result;
  for (qint64 sid : sids) result.insert(Sid(sid));
  return result;
}

// Fixture run once per backend. If that backend's test database is missing, the test is skipped
// before any connection is made. The customer and sales modules share one connection module.
class RPro9DataTest : public ::testing::TestWithParam<TTestBackend> {
protected:
  void SetUp() override {
    FStore = std::make_unique<TRPro9TestStore>(GetParam());
    if (!FStore->Ready()) GTEST_SKIP() << "no " << FStore->Name().toStdString() << " test database";
    FDatabase = FStore->NewConnection();
    FCustomers.SetRPro9DB(FDatabase.get());
    FSales.SetRPro9DB(FDatabase.get());
  }
  void TearDown() override {
    // Data modules go before the connection module, as their owners free them.
    FCustomers.SetRPro9DB(nullptr);
    FSales.SetRPro9DB(nullptr);
  }
  // Walks the open selection and collects one column of every row.
  static std::multiset<QString> Column(TRPro9Query& query, const QString& name) {
    std::multiset<QString> values;
    // This leaves the query at Eof, so a caller that needs the rows again must reopen the
    // selection.
    for (; !query.Eof(); query.Next()) values.insert(query.FieldByName(name).AsString());
    return values;
  }

  std::unique_ptr<TRPro9TestStore> FStore;
  std::unique_ptr<TdmRPro9DBAccess> FDatabase;
  TdmRPro9DBCustomer FCustomers;
  TdmRPro9Sales FSales;
};

// With both IncludeRecentSales and RestrictLastModified set, a customer qualifies through either a
// recent sale or a recent change. kSidManyAddresses qualifies only through sales and four others
// only through changes, which gives the five of the first case. With neither set there is no date
// condition, and all seven customers come back.
TEST_P(RPro9DataTest, CustomerSelectionByDateAndRequirements) {
  struct Case {
    const char* Name;
    bool Email, Active, Sales, Modified, Junk;
    std::multiset<QString> Expected;
  };
  const Case cases[] = {
      {"changed or bought since the last export", false, false, true, true, false,
       Sids({kSidManyAddresses, kSidNoMainAddress, kSidQuotedName, kSidInactive, kSidRelayEmail})},
      {"active only", false, true, true, true, false,
       Sids({kSidManyAddresses, kSidNoMainAddress, kSidQuotedName, kSidRelayEmail})},
      {"with e-mail only", true, false, true, true, false,
       Sids({kSidManyAddresses, kSidNoMainAddress, kSidInactive, kSidRelayEmail})},
      {"without relay addresses", false, false, true, true, true,
       Sids({kSidManyAddresses, kSidNoMainAddress, kSidInactive})},
      {"sales alone", false, false, true, false, false, Sids({kSidManyAddresses})},
      {"changes alone", false, false, false, true, false,
       Sids({kSidNoMainAddress, kSidQuotedName, kSidInactive, kSidRelayEmail})},
      {"no date condition", false, false, false, false, false,
       Sids({kSidManyAddresses, kSidNoMainAddress, kSidQuotedName, kSidInactive, kSidUnchanged, kSidRelayEmail,
             kSidNeverBought})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TCustDataFilterRec filter;
    filter.RequireEmail = c.Email;
    filter.RequireActive = c.Active;
    filter.IncludeRecentSales = c.Sales;
    filter.RestrictLastModified = c.Modified;
    filter.ExcludeJunkEmails = c.Junk;
    // Both bounds take the same value: ten store days back, at midnight.
    filter.EarliestSaleDate = filter.EarliestModifiedDate = StoreDay(-10, 0, 0);
    FCustomers.OpenCustomerData(filter);
    TRPro9Query& q = FCustomers.qryCustomerData();
    ASSERT_TRUE(q.Active());
    // Rows fetched so far is not the size of the selection; the count is.
    EXPECT_EQ(q.RecordCount(), c.Expected.empty() ? 0 : 1);
    // CustomerDataCount does not move the cursor: Column still sees every row afterwards.
    EXPECT_EQ(FCustomers.CustomerDataCount(), static_cast<qint64>(c.Expected.size()));
    EXPECT_EQ(Column(q, QStringLiteral("CUST_SID")), c.Expected);
    // Once Column has fetched every row, RecordCount equals the full selection, e.g. 5 in the
    // first case against 1 just after opening.
    EXPECT_EQ(q.RecordCount(), static_cast<int>(c.Expected.size()));
    FCustomers.CloseCustomerData();
    EXPECT_FALSE(q.Active());
    // After closing, the count is 0 rather than an error.
    EXPECT_EQ(FCustomers.CustomerDataCount(), 0);
  }
}

// Text keeps its accents, quotes and tabs on both backends, and FieldByName finds columns whatever
// the case of the name ("Last_Name", "udf_9"). A NULL date reads as 0.0 through AsDateTime, and a
// customer without a UDF row gets NULL UDF columns. The counter seen makes sure both checked
// customers were really selected.
TEST_P(RPro9DataTest, CustomerColumnsKeepTheirText) {
  FCustomers.OpenCustomerData(TCustDataFilterRec());
  TRPro9Query& q = FCustomers.qryCustomerData();
  int seen = 0;
  for (; !q.Eof(); q.Next()) {
    const QString sid = q.FieldByName(QStringLiteral("CUST_SID")).AsString();
    if (sid == Sid(kSidManyAddresses)) {
      ++seen;
      EXPECT_EQ(q.FieldByName(QStringLiteral("FIRST_NAME")).AsString(), QStringLiteral("José"));
      EXPECT_EQ(q.FieldByName(QStringLiteral("Last_Name")).AsString(), QStringLiteral("Müller-Lüdenscheidt"));
      EXPECT_EQ(q.FieldByName(QStringLiteral("CUST_ID")).AsLargeInt(), 1001);
      EXPECT_EQ(q.FieldByName(QStringLiteral("EMAIL_ADDR")).AsString(), QStringLiteral("jose.muller@example.com"));
      EXPECT_EQ(q.FieldByName(QStringLiteral("UDF1_DATE")).AsDateTime(),
                RPro9::DateTimeFromParts(QDate(1975, 3, 15), QTime(0, 0)));
      EXPECT_TRUE(q.FieldByName(QStringLiteral("UDF2_DATE")).IsNull());
      EXPECT_EQ(q.FieldByName(QStringLiteral("UDF2_DATE")).AsDateTime(), 0.0);
      EXPECT_EQ(q.FieldByName(QStringLiteral("LST_SALE_DATE")).AsDateTime(), StoreDay(-5, 15, 30));
      // The amount as text shows no trailing zeros, and both backends must give the same text.
      EXPECT_EQ(q.FieldByName(QStringLiteral("LST_SALE_AMT")).AsString(), QStringLiteral("120.5"));
      EXPECT_EQ(q.FieldByName(QStringLiteral("UDF_3")).AsString(), QStringLiteral("Mar"));
      EXPECT_EQ(q.FieldByName(QStringLiteral("udf_9")).AsString(), QStringLiteral("Gold"));
      EXPECT_TRUE(q.FieldByName(QStringLiteral("UDF_20")).IsNull());
    } else if (sid == Sid(kSidQuotedName)) {
      ++seen;
      EXPECT_EQ(q.FieldByName(QStringLiteral("FIRST_NAME")).AsString(), QStringLiteral("Say \"Hi\""));
      EXPECT_EQ(q.FieldByName(QStringLiteral("LAST_NAME")).AsString(), QStringLiteral("Tab\tSeparated"));
      EXPECT_TRUE(q.FieldByName(QStringLiteral("EMAIL_ADDR")).IsNull());
      EXPECT_TRUE(q.FieldByName(QStringLiteral("UDF_3")).IsNull()) << "no UDF row";
    }
  }
  EXPECT_EQ(seen, 2);
  // After the walk the query is at Eof but still open, so an unknown column name throws
  // ERPro9DBError.
  EXPECT_THROW(FCustomers.qryCustomerData().FieldByName(QStringLiteral("NO_SUCH_COLUMN")), ERPro9DBError);
}

TEST_P(RPro9DataTest, AddressLookups) {
  // The list holds addresses 1 and 3 of kSidManyAddresses. Address 2 is not in it, yet
  // GetCustAddress below still finds it by its number. Entries in the list carry no phone numbers.
  const TRPro9CustAddressList all = FCustomers.GetAllCustAddresses(Sid(kSidManyAddresses));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->AddrNum, 1);
  EXPECT_EQ(all[0]->Address4, QStringLiteral("Springfield, IL 62701"));
  EXPECT_EQ(all[0]->Zip, QStringLiteral("62701"));
  EXPECT_EQ(all[0]->IsShipping, 0);
  EXPECT_EQ(all[0]->Phone1, QString()) << "the list carries no phones";
  EXPECT_EQ(all[1]->AddrNum, 3);
  EXPECT_EQ(all[1]->Address2, QStringLiteral("Apt 2"));
  EXPECT_EQ(all[1]->IsShipping, 1);
  // Type 1 matches the shipping address, number 3. Type 5 matches nothing that is shipping and
  // yields the first entry. A null list gives null.
  EXPECT_EQ(TdmRPro9DBCustomer::GetFirstAddressType(&all, 1), all[1].get());
  EXPECT_EQ(TdmRPro9DBCustomer::GetFirstAddressType(&all, 5), all[0].get());
  EXPECT_EQ(TdmRPro9DBCustomer::GetFirstAddressType(nullptr, 1), nullptr);

  const auto inactive = FCustomers.GetCustAddress(Sid(kSidManyAddresses), 2);
  ASSERT_TRUE(inactive);
  EXPECT_EQ(inactive->Address1, QStringLiteral("1 Old Rd"));
  const auto main = FCustomers.GetCustAddress(Sid(kSidManyAddresses), 1);
  ASSERT_TRUE(main);
  EXPECT_EQ(main->CustSID, Sid(kSidManyAddresses));
  EXPECT_EQ(main->Phone1, QStringLiteral("555-0101"));
  EXPECT_EQ(main->Phone2, QStringLiteral("555-0102"));
  EXPECT_EQ(main->EmailAddr, QStringLiteral("jose.home@example.com"));
  EXPECT_EQ(main->Address2, QString()) << "an empty line is empty, not missing";
  EXPECT_EQ(main->IsShipping, 0);
  // kSidNoMainAddress has no address 1 but does have address 2, so a missing address number gives
  // an empty result, not an error.
  EXPECT_FALSE(FCustomers.GetCustAddress(Sid(kSidNoMainAddress), 1));
  EXPECT_TRUE(FCustomers.GetCustAddress(Sid(kSidNoMainAddress), 2));
  EXPECT_FALSE(FCustomers.GetCustAddress(QString(), 0)) << "a receipt without a customer";
  // A customer id that matches no customer gives an empty list, not an error.
  EXPECT_TRUE(FCustomers.GetAllCustAddresses(Sid(kSidOtherSubsidiary + 1000)).empty());
}

// GetCustDetails includes the main address and returns nothing for a customer of another
// subsidiary. GetCustFromEmail ignores case in the address ("EXAMPLE.com"), leaves Address empty
// when there is no main address, carries the last sale date, and skips inactive customers.
TEST_P(RPro9DataTest, CustomerLookups) {
  const auto details = FCustomers.GetCustDetails(Sid(kSidManyAddresses));
  ASSERT_TRUE(details);
  EXPECT_EQ(details->CustID, 1001);
  EXPECT_EQ(details->LastName, QStringLiteral("Müller-Lüdenscheidt"));
  ASSERT_TRUE(details->Address);
  EXPECT_EQ(details->Address->AddrNum, 1);
  EXPECT_FALSE(FCustomers.GetCustDetails(Sid(kSidOtherSubsidiary))) << "another subsidiary's customer";

  const auto byEmail = FCustomers.GetCustFromEmail(QStringLiteral("nomain@EXAMPLE.com"));
  ASSERT_TRUE(byEmail);
  EXPECT_EQ(byEmail->CustSID, Sid(kSidNoMainAddress));
  EXPECT_EQ(byEmail->FirstName, QStringLiteral("Zoë"));
  EXPECT_EQ(byEmail->LastName, QStringLiteral("O'Brien"));
  EXPECT_FALSE(byEmail->Address);
  const auto bought = FCustomers.GetCustFromEmail(QStringLiteral("olaf@example.com"));
  ASSERT_TRUE(bought);
  EXPECT_EQ(bought->LastSaleDate, StoreDay(-60, 16, 0));
  EXPECT_FALSE(FCustomers.GetCustFromEmail(QStringLiteral("inactive@example.com"))) << "not active";
}

TEST_P(RPro9DataTest, SalesSelection) {
  struct Case {
    const char* Name;
    double Since;
    bool ExcludeReturns;
    std::multiset<QString> Expected;
  };
  // Returns drop out with ExcludeReturns, along with the receipt without items and one of the two
  // exchange lines. The same truncation to the start of the day makes "since yesterday 23:59" take
  // all of yesterday: the return and the late receipt join today's three lines. Tomorrow selects
  // nothing at all.
  const Case cases[] = {
      {"with returns", StoreDay(-30, 8, 0), false,
       Sids({kInvcThreeItems, kInvcThreeItems, kInvcThreeItems, kInvcReturn, kInvcNoCustomer, kInvcNoItems,
             kInvcExchange, kInvcExchange, kInvcYesterdayLate})},
      {"without returns", StoreDay(-30, 8, 0), true,
       Sids({kInvcThreeItems, kInvcThreeItems, kInvcThreeItems, kInvcNoCustomer, kInvcExchange, kInvcYesterdayLate})},
      // The bound is the start of the day: 17:30 today still selects today's 09:00 receipt.
      {"since today 17:30", StoreDay(0, 17, 30), false, Sids({kInvcThreeItems, kInvcThreeItems, kInvcThreeItems})},
      {"since yesterday 23:59", StoreDay(-1, 23, 59), false,
       Sids({kInvcThreeItems, kInvcThreeItems, kInvcThreeItems, kInvcReturn, kInvcYesterdayLate})},
      {"since tomorrow", StoreDay(1, 0, 0), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FSales.OpenSales(c.Since, c.ExcludeReturns);
    // SalesCount must equal the number of rows Column then fetches, counting every line.
    EXPECT_EQ(FSales.SalesCount(), static_cast<qint64>(c.Expected.size()));
    EXPECT_EQ(Column(FSales.qrySales(), QStringLiteral("DB_KEY")), c.Expected);
    FSales.CloseSales();
  }
}

// Chosen columns are collected per receipt, keyed by DB_KEY. Row indexes follow the order of the
// columns list: 0 is CUST_SID, 14 ITEM_SID, 19 ITEM_POS, 21 PRICE and 22 QTY.
TEST_P(RPro9DataTest, SalesLineColumns) {
  FSales.OpenSales(StoreDay(-30), false);
  TRPro9Query& q = FSales.qrySales();
  std::map<QString, std::vector<QStringList>> lines;  // DB_KEY -> rows of chosen columns
  const QStringList columns = {"CUST_SID",
                               "ADDR_NO",
                               "SHIPTO_CUST_SID",
                               "SHIPTO_ADDR_NO",
                               "INVC_NO",
                               "POST_DATE",
                               "CASHIER_USERNAME",
                               "ASSOC_FULLNAME",
                               "ASSOC2_ID",
                               "ASSOC3_USERNAME",
                               "FEE_AMT",
                               "TENDER_NAME",
                               "COMMENT1",
                               "COMMENT2",
                               "ITEM_SID",
                               "ALU",
                               "UPC",
                               "DCS_NAME",
                               "VEND_NAME",
                               "ITEM_POS",
                               "ORIG_PRICE",
                               "PRICE",
                               "QTY",
                               "UDF_1",
                               "UDF_7"};
  for (; !q.Eof(); q.Next()) {
    QStringList row;
    for (const QString& column : columns) row << q.FieldByName(column).AsString();
    lines[q.FieldByName(QStringLiteral("DB_KEY")).AsString()].push_back(row);
  }
  const std::vector<QStringList>& three = lines[Sid(kInvcThreeItems)];
  ASSERT_EQ(three.size(), 3u);
  std::vector<QStringList> sorted = three;
  // The query does not fix the order of lines within a receipt, so the three lines are sorted by
  // ITEM_POS, compared as numbers, before the first one is checked.
  std::sort(sorted.begin(), sorted.end(),
            [](const QStringList& a, const QStringList& b) { return a[19].toInt() < b[19].toInt(); });
  const QStringList first = sorted[0];
  EXPECT_EQ(first[0], Sid(kSidManyAddresses));
  EXPECT_EQ(first[1], QStringLiteral("1"));
  EXPECT_EQ(first[2], Sid(kSidNoMainAddress));
  EXPECT_EQ(first[3], QStringLiteral("2"));
  EXPECT_EQ(first[4], QStringLiteral("9001"));
  // POST_DATE read as text has the same date-time layout on both backends.
  EXPECT_EQ(first[5], QStringLiteral("2024-03-05 09:00:00"));
  EXPECT_FALSE(first[6].isEmpty());
  EXPECT_FALSE(first[7].isEmpty());
  EXPECT_EQ(first[8], QStringLiteral("3"));
  EXPECT_EQ(first[9], QString()) << "no third associate";
  EXPECT_EQ(first[10], QStringLiteral("5"));
  EXPECT_EQ(first[11], QStringLiteral("Credit Card"));
  EXPECT_EQ(first[12], QStringLiteral("Gift wrap"));
  EXPECT_EQ(first[13], QStringLiteral("Customer said \"thanks\""));
  // The item SID must come through with all 19 digits, so it is compared as text.
  EXPECT_EQ(first[14], QStringLiteral("7000000000000104729"));
  EXPECT_EQ(first[15], QStringLiteral("ALU-10001"));
  EXPECT_EQ(first[16], QStringLiteral("400000000000"));
  EXPECT_FALSE(first[17].isEmpty());
  EXPECT_EQ(first[18], QStringLiteral("Acme Apparel"));
  EXPECT_EQ(first[20], QStringLiteral("24.99"));
  EXPECT_EQ(first[21], QStringLiteral("19.99"));
  EXPECT_EQ(first[22], QStringLiteral("1"));
  EXPECT_EQ(first[23], QStringLiteral("Red"));
  EXPECT_EQ(first[24], QStringLiteral("Winter"));
  EXPECT_EQ(sorted[1][22], QStringLiteral("2"));
  EXPECT_EQ(sorted[1][21], QStringLiteral("5.5"));

  ASSERT_EQ(lines[Sid(kInvcReturn)].size(), 1u);
  // The return line's QTY is negative, while PRICE stays positive (see SalesFieldTypes).
  EXPECT_EQ(lines[Sid(kInvcReturn)][0][22], QStringLiteral("-2")) << "a return counts negative";
  ASSERT_EQ(lines[Sid(kInvcNoCustomer)].size(), 1u);
  // On a receipt without a customer, the NULL customer columns read as empty text.
  EXPECT_EQ(lines[Sid(kInvcNoCustomer)][0][0], QString());
  EXPECT_EQ(lines[Sid(kInvcNoCustomer)][0][1], QString());
  ASSERT_EQ(lines[Sid(kInvcNoItems)].size(), 1u);
  // A receipt without lines still gives one row, and its item columns are empty.
  EXPECT_EQ(lines[Sid(kInvcNoItems)][0][14], QString()) << "no item on a receipt without lines";
  EXPECT_EQ(lines[Sid(kInvcNoItems)][0][22], QString());
  // count is used here because operator[], used above, would insert the missing key.
  EXPECT_EQ(lines.count(Sid(kInvcNoNumber)), 0u);
}

// Typed reads of the return line. FEE_AMT is NULL, so IsNull reports it and AsFloat gives 0.0. The
// function returns at the first matching row, so reaching the end means the return was never
// selected.
TEST_P(RPro9DataTest, SalesFieldTypes) {
  FSales.OpenSales(StoreDay(-1, 12, 0), false);
  TRPro9Query& q = FSales.qrySales();
  for (; !q.Eof(); q.Next()) {
    if (q.FieldByName(QStringLiteral("DB_KEY")).AsString() != Sid(kInvcReturn)) continue;
    EXPECT_EQ(q.FieldByName(QStringLiteral("INVC_NO")).AsInteger(), 9002);
    EXPECT_EQ(q.FieldByName(QStringLiteral("QTY")).AsFloat(), -2.0);
    EXPECT_EQ(q.FieldByName(QStringLiteral("PRICE")).AsFloat(), 19.99);
    EXPECT_EQ(q.FieldByName(QStringLiteral("POST_DATE")).AsDateTime(), StoreDay(-1, 10, 0));
    EXPECT_EQ(q.FieldByName(QStringLiteral("ITEM_POS")).AsInteger(), 1);
    EXPECT_TRUE(q.FieldByName(QStringLiteral("FEE_AMT")).IsNull());
    EXPECT_EQ(q.FieldByName(QStringLiteral("FEE_AMT")).AsFloat(), 0.0);
    return;
  }
  ADD_FAILURE() << "the return was not selected";
}

// GetUDFNames takes a group number: 1 gives thirteen names, 3 gives six, 4 gives three POS flags
// and 9 gives none. A name that has a label shows it in parentheses; the others stand bare, as
// "UDF 7" does.
TEST_P(RPro9DataTest, UdfNamesAndCurrency) {
  TdmRPro9DBUtils utils;
  utils.SetRPro9DB(FDatabase.get());
  EXPECT_EQ(utils.CurrentCurrencyID(), 1);
  EXPECT_EQ(utils.CurrentCurrencyName(), QStringLiteral("US Dollar"));
  EXPECT_EQ(utils.GetUDFNames(1),
            QStringList({"UDF 1 (Birthday)", "UDF 2 (Anniversary)", "UDF 3 (Birth Month)", "UDF 4 (Birth Day)",
                         "UDF 5 (Pref Assoc Code)", "UDF 6 (Pref Assoc Name)", "UDF 7", "UDF 8", "AUX 1 (VIP)",
                         "AUX 2 (Shoe size)", "AUX 5 (Anniv Month)", "AUX 6 (Anniv Day)", "AUX 7 (Anniv Year)"}));
  EXPECT_EQ(utils.GetUDFNames(3), QStringList({"UDF 1 (Color)", "UDF 2 (Fabric)", "UDF 3", "UDF 4 (Fit)",
                                               "AUX 1 (Season)", "AUX 2 (Collection)"}));
  EXPECT_EQ(utils.GetUDFNames(4), QStringList({"POS Flag 1", "POS Flag 2", "POS Flag 3"}));
  EXPECT_EQ(utils.GetUDFNames(9), QStringList());
}

TEST_P(RPro9DataTest, ReferenceLookups) {
  TdmRPro9DBUtils utils;
  utils.SetRPro9DB(FDatabase.get());
  // Five stores are expected because the message notes that only store numbers below 250 are
  // listed. The last of the five is inactive.
  const auto stores = utils.GetStoreList();
  ASSERT_EQ(stores.size(), 5u) << "store numbers below 250 only";
  EXPECT_EQ(stores[0].StoreCode, QStringLiteral("S01"));
  EXPECT_TRUE(stores[0].IsActive);
  EXPECT_FALSE(stores[4].IsActive);
  EXPECT_EQ(utils.GetStoreNumsByCode().value(QStringLiteral("S03")), 3);
  EXPECT_EQ(utils.GetPriceLevels().values(), QStringList({"Retail", "Wholesale", "Employee"}));
  EXPECT_EQ(utils.GetPriceLevelNames().value(QStringLiteral("Wholesale")), 2);
  EXPECT_EQ(utils.GetPriceLevelFromName(QStringLiteral("Employee")), 3);
  // A name lookup skips inactive entries, so an inactive price level or tax area gives nullopt,
  // not its number.
  EXPECT_EQ(utils.GetPriceLevelFromName(QStringLiteral("Old Retail")), std::nullopt) << "inactive";
  EXPECT_EQ(utils.GetTenderTypes().value(QStringLiteral("Gift Card")), 3);
  EXPECT_EQ(utils.GetTenderTypeFromName(QStringLiteral("Check")), 1);
  EXPECT_EQ(utils.GetCreditCardNames().keys(), QStringList({"Amex", "MasterCard", "Visa"}));
  EXPECT_EQ(utils.GetCreditCardTypes().value(QStringLiteral("Visa")), 1);
  EXPECT_EQ(utils.GetUsers().size(), 24u);
  EXPECT_EQ(utils.GetTaxAreas().size(), 3u);
  EXPECT_EQ(utils.GetTaxAreaIDFromName(QStringLiteral("NJ")), 2);
  EXPECT_EQ(utils.GetTaxAreaIDFromName(QStringLiteral("OLD")), std::nullopt);
  EXPECT_EQ(utils.GetSysPrefTaxMethodID(), 2);
  EXPECT_EQ(utils.GetValuesForAUX(1), QStringList({"Summer", "Winter"}));
  EXPECT_EQ(utils.GetValuesForUDF(7), QStringList()) << "UDF numbers stop at 6";
  EXPECT_EQ(utils.GetPOSFlagValues(1), QStringList({"Rush", "Layaway"}));
  // POS flag numbers run from 1 to 3. A number outside that range throws EProgrammingError.
  EXPECT_THROW(utils.GetPOSFlagValues(4), EProgrammingError);
  EXPECT_EQ(utils.GetItemSIDByALU(QStringLiteral("ALU-10002")), QStringLiteral("7000000000000209458"));
  EXPECT_EQ(utils.GetItemSIDByUPC(QStringLiteral("400000000022")), QStringLiteral("7000000000000314187"));
  // The column name is matched without regard to case ("alu"). A text that is not a column name,
  // as in the next check, throws instead of being used.
  EXPECT_EQ(utils.GetItemSID(QStringLiteral("alu"), QStringLiteral("ALU-10001")),
            QStringLiteral("7000000000000104729"));
  EXPECT_EQ(utils.GetItemSIDByALU(QStringLiteral("no such ALU")), std::nullopt);
  EXPECT_THROW(utils.GetItemSID(QStringLiteral("1=1 OR ALU"), QStringLiteral("x")), EProgrammingError)
      << "not a column";
  // The cost-and-price lookup is prepared first. An item SID that matches no item then gives an
  // empty result.
  utils.SetupItemCostAndPrice();
  const auto known = utils.GetItemCostAndPrice(QStringLiteral("7000000000000104729"), 1);
  ASSERT_TRUE(known);
  EXPECT_GT(known->Cost, 0);
  EXPECT_GT(known->Price, known->Cost);
  EXPECT_FALSE(utils.GetItemCostAndPrice(QStringLiteral("1"), 1));
}

// Each TEST_P above runs once with SQLite and once with PostgreSQL, named by BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, RPro9DataTest, ::testing::Values(TTestBackend::tbSQLite, TTestBackend::tbPostgreSQL),
                         BackendName);

// The per-record lookup runs one prepared statement again and again (seen in SQLite's list
// of the connection's statements).
TEST(RPro9LookupTest, AddressLookupIsPreparedOnce) {
  TRPro9TestStore store(TTestBackend::tbSQLite);
  ASSERT_TRUE(store.Ready());
  auto db = store.NewConnection();
  TdmRPro9DBCustomer customers;
  customers.SetRPro9DB(db.get());
  // Address numbers go 1, 2, 3, 1, 2, and every kSidNoMainAddress lookup finds nothing. Reuse is
  // therefore checked across hits, misses and changing parameters, ten calls in all.
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(customers.GetCustAddress(Sid(kSidManyAddresses), 1 + i % 3));
    EXPECT_FALSE(customers.GetCustAddress(Sid(kSidNoMainAddress), 1));
  }
  // The Qt SQLite driver hands back the raw sqlite3 pointer inside a QVariant. constData is read
  // as a pointer to that pointer.
  const QVariant handle = db->Connection().driver()->handle();
  sqlite3* handleDb = *static_cast<sqlite3* const*>(handle.constData());
  int lookups = 0;
  // sqlite3_next_stmt walks every statement still prepared on this connection. Exactly one with
  // the address condition means all ten calls shared it.
  for (sqlite3_stmt* s = sqlite3_next_stmt(handleDb, nullptr); s; s = sqlite3_next_stmt(handleDb, s))
    if (QString::fromUtf8(sqlite3_sql(s)).contains(QStringLiteral("a.ADDR_NO = :AddrNo"))) ++lookups;
  EXPECT_EQ(lookups, 1);
  customers.SetRPro9DB(nullptr);
}

// PostgreSQL refuses a customer id that is no number: every lookup throws the reason
// (never an empty answer that would write a record without its data), and the next
// lookup works again.
TEST(RPro9LookupTest, LookupErrorsAreThrownWithTheReason) {
  TRPro9TestStore store(TTestBackend::tbPostgreSQL);
  if (!store.Ready()) GTEST_SKIP() << "no PostgreSQL test database";
  auto db = store.NewConnection();
  TdmRPro9DBCustomer customers;
  customers.SetRPro9DB(db.get());
  // Every lookup error starts with this fixed text, followed by the server's reason.
  const QString prefix =
      QStringLiteral("Please check your Retail Pro 9 Database settings--there was a problem connecting: ");
  // Each lookup passes a customer id that PostgreSQL cannot take as a number.
  const std::vector<std::pair<const char*, std::function<void()>>> lookups = {
      {"one address", [&] { customers.GetCustAddress(QStringLiteral("not-a-number"), 1); }},
      {"all addresses", [&] { customers.GetAllCustAddresses(QStringLiteral("x")); }},
      {"addresses of a batch", [&] { customers.GetCustAddresses({QStringLiteral("x")}, 1); }},
      {"details", [&] { customers.GetCustDetails(QStringLiteral("x")); }},
  };
  for (const auto& [name, lookup] : lookups) {
    SCOPED_TRACE(name);
    try {
      lookup();
      ADD_FAILURE() << "no error";
    } catch (const ERPro9DBError& e) {
      EXPECT_TRUE(e.Message().startsWith(prefix)) << e.Message().toStdString();
    }
    // A good lookup right after each failure must work, which shows the failed statement left the
    // connection usable.
    EXPECT_TRUE(customers.GetCustAddress(Sid(kSidManyAddresses), 1));
  }
  customers.SetRPro9DB(nullptr);
}

// Without a database every lookup and the selection throw the reason; none answers
// "nothing found", which a run would take for a store without changes.
TEST(RPro9NoDatabaseTest, LookupsAndSelectionThrowTheReason) {
  QTemporaryDir dir;
  // The two writes make a SQLite store that points at a file which is never created.
  TIniFile(dir.filePath(QStringLiteral("quayhost.ini")))
      .WriteString(QStringLiteral("RetailPro9DB"), QStringLiteral("Driver"), QStringLiteral("SQLite"));
  TIniFile(dir.filePath(QStringLiteral("quayhost.ini")))
      .WriteString(QStringLiteral("RetailPro9DB"), QStringLiteral("Database"),
                   dir.filePath(QStringLiteral("missing.db")));
  TdmRPro9DBAccess unreachable;
  unreachable.SetAppIniFilename(dir.filePath(QStringLiteral("quayhost.ini")));
  // Every call runs twice. With no connection module at all, each message must be the fixed "not
  // connected" text. With a module whose database cannot be opened, any non-empty message is
  // enough.
  for (TdmRPro9DBAccess* db : {static_cast<TdmRPro9DBAccess*>(nullptr), &unreachable}) {
    SCOPED_TRACE(db ? "unreachable database" : "no database");
    TdmRPro9DBUtils utils;
    utils.SetRPro9DB(db);
    TdmRPro9DBCustomer customers;
    customers.SetRPro9DB(db);
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"customer UDF names", [&] { utils.GetUDFNames(1); }},
        {"item UDF names", [&] { utils.GetUDFNames(3); }},
        {"stores", [&] { utils.GetStoreList(); }},
        {"item by ALU", [&] { utils.GetItemSIDByALU(QStringLiteral("ALU-10001")); }},
        {"tax area", [&] { utils.GetTaxAreaIDFromName(QStringLiteral("NJ")); }},
        {"price", [&] { utils.GetItemCostAndPrice(QStringLiteral("1"), 1); }},
        {"customer selection", [&] { customers.OpenCustomerData(TCustDataFilterRec()); }},
        {"customer details", [&] { customers.GetCustDetails(QStringLiteral("1")); }},
        {"customer by e-mail", [&] { customers.GetCustFromEmail(QStringLiteral("a@example.com")); }},
        {"one address", [&] { customers.GetCustAddress(QStringLiteral("1"), 1); }},
        {"all addresses", [&] { customers.GetAllCustAddresses(QStringLiteral("1")); }},
        {"addresses of a batch", [&] { customers.GetCustAddresses({QStringLiteral("1")}, 1); }},
    };
    for (const auto& [name, call] : calls) {
      SCOPED_TRACE(name);
      try {
        call();
        ADD_FAILURE() << "no error";
      } catch (const ERPro9DBError& e) {
        EXPECT_FALSE(e.Message().isEmpty());
        if (!db) {
          EXPECT_EQ(e.Message(), QStringLiteral("Retail Pro 9 Database not connected."));
        }
      }
    }
    // A failed OpenCustomerData leaves the selection closed.
    EXPECT_FALSE(customers.qryCustomerData().Active());
    try {
      // The message is the same in both rounds, even with a connection module attached.
      utils.SetupItemSIDByUPC();
      ADD_FAILURE() << "no error";
    } catch (const ERPro9DBError& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("SetupItemSIDByUPC: Did not setup RPro9DB"));
    }
    try {
      // 0 is outside 1 to 3, so the range check throws EProgrammingError in both rounds.
      utils.GetPOSFlagValues(0);
      ADD_FAILURE() << "no error";
    } catch (const EProgrammingError& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("dmRPro9DBUtils.GetPOSFlagValues: POSFlagNum parameter should in [1..3]"));
    }
  }
}

// A count of the selection that is no number is an error, never "no rows": here SQLite's
// count() is replaced by a function that answers with text.
TEST(RPro9SelectionCountTest, CountThatIsNoNumberIsAnError) {
  TRPro9TestStore store(TTestBackend::tbSQLite);
  ASSERT_TRUE(store.Ready());
  auto db = store.NewConnection();
  // Connecting first makes the handle exist before the function is registered, and the data module
  // then uses this same connection.
  db->Connect();
  auto* handle = *static_cast<sqlite3* const*>(db->Connection().driver()->handle().data());
  // This registers a zero-argument function named count on this connection only, and it answers
  // with the text "many". Later statements on this connection that call count() get that text
  // instead of a number.
  ASSERT_EQ(sqlite3_create_function_v2(
                handle, "count", 0, SQLITE_UTF8, nullptr,
                [](sqlite3_context* context, int, sqlite3_value**) {
                  sqlite3_result_text(context, "many", -1, SQLITE_STATIC);
                },
                nullptr, nullptr, nullptr),
            SQLITE_OK);
  TdmRPro9DBCustomer customers;
  customers.SetRPro9DB(db.get());
  customers.OpenCustomerData(TCustDataFilterRec());
  // The customer rows still arrive; only the count goes through the replaced function.
  ASSERT_FALSE(customers.qryCustomerData().Eof());
  try {
    customers.CustomerDataCount();
    ADD_FAILURE() << "no error";
  } catch (const ERPro9DBError& e) {
    // The error message quotes the text that could not be read as a number.
    EXPECT_TRUE(e.Message().contains(QStringLiteral("\"many\""))) << e.Message().toStdString();
  }
  customers.CloseCustomerData();
  customers.SetRPro9DB(nullptr);
}

}  // namespace
