// The demo store generator: the same options give the same store, and the sizes asked for.
#include "rpro9/demo/uRPro9DemoStore.h"
#include "tests/rpro9/RPro9TestStore.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// A digest of every row of every table, in key order, and the row count of some tables.
struct TStoreContent {
  // SHA-256 over the text of each value followed by a tab, going table by table in the order
  // db.tables() lists them; null and empty text both add just the tab.
  QByteArray Digest;
  // Row count per table name; tables whose names start with "sqlite_" are left out, so only the
  // schema's own tables appear.
  std::map<QString, qint64> Rows;
};

// The connection lives inside the inner block, so no QSqlDatabase handle still uses it when
// removeDatabase runs; otherwise Qt would warn that the connection is still in use.
TStoreContent ReadStore(const QString& file) {
  TStoreContent content;
  const QString name = QStringLiteral("rpro9-demo-reader");
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(file);
    EXPECT_TRUE(db.open());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& table : db.tables()) {
      if (table.startsWith(QLatin1String("sqlite_"))) continue;  // the planner's statistics
      QSqlQuery query(db);
      // Sorting by the first two columns keeps the digest independent of the order SQLite returns
      // rows in, as long as those columns tell rows apart; a table with a single column would make
      // this query fail.
      EXPECT_TRUE(query.exec(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(table)));
      qint64 rows = 0;
      while (query.next()) {
        ++rows;
        // The tab keeps neighbouring values apart, so "ab","c" and "a","bc" give different
        // digests.
        for (int i = 0; i < query.record().count(); ++i) hash.addData(query.value(i).toString().toUtf8() + '\t');
      }
      content.Rows[table] = rows;
    }
    content.Digest = hash.result();
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return content;
}

// Two stores built from the same options must hash alike, and raising Seed by one must change the
// content; the counts expect 8 customers and 9 invoices on top of those asked for, so 120 and 200
// give 128 and 209 rows.
TEST(RPro9DemoStoreTest, SameOptionsGiveTheSameStore) {
  QTemporaryDir dir;
  TRPro9DemoOptions options;
  options.Customers = 120;
  options.Receipts = 200;
  // A fixed Today keeps generated dates from depending on the day the test runs.
  options.Today = QDate(2024, 3, 5);
  TRPro9DemoStore(options).WriteSqliteFile(dir.filePath(QStringLiteral("a.db")));
  TRPro9DemoStore(options).WriteSqliteFile(dir.filePath(QStringLiteral("b.db")));
  options.Seed += 1;
  TRPro9DemoStore(options).WriteSqliteFile(dir.filePath(QStringLiteral("c.db")));
  const TStoreContent a = ReadStore(dir.filePath(QStringLiteral("a.db")));
  EXPECT_EQ(a.Digest, ReadStore(dir.filePath(QStringLiteral("b.db"))).Digest);
  EXPECT_NE(a.Digest, ReadStore(dir.filePath(QStringLiteral("c.db"))).Digest);
  EXPECT_EQ(a.Rows.at(QStringLiteral("customer_v")), 120 + 8);
  EXPECT_EQ(a.Rows.at(QStringLiteral("invoice_v")), 200 + 9);
  // One table must exist for each schema statement containing "CREATE TABLE", so every created
  // table is found and none is extra.
  EXPECT_EQ(a.Rows.size(),
            static_cast<size_t>(TRPro9DemoStore::SchemaStatements().filter(QStringLiteral("CREATE TABLE")).size()));
  // No ".part" file may be left beside the written database.
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.db.part"))));
}

TEST(RPro9DemoStoreTest, SalesLinesOptionGivesThatManyItemLines) {
  QTemporaryDir dir;
  TRPro9DemoOptions options;
  options.Customers = 30;
  options.SalesLines = 1000;
  options.Today = QDate(2024, 3, 5);
  TRPro9DemoStore store(options);
  store.WriteSqliteFile(dir.filePath(QStringLiteral("lines.db")));
  // The store adds 11 item lines of its own, so asking for 1000 gives 1011, both in Counts() and
  // in the written file.
  const qint64 fixedLines = 11;
  EXPECT_EQ(store.Counts().SalesLines, 1000 + fixedLines);
  EXPECT_EQ(ReadStore(dir.filePath(QStringLiteral("lines.db"))).Rows.at(QStringLiteral("invc_item_v")),
            1000 + fixedLines);
}

}  // namespace
