/*
 * Builds a demo store database that depends only on its options, and mainly on the seed. It
 * creates the schema from SchemaStatements, then writes reference data, hand-made test customers
 * and receipts, and generated bulk customers and receipts, all inside one transaction. Build works
 * on any open QSqlDatabase; WriteSqliteFile wraps it in a fresh SQLite file written next to the
 * target and renamed over it only after success. Every row passes through TWriter, which prepares
 * one parameterised INSERT per table from kInsertColumns and reuses it. Bulk receipts refer to
 * generated customers by recomputing ids and address numbers from the customer's index with
 * ShapeOf, so customers are never kept in memory.
 */
#include "rpro9/demo/uRPro9DemoStore.h"

#include "framework/uExceptions.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <memory>

namespace {

using namespace RPro9Demo;

// A null QVariant, bound wherever a column should be SQL NULL.
const QVariant Null;

// splitmix64: the same numbers on every platform and compiler, unlike the standard
// library's distributions.
class TDemoRandom {
public:
  // The whole state is one 64-bit counter, so equal seeds always give equal sequences.
  explicit TDemoRandom(quint64 seed) : FState(seed) {}
  quint64 Next() {
    quint64 z = (FState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Reduces Next into [0, n) by remainder; for example, Below(60) gives 0..59. An n of 0 or less
  // returns 0 rather than dividing by zero.
  int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<quint64>(n)); }
  // Inclusive at both ends: Between(8, 20) is 8 + Below(13), that is 8..20.
  int Between(int low, int high) { return low + Below(high - low + 1); }
  // True with a chance of about p in 100: Percent(3) holds only when Below(100) is 0, 1 or 2.
  bool Percent(int p) { return Below(100) < p; }
  // N comes from the array type, so this takes only real arrays, never pointers, and picks an
  // index uniformly from 0..N-1.
  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(static_cast<int>(N))];
  }

private:
  quint64 FState;
};

// The columns each insert writes, in the order the rows give them.
const std::map<QString, QString> kInsertColumns = {
    {"subsidiary_v", "sbs_no, sbs_name, currency_id"},
    {"currency_v", "currency_id, currency_name, currency_code"},
    {"country_v", "country_id, country_code, country_name"},
    {"store_v",
     "sbs_no, store_no, store_code, glob_store_code, store_name, address1, address2, address3, address4, address5, "
     "address6, zip, phone1, phone2, active, region_name"},
    {"employee_v", "empl_id, empl_name, rpro_full_name, active"},
    {"emp_subsidiary_v", "empl_id, sbs_no"},
    {"pos_tender_v", "sbs_no, tender_type, tender_name"},
    {"price_level_v", "sbs_no, price_lvl, price_lvl_name, active"},
    {"credit_card_v", "sbs_no, crd_type, crd_name, proc_crd_name, active"},
    {"tax_area_v", "sbs_no, tax_area_id, tax_area_name, active"},
    {"sbs_pref_val_v", "sbs_no, pref_id, pref_value"},
    {"udf_v", "udf_id, sbs_no, udf_type, udf_no, udf_name"},
    {"udf_val_v", "udf_val_id, udf_id, udf_value, active"},
    {"dcs_v", "dcs_code, dcs_name, d_name, c_name, s_name"},
    {"vendor_v", "vend_code, vend_name"},
    {"inventory_v",
     "item_sid, sbs_no, item_no, alu, upc, dcs_code, description1, description2, description3, description4, "
     "vend_code, siz, attr, cost, active"},
    {"invn_udf_v",
     "sbs_no, item_sid, udf_1, udf_2, udf_3, udf_4, udf_5, udf_6, udf_7, udf_8, udf_9, udf_10, udf_11, udf_12, "
     "udf_13, udf_14"},
    {"invn_sbs_price_v", "sbs_no, item_sid, price_lvl, price"},
    {"customer_v",
     "cust_sid, sbs_no, region_id, sector_id, cust_id, store_no, home_sbs_no, home_store_no, status, first_name, "
     "last_name, info1, info2, price_lvl, credit_limit, credit_used, store_credit, accept_checks, detax, active, "
     "mark1, mark2, udf1_date, udf2_date, created_date, modified_date, notes, email_addr, household_code, "
     "marketing_flag, cust_type, fst_sale_date, lst_sale_date, lst_purch_date, lst_return_date, lst_sale_amt, "
     "disc_perc_upper_limit, title, company_name, tax_area_name"},
    {"cust_udf_v",
     "cust_sid, udf_1, udf_2, udf_3, udf_4, udf_5, udf_6, udf_7, udf_8, udf_9, udf_10, udf_11, udf_12, udf_13, "
     "udf_14, udf_15, udf_16, udf_17, udf_18, udf_19, udf_20"},
    {"cust_address_v",
     "cust_sid, addr_no, address1, address2, address3, address4, address5, address6, zip, country_id, phone1, "
     "phone1_type, phone2, phone2_type, email_addr, begin_date, end_date, shipping, default_addr, active, "
     "created_date, modified_date"},
    {"invoice_v",
     "invc_sid, sbs_no, store_no, workstation, invc_no, invc_type, cust_sid, addr_no, shipto_cust_sid, "
     "shipto_addr_no, cashier_id, clerk_id, clerk_id2, clerk_id3, tender_type, created_date, post_date"},
    {"invc_item_v", "invc_sid, item_pos, item_sid, qty, orig_price, price"},
    {"invc_fee_v", "invc_sid, fee_type, amt"},
    {"invc_comment_v", "invc_sid, comment_no, comments"},
};

// The names include accented letters and an apostrophe. Every use reads them with
// QString::fromUtf8.
const char* const kFirstNames[] = {"Ana",    "José",  "Zoë",    "François", "Jürgen", "Mia",  "Liam",  "Noah",
                                   "Olivia", "Emma",  "Søren",  "Chloé",    "Ethan",  "Ava",  "Lucas", "Björn",
                                   "Amélie", "Maria", "Dmitri", "Nora",     "Hugo",   "Inès", "Kai",   "Léa"};
const char* const kLastNames[] = {"Smith",   "Müller",    "García",   "O'Neil",    "Dubois",    "Nguyen",
                                  "Johnson", "Łukasz",    "Brown",    "Rossi",     "Fernández", "Schäfer",
                                  "Lee",     "Martin",    "Kowalski", "Andersson", "Taylor",    "Moreau",
                                  "Wilson",  "Håkansson", "Clark",    "Lefèvre",   "Young",     "Walker"};
