// Large SFTP uploads go over several connections at once: the file arrives byte for byte
// with its mode, whatever the login; further connections that cannot be used (refused,
// another host key, read-only, a server limit) leave the work to those that can; a writer
// that breaks fails the upload, and nothing reaches the upload folder.
#include "tests/transfer/TransferTestSupport.h"
#include "transfer/uSFTPParallelUpload.h"
#include "transfer/uSSHPublicKey.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

using namespace TransferTest;

namespace {

// Every line names its own offset, so a range written to the wrong place shows.
QByteArray NumberedContent(qint64 size) {
  QByteArray content;
  content.reserve(size);
  while (content.size() < size) content += QByteArray::number(content.size()).rightJustified(11, '0') + '\n';
  content.truncate(size);
  return content;
}

// The pinned fingerprints of the shared sshd's host keys: a forwarder's port has no
// known-hosts entry.
QString SharedServerPins() {
  QStringList pins;
  const QDir keys(TestSupport::testBase() + QStringLiteral("/sshd"));
  for (const QString& name : keys.entryList({QStringLiteral("ssh_host_*_key.pub")})) {
    const QByteArray line = TestSupport::readFile(keys.filePath(name));
    pins << TSSHPublicKey::FromBase64(line.split(' ').value(1)).SHA256Fingerprint();
  }
  return pins.join(QLatin1Char(','));
}

// The shared SFTP server's upload/tmp and upload/final, large local files.
class ParallelUploadTest : public ::testing::Test {
protected:
  QTemporaryDir FLocal;
  QTemporaryDir FData;
  TClientRecord FRecord;
  std::unique_ptr<TdmFTP> FClient;
  QString FName;

  void SetUp() override {
    if (!TestSupport::serverUp(TestSupport::sftp(), "SFTP")) GTEST_SKIP();
    FClient = MakeSFTPClient(FRecord, FData.path());
    FClient->SetTempUploadPath(QStringLiteral("upload/tmp"));
    FClient->SetUploadPath(QStringLiteral("upload/final"));
    FName = UniqueName(QStringLiteral("parallel"));
  }
  // Connects through Port (a forwarder), trusting the shared server's keys by their pins.
  void Through(int port) {
    FClient->SetPort(port);
    FClient->SetHostKeyFingerprint(SharedServerPins());
  }
  QString Local(const QByteArray& content) { return MakeLocalFile(FLocal.path(), FName, content); }
  QString Staged() const { return SftpHome() + QStringLiteral("/upload/tmp/") + FName; }
  QString Delivered() const { return SftpHome() + QStringLiteral("/upload/final/") + FName; }
  bool StatusContains(const QString& part) const {
    for (const QString& line : FRecord.Status)
      if (line.contains(part)) return true;
    return false;
  }
  std::string Dump() const {
    return (FRecord.Dump() + QStringLiteral("\nstatus:\n  ") + FRecord.Status.join(QStringLiteral("\n  ")))
        .toStdString();
  }
  // Compared without printing megabytes on a mismatch.
  void ExpectDelivered(const QByteArray& content) {
    const QByteArray arrived = TestSupport::readFile(Delivered());
    EXPECT_EQ(arrived.size(), content.size()) << Dump();
    EXPECT_TRUE(arrived == content) << "the delivered file differs from the local one\n" << Dump();
    EXPECT_FALSE(QFileInfo::exists(Staged()));
  }
  static int Mode(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
  }
};

TEST_F(ParallelUploadTest, ArrivesWholeWithItsModeOverAsManyConnectionsAsItsSizeAsks) {
  const qint64 large = 20 * 1024 * 1024 + 12345;  // no whole number of requests
  const struct {
    const char* Name;
    qint64 Size;
    bool KeyLogin;
    bool GroupWrite;
    int Connections;
  } cases[] = {
      {"small file, one connection", 100000, false, false, 1},
      {"large file, password", large, false, false, TSFTPParallelUpload::Writers},
      {"large file, key login, group write", large, true, true, TSFTPParallelUpload::Writers},
  };
  // Key login against a server of our own that reads a key file of this test only, so
  // tests that change the shared account's keys at the same time do not disturb it.
  const QString key = FData.filePath(TestSupport::sftp().Host + QStringLiteral(".key"));
  ASSERT_EQ(QProcess::execute(QStringLiteral("ssh-keygen"),
                              {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                               QStringLiteral("-N"), QString(), QStringLiteral("-f"), key}),
            0);
  const QString authorized = SftpHome() + QStringLiteral("/.ssh/") + UniqueName(QStringLiteral("authorized"));
  TestSupport::writeFile(authorized, TestSupport::readFile(key + QStringLiteral(".pub")));
  const auto removeAuthorized = qScopeGuard([&authorized] { QFile::remove(authorized); });
  TOwnSshd keyServer;
  keyServer.ExtraConfig = QStringLiteral("AuthorizedKeysFile ") + authorized;
  ASSERT_TRUE(keyServer.Start()) << keyServer.Error.toStdString();
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    FName = UniqueName(QStringLiteral("parallel"));
    const int target = row.KeyLogin ? keyServer.Port() : TestSupport::sftp().Port;
    TLoopbackForwarder forwarder([target](int) { return TForwardRule{target}; });
    Through(forwarder.Port());
    if (row.KeyLogin) FClient->SetHostKeyFingerprint(keyServer.HostKeyFingerprint());
    FClient->SetPassword(row.KeyLogin ? QString() : TestSupport::sftp().Password);
    FClient->SetSFTPUploadWriteGroup(row.GroupWrite);
    const QByteArray content = NumberedContent(row.Size);
    FClient->UploadFile(Local(content));
    EXPECT_EQ(FRecord.EventCount(QStringLiteral("AfterUploadFile")), 1) << Dump();
    FRecord.Events.clear();
    ExpectDelivered(content);
    EXPECT_EQ(Mode(Delivered()), row.GroupWrite ? 0664 : 0644);
    EXPECT_EQ(forwarder.Accepted(), row.Connections) << Dump();
  }
}

