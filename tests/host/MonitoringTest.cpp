// What reaches monitoring without anyone reading a log: the pings to a check's URL (a
// loopback receiver records them), the Prometheus text file, and the journal's
// priorities on standard output, from the real program run the way a scheduler runs it.
#include "framework/uPlatform.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace HostTest;

namespace {

const QString kPassword = QStringLiteral("Pw-never-sent-7731");
const QString kAbortReason = QStringLiteral("FTP Problem: the server refused the upload");

struct TPing {
  QString Path;
  QString Body;
};

// The receiver of pingreceiver.py, its requests read back from its log.
class TPingReceiver {
public:
  explicit TPingReceiver(bool hang = false) {
    FProcess.start(QStringLiteral("/usr/bin/python3"),
                   {TestSupport::sourceDir() + QStringLiteral("/tests/support/pingreceiver.py"), LogFile(),
                    hang ? QStringLiteral("--hang") : QString()});
    if (FProcess.waitForReadyRead(10000)) FPort = FProcess.readLine().trimmed().toInt();
  }
  ~TPingReceiver() { Stop(); }
  // Ends the receiver: nobody listens on its port any more.
  void Stop() {
    FProcess.kill();
    FProcess.waitForFinished();
  }
  int Port() const { return FPort; }
  QString Url() const { return QStringLiteral("http://127.0.0.1:%1/ping/check-42").arg(FPort); }
  QString LogFile() const { return FDir.filePath(QStringLiteral("pings.jsonl")); }
  std::vector<TPing> Pings() const {
    std::vector<TPing> pings;
    for (const QByteArray& line : TestSupport::readFile(LogFile()).split('\n')) {
      if (line.trimmed().isEmpty()) continue;
      const QJsonObject o = QJsonDocument::fromJson(line).object();
      EXPECT_EQ(o.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
      pings.push_back({o.value(QStringLiteral("path")).toString(), o.value(QStringLiteral("body")).toString()});
    }
    return pings;
  }

private:
  QTemporaryDir FDir;
  QProcess FProcess;
  int FPort = 0;
};

class MonitoringTest : public ::testing::Test {
protected:
  void SetUp() override {
    FSandbox.CopyProgram();
    FSandbox.SetIni(QStringLiteral("TestAlpha"), QStringLiteral("Records"), QStringLiteral("5"));
    // Log lines that a ping must never carry, and a password it must never carry.
    FSandbox.SetIni(QStringLiteral("TestAlpha"), QStringLiteral("Warnings"), QStringLiteral("1"));
    FSandbox.SetIni(QStringLiteral("TestAlpha"), QStringLiteral("Errors"), QStringLiteral("1"));
    FSandbox.SetIni(QStringLiteral("FTP"), QStringLiteral("Password"), kPassword);
    FSandbox.SetIni(QStringLiteral("Monitoring"), QStringLiteral("MetricsFile"), QStringLiteral("quayhost.prom"));
  }
  // The program with extra variables (and without the caller's journal or credentials).
  int Run(const QStringList& arguments, const QStringList& variables = {}, QString* output = nullptr) {
    QProcess process;
    QProcessEnvironment environment = FSandbox.ProgramEnvironment();
    environment.remove(QStringLiteral("JOURNAL_STREAM"));
    environment.remove(QStringLiteral("CREDENTIALS_DIRECTORY"));
    for (const QString& variable : variables)
      environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(environment);
    process.start(FSandbox.ProgramFile(), arguments);
    if (!process.waitForStarted(10000) || !process.waitForFinished(120000)) return -1;
    if (output) *output = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }
  QString Metrics() const { return QString::fromUtf8(TestSupport::readFile(FSandbox.DataFile("quayhost.prom"))); }

