/*
 * Opens and closes one named Qt SQL connection to the store's database, choosing the Qt driver and
 * connect options from the settings' Driver and Database values. Connect reloads the settings when
 * asked and builds a TConnectPlan in Plan. OpenPlanned then releases the attached queries, creates
 * or reconfigures the connection, opens it through OpenWatched and, for SQLite, registers the
 * Oracle-style functions; each fully successful open advances FGeneration. On ODBC a call watchdog
 * guards the login and, through MarkCall, later blocking calls, and it is dropped again on
 * disconnect. Queries register through AttachQuery, so closing, reopening or destroying the
 * connection releases them first, and every connect error passes through MaskSecrets before it is
 * thrown.
 */
#include "rpro9/udmRPro9DBAccess.h"

#include "framework/uPlatform.h"
#include "rpro9/uOdbcSetupCheck.h"
#include "rpro9/uRPro9Query.h"
#include "rpro9/uRPro9SqliteFunctions.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <QThread>
#include <algorithm>
#include <atomic>

#include <sql.h>
#include <sqlext.h>

namespace {

// The ODBC data source (the Oracle net service name) of the Retail Pro 9 database.
const QString kOracleDataSource = QStringLiteral("RPROODS");

// QSqlDatabase keeps connections in a process-wide registry by name, so each instance takes a
// distinct suffix from a shared counter; the atomic increment keeps names unique even when
// instances are created on different threads, and the first instance gets suffix 1.
QString NextConnectionName() {
  static std::atomic<quint64> counter{0};
  return QStringLiteral("quayhost-rpro9-%1").arg(++counter);
}

// One line from a driver's message, which often spans several lines with tabs.
QString OneLine(const QString& text) {
  return QString(text)
      .replace(QLatin1Char('\n'), QLatin1Char(' '))
      .replace(QLatin1Char('\t'), QLatin1Char(' '))
      .simplified();
}

}  // namespace

// Everything OpenPlanned needs, derived from the settings before any connection state changes, so
// a bad Driver or an empty Database throws before queries are released or the connection is
// touched.
struct TdmRPro9DBAccess::TConnectPlan {
  TRPro9Driver Driver = TRPro9Driver::rdOracle;
  QString QtDriver;
  QString DatabaseName;
  QString Options;
  QString Description;  // where the connection goes, for messages; no password
};

// The settings start without a configuration filename until SetAppIniFilename or SetAppDataPath
// fill them in before the first Connect; the creating thread is recorded because Connect refuses
// every other thread.
TdmRPro9DBAccess::TdmRPro9DBAccess()
    : FSettings(std::make_unique<TRPro9DBSettings>(QString())),
      FConnectionName(NextConnectionName()),
      FOwnerThread(QThread::currentThread()) {}

// Queries are released while the call is marked, so a release that blocks on the server can be
// cut. Each attached query is then told through ConnectionDestroyed and the list is cleared before
// the named connection leaves Qt's registry.
TdmRPro9DBAccess::~TdmRPro9DBAccess() {
  {
    const auto call = MarkCall();
    ReleaseQueries();
  }
  for (TRPro9Query* query : FQueries) query->ConnectionDestroyed();
  FQueries.clear();
  RemoveConnection();
}

void TdmRPro9DBAccess::SetAppDataPath(const QString& value) {
  if (FSettings) FSettings->SetAppDataPath(value);
}

void TdmRPro9DBAccess::SetAppIniFilename(const QString& value) {
  if (FSettings) FSettings->SetConfigFilename(value);
}

void TdmRPro9DBAccess::CheckConnection() {
  if (Connected()) return;
  try {
    Connect();
  } catch (const std::exception& error) {
    throw ERPro9DBError(MaskSecrets(ExceptionText(error)));
  }
  // Read before Disconnect, which closes the connection this test has just opened.
  const bool connected = Connected();
  Disconnect();
  if (!connected) throw ERPro9DBError(QStringLiteral("Problem unknown"));
}

