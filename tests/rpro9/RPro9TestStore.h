// The demo store's fixed cases in a real database for the data-access tests: a fresh SQLite
// file, or a schema of its own in the loopback PostgreSQL reached through ODBC (so parallel
// test processes never share tables), and an INI file whose [RetailPro9DB] points at it.
#pragma once

#include "rpro9/udmRPro9DBAccess.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <ostream>
#include <string>

enum class TTestBackend { tbSQLite, tbPostgreSQL };

// Readable values in test failures and test names.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(TTestBackend backend, std::ostream* os) {
  *os << (backend == TTestBackend::tbSQLite ? "SQLite" : "PostgreSQL");
}

// The test name suffix of a backend.
inline std::string BackendName(const ::testing::TestParamInfo<TTestBackend>& info) {
  return info.param == TTestBackend::tbSQLite ? "SQLite" : "PostgreSQL";
}

class TRPro9TestStore {
public:
  // Builds the store; when the backend's server is down, Ready() is false and the test
  // should skip (or has already failed under QH_REQUIRE_SERVERS).
  explicit TRPro9TestStore(TTestBackend backend);
  ~TRPro9TestStore();

  bool Ready() const { return FReady; }
  TTestBackend Backend() const { return FBackend; }
  // The PostgreSQL schema holding the store (empty for SQLite).
  QString Schema() const { return FSchema; }
  QString Name() const {
    return FBackend == TTestBackend::tbSQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
  }
  // The data folder and the INI file that points at the store.
  QString DataDir() const { return FDir.path(); }
  QString IniFile() const { return FDir.filePath(QStringLiteral("quayhost.ini")); }
  // A connection module set up as the export runs set it up.
  std::unique_ptr<TdmRPro9DBAccess> NewConnection() const;
  // Runs statements that change the store (as the tills and replication would), on a
  // connection of their own; false, with the failure added, when one fails.
  bool Execute(const QStringList& statements) const;

  // The store's today: receipts and changes are dated relative to it.
  static QDate Today() { return QDate(2024, 3, 5); }
  // The DSN-less ODBC connection string of the test PostgreSQL database, with the search
  // path that puts orafce's functions first and then the given schema.
  static QString PostgresConnectionString(const QString& schema);

private:
  TTestBackend FBackend;
  QTemporaryDir FDir;
  QString FSchema;
  bool FReady = false;
};

// A TDateTime for a day relative to the store's today, at a time of day.
double StoreDay(int daysFromToday, int hour = 0, int minute = 0);