  TSandbox FSandbox;
};

// The run ends as each case says; the receiver sees the pings of that outcome, with the
// exit code and a summary, and never a log line or a password.
TEST_F(MonitoringTest, PingsTellTheCheckHowEachRunEnded) {
  struct TCase {
    const char* Name;
    bool Abort;
    bool LockHeld;
    int ExitCode;
    QStringList Paths;
    QStringList BodyHas;
    QString MetricsLine;
  };
  const QString base = QStringLiteral("/ping/check-42");
  const std::vector<TCase> cases = {
      {"a good run",
       false,
       false,
       0,
       {base + "/start", base},
       {"Export Alphas: FINISHED, 0 records exported, 0 files written, 0 delivered"},
       R"(quayhost_last_run_success{data_folder="%1",integration="Export Alphas"} 1)"},
      {"a failed run",
       true,
       false,
       1,
       {base + "/start", base + "/fail"},
       {"exit code 1\n", "Export Alphas: ABORTED", "Reason: " + kAbortReason},
       R"(quayhost_last_run_success{data_folder="%1",integration="Export Alphas"} 0)"},
      {"a refused run",
       false,
       true,
       1,
       {base + "/fail"},
       {"exit code 1\n", "-TestAlpha: REFUSED", "Refused: another process holds the data folder"},
       R"(quayhost_run_refused{data_folder="%1",integration="-TestAlpha"} 1)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPingReceiver receiver;
    ASSERT_GT(receiver.Port(), 0);
    FSandbox.SetIni(QStringLiteral("TestAlpha"), QStringLiteral("Abort"), c.Abort ? "True" : "False");
    FSandbox.SetIni(QStringLiteral("TestAlpha"), QStringLiteral("AbortMessage"), kAbortReason);
    FSandbox.SetIni(QStringLiteral("Monitoring"), QStringLiteral("PingUrl"), receiver.Url());
    std::unique_ptr<Platform::TFileLock> lock;
    if (c.LockHeld) lock = Platform::TFileLock::tryAcquire(FSandbox.DataFile("quayhost.lock"));
    EXPECT_EQ(Run({QStringLiteral("-TestAlpha")}), c.ExitCode);
    lock.reset();
    const std::vector<TPing> pings = receiver.Pings();
    QStringList paths;
    for (const TPing& ping : pings) paths << ping.Path;
    EXPECT_EQ(paths, c.Paths);
    const QString last = pings.empty() ? QString() : pings.back().Body;
    for (const QString& needle : c.BodyHas) EXPECT_TRUE(last.contains(needle)) << qPrintable(needle + " in " + last);
    for (const TPing& ping : pings) {
      EXPECT_FALSE(ping.Body.contains(kPassword));
      EXPECT_FALSE(ping.Body.contains(QStringLiteral("Test warning")) || ping.Body.contains("Test error") ||
                   ping.Body.contains(QStringLiteral("Processing")))
          << "a log line in " << qPrintable(ping.Body);
    }
    EXPECT_TRUE(Metrics().contains(QString(c.MetricsLine).arg(FSandbox.DataFolder()))) << qPrintable(Metrics());
    // The URL is the check's secret: never in the log.
    EXPECT_FALSE(FSandbox.ReadLog(QStringLiteral("main")).contains(QStringLiteral("check-42")));
  }
}

// A receiver that takes the connection and never answers, or one that is not there,
// costs a run at most the ping's timeout per ping and never its outcome.
TEST_F(MonitoringTest, AReceiverThatHangsOrRefusesNeverChangesTheRun) {
  TPingReceiver hanging(true);
  ASSERT_GT(hanging.Port(), 0);
  TPingReceiver closed;
  closed.Stop();
  const QString closedUrl = closed.Url();
  struct TCase {
    const char* Name;
    QString Url;
  };
  for (const TCase& c : std::vector<TCase>{{"never answers", hanging.Url()}, {"refuses", closedUrl}}) {
    SCOPED_TRACE(c.Name);
    FSandbox.SetIni(QStringLiteral("Monitoring"), QStringLiteral("PingUrl"), c.Url);
    FSandbox.SetIni(QStringLiteral("Monitoring"), QStringLiteral("PingTimeout"), QStringLiteral("2"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Run({QStringLiteral("-TestAlpha")}), 0);
    // Two pings of at most 2 s each; the rest is a generous allowance for a busy machine.
    EXPECT_LT(clock.elapsed(), 60000);
    EXPECT_EQ(LinesWith(FSandbox.ReadLog(QStringLiteral("main")), QStringLiteral("The monitoring ping (start) was not "
                                                                                 "delivered"))
                  .size(),
              1);
    QFile::remove(FSandbox.LogFile(QStringLiteral("main")));
  }
  EXPECT_EQ(hanging.Pings().size(), 2u) << "the start and the success reached the hanging receiver";
}

// A service credential wins over the settings file's URL, as it does for the passwords.
TEST_F(MonitoringTest, TheServiceCredentialHoldsThePingUrl) {
  TPingReceiver receiver;
  ASSERT_GT(receiver.Port(), 0);
  FSandbox.SetIni(QStringLiteral("Monitoring"), QStringLiteral("PingUrl"), QStringLiteral("http://127.0.0.1:9/x"));
  QTemporaryDir credentials;
  TestSupport::writeFile(credentials.filePath(QStringLiteral("ping-url")), receiver.Url().toUtf8() + "\n");
  EXPECT_EQ(Run({QStringLiteral("-TestAlpha")}, {QStringLiteral("CREDENTIALS_DIRECTORY=") + credentials.path()}), 0);
  EXPECT_EQ(receiver.Pings().size(), 2u);
  EXPECT_TRUE(LinesWith(FSandbox.ReadLog(QStringLiteral("main")), QStringLiteral("monitoring ping")).isEmpty());
}

// The text file passes the Prometheus format's checks (promtool and the client library's
// parser), replaces itself whole and may be read by the node exporter's user; a dry run
// leaves it and the check alone.
TEST_F(MonitoringTest, TheMetricsFilePassesPrometheusChecks) {
  ASSERT_EQ(Run({QStringLiteral("-TestAlpha"), QStringLiteral("-TestBeta")}), 0);
  const QString file = FSandbox.DataFile("quayhost.prom");
  EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther), QFileDevice::ReadOther);
  const QString text = Metrics();
  for (const char* family : {"quayhost_last_run_success", "quayhost_last_run_start_timestamp_seconds",
                             "quayhost_last_run_end_timestamp_seconds", "quayhost_last_run_duration_seconds",
                             "quayhost_last_success_timestamp_seconds", "quayhost_last_run_exported_records",
                             "quayhost_last_run_delivered_files", "quayhost_last_run_sent_bytes"})
    EXPECT_TRUE(text.contains(QStringLiteral("# TYPE %1 gauge\n").arg(QLatin1String(family)))) << family;
  EXPECT_TRUE(
      text.contains(QStringLiteral(R"(quayhost_last_run_exported_records{data_folder="%1",integration="Beta Tool"} 0)")
                        .arg(FSandbox.DataFolder())));
  EXPECT_EQ(QDir(FSandbox.DataFolder()).entryList({QStringLiteral("*.prom*")}, QDir::Files),
            QStringList{QStringLiteral("quayhost.prom")})
      << "no temporary file left";

  QProcess parser;
  parser.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import sys\nfrom prometheus_client.parser import text_string_to_metric_families as p\n"
                               "print(len(list(p(open(sys.argv[1]).read()))))"),
                file});
  ASSERT_TRUE(parser.waitForFinished(30000));
  EXPECT_EQ(parser.exitCode(), 0) << parser.readAllStandardError().toStdString();
  EXPECT_EQ(parser.readAllStandardOutput().trimmed(), "8");
  // scripts/install-deps.sh unpacks promtool from Debian's package, without the server.
  QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
  if (promtool.isEmpty())
    promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"),
                                              {QStringLiteral("/var/cache/quayhost-test/prometheus/usr/bin")});
  if (promtool.isEmpty() && qEnvironmentVariableIsSet("QH_REQUIRE_SERVERS"))
    ADD_FAILURE() << "promtool is missing: run scripts/install-deps.sh";
  if (!promtool.isEmpty()) {
    QProcess check;
    check.setStandardInputFile(file);
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
    EXPECT_EQ(check.readAll().trimmed(), QByteArray()) << "promtool has no remark";
  }

  const QByteArray before = TestSupport::readFile(file);
  TPingReceiver receiver;
  FSandbox.SetIni(QStringLiteral("Monitoring"), QStringLiteral("PingUrl"), receiver.Url());
  ASSERT_EQ(Run({QStringLiteral("--dry-run"), QStringLiteral("-TestAlpha")}), 0);
  EXPECT_EQ(receiver.Pings().size(), 0u) << "a dry run is no scheduled run";
  EXPECT_FALSE(TestSupport::readFile(file).contains("dry run"));
  EXPECT_EQ(before.count("quayhost_last_run_success{"),
            TestSupport::readFile(file).count("quayhost_last_run_success{"));
}