bool TdmRPro9DBAccess::TestConnect(QString& ErrMsg) {
  ErrMsg.clear();
  try {
    CheckConnection();
    return true;
  } catch (const ERPro9DBError& error) {
    ErrMsg = error.Message();
    return false;
  }
}

bool TdmRPro9DBAccess::TestConnected() {
  if (Connected()) return true;
  QString ignored;
  return TestConnect(ignored);
}

bool TdmRPro9DBAccess::Connected() const { return FDatabase.isValid() && FDatabase.isOpen(); }

// The name is trimmed and compared without case, so " sqlite " gives rdSQLite and a blank setting
// gives rdOracle; any other word throws, naming the trimmed value.
TRPro9Driver TdmRPro9DBAccess::DriverFromName(const QString& name) {
  const QString n = name.trimmed();
  if (n.isEmpty() || n.compare(QLatin1String("Oracle"), Qt::CaseInsensitive) == 0) return TRPro9Driver::rdOracle;
  if (n.compare(QLatin1String("ODBC"), Qt::CaseInsensitive) == 0) return TRPro9Driver::rdODBC;
  if (n.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0) return TRPro9Driver::rdSQLite;
  throw ERPro9DBError(
      QStringLiteral("Unknown database driver \"%1\" under Driver in [RetailPro9DB]: use Oracle, ODBC or SQLite")
          .arg(n));
}

// Oracle ignores Database and always uses the fixed data source. ODBC takes Database as a data
// source name or, when it contains '=', as a connection string whose description is masked because
// it may carry PWD. SQLite takes it as a file path. The ODBC login timeout is in seconds, while
// the SQLite busy timeout is in milliseconds: a ConnectTimeout of 15 gives
// "QSQLITE_BUSY_TIMEOUT=15000;QSQLITE_OPEN_READONLY".
TdmRPro9DBAccess::TConnectPlan TdmRPro9DBAccess::Plan() const {
  TConnectPlan plan;
  plan.Driver = DriverFromName(FSettings->Driver());
  const int connectTimeout = ConnectTimeout();
  const QString database = FSettings->Database().trimmed();
  switch (plan.Driver) {
    case TRPro9Driver::rdOracle:
      plan.QtDriver = QStringLiteral("QODBC");
      plan.DatabaseName = kOracleDataSource;
      plan.Description = QStringLiteral("ODBC data source \"%1\"").arg(kOracleDataSource);
      break;
    case TRPro9Driver::rdODBC:
      if (database.isEmpty())
        throw ERPro9DBError(QStringLiteral(
            "No ODBC data source given: set Database in [RetailPro9DB] to a data source name or a connection string"));
      plan.QtDriver = QStringLiteral("QODBC");
      plan.DatabaseName = database;
      plan.Description = database.contains(QLatin1Char('='))
                             ? QStringLiteral("ODBC connection \"%1\"").arg(MaskSecrets(database))
                             : QStringLiteral("ODBC data source \"%1\"").arg(database);
      break;
    case TRPro9Driver::rdSQLite:
      if (database.isEmpty())
        throw ERPro9DBError(
            QStringLiteral("No SQLite database file given: set Database in [RetailPro9DB] to its path"));
      plan.QtDriver = QStringLiteral("QSQLITE");
      plan.DatabaseName = database;
      plan.Description = QStringLiteral("SQLite file \"%1\"").arg(database);
      break;
  }
  if (plan.QtDriver == QLatin1String("QODBC"))
    plan.Options = QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(connectTimeout);
  else
    // Read only: the system never writes to the store's database, and a missing file must
    // not be created empty.
    plan.Options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1;QSQLITE_OPEN_READONLY").arg(connectTimeout * 1000);
  return plan;
}

void TdmRPro9DBAccess::Connect() {
  if (QThread::currentThread() != FOwnerThread)
    throw EProgrammingError(QStringLiteral("TdmRPro9DBAccess used on another thread than the one that created it"));
  if (Connected()) return;
  if (!FSettings) throw ERPro9DBError(QStringLiteral("The database connection has no settings"));
  if (FReloadSettings) FSettings->Load();
  const TConnectPlan plan = Plan();
  // A QueryTimeout of zero or less falls back to the default; the value is fixed here for the life
  // of this connection.
  FQueryTimeout = FSettings->QueryTimeout() > 0 ? FSettings->QueryTimeout() : TRPro9DBSettings::kDefaultQueryTimeout;
  OpenPlanned(plan);
}

