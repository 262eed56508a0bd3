// --status as monitoring reads it: a refused run, JSON for machines, a stale last
// success, a monitoring account that may read but not write the data folder, and many
// stores on one machine run from the template unit's command line.
#include "framework/uPlatform.h"
#include "host/uRunRecord.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

using namespace HostTest;

namespace {

class StatusTest : public ::testing::Test {
protected:
  void SetUp() override {
    FSandbox.CopyProgram();
    FSandbox.SetIni(QStringLiteral("TestAlpha"), QStringLiteral("Records"), QStringLiteral("5"));
  }
  QJsonObject StatusJson(int* exitCode, const QStringList& more = {}) {
    QString output;
    *exitCode = FSandbox.RunProgram(QStringList{QStringLiteral("--status"), QStringLiteral("--json")} + more, &output);
    return QJsonDocument::fromJson(output.toUtf8()).object();
  }

  TSandbox FSandbox;
};

// A run refused because another process holds the data folder (a window with its
// configuration open) is recorded apart from the holder's record and fails --status
// until a later run of that integration starts.
TEST_F(StatusTest, ARefusedRunFailsTheStatusUntilALaterRunStarts) {
  ASSERT_EQ(FSandbox.RunProgram({QStringLiteral("-TestAlpha")}), 0);
  const QString record = RunRecord::FileName(FSandbox.DataFolder());
  QByteArray holders;
  {
    const auto lock = Platform::TFileLock::tryAcquire(FSandbox.DataFile("quayhost.lock"));
    ASSERT_TRUE(lock);
    holders = TestSupport::readFile(record);
    EXPECT_EQ(FSandbox.RunProgram({QStringLiteral("-TestAlpha"), QStringLiteral("-NoSuchIntegration")}), 1);
    EXPECT_EQ(TestSupport::readFile(record), holders) << "the holder's record is untouched";
  }
  QString status;
  EXPECT_EQ(FSandbox.RunProgram({QStringLiteral("--status")}, &status), 1) << qPrintable(status);
  const QStringList refused = LinesWith(status, QStringLiteral("REFUSED"));
  ASSERT_EQ(refused.size(), 2) << qPrintable(status);
  EXPECT_TRUE(refused[1].simplified().startsWith(QStringLiteral("-TestAlpha REFUSED"))) << "named by its parameter";
  for (const QString& line : refused)
    EXPECT_TRUE(line.endsWith(QStringLiteral("Refused: another process holds the data folder")));
  EXPECT_EQ(LinesWith(status, QStringLiteral("FINISHED")).size(), 1) << "the last real run stays shown";
  // A dry run is no later run; a real one is.
  ASSERT_EQ(FSandbox.RunProgram({QStringLiteral("--dry-run"), QStringLiteral("-TestAlpha")}), 0);
  EXPECT_EQ(FSandbox.RunProgram({QStringLiteral("--status")}, &status), 1) << qPrintable(status);
  ASSERT_EQ(FSandbox.RunProgram({QStringLiteral("-TestAlpha")}), 0);
  EXPECT_EQ(FSandbox.RunProgram({QStringLiteral("--status")}, &status), 0) << qPrintable(status);
  EXPECT_TRUE(LinesWith(status, QStringLiteral("REFUSED")).isEmpty())
      << "the run cleared its own refusal and that of a parameter no module knows";
}

// --status --json: the same entries and exit code for a machine, the last success and
// its flag included; a last success older than 36 hours fails the status.
TEST_F(StatusTest, JsonCarriesTheRecordAndFlagsAStaleLastSuccess) {
  ASSERT_EQ(FSandbox.RunProgram({QStringLiteral("-TestAlpha")}), 0);
  int exitCode = -1;
  QJsonObject status = StatusJson(&exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(status.value(QStringLiteral("exitCode")).toInt(), 0);
  EXPECT_EQ(status.value(QStringLiteral("dataFolder")).toString(), FSandbox.DataFolder());
  QJsonObject alpha = status.value(QStringLiteral("integrations")).toArray().at(0).toObject();
  EXPECT_EQ(alpha.value(QStringLiteral("integration")).toString(), kAlphaName);
  EXPECT_EQ(alpha.value(QStringLiteral("status")).toString(), QStringLiteral("FINISHED"));
  EXPECT_TRUE(alpha.contains(QStringLiteral("recordsExported")) && alpha.contains(QStringLiteral("bytesSent")));
  EXPECT_FALSE(alpha.value(QStringLiteral("stale")).toBool());
  EXPECT_EQ(alpha.value(QStringLiteral("lastSuccess")), alpha.value(QStringLiteral("ended")));

  // Three days later the same record is stale, in the table as in JSON.
  const QString record = RunRecord::FileName(FSandbox.DataFolder());
  TRunRecordEntry old = RunRecord::Load(record).at(0);
  old.Started = old.Started.addDays(-3);
  old.Ended = old.LastSuccess = old.Ended.addDays(-3);
  RunRecord::Store(record, old);
  status = StatusJson(&exitCode);
  EXPECT_EQ(exitCode, 1);
  alpha = status.value(QStringLiteral("integrations")).toArray().at(0).toObject();
  EXPECT_TRUE(alpha.value(QStringLiteral("stale")).toBool()) << qPrintable(QJsonDocument(status).toJson());
  QString table;
  EXPECT_EQ(FSandbox.RunProgram({QStringLiteral("--status")}, &table), 1);
  EXPECT_EQ(LinesWith(table, QStringLiteral("(over 36 h)")).size(), 1) << qPrintable(table);
}

// A monitoring account in the service's group reads the status of a data folder it
// cannot write, found where the service keeps it (/var/lib/<program>), and nothing else
// there: not the settings, not the exports.
TEST_F(StatusTest, AMonitoringAccountInTheGroupReadsTheStatusButNotTheSettings) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const QString program = QStringLiteral("qhmonitor%1").arg(::getpid());
  const QString shared = QStringLiteral("/var/lib/") + program;
  ASSERT_TRUE(QFile::copy(FSandbox.ProgramFile(), FSandbox.Folder() + QLatin1Char('/') + program));
  struct TCleanup {
    QString Folder;
    ~TCleanup() { QDir(Folder).removeRecursively(); }
  } cleanup{shared};
  // The service's run, then the folder as the unit leaves it: 0750, the service's group.
  ASSERT_TRUE(QDir().mkpath(shared));
  QProcess run;
  QProcessEnvironment environment = FSandbox.ProgramEnvironment();
  environment.insert(QStringLiteral("QUAYHOST_DATA_DIR"), shared);
  const QString ini = shared + QStringLiteral("/") + program + QStringLiteral(".ini");
  TestSupport::writeFile(ini, TestSupport::readFile(FSandbox.IniFile()));
  QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner);  // as the service keeps it
  run.setProcessEnvironment(environment);
  run.start(FSandbox.Folder() + QLatin1Char('/') + program, {QStringLiteral("-TestAlpha")});
  ASSERT_TRUE(run.waitForFinished(120000));
  ASSERT_EQ(run.exitCode(), 0);
  ASSERT_EQ(QProcess::execute(QStringLiteral("chgrp"), {QStringLiteral("-R"), QStringLiteral("nogroup"), shared}), 0);
  ASSERT_EQ(QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("0750"), shared}), 0);
  // The program folder must be reachable by the monitoring account.
  QFile::setPermissions(FSandbox.Folder(),
                        QFile::permissions(FSandbox.Folder()) | QFileDevice::ExeOther | QFileDevice::ReadOther);

  QProcess status;
  QProcessEnvironment monitor = FSandbox.ProgramEnvironment();
  monitor.remove(QStringLiteral("QUAYHOST_DATA_DIR"));
  monitor.insert(QStringLiteral("HOME"), QStringLiteral("/nonexistent"));
  monitor.remove(QStringLiteral("XDG_DATA_HOME"));
  status.setProcessEnvironment(monitor);
  status.start(QStringLiteral("runuser"),
               {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("-g"), QStringLiteral("nogroup"),
                QStringLiteral("--"), FSandbox.Folder() + QLatin1Char('/') + program, QStringLiteral("--status")});
  ASSERT_TRUE(status.waitForFinished(60000));
  const QString output = QString::fromUtf8(status.readAllStandardOutput() + status.readAllStandardError());
  EXPECT_EQ(status.exitCode(), 0) << qPrintable(output);
  EXPECT_EQ(LinesWith(output, QStringLiteral("FINISHED")).size(), 1) << qPrintable(output);
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/nonexistent"))) << "the reader created nothing";
  const int settings = QProcess::execute(
      QStringLiteral("runuser"),
      {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("-g"), QStringLiteral("nogroup"),
       QStringLiteral("--"), QStringLiteral("cat"), shared + QStringLiteral("/") + program + QStringLiteral(".ini")});
  EXPECT_NE(settings, 0) << "the settings stay the service's own";
  const int logs = QProcess::execute(
      QStringLiteral("runuser"),
      {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("-g"), QStringLiteral("nogroup"),
       QStringLiteral("--"), QStringLiteral("ls"), shared + QStringLiteral("/log")});
  EXPECT_NE(logs, 0) << "the logs stay the service's own";
}

