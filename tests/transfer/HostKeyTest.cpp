// Server host keys: an unknown key is refused unattended (fingerprint in the log),
// accepted through a pinned fingerprint or a person's answer, and a changed key is
// refused at once. Uses an sshd of its own so it can change that server's key.
#include "tests/transfer/TransferTestSupport.h"
#include "transfer/uKnownHosts.h"
#include "transfer/uSSHPublicKey.h"
#include "transfer/uTransferErrors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QFile>

using namespace TransferTest;

namespace {

// Each test starts an sshd of its own and points an SFTP client at it, using the shared SFTP
// login. The client's file store is a temporary folder, which is where known_hosts is written.
class HostKeyTest : public ::testing::Test {
protected:
  TOwnSshd FServer;
  QTemporaryDir FData;
  TClientRecord FRecord;
  std::unique_ptr<TdmFTP> FClient;
  // Counts every call to the confirm handler across the whole test, so later checks can show that
  // no new question was asked.
  int FQuestions = 0;

  void SetUp() override {
    ASSERT_TRUE(FServer.Start()) << FServer.Error.toStdString();
    FClient = MakeClient(FRecord);
    FClient->SetUseSFTP(true);
    FClient->SetHost(QStringLiteral("127.0.0.1"));
    FClient->SetPort(FServer.Port());
    FClient->SetUsername(TestSupport::sftp().User);
    FClient->SetPassword(TestSupport::sftp().Password);
    // The known_hosts file and the client key files are looked up in this folder.
    FClient->SetFileStorePath(FData.path());
  }
  // Takes the second space-separated field of the public-key line, which is the Base64 key blob in
  // the usual OpenSSH "type key comment" form.
  TSSHPublicKey ServerKey() const {
    return TSSHPublicKey::FromBase64(FServer.HostKeyPublicLine().section(QLatin1Char(' '), 1, 1).toLatin1());
  }
  // Installs a handler that always gives the same answer. If asked is given, the handler also
  // keeps a copy of the last question.
  void Answer(bool accept, THostKeyQuestion* asked = nullptr) {
    FClient->OnConfirmHostKey = [this, accept, asked](const THostKeyQuestion& question) {
      ++FQuestions;
      if (asked) *asked = question;
      return accept;
    };
  }
  // Only an ESSHError counts as a refusal; any other exception escapes and fails the test. After a
  // successful connection it disconnects, so the next call starts a new session.
  bool Connects() {
    try {
      FClient->Connect();
    } catch (const ESSHError&) {
      return false;
    }
    const bool connected = FClient->Connected();
    FClient->Disconnect();
    return connected;
  }
  QString KnownHosts() const { return FData.filePath(QStringLiteral("known_hosts")); }
};

TEST_F(HostKeyTest, UnknownKeyUnattendedIsRefusedWithItsFingerprintLogged) {
  Answer(true);
  FClient->SetUnattended(true);
  EXPECT_FALSE(Connects());
  EXPECT_EQ(FQuestions, 0) << "no one is asked in an unattended run";
  EXPECT_TRUE(FRecord.LogContains(ServerKey().SHA256Fingerprint())) << FRecord.Dump().toStdString();
  EXPECT_TRUE(FRecord.LogContains(ServerKey().MD5Fingerprint())) << FRecord.Dump().toStdString();
  EXPECT_TRUE(FRecord.LogContains(QStringLiteral("SFTP Error Connecting: ")));
  EXPECT_TRUE(FRecord.LogContains(QStringLiteral("SFTP Server Version: SSH-2.0-OpenSSH")));
  // A refused key must not be saved to known_hosts.
  EXPECT_FALSE(QFileInfo::exists(KnownHosts()));

  // Without anyone to ask (no question handler) it is the same.
  FClient->SetUnattended(false);
  FClient->OnConfirmHostKey = nullptr;
  EXPECT_FALSE(Connects());
}

TEST_F(HostKeyTest, PinnedFingerprintIsTrustedInEitherForm) {
  FClient->SetUnattended(true);
  const struct {
    const char* Name;
    QString Pin;
    bool Accepted;
  } cases[] = {
      {"SHA256", ServerKey().SHA256Fingerprint(), true},
      {"MD5 with prefix", ServerKey().MD5Fingerprint(), true},
      {"bare MD5 hex in capitals", ServerKey().MD5Hex().toUpper(), true},
      {"in a list", QStringLiteral("SHA256:AAAA, ") + ServerKey().SHA256Fingerprint(), true},
      {"another key", QStringLiteral("SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU"), false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    // known_hosts is deleted before each row, so only the pin decides whether the key is trusted.
    QFile::remove(KnownHosts());
    FClient->SetHostKeyFingerprint(row.Pin);
    EXPECT_EQ(Connects(), row.Accepted) << FRecord.Dump().toStdString();
  }
}

TEST_F(HostKeyTest, AnswerIsAskedOnceAndAChangedKeyIsRefusedWithoutQuestion) {
  Answer(false);
  EXPECT_FALSE(Connects());
  EXPECT_EQ(FQuestions, 1);

  THostKeyQuestion asked;
  Answer(true, &asked);
  EXPECT_TRUE(Connects()) << FRecord.Dump().toStdString();
  EXPECT_EQ(asked.Port, FServer.Port());
  EXPECT_EQ(asked.Bits, 2048);
  EXPECT_EQ(asked.Text(), QStringLiteral("The authenticity of server can not be verified.\r\nFingerprint for the key "
                                         "received from server: %1.\r\nKey length: 2048 bits.\r\nAre you sure you "
                                         "want to continue connecting?")
                              .arg(ServerKey().MD5Hex()));
  // The accepted key is stored under both host and port, as exactly one key.
  EXPECT_EQ(TKnownHostsStore(FData.path()).Find(QStringLiteral("127.0.0.1"), FServer.Port()),
            QList<TSSHPublicKey>{ServerKey()});
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(KnownHosts()).constData(), &info), 0);
  // The 07777 mask keeps the permission and special bits and drops the file-type bits.
  EXPECT_EQ(info.st_mode & 07777, 0600u) << "known_hosts is its owner's alone";

