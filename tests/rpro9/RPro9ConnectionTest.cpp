// TdmRPro9DBAccess against real databases: the connection test, reconnecting, the settings
// reload, unreachable databases failing quickly with their reason, and no password in any text.
#include "framework/uIniFile.h"
#include "rpro9/demo/uRPro9DemoStore.h"
#include "rpro9/uRPro9Query.h"
#include "rpro9/udmRPro9DBCustomer.h"
#include "tests/rpro9/RPro9TestStore.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <csignal>
#include <thread>

namespace {

const QString kSection = QStringLiteral("RetailPro9DB");

// Connecting to an unreachable database must end well within this; the point is that a
// scheduled run never hangs, not how fast it fails.
constexpr qint64 kHangGuardMs = 20000;

class RPro9ConnectionTest : public ::testing::TestWithParam<TTestBackend> {
protected:
  void SetUp() override {
    FStore = std::make_unique<TRPro9TestStore>(GetParam());
    if (!FStore->Ready()) GTEST_SKIP() << "no " << FStore->Name().toStdString() << " test database";
  }
  std::unique_ptr<TRPro9TestStore> FStore;
};

TEST_P(RPro9ConnectionTest, TestConnectOpensAndClosesAgain) {
  auto db = FStore->NewConnection();
  QString message = QStringLiteral("untouched");
  EXPECT_TRUE(db->TestConnect(message));
  EXPECT_EQ(message, QString());
  EXPECT_FALSE(db->Connected());
  EXPECT_EQ(db->Generation(), 1);
  // A later TestConnected connects again.
  EXPECT_TRUE(db->TestConnected());
  EXPECT_EQ(db->Generation(), 2);
  EXPECT_FALSE(db->Connected());
}

TEST_P(RPro9ConnectionTest, AQueryKeepsTheConnectionOpenAndTestConnectedAnswersAtOnce) {
  auto db = FStore->NewConnection();
  TdmRPro9DBCustomer customers;
  customers.SetRPro9DB(db.get());
  customers.OpenCustomerData(TCustDataFilterRec());
  ASSERT_TRUE(customers.qryCustomerData().Active());
  const int generation = db->Generation();
  EXPECT_TRUE(db->Connected());
  EXPECT_TRUE(db->TestConnected());
  QString message;
  EXPECT_TRUE(db->TestConnect(message));
  EXPECT_EQ(db->Generation(), generation);
  EXPECT_TRUE(db->Connected());
  EXPECT_TRUE(customers.qryCustomerData().Active());
  EXPECT_FALSE(customers.qryCustomerData().Eof());
}

TEST_P(RPro9ConnectionTest, SettingsAreReloadedBeforeEachConnectUnlessSwitchedOff) {
  auto db = FStore->NewConnection();
  ASSERT_TRUE(db->TestConnected());
  // Host, port and the local switch never decide where the connection goes.
  TIniFile ini(FStore->IniFile());
  ini.WriteString(kSection, QStringLiteral("OracelHost"), QStringLiteral("nowhere.invalid"));
  ini.WriteInteger(kSection, QStringLiteral("OraclePort"), 1);
  ini.WriteBool(kSection, QStringLiteral("OracleLocal"), false);
  EXPECT_TRUE(db->TestConnected());

  const QString goodDatabase = ini.ReadString(kSection, QStringLiteral("Database"), QString());
  ini.WriteString(kSection, QStringLiteral("Driver"), QStringLiteral("SQLite"));
  ini.WriteString(kSection, QStringLiteral("Database"), FStore->DataDir() + QStringLiteral("/gone.db"));
  db->SetReloadSettings(false);
  EXPECT_TRUE(db->TestConnected()) << "the loaded settings are used without reading the file";
  db->SetReloadSettings(true);
  QString message;
  EXPECT_FALSE(db->TestConnect(message));
  EXPECT_TRUE(message.contains(QStringLiteral("gone.db"))) << message.toStdString();
}

TEST_P(RPro9ConnectionTest, FreeingTheModuleRemovesItsConnection) {
  const QStringList before = QSqlDatabase::connectionNames();
  {
    auto db = FStore->NewConnection();
    TdmRPro9DBCustomer customers;
    customers.SetRPro9DB(db.get());
    customers.OpenCustomerData(TCustDataFilterRec());
    EXPECT_EQ(QSqlDatabase::connectionNames().size(), before.size() + 1);
    // The data module is freed after the connection here: its queries must survive that.
    db.reset();
    EXPECT_FALSE(customers.qryCustomerData().Active());
  }
  EXPECT_EQ(QSqlDatabase::connectionNames(), before);
}

TEST_P(RPro9ConnectionTest, ModulesOnTwoThreadsReadAtTheSameTime) {
  std::atomic<int> rows[2] = {0, 0};
  auto work = [&](int slot) {
    auto db = FStore->NewConnection();
    TdmRPro9DBCustomer customers;
    customers.SetRPro9DB(db.get());
    for (int round = 0; round < 5; ++round) {
      customers.OpenCustomerData(TCustDataFilterRec());
      for (; !customers.qryCustomerData().Eof(); customers.qryCustomerData().Next()) {
        auto address =
            customers.GetCustAddress(customers.qryCustomerData().FieldByName(QStringLiteral("CUST_SID")).AsString(), 1);
        ++rows[slot];
      }
      customers.CloseCustomerData();
    }
  };
  std::thread other(work, 0);
  work(1);
  other.join();
  EXPECT_EQ(rows[0].load(), rows[1].load());
  EXPECT_EQ(rows[0].load(), 5 * 7);  // the seven customers of subsidiary 1, five times
}

// A connection belongs to the thread that created it; another thread is refused, not
// allowed to share it.
TEST(RPro9ThreadTest, AnotherThreadCannotUseTheConnection) {
  TRPro9TestStore store(TTestBackend::tbSQLite);
  ASSERT_TRUE(store.Ready());
  auto db = store.NewConnection();
  QString message;
  bool connected = true;
  std::thread other([&] { connected = db->TestConnect(message); });
  other.join();
  EXPECT_FALSE(connected);
  EXPECT_TRUE(message.contains(QStringLiteral("another thread"))) << message.toStdString();
  EXPECT_TRUE(db->TestConnect(message)) << message.toStdString();
}

// A statement that runs longer than "QueryTimeout" is cancelled by the server and reported,
// so a stuck database cannot hold a run forever.
TEST(RPro9QueryTimeoutTest, ALongStatementFailsWithItsReason) {
  TRPro9TestStore store(TTestBackend::tbPostgreSQL);
  if (!store.Ready()) GTEST_SKIP() << "no PostgreSQL test database";
  TIniFile(store.IniFile()).WriteInteger(kSection, QStringLiteral("QueryTimeout"), 1);
  auto db = store.NewConnection();
  TRPro9Query slow(QStringLiteral("SELECT pg_sleep(4) AS slept"));
  slow.SetConnection(db.get());
  QElapsedTimer timer;
  timer.start();
  try {
    slow.Open();
    ADD_FAILURE() << "the statement was not cancelled";
  } catch (const ERPro9DBError& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("statement timeout"))) << e.Message().toStdString();
  }
  EXPECT_LT(timer.elapsed(), 3900) << "cancelled before the statement ended by itself";
  EXPECT_FALSE(slow.Active());
  // The connection stays usable.
  TRPro9Query quick(QStringLiteral("SELECT 1 AS one"));
  quick.SetConnection(db.get());
  quick.Open();
  EXPECT_EQ(quick.FieldByName(QStringLiteral("ONE")).AsInteger(), 1);
}

