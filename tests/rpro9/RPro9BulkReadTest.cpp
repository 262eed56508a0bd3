// The bulk reader of large selections against Qt SQL's reading of the same statement, in
// SQLite and in PostgreSQL through ODBC: every value of every row the same.
#include "framework/uIniFile.h"
#include "rpro9/uRPro9OdbcCursor.h"
#include "rpro9/uRPro9Query.h"
#include "rpro9/udmRPro9DBCustomer.h"
#include "rpro9/udmRPro9Sales.h"
#include "tests/rpro9/RPro9TestStore.h"

#include <algorithm>

namespace {

// The current row's values of Columns as one text; a date column also as its day number.
QString RowText(const TRPro9Query& query, const QStringList& columns) {
  QStringList row;
  for (const QString& column : columns) {
    const TRPro9Field field = query.FieldByName(column);
    row << (field.IsNull() ? QStringLiteral("<null>") : field.AsString());
    if (column.endsWith(QLatin1String("DATE"))) row << QString::number(field.AsDateTime(), 'f', 8);
  }
  return row.join(QLatin1Char('|'));
}

class RPro9BulkReadTest : public ::testing::TestWithParam<TTestBackend> {
protected:
  void SetUp() override {
    FStore = std::make_unique<TRPro9TestStore>(GetParam());
    if (!FStore->Ready()) GTEST_SKIP() << "no " << FStore->Name().toStdString() << " test database";
    FDatabase = FStore->NewConnection();
  }

  // The statement's rows read both ways, each row's values in column order (sorted: the
  // statements carry no order).
  void ExpectSameRows(const QString& sql, const QStringList& columns,
                      const std::vector<std::pair<QString, qint64>>& params, const QString& dateParam) {
    std::vector<QStringList> results;
    for (const bool bulk : {false, true}) {
      TRPro9Query query(sql);
      query.SetConnection(FDatabase.get());
      query.SetBulkRead(bulk);
      for (const auto& [name, value] : params) query.SetParamInteger(name, value);
      if (!dateParam.isEmpty()) query.SetParamDate(dateParam, StoreDay(-400));
      query.Open();
      QStringList rows;
      for (; !query.Eof(); query.Next()) rows << RowText(query, columns);
      query.Close();
      query.SetConnection(nullptr);
      rows.sort();
      results.push_back(rows);
    }
    ASSERT_FALSE(results[0].isEmpty());
    EXPECT_EQ(results[1], results[0]);
  }