TEST_F(ParallelUploadTest, FurtherConnectionsThatCannotBeUsedLeaveTheWorkToTheOthers) {
  TOwnSshd otherKey;
  ASSERT_TRUE(otherKey.Start()) << otherKey.Error.toStdString();
  // The shared server's own host key, but every session read-only: the login works, the
  // file cannot be opened for writing.
  TOwnSshd readOnly;
  readOnly.UseHostKey(TestSupport::testBase() + QStringLiteral("/sshd/ssh_host_rsa_key"));
  readOnly.ExtraConfig = QStringLiteral("ForceCommand internal-sftp -R");
  ASSERT_TRUE(readOnly.Start()) << readOnly.Error.toStdString();
  const int shared = TestSupport::sftp().Port;
  const struct {
    const char* Name;
    int FurtherTarget;  // 0: refused
    const char* Note;
  } cases[] = {
      {"refused", 0, "could not be used"},
      {"another host key", otherKey.Port(), "a host key other than the one accepted"},
      {"read-only sessions", readOnly.Port(), "Could not open"},
  };
  const QByteArray content = NumberedContent(12 * 1024 * 1024 + 1);
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    FName = UniqueName(QStringLiteral("parallel"));
    FRecord = TClientRecord();
    TLoopbackForwarder forwarder(
        [&](int connection) { return TForwardRule{connection == 0 ? shared : row.FurtherTarget}; });
    Through(forwarder.Port());
    FClient->UploadFile(Local(content));
    EXPECT_EQ(FRecord.EventCount(QStringLiteral("AfterUploadFile")), 1) << Dump();
    ExpectDelivered(content);
    EXPECT_EQ(forwarder.Accepted(), TSFTPParallelUpload::Writers) << Dump();
    EXPECT_TRUE(StatusContains(QString::fromLatin1(row.Note))) << Dump();
    // The other server's key is not remembered.
    const QByteArray otherBlob = otherKey.HostKeyPublicLine().section(QLatin1Char(' '), 1, 1).toLatin1();
    EXPECT_FALSE(TestSupport::readFile(FData.filePath(QStringLiteral("known_hosts"))).contains(otherBlob));
  }
}

// sshd drops connections beyond one unauthenticated at a time: however many of the
// further connections it lets through, the file arrives whole.
TEST_F(ParallelUploadTest, ServerLimitingUnauthenticatedConnectionsStillGetsTheWholeFile) {
  TOwnSshd limited;
  limited.ExtraConfig = QStringLiteral("MaxStartups 1");
  ASSERT_TRUE(limited.Start()) << limited.Error.toStdString();
  FClient->SetPort(limited.Port());
  FClient->SetHostKeyFingerprint(limited.HostKeyFingerprint());
  const QByteArray content = NumberedContent(12 * 1024 * 1024 + 7);
  FClient->UploadFile(Local(content));
  EXPECT_EQ(FRecord.EventCount(QStringLiteral("AfterUploadFile")), 1) << Dump();
  ExpectDelivered(content);
}

// A connection cut while it writes fails the upload: no file in the upload folder, and
// when the first connection still works, none left in the temporary folder either. A
// later upload over fresh connections delivers the file.
TEST_F(ParallelUploadTest, WriterCutMidTransferFailsTheUploadAndDeliversNothing) {
  const struct {
    const char* Name;
    int CutConnection;
    bool StagedRemoved;
  } cases[] = {
      {"a further writer", 1, true},
      {"the first writer", 0, false},
  };
  const QByteArray content = NumberedContent(24 * 1024 * 1024);
  const qint64 cutAfter = 2 * 1024 * 1024;  // past the login, well inside every writer's range
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    FName = UniqueName(QStringLiteral("parallel"));
    FRecord = TClientRecord();
    TLoopbackForwarder forwarder([&](int connection) {
      return TForwardRule{TestSupport::sftp().Port, connection == row.CutConnection ? cutAfter : -1};
    });
    Through(forwarder.Port());
    const QString file = Local(content);
    FClient->UploadFile(file);
    EXPECT_EQ(forwarder.Cut(), 1);
    EXPECT_EQ(FRecord.EventCount(QStringLiteral("AfterUploadFile")), 0) << Dump();
    EXPECT_TRUE(FRecord.LogContains(QStringLiteral("SFTP ERROR Uploading ") + file)) << Dump();
    EXPECT_FALSE(QFileInfo::exists(Delivered())) << Dump();
    if (row.StagedRemoved) {
      EXPECT_FALSE(QFileInfo::exists(Staged())) << Dump();
    }

    FClient->UploadFile(file);
    EXPECT_EQ(FRecord.EventCount(QStringLiteral("AfterUploadFile")), 1) << Dump();
    ExpectDelivered(content);
  }
}

}  // namespace