const char* const kStreets[] = {"Elm St",  "Oak Ave",  "Maple Dr", "Harbor Rd",
                                "Main St", "Cedar Ln", "Pine Ct",  "Lake Blvd"};
const char* const kCityLines[] = {
    "Springfield, IL 62701", "Peoria, IL",      "Portland OR", "Austin TX",      "Boston, MA 02108", "Denver CO",
    "Madison, WI",           "Salem, OR 97301", "Tampa FL",    "Reno, NV 89501", "Fargo ND",         "Akron, OH"};
// Month texts in mixed case, plus a full name and bare numbers. They are written to customer UDFs
// exactly as they stand.
const char* const kMonths[] = {"Jan", "feb", "MAR", "Apr", "May", "June", "Jul",
                               "aug", "Sep", "Oct", "Nov", "Dec", "7",    "11"};
const char* const kVipTiers[] = {"Gold", "Silver", "Bronze"};
// Receipt comments that include an embedded double quote and a tab.
const char* const kComments[] = {"Gift wrap", "Customer said \"thanks\"", "Paid\twith two cards", "Pick up Friday",
                                 "Alteration: hem 2 cm"};

// Customer ids of generated customers, and what each one has; derived from its number so
// receipts can refer to valid addresses without keeping every customer in memory.
struct TCustomerShape {
  qint64 Sid;
  int SbsNo;
  bool HasMain;  // address number 1
  int Extra;     // further addresses 2, 3...
};

// Depends only on (seed, i): a fresh generator whose seed mixes in i. This lets WriteBulkCustomers
// and WriteBulkReceipts get the same shape for customer i without shared state. Sid is
// 4000000000000000000 + (i + 1) * 7919, so i = 0 gives 4000000000000000000 + 7919.
TCustomerShape ShapeOf(quint64 seed, int i) {
  TDemoRandom r(seed ^ (0xC0FFEEULL + static_cast<quint64>(i) * 0x9E3779B1ULL));
  TCustomerShape shape;
  shape.Sid = 4000000000000000000LL + static_cast<qint64>(i + 1) * 7919;
  // Customers with i = 49, 99, 149 and so on belong to the other subsidiary.
  shape.SbsNo = i % 50 == 49 ? kOtherSbsNo : kSbsNo;
  // About 3% of customers have no address 1.
  shape.HasMain = !r.Percent(3);
  shape.Extra = r.Percent(5) ? 2 : (r.Percent(20) ? 1 : 0);
  // Guarantees at least one address. A customer without a main address always has address 2, which
  // is what receipts fall back to.
  if (!shape.HasMain && shape.Extra == 0) shape.Extra = 1;
  return shape;
}

// Items use the same spacing scheme as customers. Fixed receipts refer to items 0, 1 and 2, which
// always exist because the constructor keeps Items at 3 or more.
qint64 ItemSid(int n) { return 7000000000000000000LL + static_cast<qint64>(n + 1) * 104729; }

// Employee ids run from 1 to this count. Cashiers, clerks and customer UDF references all draw
// from this range.
constexpr int kEmployeeCount = 24;

}  // namespace

// Writes rows through one prepared insert per table, and runs plain statements.
class TRPro9DemoStore::TWriter {
public:
  // Keeps only a reference, so the database must outlive the writer; Build creates the writer on
  // its own stack.
  explicit TWriter(QSqlDatabase& database) : FDatabase(database) {}

  // On failure it throws with the driver's error and the first 80 characters of the statement,
  // whitespace collapsed.
  void Exec(const QString& sql) {
    QSqlQuery query(FDatabase);
    if (!query.exec(sql))
      throw Exception(
          QStringLiteral("Demo store: %1 failed: %2").arg(sql.simplified().left(80), query.lastError().text()));
  }

  // Values bind by position, so their order must follow the column list for the table in
  // kInsertColumns.
  void Row(const QString& table, const QVariantList& values) {
    QSqlQuery& insert = Insert(table);
    for (int i = 0; i < values.size(); ++i) insert.bindValue(i, values[i]);
    if (!insert.exec())
      throw Exception(QStringLiteral("Demo store: writing to %1 failed: %2").arg(table, insert.lastError().text()));
  }

private:
  // Prepares the query on the first row for a table and caches it, so later rows only bind and
  // execute. For a table name missing from kInsertColumns, std::map::at throws std::out_of_range.
  QSqlQuery& Insert(const QString& table) {
    auto found = FInserts.find(table);
    if (found != FInserts.end()) return *found->second;
    const QString columns = kInsertColumns.at(table);
    QStringList marks;
    // Makes one placeholder per column, counted as commas plus one: "empl_id, sbs_no" has one
    // comma and gives "?,?".
    for (int i = 0, n = static_cast<int>(columns.count(QLatin1Char(','))) + 1; i < n; ++i) marks << QStringLiteral("?");
    auto query = std::make_unique<QSqlQuery>(FDatabase);
    if (!query->prepare(
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns, marks.join(QLatin1Char(',')))))
      throw Exception(
          QStringLiteral("Demo store: preparing the insert into %1 failed: %2").arg(table, query->lastError().text()));
    // The map owns each query, and they are destroyed with the writer at the end of Build, before
    // any caller closes the connection.
    return *FInserts.emplace(table, std::move(query)).first->second;
  }

  QSqlDatabase& FDatabase;
  std::map<QString, std::unique_ptr<QSqlQuery>> FInserts;
};

namespace {

// "yyyy-mm-dd hh:nn:ss" of today less some days at a time of day: the stored form.
class TClock {
public:
  explicit TClock(const QDate& today) : FToday(today) {}
  // Turns a day offset and time into the stored timestamp text; addDays crosses month and year
  // boundaries. For example, At(1, 23, 30) is yesterday at 23:30:00.
  QString At(int daysAgo, int hour, int minute, int second = 0) const {
    const QDate d = FToday.addDays(-daysAgo);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), hour, minute, second);
  }
  // Formats midnight of the given calendar day as text without checking that the day exists.
  static QString Date(int year, int month, int day) {
    return QString::asprintf("%04d-%02d-%02d 00:00:00", year, month, day);
  }

private:
  QDate FToday;
};

// Wraps a UTF-8 C string as a QString QVariant; non-ASCII names need this.
QVariant Text(const char* text) { return QVariant(QString::fromUtf8(text)); }

}  // namespace

// Fixes today once when it is not given, so every timestamp in one build is relative to the same
// day. Items is raised to at least 3 because the fixed receipts use items 0, 1 and 2.
TRPro9DemoStore::TRPro9DemoStore(const TRPro9DemoOptions& options) : FOptions(options) {
  if (!FOptions.Today.isValid()) FOptions.Today = QDate::currentDate();
  FOptions.Items = std::max(FOptions.Items, 3);
}

