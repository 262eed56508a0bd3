// The one connection to the Retail Pro 9 database that a consumer works through: its own
// settings object, the before-connect step, the connection test, and the timeouts that keep
// an unreachable database from hanging a run.
#pragma once

#include "framework/uDateTime.h"
#include "framework/uExceptions.h"
#include "rpro9/uRPro9CallWatchdog.h"
#include "rpro9/uRPro9DBSettings.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QSqlQuery;
class QThread;
class TRPro9Query;

// A database error: connect, statement or fetch. The text never holds the password.
class ERPro9DBError : public Exception {
  using Exception::Exception;
};

// Where the connection goes, from the "Driver" setting.
enum class TRPro9Driver { rdOracle, rdODBC, rdSQLite };

// Each instance owns one Qt SQL connection under a name of its own and must be used only on
// the thread that created it. Free it after the data modules and queries that use it.
class TdmRPro9DBAccess {
public:
  TdmRPro9DBAccess();
  ~TdmRPro9DBAccess();
  TdmRPro9DBAccess(const TdmRPro9DBAccess&) = delete;
  TdmRPro9DBAccess& operator=(const TdmRPro9DBAccess&) = delete;

  // Stored into the settings object (its AppDataPath and Configfilename).
  void SetAppDataPath(const QString& value);
  void SetAppIniFilename(const QString& value);

  TRPro9DBSettings* RPro9DBSettings() const { return FSettings.get(); }
  // Whether the settings are loaded from the INI file before each connect (true at first).
  bool ReloadSettings() const { return FReloadSettings; }
  void SetReloadSettings(bool value) { FReloadSettings = value; }

  // Opens the connection, notes whether it opened and closes it again. A connection that
  // is already open (queries are reading from it) is left open and counts as working.
  // Whatever fails (the settings, the driver, the login) is thrown as ERPro9DBError with
  // the reason, passwords masked.
  void CheckConnection();
  // CheckConnection as a truth value: true when it opened, ErrMsg then empty; otherwise
  // false with the reason in ErrMsg.
  bool TestConnect(QString& ErrMsg);
  // True at once when connected; otherwise TestConnect without its message.
  bool TestConnected();

  // Asked from another thread while a database call blocks: true (a stop of the run) ends
  // the call at once with an error and leaves the connection unusable. Set it before
  // connecting; it must be safe to call from any thread.
  void SetStopRequested(std::function<bool()> value) { FStopRequested = std::move(value); }
  // Receives warnings about the connection (on the connection's thread); may be empty.
  void SetOnWarning(std::function<void(const QString&)> value) { FOnWarning = std::move(value); }

  // --- for the data modules and their queries ---

  bool Connected() const;
  // Runs the before-connect step (reloading the settings when asked) and opens the
  // connection; does nothing when already open. Throws ERPro9DBError with the reason, or
  // the settings' own error when they cannot be loaded, and EProgrammingError when called
  // on another thread than the one that created the module.
  void Connect();
  // Closes the connection; queries bound to it are closed first.
  void Disconnect();
  // The open connection (invalid while closed).
  QSqlDatabase Connection() const { return FDatabase; }
  // The kind of the current (or last) connection.
  TRPro9Driver Driver() const { return FDriver; }
  // Counts successful opens, so a query can tell that its prepared statement belongs to an
  // earlier connection.
  int Generation() const { return FGeneration; }
  // Applies the statement timeout to a prepared statement (ODBC only; SQLite waits for
  // locks through its busy timeout instead).
  void ApplyQueryTimeout(QSqlQuery& query) const;
  // Seconds a statement may run (ODBC).
  int QueryTimeout() const { return FQueryTimeout; }
  // Marks a blocking call on the connection for as long as the returned object lives: a
  // call through ODBC that outlasts the statement timeout (a server that stopped
  // answering) or that is still waiting when a stop is requested has its connection cut,
  // so it returns with an error. Nothing for SQLite, whose calls never wait on a peer.
  TRPro9CallWatchdog::TCall MarkCall() const { return TRPro9CallWatchdog::TCall(FWatchdog.get(), FQueryTimeout); }
  // Why the connection was cut under a blocked call; empty when it was not.
  QString InterruptReason() const { return FWatchdog ? FWatchdog->CutReason() : QString(); }
  // The password to log in with: the service's credential when one was handed over.
  QString DatabasePassword() const;
  // The text with the password (and any PWD=... of a connection string) masked.
  QString MaskSecrets(const QString& text) const;

  // Queries register while bound, so closing or freeing the connection can release them.
  void AttachQuery(TRPro9Query* query);
  void DetachQuery(TRPro9Query* query);

  // The database's own local wall clock, in the zone of the dates it stores (Oracle
  // SYSDATE, PostgreSQL LOCALTIMESTAMP, SQLite's local time), read on this connection.
  // Connects first; throws ERPro9DBError when it cannot be read.
  TDateTime DatabaseNow();

  // The "Driver" setting as a kind; throws ERPro9DBError for an unknown name.
  static TRPro9Driver DriverFromName(const QString& name);

private:
  struct TConnectPlan;
  // The statements that read the clock, in the order to try them, for this connection.
  QStringList ClockStatements() const;
  TConnectPlan Plan() const;
  // Seconds allowed for logging in.
  int ConnectTimeout() const;
  void OpenPlanned(const TConnectPlan& plan);
  // Opens FDatabase, with the login watched on ODBC. False when it did not open or the
  // login was cut.
  bool OpenWatched();
  void ReleaseQueries();
  void RemoveConnection();

  std::unique_ptr<TRPro9DBSettings> FSettings;
  bool FReloadSettings = true;
  QString FConnectionName;
  QSqlDatabase FDatabase;
  TRPro9Driver FDriver = TRPro9Driver::rdOracle;
  int FGeneration = 0;
  int FQueryTimeout = TRPro9DBSettings::kDefaultQueryTimeout;
  std::vector<TRPro9Query*> FQueries;
  std::function<bool()> FStopRequested;
  std::function<void(const QString&)> FOnWarning;
  // Watches the calls of an ODBC connection while it is open (none for SQLite).
  std::unique_ptr<TRPro9CallWatchdog> FWatchdog;
  QThread* FOwnerThread;  // the only thread that may use the connection
};
