// Every statement the data modules send stays within what Oracle accepts. No Oracle server
// runs here, and PostgreSQL and SQLite take forms Oracle refuses (LIMIT, ILIKE, "::" casts,
// AS before a table alias, TRUE/FALSE) or reads differently (Oracle takes '' for NULL, so
// "x = ''" is never true). The statements are caught as SQLite receives them.
#include "rpro9/udmRPro9DBCustomer.h"
#include "rpro9/udmRPro9DBUtils.h"
#include "rpro9/udmRPro9Sales.h"
#include "tests/rpro9/RPro9TestStore.h"

#include <sqlite3.h>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>

namespace {

// The forms Oracle refuses or reads otherwise, each with why; string literals are blanked
// first so that text inside quotes is not taken for syntax.
QStringList OracleDialectProblems(const QString& statement) {
  // Rules in this table run on the statement as sent, literals included, since the fault they look
  // for is an empty literal. The lookarounds stop a quote that belongs to a longer run from
  // counting: in "= '''a'" the '' after = is followed by a third quote, so nothing matches.
  static const struct {
    const char* Pattern;
    const char* Why;
  } rules[] = {
      {"(=|<>|!=)\\s*''(?!')|(?<!')''\\s*(=|<>|!=)", "compares with '' (Oracle reads it as NULL: never true)"},
  };
  // These run case-insensitively on the blanked copy, so "limit" or "true" in lower case count
  // too. The alias rule needs FROM or JOIN, a name, AS, then a word, so a column alias such as
  // "NVL(a, 0) AS total" passes.
  static const struct {
    const char* Pattern;
    const char* Why;
  } syntaxRules[] = {
      {"\\bLIMIT\\b", "LIMIT (Oracle: ROWNUM or FETCH FIRST)"},
      {"\\bOFFSET\\b", "OFFSET"},
      {"\\bILIKE\\b", "ILIKE (Oracle: UPPER(x) LIKE UPPER(y))"},
      {"::", "a :: cast (Oracle: CAST(x AS type))"},
      {"\\b(FROM|JOIN)\\s+[\\w$#.\"]+\\s+AS\\s+\\w", "AS before a table alias"},
      {"\\b(TRUE|FALSE)\\b", "a boolean literal (Oracle SQL has none)"},
  };
  // Holds one Why for each rule that matched; an empty list means the statement passed.
  QStringList problems;
  for (const auto& rule : rules)
    if (QRegularExpression(QString::fromLatin1(rule.Pattern)).match(statement).hasMatch())
      problems << QString::fromLatin1(rule.Why);
  QString syntax = statement;
  // Each literal, doubled quotes inside it included, becomes 'x'. So 'LIMIT 1 :: TRUE' turns into
  // 'x' and its words no longer match, and 'it''s' is consumed whole rather than read as two
  // literals.
  syntax.replace(QRegularExpression(QStringLiteral("'(?:[^']|'')*'")), QStringLiteral("'x'"));
  for (const auto& rule : syntaxRules)
    if (QRegularExpression(QString::fromLatin1(rule.Pattern), QRegularExpression::CaseInsensitiveOption)
            .match(syntax)
            .hasMatch())
      problems << QString::fromLatin1(rule.Why);
  return problems;
}

// The checker itself: each form it must catch, and Oracle forms it must let through.
TEST(OracleDialectTest, CheckerTellsOracleFormsFromOthers) {
  const struct {
    const char* Name;
    const char* Statement;
    // The expected verdict: true when the checker must find nothing.
    bool Oracle;
  } cases[] = {
      {"limit", "SELECT a FROM t LIMIT 10", false},
      {"offset", "SELECT a FROM t ORDER BY a OFFSET 5 ROWS", false},
      {"ilike", "SELECT a FROM t WHERE a ILIKE 'x%'", false},
      {"cast with ::", "SELECT a::bigint FROM t", false},
      {"AS before a table alias", "SELECT c.a FROM customer AS c", false},
      {"AS before a joined table's alias", "SELECT c.a FROM customer c JOIN address AS a ON a.id = c.id", false},
      {"boolean literal", "SELECT a FROM t WHERE flag = TRUE", false},
      {"equal to the empty text", "SELECT a FROM t WHERE email = ''", false},
      {"unequal to the empty text", "SELECT a FROM t WHERE '' <> email", false},
      {"column alias with AS", "SELECT NVL(a, 0) AS total FROM t x WHERE ROWNUM <= 1", true},
      {"words inside quotes", "SELECT 'LIMIT 1 :: TRUE' FROM dual", true},
      {"quote inside a literal", "SELECT a FROM t WHERE name = 'it''s'", true},
      {"CAST and TO_DATE", "SELECT CAST(a AS NUMBER) FROM t WHERE d > TO_DATE(:Since, 'YYYY-MM-DD HH24:MI:SS')", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(OracleDialectProblems(QString::fromLatin1(c.Statement)).isEmpty(), c.Oracle);
  }
}

// A sqlite3_trace_v2 callback; the return value is 0. For SQLITE_TRACE_STMT the text is the
// statement's SQL, or a comment starting with "--" that SQLite sends when a trigger runs; those
// comments are skipped.
int Collect(unsigned type, void* context, void*, void* text) {
  if (type == SQLITE_TRACE_STMT) {
    const QString statement = QString::fromUtf8(static_cast<const char*>(text));
    if (!statement.startsWith(QLatin1String("--"))) static_cast<QStringList*>(context)->append(statement);
  }
  return 0;
}

// Every selection and lookup of the data modules, as the exports and pages call them.
TEST(OracleDialectTest, EveryStatementTheDataModulesSendIsOracle) {
  TRPro9TestStore store(TTestBackend::tbSQLite);
  ASSERT_TRUE(store.Ready());
  const std::unique_ptr<TdmRPro9DBAccess> db = store.NewConnection();
  // Must come before the loop below: only open connections get the trace hook, so statements sent
  // before this point, or on a connection opened later, are not caught.
  db->Connect();
  QStringList statements;
  for (const QString& name : QSqlDatabase::connectionNames()) {
    // False keeps Qt from opening a connection; closed ones are skipped below.
    const QSqlDatabase connection = QSqlDatabase::database(name, false);
    if (!connection.isOpen() || connection.driverName() != QLatin1String("QSQLITE")) continue;
    // For QSQLITE the driver handle wraps a sqlite3 pointer, which the trace hook needs.
    auto* handle = *static_cast<sqlite3* const*>(connection.driver()->handle().data());
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &Collect, &statements);
  }

  TdmRPro9DBCustomer customers;
  customers.SetRPro9DB(db.get());
  // With every filter flag on and then every flag off, each optional clause is checked both in and
  // out of the statement.
  for (const bool on : {true, false}) {
    TCustDataFilterRec filter;
    filter.RequireEmail = filter.RequireActive = filter.IncludeRecentSales = filter.RestrictLastModified =
        filter.ExcludeJunkEmails = on;
    filter.EarliestSaleDate = filter.EarliestModifiedDate = StoreDay(-30);
    customers.OpenCustomerData(filter);
    customers.CustomerDataCount();
    // Closing before the next open lets the second pass send its own statements.
    customers.CloseCustomerData();
  }
  customers.GetAllCustAddresses(QStringLiteral("1"));
  customers.GetCustAddress(QStringLiteral("1"), 1);
  customers.GetCustAddresses({QStringLiteral("1"), QStringLiteral("2")}, 2);
  customers.GetCustDetails(QStringLiteral("1"));
  customers.GetCustFromEmail(QStringLiteral("a@example.com"));
  TdmRPro9Sales sales;
  sales.SetRPro9DB(db.get());
  sales.OpenSales(StoreDay(-30), false);
  sales.OpenSales(StoreDay(-30), true);
  TdmRPro9DBUtils utils;
  utils.SetRPro9DB(db.get());
  utils.GetUDFNames(1);
  utils.GetStoreList();
  utils.GetStoreNumsByCode();
  utils.GetPriceLevels();
  utils.GetPriceLevelNames();
  utils.GetTenderTypes();
  utils.GetCreditCardTypes();
  utils.GetCreditCardNames();
  utils.GetPriceLevelFromName(QStringLiteral("Retail"));
  utils.GetTenderTypeFromName(QStringLiteral("Cash"));
  utils.GetUsers();
  utils.GetTaxAreas();
  utils.GetTaxAreaIDFromName(QStringLiteral("Tax"));
  utils.GetSysPrefTaxMethodID();
  utils.GetValuesForUDF(1);
  utils.GetValuesForAUX(1);
  utils.GetPOSFlagValues(1);
  utils.GetItemSIDByALU(QStringLiteral("A1"));
  utils.GetItemSIDByUPC(QStringLiteral("1"));
  utils.GetItemCostAndPrice(QStringLiteral("1"), 1);

  // Without this guard a hook that never took effect would leave the loop below nothing to check,
  // and the test would pass.
  ASSERT_FALSE(statements.isEmpty()) << "no statement reached the database";
  for (const QString& statement : std::as_const(statements)) {
    const QStringList problems = OracleDialectProblems(statement);
    // The failure lists every reason, then the statement that caused it.
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QStringLiteral("; ")).toStdString() << "\n"
                                    << statement.toStdString();
  }
}

}  // namespace