// Splits SchemaText into statements at lines ending in ';', skipping blank lines and '--' lines. A
// statement may span several lines, and its trailing semicolon is dropped. Text after the last ';'
// line is never returned. CREATE INDEX statements go last: for table A, an index on A, then table
// B, the result is A, B, index.
QStringList TRPro9DemoStore::SchemaStatements() {
  QStringList tables;
  QStringList indexes;
  QString current;
  for (const QString& line : SchemaText().split(QLatin1Char('\n'))) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("--"))) continue;
    current += line + QLatin1Char('\n');
    if (trimmed.endsWith(QLatin1Char(';'))) {
      current = current.trimmed();
      current.chop(1);
      (current.startsWith(QLatin1String("CREATE INDEX"), Qt::CaseInsensitive) ? indexes : tables) << current;
      current.clear();
    }
  }
  return tables + indexes;
}

void TRPro9DemoStore::Build(QSqlDatabase& database) {
  // Resets the counts so a second Build on the same object reports only its own rows.
  FCounts = TRPro9DemoCounts();
  TWriter w(database);
  const bool sqlite = database.driverName() == QLatin1String("QSQLITE");
  if (sqlite) {
    // A fresh file written in one go: no journal needed, the caller renames it when complete.
    w.Exec(QStringLiteral("PRAGMA journal_mode = OFF"));
    w.Exec(QStringLiteral("PRAGMA synchronous = OFF"));
    // A negative cache_size is in KiB, so -65536 asks SQLite for 64 MiB of page cache.
    w.Exec(QStringLiteral("PRAGMA cache_size = -65536"));
  }
  // The schema name is put into the statement text, not bound as a parameter. It must be a
  // lower-case identifier of at most 63 characters: "demo_1" passes, while "Demo" and "a-b" throw.
  // SET search_path makes the unqualified CREATE and INSERT statements that follow use that
  // schema.
  if (!FOptions.Schema.isEmpty()) {
    static const QRegularExpression identifier(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    if (!identifier.match(FOptions.Schema).hasMatch())
      throw Exception(QStringLiteral("Demo store: \"%1\" is not a plain lower-case schema name").arg(FOptions.Schema));
    w.Exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(FOptions.Schema));
    w.Exec(QStringLiteral("SET search_path TO %1").arg(FOptions.Schema));
  }
  // Creates tables now, outside the transaction, and holds back the indexes until the data is
  // committed, so the inserts do not update them row by row.
  const QStringList statements = SchemaStatements();
  QStringList indexes;
  for (const QString& statement : statements)
    if (statement.startsWith(QLatin1String("CREATE INDEX"), Qt::CaseInsensitive))
      indexes << statement;
    else
      w.Exec(statement);
  // All rows go in one transaction, so a failure anywhere, including the commit itself, leaves no
  // partial data.
  if (!database.transaction())
    throw Exception(QStringLiteral("Demo store: could not begin a transaction: %1").arg(database.lastError().text()));
  try {
    WriteReference(w);
    WriteFixedCustomers(w);
    WriteFixedReceipts(w);
    WriteBulkCustomers(w);
    WriteBulkReceipts(w);
    if (!database.commit())
      throw Exception(QStringLiteral("Demo store: could not commit: %1").arg(database.lastError().text()));
  } catch (...) {
    database.rollback();
    throw;
  }
  // Indexes are built after the commit; on SQLite, ANALYZE then gathers statistics over the
  // finished tables and indexes.
  for (const QString& statement : indexes) w.Exec(statement);
  if (sqlite) w.Exec(QStringLiteral("ANALYZE"));
}

void TRPro9DemoStore::WriteSqliteFile(const QString& path) {
  // Qt connection names are process-wide. The atomic counter gives each call its own name, even
  // across threads.
  static std::atomic<int> counter{0};
  const QString partial = path + QStringLiteral(".part");
  // Removes any leftover file from an earlier failed run so the build starts on an empty database.
  QFile::remove(partial);
  const QString name = QStringLiteral("rpro9demo-writer-%1").arg(++counter);
  {
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    database.setDatabaseName(partial);
    try {
      if (!database.open())
        throw Exception(QStringLiteral("Demo store: cannot create %1: %2").arg(partial, database.lastError().text()));
      Build(database);
      database.close();
    } catch (...) {
      database.close();
      // On failure the handle is dropped first for the same reason, then the connection and the
      // partial file are removed.
      database = QSqlDatabase();
      QSqlDatabase::removeDatabase(name);
      QFile::remove(partial);
      throw;
    }
  }
  QSqlDatabase::removeDatabase(name);
  // QFile::rename does not overwrite an existing file, so the old target is deleted first. If the
  // rename still fails, the partial file is deleted too.
  QFile::remove(path);
  if (!QFile::rename(partial, path)) {
    QFile::remove(partial);
    throw Exception(QStringLiteral("Demo store: cannot move %1 to %2").arg(partial, path));
  }
}