  EXPECT_TRUE(Connects());
  EXPECT_EQ(FQuestions, 2) << "a stored key is not asked about again";

  const TSSHPublicKey oldKey = ServerKey();
  FServer.Stop();
  FServer.NewHostKey();
  ASSERT_TRUE(FServer.Start(FServer.Port())) << FServer.Error.toStdString();
  EXPECT_FALSE(Connects());
  EXPECT_EQ(FQuestions, 2) << "a changed key fails without a question";
  // The last logged connection error is the one from this attempt, and it names both the old and
  // the new fingerprint.
  const QString error = FRecord.Log.filter(QStringLiteral("SFTP Error Connecting: ")).last();
  EXPECT_TRUE(error.contains(oldKey.SHA256Fingerprint())) << error.toStdString();
  EXPECT_TRUE(error.contains(ServerKey().SHA256Fingerprint())) << error.toStdString();
  EXPECT_TRUE(error.contains(QStringLiteral("changed"))) << error.toStdString();
}

// A client key file named after the host must neither make an unknown server key trusted nor be
// changed by the refused connection.
TEST_F(HostKeyTest, ClientKeyFileDoesNotMakeAHostTrusted) {
  // A client key named by the host is no statement about the server's key.
  TestSupport::writeFile(FData.filePath(QStringLiteral("127.0.0.1.key")), "client key");
  FClient->SetUnattended(true);
  EXPECT_FALSE(Connects());
  EXPECT_EQ(TestSupport::readFile(FData.filePath(QStringLiteral("127.0.0.1.key"))), QByteArray("client key"));
}

}  // namespace