// In the journal (JOURNAL_STREAM names standard output) each line starts with its
// priority, so `journalctl -p err` finds the failures; anywhere else lines stay as they were.
TEST_F(MonitoringTest, StandardOutputCarriesTheJournalsPrioritiesOnlyInTheJournal) {
  struct TCase {
    const char* Name;
    QString Stream;  // "self": the stream the program's standard output is
    bool Prefixed;
  };
  for (const TCase& c :
       std::vector<TCase>{{"journal", "self", true}, {"no journal", "", false}, {"another stream", "0:1", false}}) {
    SCOPED_TRACE(c.Name);
    QTemporaryDir dir;
    const QString outFile = dir.filePath(QStringLiteral("out.txt"));
    TestSupport::writeFile(outFile, QByteArray());
    QString stream = c.Stream;
    if (stream == QLatin1String("self")) {
      struct stat info {};
      ASSERT_EQ(::stat(QFile::encodeName(outFile).constData(), &info), 0);
      stream =
          QStringLiteral("%1:%2").arg(static_cast<qulonglong>(info.st_dev)).arg(static_cast<qulonglong>(info.st_ino));
    }
    QProcess process;
    QProcessEnvironment environment = FSandbox.ProgramEnvironment();
    environment.remove(QStringLiteral("JOURNAL_STREAM"));
    if (!stream.isEmpty()) environment.insert(QStringLiteral("JOURNAL_STREAM"), stream);
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(outFile);
    process.start(FSandbox.ProgramFile(), {QStringLiteral("-TestAlpha")});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString output = QString::fromUtf8(TestSupport::readFile(outFile));
    for (const auto& [level, prefix] : std::vector<std::pair<QString, QString>>{
             {"[ERROR     ]", "<3>"}, {"[WARNING   ]", "<4>"}, {"[INFO      ]", "<6>"}}) {
      const QStringList lines = LinesWith(output, level);
      ASSERT_FALSE(lines.isEmpty()) << qPrintable(level);
      for (const QString& line : lines) EXPECT_EQ(line.startsWith(prefix), c.Prefixed) << qPrintable(line);
    }
  }
}

}  // namespace