// Writes the fixed lookup tables: currencies, subsidiaries, countries, stores, employees, tenders,
// price levels, cards, tax areas, UDFs, DCS codes, vendors and items.
void TRPro9DemoStore::WriteReference(TWriter& w) {
  w.Row("currency_v", {1, "US Dollar", "USD"});
  w.Row("currency_v", {2, "Euro", "EUR"});
  w.Row("subsidiary_v", {kSbsNo, "Main Street Stores", 1});
  w.Row("subsidiary_v", {kOtherSbsNo, "Outlet", 2});
  w.Row("country_v", {1, "USA", "United States"});
  w.Row("country_v", {2, "CAN", "Canada"});
  w.Row("country_v", {3, "FRA", "France"});
  // Stores 1 to 5 all belong to the main subsidiary. Store 5 is inactive, stores 1 to 3 are North
  // and 4 to 5 South, and the city line is kCityLines[store], so indexes 1 to 5 are used.
  for (int store = 1; store <= 5; ++store)
    w.Row("store_v",
          {kSbsNo, store, QStringLiteral("S%1").arg(store, 2, 10, QLatin1Char('0')), QStringLiteral("G-%1").arg(store),
           QStringLiteral("Store %1").arg(store), QStringLiteral("%1 Market St").arg(store * 10), Null, Null,
           Text(kCityLines[store]), Null, Null, QStringLiteral("6270%1").arg(store),
           QStringLiteral("555-010%1").arg(store), Null, store == 5 ? 0 : 1, store <= 3 ? "North" : "South"});
  // A head-office store numbered 250 and one outlet store, with most columns NULL.
  w.Row("store_v",
        {kSbsNo, 250, "HQ", "G-HQ", "Head office", Null, Null, Null, Null, Null, Null, Null, Null, Null, 1, "HQ"});
  w.Row("store_v",
        {kOtherSbsNo, 1, "O01", "G-O1", "Outlet 1", Null, Null, Null, Null, Null, Null, Null, Null, Null, 1, "Outlet"});

  // A generator of its own, so item costs and attributes do not change with the customer or
  // receipt counts.
  TDemoRandom r(FOptions.Seed ^ 0xE3ULL);
  for (int id = 1; id <= kEmployeeCount; ++id) {
    // Names are picked by index, not at random: first is (id * 7) mod 24 and last is (id * 5) mod
    // 24. For id 1 that gives "Noah" and "Nguyen". The user name is the first letter plus six
    // letters of the last name, upper-cased and cut to 8, so id 1 gives "NNGUYEN".
    const QString first = QString::fromUtf8(kFirstNames[(id * 7) % std::size(kFirstNames)]);
    const QString last = QString::fromUtf8(kLastNames[(id * 5) % std::size(kLastNames)]);
    const QString user = (first.left(1) + last.left(6)).toUpper().left(8);
    w.Row("employee_v", {id, user, first + QLatin1Char(' ') + last, 1});
    w.Row("emp_subsidiary_v", {id, kSbsNo});
    // Every fourth employee also belongs to the other subsidiary.
    if (id % 4 == 0) w.Row("emp_subsidiary_v", {id, kOtherSbsNo});
  }
  const char* const tenders[] = {"Cash", "Check", "Credit Card", "Gift Card", "Store Credit"};
  // Tender types 0 to 4 exist for both subsidiaries; bulk receipts draw from the same range.
  for (int sbs : {kSbsNo, kOtherSbsNo})
    for (int t = 0; t < 5; ++t) w.Row("pos_tender_v", {sbs, t, tenders[t]});
  // Price level 4, card type 4 and tax area 3 are the inactive entries.
  w.Row("price_level_v", {kSbsNo, 1, "Retail", 1});
  w.Row("price_level_v", {kSbsNo, 2, "Wholesale", 1});
  w.Row("price_level_v", {kSbsNo, 3, "Employee", 1});
  w.Row("price_level_v", {kSbsNo, 4, "Old Retail", 0});
  w.Row("credit_card_v", {kSbsNo, 1, "Visa", "VISA", 1});
  w.Row("credit_card_v", {kSbsNo, 2, "MasterCard", "MC", 1});
  w.Row("credit_card_v", {kSbsNo, 3, "Amex", "AMEX", 1});
  w.Row("credit_card_v", {kSbsNo, 4, "Diners", "DINERS", 0});
  w.Row("tax_area_v", {kSbsNo, 1, "NY", 1});
  w.Row("tax_area_v", {kSbsNo, 2, "NJ", 1});
  w.Row("tax_area_v", {kSbsNo, 3, "OLD", 0});
  w.Row("sbs_pref_val_v", {kSbsNo, 803, "2"});

  // User-defined fields: type 1 customers (UDF 1-8, then AUX), 3 items (UDF 1-6, then
  // AUX), 4 point-of-sale flags. Numbers 11 and 12 of the customers are left undefined.
  struct TUdf {
    int Id, Sbs, Type, No;
    const char* Name;
  };
  const TUdf udfs[] = {{101, kSbsNo, 1, 1, "Birthday"},
                       {102, kSbsNo, 1, 2, "Anniversary"},
                       {103, kSbsNo, 1, 3, "Birth Month"},
                       {104, kSbsNo, 1, 4, "Birth Day"},
                       {105, kSbsNo, 1, 5, "Pref Assoc Code"},
                       {106, kSbsNo, 1, 6, "Pref Assoc Name"},
                       {107, kSbsNo, 1, 7, nullptr},
                       {108, kSbsNo, 1, 8, nullptr},
                       {109, kSbsNo, 1, 9, "VIP"},
                       {110, kSbsNo, 1, 10, "Shoe size"},
                       {113, kSbsNo, 1, 13, "Anniv Month"},
                       {114, kSbsNo, 1, 14, "Anniv Day"},
                       {115, kSbsNo, 1, 15, "Anniv Year"},
                       {301, kSbsNo, 3, 1, "Color"},
                       {302, kSbsNo, 3, 2, "Fabric"},
                       {303, kSbsNo, 3, 3, nullptr},
                       {304, kSbsNo, 3, 4, "Fit"},
                       {307, kSbsNo, 3, 7, "Season"},
                       {308, kSbsNo, 3, 8, "Collection"},
                       {401, kSbsNo, 4, 1, "POS Flag 1"},
                       {402, kSbsNo, 4, 2, "POS Flag 2"},
                       {403, kSbsNo, 4, 3, "POS Flag 3"},
                       {201, kOtherSbsNo, 1, 1, "Geburtstag"}};
  // UDFs without a name are written with a NULL name.
  for (const TUdf& u : udfs) w.Row("udf_v", {u.Id, u.Sbs, u.Type, u.No, u.Name ? Text(u.Name) : Null});
  struct TUdfValue {
    int Id, Udf;
    const char* Value;
    int Active;
  };
  // Each value belongs to a UDF id from the list above; "Bronze" is the only inactive value.
  const TUdfValue values[] = {{1, 109, "Gold", 1},   {2, 109, "Silver", 1},    {3, 109, "Bronze", 0},
                              {4, 301, "Red", 1},    {5, 301, "Navy", 1},      {6, 307, "Summer", 1},
                              {7, 307, "Winter", 1}, {8, 401, "Last Flag", 1}, {9, 401, "No Flag", 1},
                              {10, 401, "Rush", 1},  {11, 401, "Layaway", 1},  {12, 402, "Gift", 1}};
  for (const TUdfValue& v : values) w.Row("udf_val_v", {v.Id, v.Udf, v.Value, v.Active});

  const char* const departments[] = {"WOMEN", "MEN", "KIDS", "HOME"};
  const char* const classes[] = {"Dresses", "Shirts", "Shoes", "Outerwear", "Accessories", "Knitwear"};
  // Codes are three letters of the department plus a three-digit class number, so department 0
  // with class 0 gives "WOM001", for 24 codes in all.
  for (int d = 0; d < 4; ++d)
    for (int c = 0; c < 6; ++c) {
      const QString code =
          QStringLiteral("%1%2").arg(QLatin1String(departments[d]).left(3)).arg(c + 1, 3, 10, QLatin1Char('0'));
      w.Row("dcs_v",
            {code, QStringLiteral("%1 %2").arg(departments[d], classes[c]), departments[d], classes[c], "All"});
    }
  // Two vendor names contain an ampersand or double quotes.
  const char* const vendors[][2] = {{"ACME", "Acme Apparel"},     {"NORD", "Nordic Knits"}, {"SOL", "Soleil & Fils"},
                                    {"URB", "Urban \"Edge\" Co"}, {"KID", "Kidswear Ltd"},  {"HOM", "Home Goods"}};
  for (const auto& v : vendors) w.Row("vendor_v", {v[0], v[1]});
  const char* const sizes[] = {"XS", "S", "M", "L", "XL", "38", "40", "42", ""};
  const char* const colors[] = {"Red", "Navy", "Black", "Ivory", "Olive"};
  // Item n uses department n mod 4 and class (n / 4) mod 6, so 24 consecutive items cover every
  // DCS code. The item number is 10001 + n, the UPC is 400000000000 + 11n, and every item with n
  // mod 50 = 49 is inactive.
  for (int n = 0; n < FOptions.Items; ++n) {
    const int d = n % 4, c = (n / 4) % 6;
    const QString dcs =
        QStringLiteral("%1%2").arg(QLatin1String(departments[d]).left(3)).arg(c + 1, 3, 10, QLatin1Char('0'));
    // Gives a cost from 5.00 to 94.99 in whole cents.
    const double cost = 5 + r.Below(9000) / 100.0;
    w.Row("inventory_v",
          {ItemSid(n), kSbsNo, 10001 + n, QStringLiteral("ALU-%1").arg(10001 + n), 400000000000LL + n * 11LL, dcs,
           QStringLiteral("%1 %2").arg(classes[c]).arg(n + 1), r.Percent(50) ? Text(colors[n % 5]) : Null, Null, Null,
           vendors[n % 6][0], Text(r.Pick(sizes)), Text(colors[(n / 5) % 5]), cost, n % 50 == 49 ? 0 : 1});
    w.Row("invn_udf_v", {kSbsNo, ItemSid(n), Text(colors[n % 5]), n % 3 == 0 ? Text("Cotton") : Null, Null,
                         r.Percent(40) ? Text("Slim") : Null, Null, Null, n % 2 ? Text("Summer") : Text("Winter"),
                         QStringLiteral("Collection %1").arg(n % 7), Null, Null, Null, Null, Null, Null});
    // Price levels 1 to 3 are cost times 2.5, 1.8 and 1.5, rounded to cents: a cost of 10.00 gives
    // 25.00, 18.00 and 15.00.
    for (int level = 1; level <= 3; ++level)
      w.Row("invn_sbs_price_v", {kSbsNo, ItemSid(n), level,
                                 qRound(cost * (level == 1   ? 250
                                                : level == 2 ? 180
                                                             : 150)) /
                                     100.0});
    ++FCounts.Items;
  }
}

