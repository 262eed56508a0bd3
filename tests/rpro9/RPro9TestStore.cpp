/*
 * Sets up a throwaway store that tests can open through the application's own connection code. The
 * demo store is built with only its fixed cases, either as a SQLite file in a temporary folder or
 * as a freshly named schema on the PostgreSQL test server. The "RetailPro9DB" section of the ini
 * file is then written, so that a NewConnection reads the same store. Execute runs extra
 * statements on that store, and the destructor drops any PostgreSQL schema it created. StoreDay
 * turns a day offset from the test Today into the application's date value.
 */
#include "tests/rpro9/RPro9TestStore.h"

#include "framework/uIniFile.h"
#include "rpro9/demo/uRPro9DemoStore.h"
#include "rpro9/uRPro9Query.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// No random customers or receipts, so the store holds only its fixed rows plus 5 items, dated from
// the test Today.
TRPro9DemoOptions FixedCasesOnly() {
  TRPro9DemoOptions options;
  options.Customers = 0;
  options.Receipts = 0;
  options.Items = 5;
  options.Today = TRPro9TestStore::Today();
  return options;
}

// Runs a statement on a short-lived administrative connection to the test database.
bool RunOnPostgres(const QString& schema, const std::function<bool(QSqlDatabase&)>& work) {
  // A random suffix gives each call its own connection name, so repeated calls never reuse a name
  // that is still registered.
  const QString name = QStringLiteral("rpro9-test-admin-%1").arg(QRandomGenerator::global()->generate());
  bool ok = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    db.setDatabaseName(TRPro9TestStore::PostgresConnectionString(schema));
    const TestSupport::TServer pg = TestSupport::postgres();
    db.setUserName(pg.User);
    db.setPassword(pg.Password);
    // A five-second login timeout keeps an unreachable server from stalling the test run.
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=5"));
    // work runs only on an open connection; a failed open is reported as a test failure and yields
    // false.
    if (db.open())
      ok = work(db);
    else
      ADD_FAILURE() << "PostgreSQL: " << db.lastError().text().toStdString();
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return ok;
}

}  // namespace

double StoreDay(int daysFromToday, int hour, int minute) {
  return RPro9::DateTimeFromParts(TRPro9TestStore::Today().addDays(daysFromToday), QTime(hour, minute));
}

// search_path puts the oracle schema before the test schema, so names that exist in both resolve
// to the oracle copy; an empty schema falls back to public.
QString TRPro9TestStore::PostgresConnectionString(const QString& schema) {
  const TestSupport::TServer pg = TestSupport::postgres();
  return QStringLiteral(
             "DRIVER={PostgreSQL Unicode};SERVER=%1;PORT=%2;DATABASE=rprotest;"
             "ConnSettings=SET search_path TO oracle,%3,pg_catalog,public")
      .arg(pg.Host)
      .arg(pg.Port)
      .arg(schema.isEmpty() ? QStringLiteral("public") : schema);
}

// FReady stays false on every early exit: no temporary folder, a failed SQLite write, no server,
// or a failed Build.
TRPro9TestStore::TRPro9TestStore(TTestBackend backend) : FBackend(backend) {
  if (!FDir.isValid()) {
    ADD_FAILURE() << "no temporary folder";
    return;
  }
  TIniFile ini(IniFile());
  const QString section = QStringLiteral("RetailPro9DB");
  TRPro9DemoStore store(FixedCasesOnly());
  if (backend == TTestBackend::tbSQLite) {
    const QString file = FDir.filePath(QStringLiteral("store.db"));
    try {
      store.WriteSqliteFile(file);
    } catch (const Exception& e) {
      ADD_FAILURE() << e.Message().toStdString();
      return;
    }
    ini.WriteString(section, QStringLiteral("Driver"), QStringLiteral("SQLite"));
    ini.WriteString(section, QStringLiteral("Database"), file);
    FReady = true;
    return;
  }
  // Without a server, FSchema stays empty, so the destructor has nothing to drop.
  if (!TestSupport::serverUp(TestSupport::postgres(), "PostgreSQL")) return;
  // Process id plus a random number keeps parallel test runs out of each other's schemas.
  FSchema = QStringLiteral("rpro9t_%1_%2")
                .arg(QCoreApplication::applicationPid())
                .arg(QRandomGenerator::global()->bounded(1000000));
  TRPro9DemoOptions options = FixedCasesOnly();
  options.Schema = FSchema;
  TRPro9DemoStore pgStore(options);
  FReady = RunOnPostgres(FSchema, [&](QSqlDatabase& db) {
    try {
      pgStore.Build(db);
      return true;
    } catch (const Exception& e) {
      ADD_FAILURE() << e.Message().toStdString();
      return false;
    }
  });
  // These settings are written even when Build failed; callers learn of that only through FReady.
  const TestSupport::TServer pg = TestSupport::postgres();
  ini.WriteString(section, QStringLiteral("Driver"), QStringLiteral("ODBC"));
  ini.WriteString(section, QStringLiteral("Database"), PostgresConnectionString(FSchema));
  ini.WriteString(section, QStringLiteral("OracleUsername"), pg.User);
  ini.WriteString(section, QStringLiteral("OraclePassword"), pg.Password);
}

TRPro9TestStore::~TRPro9TestStore() {
  // Only the PostgreSQL path sets FSchema, so a SQLite store needs no cleanup here.
  if (FSchema.isEmpty()) return;
  // The admin connection uses public rather than the schema being dropped, and CASCADE removes its
  // tables along with it.
  RunOnPostgres(QString(), [&](QSqlDatabase& db) {
    QSqlQuery drop(db);
    return drop.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(FSchema));
  });
}

// Points a fresh access object at this store's data folder and the ini file the constructor
// filled.
std::unique_ptr<TdmRPro9DBAccess> TRPro9TestStore::NewConnection() const {
  auto db = std::make_unique<TdmRPro9DBAccess>();
  db->SetAppDataPath(DataDir());
  db->SetAppIniFilename(IniFile());
  return db;
}

// Stops at the first statement that fails and reports it; statements run before it stay applied.
bool TRPro9TestStore::Execute(const QStringList& statements) const {
  auto run = [&statements](QSqlDatabase& db) {
    QSqlQuery query(db);
    for (const QString& statement : statements)
      if (!query.exec(statement)) {
        ADD_FAILURE() << statement.toStdString() << ": " << query.lastError().text().toStdString();
        return false;
      }
    return true;
  };
  if (FBackend == TTestBackend::tbPostgreSQL) return RunOnPostgres(FSchema, run);
  const QString name = QStringLiteral("rpro9-test-writer-%1").arg(QRandomGenerator::global()->generate());
  bool ok = false;
  {
    // Opens the same store.db file that the constructor wrote.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(FDir.filePath(QStringLiteral("store.db")));
    if (db.open())
      ok = run(db);
    else
      ADD_FAILURE() << "SQLite: " << db.lastError().text().toStdString();
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return ok;
}
