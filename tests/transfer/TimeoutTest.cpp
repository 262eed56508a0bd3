// Nothing hangs: a closed port, a server that accepts but never answers, and a server
// that goes silent in the middle of a session all fail the operation within the time
// limits, on both transports.
#include "tests/transfer/TransferTestSupport.h"
#include "transfer/uTransferErrors.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QTcpServer>
#include <csignal>

using namespace TransferTest;

namespace {

// Far above the limits set (2 s), far below a hang.
constexpr qint64 kGenerousMs = 30000;

enum TProtocol { pFTP, pSFTP };
std::string ProtocolName(const ::testing::TestParamInfo<TProtocol>& info) {
  return info.param == pFTP ? "FTP" : "SFTP";
}

class TimeoutTest : public ::testing::TestWithParam<TProtocol> {
protected:
  QTemporaryDir FData;
  TClientRecord FRecord;
  std::unique_ptr<TdmFTP> FClient;
  void SetUp() override {
    FClient = MakeClient(FRecord);
    FClient->SetUseSFTP(GetParam() == pSFTP);
    FClient->SetHost(QStringLiteral("127.0.0.1"));
    FClient->SetUsername(QStringLiteral("nobody"));
    FClient->SetPassword(QStringLiteral("secret"));
    FClient->SetFileStorePath(FData.path());
    FClient->SetUnattended(true);
    FClient->SetConnectTimeout(2);
    FClient->SetResponseTimeout(2);
    FClient->SetTransferTimeout(2);
  }
  // Connect fails (with an exception, after logging) instead of hanging.
  void ExpectConnectFails() {
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(FClient->Connect(), Exception);
    EXPECT_LT(timer.elapsed(), kGenerousMs);
    EXPECT_FALSE(FClient->Connected());
    EXPECT_TRUE(FRecord.LogContains(QStringLiteral("Error Connecting: "))) << FRecord.Dump().toStdString();
  }
};

TEST_P(TimeoutTest, ClosedPortFails) {
  FClient->SetPort(FreePort());
  ExpectConnectFails();
}

TEST_P(TimeoutTest, ServerThatAcceptsButNeverAnswersFails) {
  QTcpServer silent;  // the kernel completes connections; nothing ever reads or writes
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  FClient->SetPort(silent.serverPort());
  ExpectConnectFails();
}

INSTANTIATE_TEST_SUITE_P(Transports, TimeoutTest, ::testing::Values(pFTP, pSFTP), ProtocolName);

// A server stopped (SIGSTOP) after login: the next operation fails, logged, in time.
TEST(StalledServerTest, FTPOperationOnAFrozenServerFails) {
  TOwnFtpd server;
  ASSERT_TRUE(server.Start()) << server.Error.toStdString();
  QTemporaryDir local;
  TClientRecord record;
  auto client = MakeFTPClient(record);
  client->SetPort(server.Port());
  client->SetResponseTimeout(2);
  client->SetTransferTimeout(2);
  client->SetUploadPath(QStringLiteral("final"));
  client->Connect();
  const QString file = MakeLocalFile(local.path(), QStringLiteral("frozen.csv"), "x");
  QElapsedTimer timer;
  timer.start();
  ::kill(static_cast<pid_t>(server.Pid()), SIGSTOP);
  client->UploadFile(file);
  ::kill(static_cast<pid_t>(server.Pid()), SIGCONT);
  EXPECT_LT(timer.elapsed(), kGenerousMs);
  EXPECT_TRUE(record.LogContains(QStringLiteral("FTP ERROR Uploading: "))) << record.Dump().toStdString();
  EXPECT_EQ(record.EventCount(QStringLiteral("AfterUploadFile")), 0);
}

TEST(StalledServerTest, SFTPOperationOnAFrozenServerFails) {
  TOwnSshd server;
  ASSERT_TRUE(server.Start()) << server.Error.toStdString();
  QTemporaryDir data, local;
  TClientRecord record;
  auto client = MakeClient(record);
  client->SetUseSFTP(true);
  client->SetHost(QStringLiteral("127.0.0.1"));
  client->SetPort(server.Port());
  client->SetUsername(TestSupport::sftp().User);
  client->SetPassword(TestSupport::sftp().Password);
  client->SetFileStorePath(data.path());
  client->SetHostKeyFingerprint(server.HostKeyFingerprint());
  client->SetResponseTimeout(2);
  client->SetUploadPath(QStringLiteral("upload/final"));
  client->Connect();
  const QString file = MakeLocalFile(local.path(), UniqueName(QStringLiteral("frozen")), "x");
  QElapsedTimer timer;
  timer.start();
  server.Freeze(true);
  client->UploadFile(file);
  server.Freeze(false);
  EXPECT_LT(timer.elapsed(), kGenerousMs);
  EXPECT_TRUE(record.LogContains(QStringLiteral("did not answer within 2 seconds"))) << record.Dump().toStdString();
  EXPECT_EQ(record.EventCount(QStringLiteral("AfterUploadFile")), 0);
  EXPECT_FALSE(client->Connected());
}

}  // namespace