// Writes eight hand-made customers, each keyed by a named Sid constant, plus UDF rows for two of
// them and their addresses, with every timestamp relative to today.
void TRPro9DemoStore::WriteFixedCustomers(TWriter& w) {
  const TClock t(FOptions.Today);
  struct TCustomer {
    qint64 Sid;
    int Sbs;
    qint64 CustId;
    const char* First;
    const char* Last;
    const char* Email;
    int Active;
    QVariant Created, Modified, LastSale;
  };
  const TCustomer customers[] = {
      {kSidManyAddresses, kSbsNo, 1001, "José", "Müller-Lüdenscheidt", "jose.muller@example.com", 1, t.At(80, 10, 0),
       t.At(80, 10, 0), t.At(5, 15, 30)},
      {kSidNoMainAddress, kSbsNo, 1002, "Zoë", "O'Brien", "NoMain@Example.COM", 1, t.At(80, 11, 0), t.At(3, 9, 15),
       Null},
      {kSidQuotedName, kSbsNo, 1003, "Say \"Hi\"", "Tab\tSeparated", nullptr, 1, t.At(2, 11, 0), Null, Null},
      {kSidInactive, kSbsNo, 1004, "Inès", "Inactive", "inactive@example.com", 0, t.At(70, 9, 0), t.At(1, 8, 0), Null},
      {kSidUnchanged, kSbsNo, 1005, "Olaf", "Unchanged", "olaf@example.com", 1, t.At(60, 9, 0), t.At(60, 9, 0),
       t.At(60, 16, 0)},
      {kSidRelayEmail, kSbsNo, 1006, "Relay", "Buyer", "abc123@marketplace.amazon.com", 1, t.At(1, 12, 0),
       t.At(1, 12, 0), Null},
      {kSidOtherSubsidiary, kOtherSbsNo, 1007, "Otto", "Outlet", "otto@example.com", 1, t.At(1, 10, 0), t.At(1, 10, 0),
       Null},
      {kSidNeverBought, kSbsNo, 1008, "Nadia", "Never", "never@example.com", 1, t.At(40, 10, 0), t.At(40, 10, 0), Null},
  };
  for (const TCustomer& c : customers) {
    // One last-sale time fills the first-sale, last-sale and last-purchase columns alike. The
    // last-sale amount is 120.5 only when a last sale exists, and only kSidManyAddresses gets a
    // birthday in udf1_date.
    w.Row("customer_v", {c.Sid,
                         c.Sbs,
                         1,
                         1,
                         c.CustId,
                         1,
                         c.Sbs,
                         1,
                         1,
                         Text(c.First),
                         Text(c.Last),
                         Null,
                         Null,
                         1,
                         0,
                         0,
                         0,
                         1,
                         0,
                         c.Active,
                         Null,
                         Null,
                         c.Sid == kSidManyAddresses ? QVariant(TClock::Date(1975, 3, 15)) : Null,
                         Null,
                         c.Created,
                         c.Modified,
                         Null,
                         c.Email ? Text(c.Email) : Null,
                         Null,
                         1,
                         0,
                         c.LastSale,
                         c.LastSale,
                         c.LastSale,
                         Null,
                         c.LastSale.isNull() ? Null : QVariant(120.5),
                         0,
                         Null,
                         Null,
                         "NY"});
    ++FCounts.Customers;
  }
  // Each position after the Sid is udf_1, udf_2 and so on. With the UDFs defined above, udf_3 and
  // udf_4 hold birth month and day, udf_9 VIP, udf_10 shoe size, and udf_13 to udf_15 the
  // anniversary month, day and year.
  w.Row("cust_udf_v", {kSidManyAddresses,
                       Null,
                       Null,
                       "Mar",
                       "15",
                       "ALEE",
                       "Ana Lee",
                       Null,
                       Null,
                       "Gold",
                       "9.5",
                       Null,
                       Null,
                       "Jun",
                       "20",
                       "05",
                       Null,
                       Null,
                       Null,
                       Null,
                       Null});
  // Birth day "30" of "Feb" and anniversary month "13" are stored as given; nothing here checks
  // them.
  w.Row("cust_udf_v", {kSidNoMainAddress,
                       Null,
                       Null,
                       "Feb",
                       "30",
                       Null,
                       Null,
                       Null,
                       Null,
                       "Silver",
                       Null,
                       Null,
                       Null,
                       "13",
                       "1",
                       "1999",
                       Null,
                       Null,
                       Null,
                       Null,
                       Null});

  struct TAddress {
    qint64 Sid;
    int No;
    const char* Lines[6];
    const char* Zip;
    const char* Phone1;
    const char* Phone2;
    const char* Email;
    int Shipping, Active;
  };
  // kSidManyAddresses is listed as addresses 3, 1, 2, so its rows are not written in number order.
  // Address 2 is inactive and address 3 is the shipping one, while kSidNoMainAddress has only
  // address 2.
  const TAddress addresses[] = {
      {kSidManyAddresses,
       3,
       {"40 Oak Ave", "Apt 2", "", "Peoria, IL", "", ""},
       "61602",
       "555-0301",
       nullptr,
       nullptr,
       1,
       1},
      {kSidManyAddresses,
       1,
       {"12 Elm St", "", "", "Springfield, IL 62701", "", ""},
       "62701",
       "555-0101",
       "555-0102",
       "jose.home@example.com",
       0,
       1},
      {kSidManyAddresses, 2, {"1 Old Rd", "", "", "Chicago, IL", "", ""}, "60601", nullptr, nullptr, nullptr, 0, 0},
      {kSidNoMainAddress,
       2,
       {"77 Harbor Rd", "", "", "Portland OR", "", ""},
       "97201",
       "555-0202",
       nullptr,
       nullptr,
       1,
       1},
      {kSidQuotedName,
       1,
       {"5 Main St", "c/o \"Corner\" Shop", "", "Austin TX", "", ""},
       "73301",
       "555-0501",
       nullptr,
       nullptr,
       0,
       1},
      {kSidInactive, 1, {"9 Quiet Ln", "", "", "Salem, OR 97301", "", ""}, "97301", nullptr, nullptr, nullptr, 0, 1},
      {kSidUnchanged, 1, {"3 Still Way", "", "", "Madison, WI", "", ""}, "53703", nullptr, nullptr, nullptr, 0, 1},
      {kSidRelayEmail, 1, {"1 Relay Pl", "", "", "Reno, NV 89501", "", ""}, "89501", nullptr, nullptr, nullptr, 0, 1},
      {kSidOtherSubsidiary, 1, {"8 Outlet Rd", "", "", "Akron, OH", "", ""}, "44308", nullptr, nullptr, nullptr, 0, 1},
      {kSidNeverBought, 1, {"6 Idle St", "", "", "Fargo ND", "", ""}, "58102", nullptr, nullptr, nullptr, 0, 1},
  };
  for (const TAddress& a : addresses) {
    QVariantList row{a.Sid, a.No};
    // Empty address lines become NULL, not empty text.
    for (const char* line : a.Lines) row << (*line ? Text(line) : Null);
    // After the lines come the zip, country 1, phone 1 typed 1, phone 2 typed 2, the e-mail, and
    // NULL begin and end dates. The default-address flag is set only on address number 1.
    row << a.Zip << 1 << (a.Phone1 ? Text(a.Phone1) : Null) << 1 << (a.Phone2 ? Text(a.Phone2) : Null) << 2
        << (a.Email ? Text(a.Email) : Null) << Null << Null << a.Shipping << (a.No == 1 ? 1 : 0) << a.Active
        << t.At(80, 10, 0) << t.At(80, 10, 0);
    w.Row("cust_address_v", row);
    ++FCounts.Addresses;
  }
}