void TdmRPro9DBAccess::OpenPlanned(const TConnectPlan& plan) {
  // The file is checked first so that a wrong path is reported as such rather than as the driver's
  // open error.
  if (plan.Driver == TRPro9Driver::rdSQLite && !QFileInfo(plan.DatabaseName).isFile())
    throw ERPro9DBError(
        QStringLiteral("Could not connect to the Retail Pro 9 database: the SQLite file \"%1\" does not exist")
            .arg(plan.DatabaseName));
  if (!QSqlDatabase::isDriverAvailable(plan.QtDriver))
    throw ERPro9DBError(
        QStringLiteral("Could not connect to the Retail Pro 9 database: the Qt SQL driver %1 is not installed")
            .arg(plan.QtDriver));
  // Statements of attached queries belong to the old connection, so they are released before it is
  // reconfigured. A QSqlDatabase's driver is fixed when it is added, so a change of driver removes
  // the connection and adds it again under the same name.
  ReleaseQueries();
  if (FDatabase.isValid() && FDatabase.driverName() != plan.QtDriver) RemoveConnection();
  if (!FDatabase.isValid()) FDatabase = QSqlDatabase::addDatabase(plan.QtDriver, FConnectionName);
  FDriver = plan.Driver;
  FDatabase.setDatabaseName(plan.DatabaseName);
  FDatabase.setConnectOptions(plan.Options);
  // SQLite opens without credentials. ODBC logs in with the username and password, and its
  // watchdog is created once and then kept until Disconnect, RemoveConnection or a failed open.
  if (plan.Driver == TRPro9Driver::rdSQLite) {
    FDatabase.setUserName(QString());
    FDatabase.setPassword(QString());
  } else {
    FDatabase.setUserName(FSettings->OracleUsername());
    FDatabase.setPassword(DatabasePassword());
    if (!FWatchdog) FWatchdog = std::make_unique<TRPro9CallWatchdog>(FStopRequested);
  }
  if (!OpenWatched()) {
    const QSqlError error = FDatabase.lastError();
    // The database's text is preferred over the driver's and flattened to one line; a cut reason
    // from the watchdog replaces both, and the whole message is masked because driver texts can
    // echo a connection string.
    QString reason = OneLine(error.databaseText().isEmpty() ? error.driverText() : error.databaseText());
    if (!InterruptReason().isEmpty()) reason = InterruptReason();
    // The driver manager's "Data source name not found" names no file: say which is wrong.
    else if (plan.QtDriver == QLatin1String("QODBC"))
      if (const QString setup = OdbcSetupCheck::Problem(plan.DatabaseName); !setup.isEmpty())
        reason = setup + QStringLiteral(" (the driver manager: ") + reason + QLatin1Char(')');
    FDatabase.close();
    FWatchdog.reset();
    throw ERPro9DBError(
        MaskSecrets(QStringLiteral("Could not connect to the Retail Pro 9 database (%1): %2")
                        .arg(plan.Description, reason.isEmpty() ? QStringLiteral("Problem unknown") : reason)));
  }
  if (plan.Driver == TRPro9Driver::rdSQLite) {
    const QString problem = RPro9Sqlite::RegisterOracleFunctions(FDatabase);
    // The connection is closed on failure, so Connected stays false and the next Connect starts
    // over.
    if (!problem.isEmpty()) {
      FDatabase.close();
      throw ERPro9DBError(
          QStringLiteral("Could not prepare the SQLite database \"%1\": %2").arg(plan.DatabaseName, problem));
    }
  }
  // Advanced only after the connection is fully usable, so an open that failed in any step leaves
  // queries on their current generation.
  ++FGeneration;
}

