// The demo store: a deterministic Retail Pro 9 database for newcomers, the tests and the
// benchmark. A fixed set of cases (below) plus any number of generated customers and receipts.
#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

// The fixed cases every demo store holds. Dates are relative to the store's "today" (T).
namespace RPro9Demo {

inline constexpr int kSbsNo = 1;
inline constexpr int kOtherSbsNo = 2;

// Customers of subsidiary 1 unless noted.
// Addresses 3 (active, shipping), 1 (active, line 4 "Springfield, IL 62701") and 2
// (inactive); accented names; last sale T-5, created and modified T-80.
inline constexpr qint64 kSidManyAddresses = 5123456789012345601;
// Only address 2 (active); e-mail in mixed case; modified T-3, no sale.
inline constexpr qint64 kSidNoMainAddress = 5123456789012345602;
// A tab in the last name, double quotes in the first name, no e-mail; created T-2,
// never modified.
inline constexpr qint64 kSidQuotedName = 5123456789012345603;
// Not active; modified T-1.
inline constexpr qint64 kSidInactive = 5123456789012345604;
// Created, modified and last sale T-60.
inline constexpr qint64 kSidUnchanged = 5123456789012345605;
// A marketplace relay e-mail address; created T-1.
inline constexpr qint64 kSidRelayEmail = 5123456789012345606;
// Subsidiary 2; modified T-1.
inline constexpr qint64 kSidOtherSubsidiary = 5123456789012345607;
// Created and modified T-40, no sale.
inline constexpr qint64 kSidNeverBought = 5123456789012345608;

// Receipts (invoice SIDs) of subsidiary 1 unless noted.
// Three items; bill-to kSidManyAddresses address 1, ship-to kSidNoMainAddress address 2;
// two comments, a fee; created T 09:00.
inline constexpr qint64 kInvcThreeItems = 6123456789012345701;
// A return (invoice type 2) of one item with quantity 2; created T-1 10:00.
inline constexpr qint64 kInvcReturn = 6123456789012345702;
// No customer; created T-2 12:00.
inline constexpr qint64 kInvcNoCustomer = 6123456789012345703;
// No invoice number; created T-1 11:00.
inline constexpr qint64 kInvcNoNumber = 6123456789012345704;
// No line items; created T-2 13:00.
inline constexpr qint64 kInvcNoItems = 6123456789012345705;
// A regular receipt with one line of quantity -1 besides a line of quantity 1; T-3 14:00.
inline constexpr qint64 kInvcExchange = 6123456789012345706;
// Created T-40.
inline constexpr qint64 kInvcOld = 6123456789012345707;
// Created T-1 23:30.
inline constexpr qint64 kInvcYesterdayLate = 6123456789012345708;
// Subsidiary 2; created T-1 10:00.
inline constexpr qint64 kInvcOtherSubsidiary = 6123456789012345709;

}  // namespace RPro9Demo

struct TRPro9DemoOptions {
  int Customers = 300;    // generated customers besides the fixed cases
  int Receipts = 600;     // generated receipts (each with 1 to 5 items)
  qint64 SalesLines = 0;  // when above 0: generate receipts until they hold this many items
  int Items = 500;        // inventory items (at least 3, which the fixed receipts sell)
  QDate Today;            // the store's today; the current date when not set
  quint64 Seed = 20240305;
  QString Schema;  // PostgreSQL: the schema to create the tables in (empty: as connected)
};

struct TRPro9DemoCounts {
  qint64 Customers = 0;
  qint64 Addresses = 0;
  qint64 Receipts = 0;
  qint64 SalesLines = 0;  // invoice items
  qint64 Items = 0;       // inventory items
};

class TRPro9DemoStore {
public:
  explicit TRPro9DemoStore(const TRPro9DemoOptions& options);

  // Progress lines ("customers 10000/100000").
  std::function<void(const QString&)> OnProgress;

  // Creates the tables on the open connection (replacing tables of the same names) and
  // writes the store in one transaction. Throws Exception with the failing statement's error.
  void Build(QSqlDatabase& database);
  // Writes a new SQLite file at path, replacing it only when complete. Throws Exception.
  void WriteSqliteFile(const QString& path);

  const TRPro9DemoCounts& Counts() const { return FCounts; }
  const QDate& Today() const { return FOptions.Today; }

  // The schema file's text, and its statements in order (tables first, then indexes).
  static QString SchemaText();
  static QStringList SchemaStatements();

private:
  class TWriter;
  void WriteReference(TWriter& w);
  void WriteFixedCustomers(TWriter& w);
  void WriteFixedReceipts(TWriter& w);
  void WriteBulkCustomers(TWriter& w);
  void WriteBulkReceipts(TWriter& w);

  TRPro9DemoOptions FOptions;
  TRPro9DemoCounts FCounts;
};