// Writes nine hand-made receipts with their lines, one fee and two comments. kInvcNoItems gets no
// lines at all.
void TRPro9DemoStore::WriteFixedReceipts(TWriter& w) {
  const TClock t(FOptions.Today);
  struct TReceipt {
    qint64 Sid;
    int Sbs;
    QVariant InvcNo;
    int Type;
    QVariant Cust, AddrNo, ShipCust, ShipAddrNo;
    QString Created;
  };
  // kInvcNoNumber has a NULL receipt number and kInvcNoCustomer NULL customer fields. kInvcReturn
  // has type 2, and kInvcThreeItems ships to a different customer than it bills.
  const TReceipt receipts[] = {
      {kInvcThreeItems, kSbsNo, 9001, 0, kSidManyAddresses, 1, kSidNoMainAddress, 2, t.At(0, 9, 0)},
      {kInvcReturn, kSbsNo, 9002, 2, kSidNoMainAddress, 2, kSidNoMainAddress, 2, t.At(1, 10, 0)},
      {kInvcNoCustomer, kSbsNo, 9003, 0, Null, Null, Null, Null, t.At(2, 12, 0)},
      {kInvcNoNumber, kSbsNo, Null, 0, kSidManyAddresses, 1, kSidManyAddresses, 1, t.At(1, 11, 0)},
      {kInvcNoItems, kSbsNo, 9005, 0, kSidManyAddresses, 1, kSidManyAddresses, 1, t.At(2, 13, 0)},
      {kInvcExchange, kSbsNo, 9006, 0, kSidQuotedName, 1, kSidQuotedName, 1, t.At(3, 14, 0)},
      {kInvcOld, kSbsNo, 9007, 0, kSidUnchanged, 1, kSidUnchanged, 1, t.At(40, 16, 0)},
      {kInvcYesterdayLate, kSbsNo, 9008, 0, kSidInactive, 1, kSidInactive, 1, t.At(1, 23, 30)},
      {kInvcOtherSubsidiary, kOtherSbsNo, 9009, 0, kSidOtherSubsidiary, 1, kSidOtherSubsidiary, 1, t.At(1, 10, 0)},
  };
  for (const TReceipt& r : receipts) {
    const bool three = r.Sid == kInvcThreeItems;
    // Every receipt has cashier 1 and clerk 2, with the post date equal to the created time. Only
    // kInvcThreeItems gets clerk_id2 3 and tender type 2; the others use tender 0.
    w.Row("invoice_v", {r.Sid, r.Sbs, 1, 1, r.InvcNo, r.Type, r.Cust, r.AddrNo, r.ShipCust, r.ShipAddrNo, 1, 2,
                        three ? QVariant(3) : Null, Null, three ? 2 : 0, r.Created, r.Created});
    ++FCounts.Receipts;
  }
  w.Row("invc_fee_v", {kInvcThreeItems, 1, 5.0});
  w.Row("invc_comment_v", {kInvcThreeItems, 1, "Gift wrap"});
  w.Row("invc_comment_v", {kInvcThreeItems, 2, "Customer said \"thanks\""});
  struct TLine {
    qint64 Invc;
    int Pos, Item;
    double Qty, OrigPrice, Price;
  };
  // Item is an index for ItemSid, and only 0 to 2 are used. The exchange pairs a sale with a line
  // of quantity -1.
  const TLine lines[] = {{kInvcThreeItems, 1, 0, 1, 24.99, 19.99},
                         {kInvcThreeItems, 2, 1, 2, 5.5, 5.5},
                         {kInvcThreeItems, 3, 2, 1, 120, 100},
                         {kInvcReturn, 1, 0, 2, 24.99, 19.99},
                         {kInvcNoCustomer, 1, 1, 1, 5.5, 5.5},
                         {kInvcNoNumber, 1, 0, 1, 24.99, 24.99},
                         {kInvcExchange, 1, 2, 1, 120, 110},
                         {kInvcExchange, 2, 0, -1, 24.99, 19.99},
                         {kInvcOld, 1, 1, 1, 5.5, 5.5},
                         {kInvcYesterdayLate, 1, 2, 1, 120, 120},
                         {kInvcOtherSubsidiary, 1, 0, 1, 24.99, 24.99}};
  for (const TLine& l : lines) {
    w.Row("invc_item_v", {l.Invc, l.Pos, ItemSid(l.Item), l.Qty, l.OrigPrice, l.Price});
    ++FCounts.SalesLines;
  }
}