  std::unique_ptr<TRPro9TestStore> FStore;
  std::unique_ptr<TdmRPro9DBAccess> FDatabase;
};

TEST_P(RPro9BulkReadTest, SalesSelectionReadsTheSameAsQtSql) {
  QStringList columns = {"DB_KEY",
                         "CUST_SID",
                         "ADDR_NO",
                         "SHIPTO_CUST_SID",
                         "SHIPTO_ADDR_NO",
                         "STORE_NO",
                         "WORKSTATION",
                         "INVC_NO",
                         "POST_DATE",
                         "CASHIER_ID",
                         "CASHIER_USERNAME",
                         "ASSOC_FULLNAME",
                         "FEE_AMT",
                         "TENDER_NAME",
                         "COMMENT1",
                         "COMMENT2",
                         "ITEM_SID",
                         "ALU",
                         "UPC",
                         "DCS_NAME",
                         "VEND_NAME",
                         "SIZ",
                         "ITEM_POS",
                         "ORIG_PRICE",
                         "PRICE",
                         "QTY"};
  for (int i = 1; i <= 14; ++i) columns << QStringLiteral("UDF_%1").arg(i);
  ExpectSameRows(TdmRPro9Sales::InitialSalesSQL() + QStringLiteral("\n and i.invc_type in (0,2)"), columns,
                 {{QStringLiteral("SbsNo"), 1}}, QStringLiteral("PostDate"));
}

TEST_P(RPro9BulkReadTest, CustomerSelectionReadsTheSameAsQtSql) {
  QStringList columns = {"CUST_SID",     "CUST_ID",       "FIRST_NAME",    "LAST_NAME",   "EMAIL_ADDR",
                         "ACTIVE",       "CREDIT_LIMIT",  "LST_SALE_AMT",  "UDF1_DATE",   "UDF2_DATE",
                         "CREATED_DATE", "MODIFIED_DATE", "LST_SALE_DATE", "COMPANY_NAME"};
  for (int i = 1; i <= 20; ++i) columns << QStringLiteral("UDF_%1").arg(i);
  ExpectSameRows(TdmRPro9DBCustomer::InitialCustomerSQL(), columns, {{QStringLiteral("SbsNo"), 1}}, QString());
}

// A column first taken on a later row (a value read only for some rows) is there as well.
TEST_P(RPro9BulkReadTest, ColumnFirstReadOnALaterRow) {
  TRPro9Query query(TdmRPro9DBCustomer::InitialCustomerSQL());
  query.SetConnection(FDatabase.get());
  query.SetBulkRead(true);
  query.SetParamInteger(QStringLiteral("SbsNo"), 1);
  query.Open();
  int rows = 0;
  for (; !query.Eof() && rows < 3; query.Next(), ++rows)
    EXPECT_FALSE(query.FieldByName(QStringLiteral("CUST_SID")).IsNull());
  ASSERT_EQ(rows, 3);
  ASSERT_FALSE(query.Eof());
  EXPECT_FALSE(query.FieldByName(QStringLiteral("LAST_NAME")).AsString().isEmpty());
  query.SetConnection(nullptr);
}

// Numbered rows up to :Last, each with ten text columns: wide enough that an ODBC read
// spans many blocks, each fetched while the one before it is read.
QString NumberedRows() {
  QString texts;
  for (int i = 1; i <= 10; ++i) texts += QStringLiteral(", 't%1-' || CAST(n AS VARCHAR(10)) AS T%1").arg(i);
  return QStringLiteral(
             "WITH RECURSIVE numbers(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM numbers WHERE n < :Last)\n"
             "SELECT n AS N%1 FROM numbers ORDER BY n")
      .arg(texts);
}

// Reads N and T7 of every row; stops after stopAfter rows (none: to the end).
QStringList ReadNumberedRows(TRPro9Query& query, qint64 last, int stopAfter = -1) {
  query.SetParamInteger(QStringLiteral("Last"), last);
  query.Open();
  QStringList rows;
  for (; !query.Eof() && rows.size() != stopAfter; query.Next())
    rows << query.FieldByName(QStringLiteral("N")).AsString() + QLatin1Char('/') +
                query.FieldByName(QStringLiteral("T7")).AsString();
  return rows;
}

QStringList ExpectedNumberedRows(int last) {
  QStringList rows;
  for (int n = 1; n <= last; ++n) rows << QStringLiteral("%1/t7-%1").arg(n);
  return rows;
}

// Every row in order across many blocks; a read stopped early (its next block still being
// fetched) and the same statement run again with another parameter start afresh.
TEST_P(RPro9BulkReadTest, ManyBlocksInOrderAndRunAgain) {
  TRPro9Query query(NumberedRows());
  query.SetConnection(FDatabase.get());
  query.SetBulkRead(true);
  struct TCase {
    const char* Name;
    int Last;
    int StopAfter;
  };
  for (const TCase& c : {TCase{"many blocks", 6000, -1}, TCase{"stopped early", 6000, 1500},
                         TCase{"again, fewer rows", 40, -1}, TCase{"again, many blocks", 6000, -1}}) {
    const QStringList expected = ExpectedNumberedRows(c.StopAfter < 0 ? c.Last : c.StopAfter);
    const QStringList rows = ReadNumberedRows(query, c.Last, c.StopAfter);
    EXPECT_EQ(rows.size(), expected.size()) << c.Name;
    EXPECT_TRUE(rows == expected) << c.Name << ": first difference at row "
                                  << std::mismatch(rows.begin(), rows.end(), expected.begin(), expected.end()).first -
                                         rows.begin();
    query.Close();
  }
  query.SetConnection(nullptr);
}

// A bulk read limited to some columns reads those as before and refuses the others rather
// than giving them as empty.
TEST_P(RPro9BulkReadTest, LimitedColumnsReadTheSameAndRefuseTheRest) {
  const QStringList columns = {"CUST_SID", "LAST_NAME", "UDF1_DATE", "CREDIT_LIMIT"};
  std::vector<QStringList> results;
  for (const bool limited : {false, true}) {
    TRPro9Query query(TdmRPro9DBCustomer::InitialCustomerSQL());
    query.SetConnection(FDatabase.get());
    query.SetBulkRead(true);
    if (limited) query.SetBulkColumns({"cust_sid", "Last_Name", "UDF1_DATE", "CREDIT_LIMIT"});
    query.SetParamInteger(QStringLiteral("SbsNo"), 1);
    query.Open();
    QStringList rows;
    for (; !query.Eof(); query.Next()) rows << RowText(query, columns);
    if (limited) {
      query.Open();
      ASSERT_FALSE(query.Eof());
      EXPECT_THROW(query.FieldByName(QStringLiteral("FIRST_NAME")), ERPro9DBError);
      EXPECT_FALSE(query.HasField(QStringLiteral("EMAIL_ADDR")));
    }
    query.SetConnection(nullptr);
    results.push_back(rows);
  }
  ASSERT_FALSE(results[0].isEmpty());
  EXPECT_EQ(results[1], results[0]);
}

// Text of no declared size is read in full whatever its length: every length from 3 to
// 5002 characters, many longer than a narrow buffer in each block, some crossing the
// driver's pieces with a character outside the BMP at their end.
TEST_P(RPro9BulkReadTest, TextOfEveryLengthReadsTheSameAsQtSql) {
  ExpectSameRows(
      QStringLiteral(
          "WITH RECURSIVE texts(n, t) AS (\n"
          "  SELECT 1, CAST('\u00e9\U0001F600' AS TEXT) UNION ALL\n"
          "  SELECT n + 1, 'x' || t FROM texts WHERE n < :Last)\n"
          "SELECT n AS N, t AS LONG_TEXT, CASE WHEN n % 100 = 0 THEN NULL ELSE t END AS SOME_TEXT FROM texts"),
      {"N", "LONG_TEXT", "SOME_TEXT"}, {{QStringLiteral("Last"), 5000}}, QString());
}

// Text of a declared size in characters of every width, up to and past what a buffer for
// UTF-8 holds (three bytes a character): read as written, the same as Qt SQL reads it.
// Where the reader holds text as UTF-8 (psqlODBC), ASCII is handed over without a copy.
TEST_P(RPro9BulkReadTest, DeclaredSizeTextInCharactersOfEveryWidth) {
  const QStringList texts = {QStringLiteral("abcde"),
                             QStringLiteral("\u00e9\u00e9\u00e9\u00e9\u00e9"),
                             QStringLiteral("\u20ac\u20ac\u20ac\u20ac\u20ac"),
                             QStringLiteral("\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"),
                             QStringLiteral("a\u20acb"),
                             QString(QLatin1String(""))};
  QStringList rows;
  for (qsizetype i = 0; i < texts.size(); ++i) rows << QStringLiteral("SELECT %1 AS n, '%2' AS t").arg(i).arg(texts[i]);
  const QString sql = QStringLiteral("SELECT n AS N, CAST(t AS VARCHAR(5)) AS SHORT_TEXT FROM (%1) x ORDER BY n")
                          .arg(rows.join(QLatin1String(" UNION ALL ")));
  ExpectSameRows(sql, {"N", "SHORT_TEXT"}, {}, QString());

  TRPro9Query query(sql);
  query.SetConnection(FDatabase.get());
  query.SetBulkRead(true);
  query.Open();
  QStringList read, handedOver;
  for (; !query.Eof(); query.Next()) {
    const TRPro9Field field = query.FieldByName(QStringLiteral("SHORT_TEXT"));
    read << field.AsString();
    QLatin1StringView ascii;
    if (field.AsciiView(ascii)) handedOver << QString(ascii);
  }
  query.SetConnection(nullptr);
  EXPECT_EQ(read, texts);
  if (GetParam() == TTestBackend::tbPostgreSQL)
    EXPECT_EQ(handedOver, QStringList({texts[0], texts[5]}));
  else
    EXPECT_TRUE(handedOver.isEmpty());
}

// A value too long to hold fails the read with the column's name rather than being cut.
TEST_P(RPro9BulkReadTest, TextTooLongToHoldFailsTheRead) {
  if (GetParam() != TTestBackend::tbPostgreSQL) GTEST_SKIP() << "SQLite text is read whole in one piece";
  TRPro9Query query(
      QStringLiteral("SELECT g AS N, CASE WHEN g = 3 THEN repeat('x', 1100000) ELSE 'short' END AS NOTE\n"
                     "  FROM generate_series(1, 5) g ORDER BY g"));
  query.SetConnection(FDatabase.get());
  query.SetBulkRead(true);
  try {
    query.Open();
    for (; !query.Eof(); query.Next()) query.FieldByName(QStringLiteral("NOTE")).AsString();
    ADD_FAILURE() << "the read went through";
  } catch (const ERPro9DBError& error) {
    EXPECT_TRUE(error.Message().contains(QLatin1String("column note is longer than"), Qt::CaseInsensitive))
        << error.Message().toStdString();
  }
  query.SetConnection(nullptr);
}

// A row the driver reports in error (a value it could not convert into its bound buffer)
// fails the read, naming the row of the selection and the column, and no row from that
// block on is handed over: its slot may hold an earlier block's bytes. psqlODBC never
// reports one, so a fixture driver over it reports the row each case names, in the
// first block, in a later one, or (no such column) none.
TEST(RPro9OdbcRowStatusTest, RowInErrorFailsTheReadNamingRowAndColumn) {
#ifndef QH_ODBC_ROW_ERROR_DRIVER
  GTEST_SKIP() << "psqlODBC is not installed";
#else
  TRPro9TestStore store(TTestBackend::tbPostgreSQL);
  if (!store.Ready()) GTEST_SKIP() << "no PostgreSQL test database";
  // Named by its library: unixODBC keeps the odbcinst.ini it read first for the life of
  // the process, so a file of this test's own would come too late (the export test,
  // tests/export, registers it in one).
  TIniFile(store.IniFile())
      .WriteString(
          QStringLiteral("RetailPro9DB"), QStringLiteral("Database"),
          TRPro9TestStore::PostgresConnectionString(store.Schema())
              .replace(QLatin1String("{PostgreSQL Unicode}"), QLatin1String("{" QH_ODBC_ROW_ERROR_DRIVER "}")));
  const QString sql = QStringLiteral("SELECT g AS N, 'v' || g AS NOTE FROM generate_series(1, 5000) g ORDER BY g");
  struct TCase {
    const char* Name;
    const char* Rule;     // the fixture's row in error: column and row of the selection
    qint64 ErrorRow;      // 0: none
    const char* Message;  // in the read's failure
  };
  const TCase cases[] = {
      {"first block", "NOTE:3", 3,
       "row 3 of the selection could not be converted (column note): [fixture] Invalid character"},
      {"later block", "note:4500", 4500,
       "row 4500 of the selection could not be converted (column note): [fixture] Invalid character"},
      {"no such column", "OTHER:3", 0, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    qputenv("QH_ODBC_ROW_ERROR", c.Rule);
    const std::unique_ptr<TdmRPro9DBAccess> database = store.NewConnection();
    TRPro9Query query(sql);
    query.SetConnection(database.get());
    query.SetBulkRead(true);
    qint64 rows = 0;
    QString failure;
    try {
      for (query.Open(); !query.Eof(); query.Next()) {
        const qint64 n = query.FieldByName(QStringLiteral("N")).AsString().toLongLong();
        if (n != rows + 1 || query.FieldByName(QStringLiteral("NOTE")).AsString() != QStringLiteral("v%1").arg(n)) {
          ADD_FAILURE() << "row " << rows + 1 << " read as " << n;
          break;
        }
        ++rows;
      }
    } catch (const ERPro9DBError& error) {
      failure = error.Message();
    }
    query.SetConnection(nullptr);
    if (c.ErrorRow == 0) {
      EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
      EXPECT_EQ(rows, 5000);
    } else {
      EXPECT_TRUE(failure.contains(QLatin1String(c.Message))) << failure.toStdString();
      EXPECT_LT(rows, c.ErrorRow);
    }
  }
  qunsetenv("QH_ODBC_ROW_ERROR");
#endif
}

// A statement the database refuses, and one that fails while it is read, end in an
// ERPro9DBError with the database's words; the reader is ready for the next statement.
TEST_P(RPro9BulkReadTest, AFailureThrowsTheDatabasesWordsAndTheReaderGoesOn) {
  const bool sqlite = GetParam() == TTestBackend::tbSQLite;
  const struct {
    const char* Name;
    QString Sql;
    const char* Words;
  } cases[] = {
      {"unknown table", QStringLiteral("SELECT n AS N FROM no_such_table"), sqlite ? "no such table" : "no_such_table"},
      // SQLite fails a step (abs of the smallest integer); psqlODBC reads the whole result
      // when it executes, so there the open fails.
      {"failure in a row",
       sqlite
           ? QStringLiteral("WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < 5)\n"
                            "SELECT g AS N, CASE WHEN g = 3 THEN abs(-9223372036854775807 - 1) ELSE g END AS V FROM s")
           : QStringLiteral("SELECT g AS N, 10 / (3 - g) AS V FROM generate_series(1, 5) g ORDER BY g"),
       sqlite ? "integer overflow" : "division by zero"},
  };
  for (const auto& c : cases) {
    TRPro9Query query(c.Sql);
    query.SetConnection(FDatabase.get());
    query.SetBulkRead(true);
    QString message;
    try {
      query.Open();
      for (; !query.Eof(); query.Next()) query.FieldByName(QStringLiteral("N")).AsInteger();
    } catch (const ERPro9DBError& error) {
      message = error.Message();
    }
    EXPECT_TRUE(message.startsWith(QLatin1String("Could not "))) << c.Name << ": " << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String(c.Words), Qt::CaseInsensitive))
        << c.Name << ": " << message.toStdString();
    EXPECT_TRUE(query.Eof()) << c.Name;

    query.SetSQLText(QStringLiteral("SELECT 7 AS N"));
    query.Open();
    ASSERT_FALSE(query.Eof()) << c.Name;
    EXPECT_EQ(query.FieldByName(QStringLiteral("N")).AsInteger(), 7) << c.Name;
    query.Close();
    query.SetConnection(nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, RPro9BulkReadTest,
                         ::testing::Values(TTestBackend::tbSQLite, TTestBackend::tbPostgreSQL), BackendName);

// Named parameters become positional ones outside literals, quoted names and comments; a
// cast ("::") is no parameter; a name may repeat.
TEST(RPro9OdbcCursorTest, PositionalText) {
  struct TCase {
    const char* Name;
    const char* Text;
    const char* Expected;
    QStringList Names;
  };
  const TCase cases[] = {
      {"plain", "WHERE a = :SbsNo AND b > :PostDate", "WHERE a = ? AND b > ?", {"SbsNo", "PostDate"}},
      {"repeated", ":A + :A", "? + ?", {"A", "A"}},
      {"literal",
       "TO_DATE('2024-03-05 09:00:00', 'YYYY-MM-DD HH24:MI:SS') > :D",
       "TO_DATE('2024-03-05 09:00:00', 'YYYY-MM-DD HH24:MI:SS') > ?",
       {"D"}},
      {"quoted name", "SELECT \"a:b\" FROM t WHERE x = :X", "SELECT \"a:b\" FROM t WHERE x = ?", {"X"}},
      {"comment", "-- :NotOne\nWHERE x = :X", "-- :NotOne\nWHERE x = ?", {"X"}},
      {"cast", "x::text = :X", "x::text = ?", {"X"}},
      {"digit after colon", "'12:30' || :1a", "'12:30' || :1a", {}},
      {"underscore and digits", "IN (:CustSID0, :CustSID10)", "IN (?, ?)", {"CustSID0", "CustSID10"}},
  };
  for (const TCase& c : cases) {
    QStringList names;
    EXPECT_EQ(TRPro9OdbcCursor::PositionalText(QString::fromUtf8(c.Text), names), QString::fromUtf8(c.Expected))
        << c.Name;
    EXPECT_EQ(names, c.Names) << c.Name;
  }
}

}  // namespace
