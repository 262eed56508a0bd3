// A database server that stops answering in the middle of a run: the server process that
// serves the export's connection is frozen with SIGSTOP, so the connection stays open and
// nothing ever arrives on it (the rest of the server, which other tests use, goes on).
// The real program, unattended, against the loopback PostgreSQL through ODBC must end on
// its own within the query timeout, or at once on a termination request, with nothing
// recorded as exported.
#include "framework/uIniFile.h"
#include "tests/export/ExportSandbox.h"
#include "tests/rpro9/RPro9TestStore.h"
#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <csignal>
#include <cstdio>

namespace {

// Long enough for any run to notice a stop or a timeout; a run still going then hangs.
constexpr int kHangMs = 60000;
const QString kWatermark = QStringLiteral("2020-01-01T00:00:00+00:00");

// A connection of the test's own that holds the store's address table locked, so the
// export's address lookup waits inside the database, where the freeze then catches it.
class TAddressLock {
public:
  explicit TAddressLock(const TRPro9TestStore& store) : FName(QStringLiteral("frozen-db-lock")) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), FName);
    db.setDatabaseName(TRPro9TestStore::PostgresConnectionString(store.Schema()));
    db.setUserName(TestSupport::postgres().User);
    db.setPassword(TestSupport::postgres().Password);
    if (!db.open()) {
      ADD_FAILURE() << db.lastError().text().toStdString();
      return;
    }
    QSqlQuery lock(db);
    FLocked = db.transaction() &&
              lock.exec(QStringLiteral("LOCK TABLE %1.cust_address_v IN ACCESS EXCLUSIVE MODE").arg(store.Schema()));
    if (!FLocked) ADD_FAILURE() << lock.lastError().text().toStdString();
  }
  ~TAddressLock() {
    {
      QSqlDatabase db = QSqlDatabase::database(FName, false);
      if (db.isOpen()) db.rollback();
      db.close();
    }
    QSqlDatabase::removeDatabase(FName);
  }
  bool Locked() const { return FLocked; }
  // The server process of a session that waits for this lock (not another test's); 0 while
  // there is none.
  qint64 WaitingServerProcess() const {
    QSqlQuery waiting(QSqlDatabase::database(FName, false));
    // Inside the lock's transaction the activity view keeps its first snapshot.
    if (!waiting.exec(QStringLiteral("SELECT pg_stat_clear_snapshot()")) ||
        !waiting.exec(QStringLiteral("SELECT pid FROM pg_stat_activity "
                                     "WHERE pg_backend_pid() = ANY(pg_blocking_pids(pid))")) ||
        !waiting.next())
      return 0;
    return waiting.value(0).toLongLong();
  }

private:
  QString FName;
  bool FLocked = false;
};

class ExportFrozenDatabaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!FStore.Ready()) GTEST_SKIP();
    const TIniFile storeIni(FStore.IniFile());
    for (const QString& key : storeIni.ReadSection("RetailPro9DB"))
      FBox.SetIni("RetailPro9DB", key, storeIni.ReadString("RetailPro9DB", key, QString()));
    FBox.SetIni("RetailPro9DB", "SBSNum", "1");
    FBox.SetIni("CustomerFileExport", "LastExportDateTime", kWatermark);
  }
  void TearDown() override { Thaw(); }

  // Starts the customer export and freezes the server process of its connection once the
  // export waits in it.
  bool StartAndFreeze(TAddressLock& lock) {
    if (!lock.Locked()) return false;
    FProgram.setProcessEnvironment(FBox.ProgramEnvironment());
    FProgram.setProcessChannelMode(QProcess::MergedChannels);
    FProgram.start(FBox.ProgramFile(), {QStringLiteral("-ExportCustomers")});
    if (!FProgram.waitForStarted()) return false;
    QDeadlineTimer patience(kHangMs);
    qint64 server = 0;
    while ((server = lock.WaitingServerProcess()) == 0) {
      if (patience.hasExpired() || FProgram.waitForFinished(50)) {
        ADD_FAILURE() << "the export never reached the address lookup: " << FProgram.readAll().toStdString();
        return false;
      }
    }
    if (::kill(static_cast<pid_t>(server), SIGSTOP) != 0) return false;
    FFrozenServer = server;
    FFrozen.start();
    return true;
  }
  void Thaw() {
    if (FFrozenServer > 0) ::kill(static_cast<pid_t>(FFrozenServer), SIGCONT);
    FFrozenServer = 0;
  }

  // Waits for the program's end and thaws the server; the program's output, or empty when
  // it hung (it is then killed).
  QString Finish() {
    const bool ended = FProgram.waitForFinished(kHangMs);
    const qint64 took = FFrozen.elapsed();
    Thaw();
    if (!ended) {
      ADD_FAILURE() << "the run hung on the frozen database";
      FProgram.kill();
      FProgram.waitForFinished();
      return QString();
    }
    std::printf("run ended %lld ms after the database froze\n", static_cast<long long>(took));
    RecordProperty("MsAfterFreeze", std::to_string(took));
    return QString::fromUtf8(FProgram.readAll());
  }

  // Nothing was taken as exported: no file waits for delivery, the watermark stays.
  void ExpectNothingRecorded(const QString& output) {
    EXPECT_EQ(FBox.Ini("CustomerFileExport", "LastExportDateTime"), kWatermark) << output.toStdString();
    EXPECT_TRUE(TExportSandbox::Files(FBox.ExportFolder(), "*.csv").isEmpty());
    EXPECT_TRUE(TExportSandbox::Files(FBox.ArchiveFolder(), "*").isEmpty());
  }

  TRPro9TestStore FStore{TTestBackend::tbPostgreSQL};
  TExportSandbox FBox;
  QProcess FProgram;
  QElapsedTimer FFrozen;
  qint64 FFrozenServer = 0;
};

TEST_F(ExportFrozenDatabaseTest, QueryTimeoutEndsTheRunAborted) {
  FBox.SetIni("RetailPro9DB", "QueryTimeout", "2");
  TAddressLock lock(FStore);
  ASSERT_TRUE(StartAndFreeze(lock));
  const QString output = Finish();
  EXPECT_EQ(FProgram.exitCode(), 1) << output.toStdString();
  const QStringList aborted = LinesWith(output, "ABORTED: ");
  ASSERT_EQ(aborted.size(), 1) << output.toStdString();
  EXPECT_TRUE(aborted[0].contains("the database did not answer within 2 seconds")) << aborted[0].toStdString();
  ExpectNothingRecorded(output);
}

TEST_F(ExportFrozenDatabaseTest, TerminationRequestEndsTheRunAtOnce) {
  // A timeout far beyond the test's patience: only the stop can end the wait.
  FBox.SetIni("RetailPro9DB", "QueryTimeout", "600");
  TAddressLock lock(FStore);
  ASSERT_TRUE(StartAndFreeze(lock));
  FProgram.terminate();
  const QString output = Finish();
  EXPECT_EQ(FProgram.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(FProgram.exitCode(), 1) << output.toStdString();
  EXPECT_EQ(LinesWith(output, "Termination requested: stopping the run").size(), 1) << output.toStdString();
  EXPECT_EQ(LinesWith(output, "CANCELED").size(), 1) << output.toStdString();
  EXPECT_TRUE(LinesWith(output, "ABORTED").isEmpty()) << output.toStdString();
  ExpectNothingRecorded(output);
}

}  // namespace