// Each customer gets a fresh generator seeded from the seed and i, so customer i's data is the
// same whatever --customers is.
void TRPro9DemoStore::WriteBulkCustomers(TWriter& w) {
  const TClock t(FOptions.Today);
  for (int i = 0; i < FOptions.Customers; ++i) {
    const TCustomerShape shape = ShapeOf(FOptions.Seed, i);
    TDemoRandom r(FOptions.Seed ^ (0xBADC0DEULL + static_cast<quint64>(i) * 0x2545F491ULL));
    QString first = QString::fromUtf8(r.Pick(kFirstNames));
    QString last = QString::fromUtf8(r.Pick(kLastNames));
    // Customers 13, 110, 207 and so on get a tab in the last name; customers 7, 96, 185 and so on
    // get a quoted first name.
    if (i % 97 == 13) last += QStringLiteral("\tJr");
    if (i % 89 == 7) first = QLatin1Char('"') + first + QLatin1Char('"');
    // Created 0 to 90 days ago. Modified, when present (about 90%), lies between the creation day
    // and today, since its day offset is drawn from 0..createdAgo.
    const int createdAgo = r.Between(0, 90);
    const QString created = t.At(createdAgo, r.Between(8, 20), r.Below(60), r.Below(60));
    const QVariant modified =
        r.Percent(10) ? Null : QVariant(t.At(r.Between(0, createdAgo), r.Between(8, 20), r.Below(60)));
    const QVariant lastSale = r.Percent(30) ? Null : QVariant(t.At(r.Between(0, 90), r.Between(8, 21), r.Below(60)));
    QVariant email = Null;
    // About 90% have an e-mail, and about 1% of those use the other domain. The same value is
    // reused on every address row of the customer.
    if (r.Percent(90))
      email = r.Percent(1) ? QVariant(QStringLiteral("r%1@marketplace.amazon.com").arg(i))
                           : QVariant(QStringLiteral("customer%1@example.com").arg(i + 1));
    // About 70% have a birthday. Otherwise customers 5, 216, 427 and so on get a fixed early date,
    // and the rest NULL.
    const QVariant birthday = r.Percent(70)
                                  ? QVariant(TClock::Date(r.Between(1940, 2005), r.Between(1, 12), r.Between(1, 28)))
                                  : (i % 211 == 5 ? QVariant(TClock::Date(1850, 1, 1)) : Null);
    const QVariant anniversary =
        r.Percent(30) ? QVariant(TClock::Date(r.Between(1970, 2020), r.Between(1, 12), r.Between(1, 28))) : Null;
    // A braced list evaluates its elements left to right, so the r draws happen in the written
    // order. Adding or moving a column changes every later value for the same seed.
    w.Row("customer_v", {shape.Sid,
                         shape.SbsNo,
                         1,
                         1,
                         100001 + i,
                         r.Between(1, 5),
                         shape.SbsNo,
                         1,
                         1,
                         first,
                         last,
                         Null,
                         Null,
                         1,
                         500,
                         0,
                         0,
                         1,
                         0,
                         r.Percent(95) ? 1 : 0,
                         Null,
                         Null,
                         birthday,
                         anniversary,
                         created,
                         modified,
                         Null,
                         email,
                         Null,
                         r.Percent(60) ? 1 : 0,
                         0,
                         lastSale,
                         lastSale,
                         lastSale,
                         Null,
                         lastSale.isNull() ? Null : QVariant(r.Between(500, 50000) / 100.0),
                         0,
                         Null,
                         r.Percent(5) ? QVariant(last + QStringLiteral(" & Co")) : Null,
                         "NY"});
    ++FCounts.Customers;
    // About 80% get a UDF row whose associate code and name refer to an employee number from 1 to
    // kEmployeeCount.
    if (r.Percent(80)) {
      const int employee = r.Between(1, kEmployeeCount);
      w.Row("cust_udf_v", {shape.Sid,
                           Null,
                           Null,
                           Text(r.Pick(kMonths)),
                           QString::number(r.Between(1, 31)),
                           QStringLiteral("E%1").arg(employee),
                           QStringLiteral("Employee %1").arg(employee),
                           Null,
                           Null,
                           r.Percent(30) ? Text(r.Pick(kVipTiers)) : Null,
                           QString::number(r.Between(5, 13)),
                           Null,
                           Null,
                           Text(r.Pick(kMonths)),
                           QString::number(r.Between(1, 28)),
                           QString::number(r.Between(0, 99)).rightJustified(2, QLatin1Char('0')),
                           Null,
                           Null,
                           Null,
                           Null,
                           Null});
    }
    // Shares r, email and created with the customer, so each address consumes draws from the same
    // sequence.
    auto address = [&](int number, bool active, bool shipping) {
      w.Row("cust_address_v", {shape.Sid,
                               number,
                               QStringLiteral("%1 %2").arg(r.Between(1, 999)).arg(QString::fromUtf8(r.Pick(kStreets))),
                               r.Percent(20) ? QVariant(QStringLiteral("Apt %1").arg(r.Between(1, 40))) : Null,
                               Null,
                               Text(r.Pick(kCityLines)),
                               Null,
                               Null,
                               QString::number(r.Between(10000, 99999)),
                               1,
                               QStringLiteral("555-%1").arg(r.Between(1000, 9999)),
                               1,
                               r.Percent(50) ? QVariant(QStringLiteral("555-%1").arg(r.Between(1000, 9999))) : Null,
                               2,
                               email,
                               Null,
                               Null,
                               shipping ? 1 : 0,
                               number == 1 ? 1 : 0,
                               active ? 1 : 0,
                               created,
                               created});
      ++FCounts.Addresses;
    };
    // Address 1 is active and not for shipping. Extra addresses are numbered from 2, the first of
    // them is for shipping, and each is inactive about 10% of the time. With a main address and
    // Extra 2, that gives addresses 1, 2 and 3, with 2 for shipping.
    if (shape.HasMain) address(1, true, false);
    for (int extra = 0; extra < shape.Extra; ++extra) address(2 + extra, !r.Percent(10), extra == 0);
    // Reports progress every 10000 customers, only when a callback is set.
    if ((i + 1) % 10000 == 0 && OnProgress)
      OnProgress(QStringLiteral("customers %1/%2").arg(i + 1).arg(FOptions.Customers));
  }
}