// The watchdog of a connection cuts only that connection's sockets. Connection A logs in
// over a slow link (a delaying proxy) while connection B connects directly, so B's socket
// opens during A's login; then the link freezes, A's call runs past its QueryTimeout and
// is cut, while B's longer statement, running at the same time, must finish.
TEST(RPro9WatchdogTest, ACutConnectionLeavesAnotherConnectionAlone) {
  TRPro9TestStore store(TTestBackend::tbPostgreSQL);
  if (!store.Ready()) GTEST_SKIP() << "no PostgreSQL test database";
  QProcess proxy;
  proxy.start(QStringLiteral("/usr/bin/python3"),
              {TestSupport::sourceDir() + QStringLiteral("/tests/support/delayproxy.py"), QStringLiteral("0"),
               QString::number(TestSupport::postgres().Port), QStringLiteral("150")});
  ASSERT_TRUE(proxy.waitForStarted());
  while (!proxy.canReadLine()) ASSERT_TRUE(proxy.waitForReadyRead(10000));
  const QString ready = QString::fromUtf8(proxy.readLine()).trimmed();
  ASSERT_TRUE(ready.startsWith(QStringLiteral("ready "))) << ready.toStdString();
  const QString proxyPort = ready.mid(6);
  const auto pid = static_cast<pid_t>(proxy.processId());
  struct TThaw {
    pid_t Pid;
    ~TThaw() { ::kill(Pid, SIGCONT); }
  } thaw{pid};

  // A's own settings: the slow link, a short statement limit.
  QTemporaryDir slowDir;
  const QString slowIni = slowDir.filePath(QStringLiteral("quayhost.ini"));
  QFile::copy(store.IniFile(), slowIni);
  TIniFile(slowIni).WriteString(kSection, QStringLiteral("Database"),
                                TRPro9TestStore::PostgresConnectionString(store.Schema())
                                    .replace(QStringLiteral("PORT=%1;").arg(TestSupport::postgres().Port),
                                             QStringLiteral("PORT=%1;").arg(proxyPort)));
  TIniFile(slowIni).WriteInteger(kSection, QStringLiteral("QueryTimeout"), 1);

  std::atomic<int> phase{0};  // 1: A is connected, 2: A may call, -1: A could not connect
  QString slowError;
  std::thread slow([&] {
    TdmRPro9DBAccess db;
    db.SetAppDataPath(slowDir.path());
    db.SetAppIniFilename(slowIni);
    try {
      db.Connect();
    } catch (const std::exception& error) {
      slowError = QString::fromUtf8(error.what());
      phase = -1;
      return;
    }
    phase = 1;
    while (phase.load() != 2) QThread::msleep(10);
    TRPro9Query query(QStringLiteral("SELECT 1 AS one"));
    query.SetConnection(&db);
    try {
      query.Open();
      slowError = QStringLiteral("the call over the frozen link returned");
    } catch (const ERPro9DBError& error) {
      slowError = error.Message();
    }
  });
  QThread::msleep(300);  // A is logging in over the slow link now
  auto fast = store.NewConnection();
  QString fastError;
  try {
    fast->Connect();
  } catch (const std::exception& error) {
    fastError = QString::fromUtf8(error.what());
  }
  QElapsedTimer patience;
  patience.start();
  while (phase.load() == 0 && patience.elapsed() < kHangGuardMs) QThread::msleep(10);
  if (phase.load() != 1 || !fastError.isEmpty()) {
    phase = 2;
    slow.join();
    ASSERT_TRUE(fastError.isEmpty()) << fastError.toStdString();
    FAIL() << "the slow connection did not open: " << slowError.toStdString();
  }
  ::kill(pid, SIGSTOP);
  phase = 2;
  TRPro9Query longer(QStringLiteral("SELECT pg_sleep(3) AS slept"));
  longer.SetConnection(fast.get());
  try {
    longer.Open();
  } catch (const ERPro9DBError& error) {
    fastError = error.Message();
  }
  slow.join();
  EXPECT_TRUE(slowError.contains(QStringLiteral("did not answer within 1 seconds"))) << slowError.toStdString();
  EXPECT_TRUE(fastError.isEmpty()) << "the other connection was cut: " << fastError.toStdString();
  EXPECT_TRUE(fast->InterruptReason().isEmpty());
  ::kill(pid, SIGCONT);
  proxy.kill();
  proxy.waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(Backends, RPro9ConnectionTest,
                         ::testing::Values(TTestBackend::tbSQLite, TTestBackend::tbPostgreSQL), BackendName);

// ---------------------------------------------------------------------------------------
// Databases that cannot be reached, each given by an INI file.

class RPro9UnreachableTest : public ::testing::Test {
protected:
  QString Ini() const { return FDir.filePath(QStringLiteral("quayhost.ini")); }
  // TestConnect with these keys in [RetailPro9DB]; returns the message.
  QString Fails(const QList<QPair<QString, QString>>& keys) {
    QFile::remove(Ini());
    TIniFile ini(Ini());
    for (const auto& [key, value] : keys) ini.WriteString(kSection, key, value);
    TdmRPro9DBAccess db;
    db.SetAppDataPath(FDir.path());
    db.SetAppIniFilename(Ini());
    QString message;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(db.TestConnect(message));
    EXPECT_LT(timer.elapsed(), kHangGuardMs);
    EXPECT_FALSE(db.Connected());
    EXPECT_FALSE(message.isEmpty());
    return message;
  }
  static int ClosedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return port;
  }
  QTemporaryDir FDir;
};