// The template unit's command line, instance by instance: each store its own data
// folder under stores/, run side by side; --status --all shows one line per store and
// fails when one store's last run did not finish.
TEST_F(StatusTest, StoresRunSideBySideFromTheTemplateAndShowInStatusAll) {
  QString dataDirTemplate;
  for (const QString& line :
       QString::fromUtf8(TestSupport::readFile(TestSupport::sourceDir() + "/packaging/quayhost-export@.service"))
           .split(QLatin1Char('\n')))
    if (line.startsWith(QLatin1String("Environment=QUAYHOST_DATA_DIR=")))
      dataDirTemplate = line.section(QLatin1Char('='), 2);
  ASSERT_EQ(dataDirTemplate, QStringLiteral("/var/lib/quayhost/stores/%i"));
  const QString base = FSandbox.Folder() + QStringLiteral("/var-lib-quayhost");
  auto storeFolder = [&](const QString& instance) {
    return QString(dataDirTemplate).replace(QStringLiteral("/var/lib/quayhost"), base).replace("%i", instance);
  };
  const QStringList stores{QStringLiteral("store042"), QStringLiteral("store043")};
  std::vector<std::unique_ptr<QProcess>> runs;
  for (const QString& store : stores) {
    QDir().mkpath(storeFolder(store));
    TestSupport::writeFile(storeFolder(store) + "/quayhost.ini",
                           store == stores[1] ? "[TestAlpha]\nRecords=50\nDelayMs=5\nAbort=True\nAbortMessage=no "
                                                "server\n"
                                              : "[TestAlpha]\nRecords=50\nDelayMs=5\n");
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = FSandbox.ProgramEnvironment();
    environment.insert(QStringLiteral("QUAYHOST_DATA_DIR"), storeFolder(store));
    process->setProcessEnvironment(environment);
    process->start(FSandbox.ProgramFile(), {QStringLiteral("-TestAlpha")});
    runs.push_back(std::move(process));
  }
  for (auto& process : runs) ASSERT_TRUE(process->waitForFinished(120000));
  EXPECT_EQ(runs[0]->exitCode(), 0) << "neither store's lock stops the other";
  EXPECT_EQ(runs[1]->exitCode(), 1);

  QProcess status;
  QProcessEnvironment environment = FSandbox.ProgramEnvironment();
  environment.insert(QStringLiteral("QUAYHOST_DATA_DIR"), base);
  status.setProcessEnvironment(environment);
  status.start(FSandbox.ProgramFile(), {QStringLiteral("--status"), QStringLiteral("--all")});
  ASSERT_TRUE(status.waitForFinished(60000));
  const QString output = QString::fromUtf8(status.readAllStandardOutput());
  EXPECT_EQ(status.exitCode(), 1) << qPrintable(output);
  const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << qPrintable(output);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Store")));
  EXPECT_TRUE(lines[1].startsWith(storeFolder(stores[0]) + QStringLiteral("  OK"))) << qPrintable(lines[1]);
  EXPECT_TRUE(lines[2].startsWith(storeFolder(stores[1]) + QStringLiteral("  FAILED"))) << qPrintable(lines[2]);
  EXPECT_TRUE(lines[2].endsWith(QStringLiteral("Export Alphas ABORTED: no server"))) << qPrintable(lines[2]);

  // Once the failing store runs well, every store passes.
  TestSupport::writeFile(storeFolder(stores[1]) + "/quayhost.ini", "[TestAlpha]\nRecords=5\n");
  QProcess again;
  QProcessEnvironment storeEnvironment = FSandbox.ProgramEnvironment();
  storeEnvironment.insert(QStringLiteral("QUAYHOST_DATA_DIR"), storeFolder(stores[1]));
  again.setProcessEnvironment(storeEnvironment);
  again.start(FSandbox.ProgramFile(), {QStringLiteral("-TestAlpha")});
  ASSERT_TRUE(again.waitForFinished(120000));
  status.start(FSandbox.ProgramFile(), {QStringLiteral("--status"), QStringLiteral("--all"), QStringLiteral("--json")});
  ASSERT_TRUE(status.waitForFinished(60000));
  const QJsonObject all = QJsonDocument::fromJson(status.readAllStandardOutput()).object();
  EXPECT_EQ(status.exitCode(), 0);
  EXPECT_EQ(all.value(QStringLiteral("exitCode")).toInt(), 0);
  EXPECT_EQ(all.value(QStringLiteral("stores")).toArray().size(), 2);
}

}  // namespace
