// The Oracle functions registered on SQLite connections, called through SQL as the
// statements call them.
#include "rpro9/uRPro9SqliteFunctions.h"

#include <gtest/gtest.h>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Each test gets its own in-memory SQLite connection with the Oracle functions registered, so
// cases cannot see each other's data.
class RPro9SqliteFunctionsTest : public ::testing::Test {
protected:
  void SetUp() override {
    FDatabase = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rpro9-functions"));
    FDatabase.setDatabaseName(QStringLiteral(":memory:"));
    ASSERT_TRUE(FDatabase.open());
    // The registration result is treated as an error text, and an empty one means success.
    ASSERT_EQ(RPro9Sqlite::RegisterOracleFunctions(FDatabase), QString());
  }
  void TearDown() override {
    FDatabase.close();
    // Dropping the fixture's handle first means no QSqlDatabase still refers to the connection
    // when it is removed.
    FDatabase = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("rpro9-functions"));
  }
  // The value of one expression, "NULL" for a null, "ERROR: ..." for an error.
  QString Eval(const QString& expression) {
    QSqlQuery query(FDatabase);
    if (!query.exec(QStringLiteral("SELECT ") + expression))
      return QStringLiteral("ERROR: ") + query.lastError().databaseText();
    if (!query.next()) return QStringLiteral("no row");
    return query.value(0).isNull() ? QStringLiteral("NULL") : query.value(0).toString();
  }
  QSqlDatabase FDatabase;
};

TEST_F(RPro9SqliteFunctionsTest, OracleFunctionsGiveOraclesResults) {
  struct Case {
    const char* Expression;
    const char* Expected;
  };
  // to_char must keep all 19 digits of a large integer and return text unchanged; to_date must
  // accept lower-case formats and single-digit fields and give zero-padded "YYYY-MM-DD HH24:MI:SS"
  // text, such as '2024-3-5 7:05:09' becoming '2024-03-05 07:05:09'.
  const Case cases[] = {
      {"to_char(5123456789012345601)", "5123456789012345601"},
      {"to_char(-42)", "-42"},
      {"to_char(12.5)", "12.5"},
      {"to_char(NULL)", "NULL"},
      {"to_char('ABC')", "ABC"},
      {"to_char('2024-03-05 17:30:09', 'DD.MM.YYYY HH24:MI:SS')", "05.03.2024 17:30:09"},
      {"to_char('2024-03-05 17:30:09', 'YYYY-MM-DD')", "2024-03-05"},
      {"to_date('2024-03-05 17:30:00', 'YYYY-MM-DD HH24:MI:SS')", "2024-03-05 17:30:00"},
      {"to_date('1899-12-30 00:00:00', 'YYYY-MM-DD HH24:MI:SS')", "1899-12-30 00:00:00"},
      {"TO_DATE('2024-3-5 7:05:09', 'yyyy-mm-dd hh24:mi:ss')", "2024-03-05 07:05:09"},
      {"to_date('05/03/2024', 'DD/MM/YYYY')", "2024-03-05 00:00:00"},
      {"to_date(NULL, 'YYYY-MM-DD')", "NULL"},
      // The stored text form compares in time order with what to_date gives.
      {"'2024-03-05 09:00:00' > to_date('2024-03-05 00:00:00', 'YYYY-MM-DD HH24:MI:SS')", "1"},
      {"'2024-03-04 23:59:59' > to_date('2024-03-05 00:00:00', 'YYYY-MM-DD HH24:MI:SS')", "0"},
  };
  // SCOPED_TRACE puts the failing expression into the failure message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Expression);
    EXPECT_EQ(Eval(QString::fromUtf8(c.Expression)), QString::fromUtf8(c.Expected));
  }
}

// Each case must raise an SQL error rather than return NULL: February 30, a word, a text with an
// extra hour field, a format with an unknown element, and to_char of non-date text.
TEST_F(RPro9SqliteFunctionsTest, TextsThatAreNoDatesFail) {
  for (const char* expression :
       {"to_date('2024-02-30 00:00:00', 'YYYY-MM-DD HH24:MI:SS')", "to_date('yesterday', 'YYYY-MM-DD')",
        "to_date('2024-03-05 10', 'YYYY-MM-DD')", "to_date('2024-03-05', 'YYYY-Q-DD')", "to_char('soon', 'YYYY')"}) {
    SCOPED_TRACE(expression);
    EXPECT_TRUE(Eval(QString::fromUtf8(expression)).startsWith(QStringLiteral("ERROR: ")));
  }
}

}  // namespace