TEST_F(RPro9UnreachableTest, EachUnreachableDatabaseGivesItsReason) {
  QTcpServer silent;  // accepts connections (the kernel does) and never answers
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  const TestSupport::TServer pg = TestSupport::postgres();
  auto pgAt = [&](int port) {
    return QStringLiteral("DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=%1;DATABASE=rprotest").arg(port);
  };
  struct Case {
    const char* Name;
    QList<QPair<QString, QString>> Keys;
    QString Expected;  // a part of the message
  };
  const Case cases[] = {
      {"closed port",
       {{"Driver", "ODBC"},
        {"Database", pgAt(ClosedPort())},
        {"OracleUsername", pg.User},
        {"OraclePassword", pg.Password}},
       QStringLiteral("Connection refused")},
      {"server that never answers",
       {{"Driver", "ODBC"}, {"Database", pgAt(silent.serverPort())}, {"ConnectTimeout", "2"}},
       QStringLiteral("timeout expired")},
      {"missing SQLite file",
       {{"Driver", "SQLite"}, {"Database", FDir.filePath(QStringLiteral("nostore.db"))}},
       QStringLiteral("the SQLite file \"%1\" does not exist").arg(FDir.filePath(QStringLiteral("nostore.db")))},
      {"missing ODBC data source",
       {{"Driver", "ODBC"}, {"Database", "NoSuchDataSource"}},
       QStringLiteral("Data source name not found")},
      {"Oracle data source not set up here", {}, QStringLiteral("ODBC data source \"RPROODS\"")},
      {"ODBC without a data source", {{"Driver", "ODBC"}}, QStringLiteral("No ODBC data source given")},
      {"unknown driver", {{"Driver", "Sybase"}}, QStringLiteral("Unknown database driver \"Sybase\"")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString message = Fails(c.Keys);
    EXPECT_TRUE(message.contains(c.Expected)) << message.toStdString();
  }
  EXPECT_FALSE(QFile::exists(FDir.filePath(QStringLiteral("nostore.db")))) << "a missing store must not be created";
}

TEST_F(RPro9UnreachableTest, WithoutAnIniFileNameTheLoadErrorIsTheReason) {
  TdmRPro9DBAccess db;
  QString message;
  EXPECT_FALSE(db.TestConnect(message));
  EXPECT_EQ(message, QStringLiteral("Load: Did not set configuration filename: TRPro9DBSettings"));
  EXPECT_FALSE(db.TestConnected());
}

TEST_F(RPro9UnreachableTest, NoPasswordInAnyMessage) {
  if (!TestSupport::serverUp(TestSupport::postgres(), "PostgreSQL")) GTEST_SKIP();
  const QString secret = QStringLiteral("Wr0ng-Secret");
  const QString base = TRPro9TestStore::PostgresConnectionString(QString());
  // A wrong password from the settings, and one written into the connection string itself.
  QString message =
      Fails({{"Driver", "ODBC"}, {"Database", base}, {"OracleUsername", "rpro"}, {"OraclePassword", secret}});
  EXPECT_TRUE(message.contains(QStringLiteral("password authentication failed"))) << message.toStdString();
  EXPECT_FALSE(message.contains(secret)) << message.toStdString();
  message = Fails(
      {{"Driver", "ODBC"}, {"Database", base + QStringLiteral(";UID=rpro;PWD=") + secret}, {"OraclePassword", ""}});
  EXPECT_FALSE(message.contains(secret)) << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("PWD=********"))) << message.toStdString();
}

}  // namespace
