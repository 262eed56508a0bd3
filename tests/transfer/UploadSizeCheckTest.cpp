// The size check after an upload: a server that does not hold what was sent (under SFTP
// the temporary name is a device that keeps nothing; under FTP, where a leftover at that
// name is deleted before the upload, a server that drops the last byte of every upload)
// fails the upload before the move, so nothing half-delivered lands in the upload folder.
#include "tests/transfer/TransferTestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

using namespace TransferTest;

namespace {

enum TProtocol { pFTP, pSFTP };

std::string ProtocolName(const ::testing::TestParamInfo<TProtocol>& info) {
  return info.param == pFTP ? "FTP" : "SFTP";
}

// A device node where the upload lands. Like /dev/null (minor 3) it takes every byte and
// keeps none, as a storage backend that lost the file would; like /dev/full (minor 7) it
// refuses every write, as a full disk does. Made by root (the tests' servers run on this
// machine), owned by whoever must write it.
bool MakeDevice(const QString& path, bool forSftpAccount, unsigned minor) {
  if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, ::makedev(1, minor)) != 0) return false;
  if (forSftpAccount) ChownToSftpAccount(path);
  return true;
}

bool MakeNullDevice(const QString& path, bool forSftpAccount) { return MakeDevice(path, forSftpAccount, 3); }

class UploadSizeCheckTest : public ::testing::TestWithParam<TProtocol> {
protected:
  QTemporaryDir FLocal;
  QTemporaryDir FData;
  TClientRecord FRecord;
  std::unique_ptr<TdmFTP> FClient;

  bool IsSFTP() const { return GetParam() == pSFTP; }
  void SetUp() override {
    if (IsSFTP() ? !TestSupport::serverUp(TestSupport::sftp(), "SFTP")
                 : !TestSupport::serverUp(TestSupport::ftp(), "FTP"))
      GTEST_SKIP();
    FClient = IsSFTP() ? MakeSFTPClient(FRecord, FData.path()) : MakeFTPClient(FRecord);
  }
  QString OnServer(const QString& relative) const {
    return (IsSFTP() ? SftpHome() : FtpHome()) + QLatin1Char('/') + relative;
  }
};