int TdmRPro9DBAccess::ConnectTimeout() const {
  // A setting of zero or less gives kDefaultConnectTimeout.
  return FSettings->ConnectTimeout() > 0 ? FSettings->ConnectTimeout() : TRPro9DBSettings::kDefaultConnectTimeout;
}

bool TdmRPro9DBAccess::OpenWatched() {
  // SQLite has no watchdog and opens plainly. On ODBC, logins run one at a time under the shared
  // ConnectLock, and ConnectStarted and ConnectEnded bracket the open so the watchdog can find the
  // new connection's socket; ConnectEnded reports whether it did.
  if (!FWatchdog) return FDatabase.open();
  bool opened;
  bool watched;
  {
    const std::lock_guard<std::mutex> oneAtATime(TRPro9CallWatchdog::ConnectLock());
    FWatchdog->ConnectStarted();
    {
      // The driver's own login timeout comes first; this catches a login it does not cover.
      const TRPro9CallWatchdog::TCall call(FWatchdog.get(), ConnectTimeout());
      opened = FDatabase.open();
    }
    watched = FWatchdog->ConnectEnded();
  }
  // The connection is still used without the watched socket; only a warning goes to FOnWarning, or
  // to Qt's warning log when none is set.
  if (opened && !watched) {
    const QString text = QStringLiteral(
        "No socket of the new database connection was found, so QueryTimeout is not "
        "enforced on it: a database that stops answering may hold the run");
    if (FOnWarning)
      FOnWarning(text);
    else
      qWarning("%s", qUtf8Printable(text));
  }
  // An open that succeeded but was cut by the watchdog or a stop still counts as a failure.
  return opened && InterruptReason().isEmpty();
}

void TdmRPro9DBAccess::Disconnect() {
  {
    // Release and close run as a marked call so a close that hangs can be cut; the watchdog is
    // reset only after that scope ends, because the TCall holds its raw pointer.
    const auto call = MarkCall();
    ReleaseQueries();
    if (FDatabase.isValid()) FDatabase.close();
  }
  FWatchdog.reset();
}

void TdmRPro9DBAccess::RemoveConnection() {
  if (!FDatabase.isValid()) return;
  {
    const auto call = MarkCall();
    FDatabase.close();
  }
  FWatchdog.reset();
  // The member's handle is dropped before removeDatabase, since Qt expects no QSqlDatabase to
  // still refer to a connection it removes.
  FDatabase = QSqlDatabase();
  QSqlDatabase::removeDatabase(FConnectionName);
}

void TdmRPro9DBAccess::ReleaseQueries() {
  for (TRPro9Query* query : FQueries) query->Release();
}

void TdmRPro9DBAccess::AttachQuery(TRPro9Query* query) {
  // Attaching the same query twice keeps one entry; DetachQuery removes every entry of the query
  // and ignores one that was never attached.
  if (std::find(FQueries.begin(), FQueries.end(), query) == FQueries.end()) FQueries.push_back(query);
}

void TdmRPro9DBAccess::DetachQuery(TRPro9Query* query) {
  FQueries.erase(std::remove(FQueries.begin(), FQueries.end(), query), FQueries.end());
}

void TdmRPro9DBAccess::ApplyQueryTimeout(QSqlQuery& query) const {
  // Works only when the Qt result exposes a raw ODBC statement handle as a void pointer; otherwise
  // the timeout is skipped without error. ODBC takes an integer attribute by value in the pointer
  // argument, hence the cast of FQueryTimeout seconds.
  if (FDriver == TRPro9Driver::rdSQLite || !query.result()) return;
  const QVariant handle = query.result()->handle();
  if (!handle.isValid() || handle.metaType() != QMetaType::fromType<void*>()) return;
  SQLHANDLE statement = *static_cast<const SQLHANDLE*>(handle.constData());
  if (!statement) return;
  // A driver that cannot time out statements refuses the attribute; the statement then
  // runs without one, as it would anyway.
  SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(FQueryTimeout)),
                 0);
}