// One generator serves all receipts, so each receipt's data depends on the ones drawn before it.
// Customers are picked by index and their ids rebuilt with ShapeOf.
void TRPro9DemoStore::WriteBulkReceipts(TWriter& w) {
  const TClock t(FOptions.Today);
  TDemoRandom r(FOptions.Seed ^ 0x5A1E5ULL);
  // With SalesLines above 0, the loop stops on the line total and ignores Receipts. For SalesLines
  // 7, receipts drawing 3 and 5 items become 3 and 4, and the loop ends.
  const bool byLines = FOptions.SalesLines > 0;
  qint64 lines = 0;
  for (qint64 k = 0; byLines ? lines < FOptions.SalesLines : k < FOptions.Receipts; ++k) {
    // Receipt ids follow the same spacing as customers, from a 6000000000000000000 base; receipts
    // with k mod 50 = 49 go to the other subsidiary.
    const qint64 sid = 6000000000000000000LL + (k + 1) * 7919;
    const int sbs = k % 50 == 49 ? kOtherSbsNo : kSbsNo;
    QVariant cust = Null, addrNo = Null, shipCust = Null, shipAddrNo = Null;
    // When any customers exist, about 92% of receipts name one. The address is 1, or 2 when
    // ShapeOf says the customer has no main address, and 2 always exists then.
    if (FOptions.Customers > 0 && r.Percent(92)) {
      const TCustomerShape shape = ShapeOf(FOptions.Seed, r.Below(FOptions.Customers));
      cust = shape.Sid;
      addrNo = shape.HasMain ? 1 : 2;
      shipCust = cust;
      shipAddrNo = addrNo;
      // About 10% ship to a second randomly drawn customer and that customer's first address.
      if (r.Percent(10)) {
        const TCustomerShape other = ShapeOf(FOptions.Seed, r.Below(FOptions.Customers));
        shipCust = other.Sid;
        shipAddrNo = other.HasMain ? 1 : 2;
      }
    }
    const bool isReturn = r.Percent(5);
    const int daysAgo = r.Between(0, 90);
    const int hour = r.Between(8, 21), minute = r.Below(60), second = r.Below(60);
    const QString created = t.At(daysAgo, hour, minute, second);
    const QString posted = t.At(daysAgo, hour, minute, (second + 30) % 60);
    // The receipt number is NULL about 1% of the time. Returns get type 2; the workstation is 1 to
    // 3, and cashier and clerks are drawn from the employee range.
    w.Row("invoice_v",
          {sid, sbs, r.Between(1, 5), r.Between(1, 3), r.Percent(1) ? Null : QVariant(100000 + k), isReturn ? 2 : 0,
           cust, addrNo, shipCust, shipAddrNo, r.Between(1, kEmployeeCount), r.Between(1, kEmployeeCount),
           r.Percent(30) ? QVariant(r.Between(1, kEmployeeCount)) : Null,
           r.Percent(10) ? QVariant(r.Between(1, kEmployeeCount)) : Null, r.Between(0, 4), created, posted});
    ++FCounts.Receipts;
    int items = r.Between(1, 5);
    // The loop runs only while lines < SalesLines, so trimming always leaves at least one item.
    if (byLines && lines + items > FOptions.SalesLines) items = static_cast<int>(FOptions.SalesLines - lines);
    for (int pos = 1; pos <= items; ++pos) {
      const int item = r.Below(FOptions.Items);
      const double price = r.Between(500, 25000) / 100.0;
      // Prices are 5.00 to 250.00. Non-return lines have quantity -1 about 2% of the time,
      // otherwise 1 to 3. About 25% are sold at 80% rounded to cents: 19.99 gives qRound(1599.2) /
      // 100 = 15.99.
      const double qty = !isReturn && r.Percent(2) ? -1 : r.Between(1, 3);
      w.Row("invc_item_v", {sid, pos, ItemSid(item), qty, price, r.Percent(25) ? qRound(price * 80) / 100.0 : price});
      ++lines;
      ++FCounts.SalesLines;
    }
    // Comment 1 and comment 2 are drawn independently, so a receipt can have comment 2 without
    // comment 1.
    if (r.Percent(20)) w.Row("invc_comment_v", {sid, 1, Text(r.Pick(kComments))});
    if (r.Percent(5)) w.Row("invc_comment_v", {sid, 2, Text(r.Pick(kComments))});
    if (r.Percent(5)) w.Row("invc_fee_v", {sid, 1, 5.0});
    // Reports progress every 50000 receipts, only when a callback is set.
    if ((k + 1) % 50000 == 0 && OnProgress)
      OnProgress(QStringLiteral("receipts %1, sales lines %2").arg(k + 1).arg(lines));
  }
}