TEST_P(UploadSizeCheckTest, ServerHoldingOtherThanWhatWasSentFailsTheUploadBeforeTheMove) {
  const QString folder = UniqueName(QStringLiteral("sizecheck")).chopped(4);
  const QString temp = folder + QStringLiteral("/tmp"), final = folder + QStringLiteral("/final");
  MakeRemoteFolder(OnServer(temp), IsSFTP());
  MakeRemoteFolder(OnServer(final), IsSFTP());
  FClient->SetTempUploadPath(temp);
  FClient->SetUploadPath(final);
  const QString name = UniqueName(QStringLiteral("sizecheck"));
  const QString file = MakeLocalFile(FLocal.path(), name, QByteArray(100'000, 'c'));

  if (!MakeNullDevice(OnServer(temp + QLatin1Char('/') + name), IsSFTP())) GTEST_SKIP() << "no device nodes here";
  FClient->UploadFile(file);
  EXPECT_FALSE(QFileInfo::exists(OnServer(final + QLatin1Char('/') + name)))
      << "delivered: " << FRecord.Dump().toStdString();
  EXPECT_EQ(FRecord.EventCount(QStringLiteral("AfterUploadFile")), 0) << FRecord.Dump().toStdString();
  EXPECT_TRUE(FRecord.LogContains(QStringLiteral("holds 0 bytes"))) << FRecord.Dump().toStdString();
  EXPECT_TRUE(QFileInfo::exists(file)) << "the local file stays for the next run";

  // A server holding the whole file: delivered, nothing said.
  QFile::remove(OnServer(temp + QLatin1Char('/') + name));
  FRecord = {};
  FClient->UploadFile(file);
  EXPECT_EQ(TestSupport::readFile(OnServer(final + QLatin1Char('/') + name)), TestSupport::readFile(file))
      << FRecord.Dump().toStdString();
  EXPECT_TRUE(FRecord.Log.isEmpty()) << FRecord.Dump().toStdString();
  QDir(OnServer(folder)).removeRecursively();
}

// A server that refuses the writes of an upload while many of them are still unanswered
// (a full disk): the upload fails with the server's words, nothing is delivered, and the
// same client delivers the file once the disk takes it again.
TEST(UploadRefusedWriteTest, SftpWritesRefusedMidFileFailTheUploadAndTheNextUploadGoesThrough) {
  if (!TestSupport::serverUp(TestSupport::sftp(), "SFTP")) GTEST_SKIP();
  QTemporaryDir local, data;
  TClientRecord record;
  std::unique_ptr<TdmFTP> client = MakeSFTPClient(record, data.path());
  const QString folder = UniqueName(QStringLiteral("refused")).chopped(4);
  const QString temp = folder + QStringLiteral("/tmp"), final = folder + QStringLiteral("/final");
  MakeRemoteFolder(SftpHome() + QLatin1Char('/') + temp, true);
  MakeRemoteFolder(SftpHome() + QLatin1Char('/') + final, true);
  client->SetTempUploadPath(temp);
  client->SetUploadPath(final);
  const QString name = UniqueName(QStringLiteral("refused"));
  // Several write requests, below the size that goes over further connections.
  const QString file = MakeLocalFile(local.path(), name, QByteArray(3 * 1024 * 1024 + 17, 'r'));
  const QString staged = SftpHome() + QLatin1Char('/') + temp + QLatin1Char('/') + name;
  const QString delivered = SftpHome() + QLatin1Char('/') + final + QLatin1Char('/') + name;

  if (!MakeDevice(staged, true, 7)) GTEST_SKIP() << "no device nodes here";
  client->UploadFile(file);
  EXPECT_FALSE(QFileInfo::exists(delivered)) << "delivered: " << record.Dump().toStdString();
  EXPECT_EQ(record.EventCount(QStringLiteral("AfterUploadFile")), 0) << record.Dump().toStdString();
  EXPECT_TRUE(record.LogContains(QStringLiteral("Could not write"))) << record.Dump().toStdString();

  QFile::remove(staged);
  record = {};
  client->UploadFile(file);
  EXPECT_TRUE(TestSupport::readFile(delivered) == TestSupport::readFile(file)) << record.Dump().toStdString();
  EXPECT_EQ(record.EventCount(QStringLiteral("AfterUploadFile")), 1) << record.Dump().toStdString();
  QDir(SftpHome() + QLatin1Char('/') + folder).removeRecursively();
}

// A server that refuses to tell sizes: the upload stands, with a warning in the log.
TEST(UploadSizeCheckWarningTest, SftpServerThatCannotTellTheSizeGetsAWarningNotAFailure) {
  if (!TestSupport::serverUp(TestSupport::sftp(), "SFTP")) GTEST_SKIP();
  TOwnSshd server;
  server.ExtraConfig = QStringLiteral("ForceCommand internal-sftp -P stat,lstat,fstat -u 022 -d %1").arg(SftpHome());
  ASSERT_TRUE(server.Start()) << server.Error.toStdString();
  QTemporaryDir local, data;
  TClientRecord record;
  std::unique_ptr<TdmFTP> client = MakeClient(record);
  client->SetUseSFTP(true);
  client->SetHost(QStringLiteral("127.0.0.1"));
  client->SetPort(server.Port());
  client->SetUsername(TestSupport::sftp().User);
  client->SetPassword(TestSupport::sftp().Password);
  client->SetFileStorePath(data.path());
  client->SetHostKeyFingerprint(server.HostKeyFingerprint());
  const QString name = UniqueName(QStringLiteral("nosize"));
  const QString file = MakeLocalFile(local.path(), name, QByteArray(1000, 'n'));
  client->UploadFile(file);
  EXPECT_EQ(TestSupport::readFile(SftpHome() + QLatin1Char('/') + name), TestSupport::readFile(file))
      << record.Dump().toStdString();
  EXPECT_EQ(record.EventCount(QStringLiteral("AfterUploadFile")), 1) << record.Dump().toStdString();
  EXPECT_TRUE(record.LogContains(QStringLiteral("SFTP Warning: the server did not tell the size of")))
      << record.Dump().toStdString();
  QFile::remove(SftpHome() + QLatin1Char('/') + name);
}

// A pyftpdlib server of its own with one of ftpserver.py's options, serving a temporary folder.
struct TOwnFtpServer {
  QTemporaryDir Home;
  QProcess Process;
  int Port = FreePort();

  bool Start(const QString& option) {
    Process.setProcessChannelMode(QProcess::MergedChannels);
    Process.start(QStringLiteral("/usr/bin/python3"),
                  {TestSupport::sourceDir() + QStringLiteral("/tests/support/ftpserver.py"), QStringLiteral("--port"),
                   QString::number(Port), QStringLiteral("--home"), Home.path(), QStringLiteral("--passive-ports"),
                   QStringLiteral("%1-%1").arg(FreePort()), option});
    if (!Process.waitForStarted(5000)) return false;
    for (int i = 0; i < 100; ++i) {
      if (TestSupport::portOpen(QStringLiteral("127.0.0.1"), Port)) return true;
      QThread::msleep(100);
    }
    return false;
  }
  std::unique_ptr<TdmFTP> Client(TClientRecord& record) const {
    std::unique_ptr<TdmFTP> client = MakeClient(record);
    client->SetHost(QStringLiteral("127.0.0.1"));
    client->SetPort(Port);
    client->SetUsername(QStringLiteral("ftpuser"));
    client->SetPassword(QStringLiteral("ftppass"));
    return client;
  }
  ~TOwnFtpServer() {
    Process.kill();
    Process.waitForFinished(5000);
  }
};

TEST(UploadSizeCheckFtpTest, ServerKeepingLessThanWasSentFailsTheUploadBeforeTheMove) {
  TOwnFtpServer server;
  ASSERT_TRUE(server.Start(QStringLiteral("--drop-last-byte"))) << server.Process.readAll().toStdString();
  QDir(server.Home.path()).mkpath(QStringLiteral("tmp"));
  QDir(server.Home.path()).mkpath(QStringLiteral("final"));
  QTemporaryDir local;
  TClientRecord record;
  std::unique_ptr<TdmFTP> client = server.Client(record);
  client->SetTempUploadPath(QStringLiteral("tmp"));
  client->SetUploadPath(QStringLiteral("final"));
  const QString name = UniqueName(QStringLiteral("sizecheck"));
  const QString file = MakeLocalFile(local.path(), name, QByteArray(100'000, 'c'));
  client->UploadFile(file);
  EXPECT_FALSE(QFileInfo::exists(server.Home.filePath(QStringLiteral("final/") + name)))
      << "delivered: " << record.Dump().toStdString();
  EXPECT_EQ(record.EventCount(QStringLiteral("AfterUploadFile")), 0) << record.Dump().toStdString();
  EXPECT_TRUE(
      record.LogContains(QStringLiteral("the server holds 99999 bytes after the upload, but 100000 bytes were sent")))
      << record.Dump().toStdString();
  EXPECT_TRUE(QFileInfo::exists(file)) << "the local file stays for the next run";
}

TEST(UploadSizeCheckWarningTest, FtpServerWithoutSizeGetsAWarningNotAFailure) {
  TOwnFtpServer server;
  ASSERT_TRUE(server.Start(QStringLiteral("--no-size"))) << server.Process.readAll().toStdString();
  QTemporaryDir local;
  TClientRecord record;
  std::unique_ptr<TdmFTP> client = server.Client(record);
  const QString name = UniqueName(QStringLiteral("nosize"));
  const QString file = MakeLocalFile(local.path(), name, QByteArray(1000, 'n'));
  client->UploadFile(file);
  EXPECT_EQ(TestSupport::readFile(server.Home.filePath(name)), TestSupport::readFile(file))
      << record.Dump().toStdString();
  EXPECT_EQ(record.EventCount(QStringLiteral("AfterUploadFile")), 1) << record.Dump().toStdString();
  EXPECT_TRUE(record.LogContains(QStringLiteral("FTP Warning: the server did not tell the size of")))
      << record.Dump().toStdString();
}

// FTP deletes a leftover at the temporary name before it stores, device included: its
// case is UploadSizeCheckFtpTest.
INSTANTIATE_TEST_SUITE_P(Protocols, UploadSizeCheckTest, ::testing::Values(pSFTP), ProtocolName);

}  // namespace