QString TdmRPro9DBAccess::MaskSecrets(const QString& text) const {
  // PWD or PASSWORD in a connection string is masked with its value up to the next ';', or a whole
  // braced value: "DSN=x;PWD={a;b};UID=u" becomes "DSN=x;PWD=********;UID=u". Then any occurrence
  // of the settings password or the service credential is masked wherever it appears; empty ones
  // are skipped.
  const QRegularExpression pwdPattern(QStringLiteral("\\b(PWD|PASSWORD)\\s*=\\s*(\\{[^}]*\\}|[^;]*)"),
                                      QRegularExpression::CaseInsensitiveOption);
  QString result = text;
  result.replace(pwdPattern, QStringLiteral("\\1=********"));
  if (FSettings && !FSettings->OraclePassword().isEmpty())
    result.replace(FSettings->OraclePassword(), QStringLiteral("********"));
  if (const auto credential = Platform::serviceCredential(Platform::kDatabasePasswordCredential);
      credential && !credential->isEmpty())
    result.replace(*credential, QStringLiteral("********"));
  return result;
}

// Run as a service with the password handed over by the service manager: that wins over
// the settings file's.
QString TdmRPro9DBAccess::DatabasePassword() const {
  return Platform::serviceCredential(Platform::kDatabasePasswordCredential).value_or(FSettings->OraclePassword());
}

QStringList TdmRPro9DBAccess::ClockStatements() const {
  const QString oracle = QStringLiteral("SELECT SYSDATE AS DB_NOW FROM DUAL");
  const QString standard = QStringLiteral("SELECT LOCALTIMESTAMP AS DB_NOW");
  if (FDriver == TRPro9Driver::rdSQLite) return {QStringLiteral("SELECT datetime('now', 'localtime') AS DB_NOW")};
  if (FDriver == TRPro9Driver::rdOracle) return {oracle};
  // ODBC: the data source names its database system.
  QString dbms;
  // SQL_DBMS_NAME is asked of the driver through the raw ODBC connection handle; when it cannot be
  // read, dbms stays empty and the two-statement fallback below applies.
  const QVariant handle = FDatabase.driver() ? FDatabase.driver()->handle() : QVariant();
  if (handle.isValid() && handle.metaType() == QMetaType::fromType<void*>()) {
    SQLHANDLE connection = *static_cast<const SQLHANDLE*>(handle.constData());
    SQLCHAR name[128] = {};
    SQLSMALLINT length = 0;
    if (connection && SQL_SUCCEEDED(SQLGetInfo(connection, SQL_DBMS_NAME, name, sizeof name, &length)))
      dbms = QString::fromLatin1(reinterpret_cast<const char*>(name)).trimmed();
  }
  if (dbms.contains(QLatin1String("Oracle"), Qt::CaseInsensitive)) return {oracle};
  if (dbms.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive))
    return {QStringLiteral("SELECT GETDATE() AS DB_NOW")};
  // PostgreSQL's LOCALTIMESTAMP first (orafce's SYSDATE there is in its own zone, UTC by default).
  return {standard, oracle};
}

TDateTime TdmRPro9DBAccess::DatabaseNow() {
  Connect();
  QString problem;
  // Each statement gets a fresh query. A missing row, a NULL or a date-time that is not positive
  // moves on to the next statement, keeping the last reason, which is thrown when none gives a
  // clock.
  for (const QString& statement : ClockStatements()) {
    try {
      TRPro9Query query(statement);
      query.SetConnection(this);
      query.Open();
      if (query.Eof()) throw ERPro9DBError(QStringLiteral("no row"));
      const TRPro9Field field = query.FieldByName(QStringLiteral("DB_NOW"));
      if (field.IsNull()) throw ERPro9DBError(QStringLiteral("no value"));
      const TDateTime now = field.AsDateTime();
      query.Close();
      if (now > 0) return now;
      problem = QStringLiteral("no value");
    } catch (const ERPro9DBError& error) {
      problem = error.Message();
      if (!Connected()) break;  // cut by a stop or the watchdog: no second try
    }
  }
  throw ERPro9DBError(QStringLiteral("Could not read the database's clock: ") + problem);
}
