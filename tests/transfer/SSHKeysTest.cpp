// Client keys: generation, import from the common key file forms (made by ssh-keygen
// and PuTTY), refusal of passphrase-protected files, and login with the stored keys.
#include "framework/uPlatform.h"
#include "tests/transfer/TransferTestSupport.h"
#include "transfer/uFTPSettings.h"
#include "transfer/uSSHKeyStorage.h"
#include "transfer/uTransferErrors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace TransferTest;

namespace {

int FileMode(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

// "type base64" of a public key line, the comment dropped.
QString KeyOf(const QString& line) {
  const QStringList fields = line.trimmed().split(QLatin1Char(' '));
  return fields.size() >= 2 ? fields[0] + QLatin1Char(' ') + fields[1] : QString();
}

// What OpenSSH itself reads out of a private key file.
QString PublicKeyByOpenSSH(const QString& privateKeyFile) {
  QProcess keygen;
  keygen.start(QStringLiteral("ssh-keygen"),
               {QStringLiteral("-y"), QStringLiteral("-P"), QString(), QStringLiteral("-f"), privateKeyFile});
  keygen.waitForFinished(10000);
  return KeyOf(QString::fromLatin1(keygen.readAllStandardOutput()));
}

bool MakeKey(const QString& path, const QStringList& options) {
  return QProcess::execute(QStringLiteral("ssh-keygen"),
                           QStringList{QStringLiteral("-q"), QStringLiteral("-C"), QStringLiteral("test")} + options +
                               QStringList{QStringLiteral("-f"), path}) == 0;
}

class SSHKeysTest : public ::testing::Test {
protected:
  QTemporaryDir FData;
  QTemporaryDir FKeys;
  TFTPSettings FSettings{QString()};
  void SetUp() override { FSettings.SetAppDataPath(FData.path()); }
  QString DataFile(const QString& name) const { return FData.filePath(name); }
  QString Fixture(const QString& name) const {
    return TestSupport::sourceDir() + QStringLiteral("/tests/transfer/keys/") + name;
  }
};

TEST_F(SSHKeysTest, GenerateKeyPairWritesKeyPublicLineAndInstructions) {
  const TKeyOperationResult result = FSettings.GenerateKeyPair(QStringLiteral("sftp.example.com"));
  ASSERT_TRUE(result.Success) << result.Message.toStdString();
  EXPECT_EQ(result.Kind, kmkInformation);

  const QString keyFile = DataFile(QStringLiteral("sftp.example.com.key"));
  EXPECT_EQ(FileMode(keyFile), 0600);
  EXPECT_TRUE(TestSupport::readFile(keyFile).startsWith("-----BEGIN OPENSSH PRIVATE KEY-----\n"));

  const QByteArray publicLine = TestSupport::readFile(DataFile(QStringLiteral("sftp.example.com.pub")));
  EXPECT_TRUE(publicLine.startsWith("ssh-rsa AAAA"));
  EXPECT_TRUE(publicLine.endsWith(" \n")) << "blank, empty comment, line feed";
  EXPECT_EQ(publicLine.count('\n'), 1);
  EXPECT_EQ(PublicKeyByOpenSSH(keyFile), KeyOf(QString::fromLatin1(publicLine)));
  QProcess size;
  size.start(QStringLiteral("ssh-keygen"),
             {QStringLiteral("-l"), QStringLiteral("-f"), DataFile(QStringLiteral("sftp.example.com.pub"))});
  size.waitForFinished(10000);
  EXPECT_TRUE(size.readAllStandardOutput().startsWith("3072 ")) << "RSA of 3072 bits";

  const QString message =
      QStringLiteral(
          "The private and public keys for \"sftp.example.com\" have been stored in \"%1\" and associated "
          "with this SFTP account.\r\n\nsftp.example.com.key is the private key and should be kept "
          "secure; it is only for use with this application.\r\n\nsftp.example.com.pub is the public key "
          "and needs to be installed on the SFTP web server.")
          .arg(FData.path());
  EXPECT_EQ(TestSupport::readFile(DataFile(QStringLiteral("sftp.example.com.txt"))),
            Platform::toAnsi(message + QStringLiteral("\r\n")));
  EXPECT_EQ(result.Message, message + QStringLiteral("\r\n\r\n\nThis information has been copied to ") +
                                DataFile(QStringLiteral("sftp.example.com.txt")));

  // Again: all three files are replaced by a new key.
  ASSERT_TRUE(FSettings.GenerateKeyPair(QStringLiteral("sftp.example.com")).Success);
  EXPECT_NE(TestSupport::readFile(DataFile(QStringLiteral("sftp.example.com.pub"))), publicLine);
  EXPECT_EQ(PublicKeyByOpenSSH(keyFile),
            KeyOf(QString::fromLatin1(TestSupport::readFile(DataFile(QStringLiteral("sftp.example.com.pub"))))));
}

TEST_F(SSHKeysTest, KeyNamesThatAreNoPlainFileNameAreRefused) {
  for (const QString& name : {QString(), QStringLiteral("../outside"), QStringLiteral("a/b"), QStringLiteral("..")}) {
    SCOPED_TRACE(name.toStdString());
    const TKeyOperationResult result = FSettings.GenerateKeyPair(name);
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.Kind, kmkError);
    EXPECT_TRUE(result.Message.startsWith(QStringLiteral("There was a problem generating the keys: ")));
  }
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(FData.path()).dir().filePath(QStringLiteral("outside.key"))));
}

TEST_F(SSHKeysTest, ImportsKeysMadeBySshKeygenInEveryCommonForm) {
  const struct {
    const char* Name;
    QStringList Options;
    const char* Header;
  } cases[] = {
      {"PEM PKCS#1 RSA", {"-t", "rsa", "-b", "2048", "-m", "PEM", "-N", ""}, "BEGIN RSA PRIVATE KEY"},
      {"PEM DSA", {"-t", "dsa", "-m", "PEM", "-N", ""}, "BEGIN DSA PRIVATE KEY"},
      {"SEC 1 EC", {"-t", "ecdsa", "-b", "384", "-m", "PEM", "-N", ""}, "BEGIN EC PRIVATE KEY"},
      {"PKCS#8 RSA", {"-t", "rsa", "-b", "2048", "-m", "PKCS8", "-N", ""}, "BEGIN PRIVATE KEY"},
      {"PKCS#8 EC", {"-t", "ecdsa", "-m", "PKCS8", "-N", ""}, "BEGIN PRIVATE KEY"},
      {"OpenSSH Ed25519", {"-t", "ed25519", "-N", ""}, "BEGIN OPENSSH PRIVATE KEY"},
      {"OpenSSH RSA", {"-t", "rsa", "-b", "2048", "-N", ""}, "BEGIN OPENSSH PRIVATE KEY"},
  };
  int index = 0;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    const QString source = FKeys.filePath(QStringLiteral("key%1").arg(++index));
    ASSERT_TRUE(MakeKey(source, row.Options));
    ASSERT_TRUE(TestSupport::readFile(source).contains(row.Header)) << "ssh-keygen wrote another form";
    const TKeyOperationResult result = FSettings.ImportPrivateKey(source, QStringLiteral("host.example"));
    ASSERT_TRUE(result.Success) << result.Message.toStdString();
    const QString stored = DataFile(QStringLiteral("host.example.key"));
    EXPECT_EQ(FileMode(stored), 0600);
    EXPECT_TRUE(TestSupport::readFile(stored).startsWith("-----BEGIN OPENSSH PRIVATE KEY-----"));
    EXPECT_EQ(PublicKeyByOpenSSH(stored),
              KeyOf(QString::fromLatin1(TestSupport::readFile(source + QStringLiteral(".pub")))));
  }
}

TEST_F(SSHKeysTest, ImportsPuttyKeyFiles) {
  for (const char* name : {"putty-rsa-v2", "putty-dsa-v2", "putty-ecdsa-v2", "putty-ed25519-v2", "putty-rsa-v3"}) {
    SCOPED_TRACE(name);
    const QString base = QString::fromLatin1(name);
    const TKeyOperationResult result =
        FSettings.ImportPrivateKey(Fixture(base + QStringLiteral(".ppk")), QStringLiteral("putty.host"));
    ASSERT_TRUE(result.Success) << result.Message.toStdString();
    EXPECT_EQ(PublicKeyByOpenSSH(DataFile(QStringLiteral("putty.host.key"))),
              KeyOf(QString::fromLatin1(TestSupport::readFile(Fixture(base + QStringLiteral(".pub"))))));
  }
}

TEST_F(SSHKeysTest, ProtectedDamagedOrMissingKeyFilesFailAndKeepTheOldKey) {
  ASSERT_TRUE(FSettings.GenerateKeyPair(QStringLiteral("keep.host")).Success);
  const QByteArray before = TestSupport::readFile(DataFile(QStringLiteral("keep.host.key")));

  ASSERT_TRUE(MakeKey(FKeys.filePath(QStringLiteral("openssh")), {"-t", "ed25519", "-N", "secret"}));
  ASSERT_TRUE(MakeKey(FKeys.filePath(QStringLiteral("pem")), {"-t", "rsa", "-m", "PEM", "-N", "secret"}));
  ASSERT_TRUE(MakeKey(FKeys.filePath(QStringLiteral("pkcs8")), {"-t", "rsa", "-m", "PKCS8", "-N", "secret"}));
  QByteArray edited = TestSupport::readFile(Fixture(QStringLiteral("putty-rsa-v2.ppk")));
  edited.replace("Comment: putty rsa", "Comment: putty rsb");
  TestSupport::writeFile(FKeys.filePath(QStringLiteral("edited.ppk")), edited);
  TestSupport::writeFile(FKeys.filePath(QStringLiteral("text")), "not a key\n");
  // Neither may block the import nor fill the memory: a pipe nobody writes to, a device
  // without end, a file far larger than any key.
  ASSERT_EQ(::mkfifo(QFile::encodeName(FKeys.filePath(QStringLiteral("fifo"))).constData(), 0600), 0);
  TestSupport::writeFile(FKeys.filePath(QStringLiteral("huge")), QByteArray(2 * 1024 * 1024, 'A'));

  const struct {
    const char* Name;
    QString File;
    const char* Reason;
  } cases[] = {
      {"OpenSSH with passphrase", FKeys.filePath(QStringLiteral("openssh")), "passphrase"},
      {"PEM with passphrase", FKeys.filePath(QStringLiteral("pem")), "passphrase"},
      {"PKCS#8 with passphrase", FKeys.filePath(QStringLiteral("pkcs8")), "passphrase"},
      {"PuTTY with passphrase", Fixture(QStringLiteral("putty-rsa-v2-encrypted.ppk")), "passphrase"},
      {"PuTTY edited", FKeys.filePath(QStringLiteral("edited.ppk")), "integrity"},
      {"no key", FKeys.filePath(QStringLiteral("text")), "not a private key"},
      {"missing file", FKeys.filePath(QStringLiteral("missing")), "Could not read"},
      {"named pipe", FKeys.filePath(QStringLiteral("fifo")), "not a regular file"},
      {"endless device", QStringLiteral("/dev/zero"), "not a regular file"},
      {"folder", FKeys.path(), "not a regular file"},
      {"larger than any key", FKeys.filePath(QStringLiteral("huge")), "larger than"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    const TKeyOperationResult result = FSettings.ImportPrivateKey(row.File, QStringLiteral("keep.host"));
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.Kind, kmkError);
    EXPECT_TRUE(result.Message.startsWith(QStringLiteral("There was a problem importing the private key: ")));
    EXPECT_TRUE(result.Message.contains(QLatin1String(row.Reason))) << result.Message.toStdString();
    EXPECT_EQ(TestSupport::readFile(DataFile(QStringLiteral("keep.host.key"))), before);
  }
}

// Appends public keys to the shared account's authorized_keys and puts the file back
// as it was (same owner and mode: only the content is rewritten).
class TAuthorizedKeys {
public:
  TAuthorizedKeys()
      : FPath(SftpHome() + QStringLiteral("/.ssh/authorized_keys")), FOriginal(TestSupport::readFile(FPath)) {}
  ~TAuthorizedKeys() { Write(FOriginal); }
  void Add(const QByteArray& line) {
    QByteArray content = TestSupport::readFile(FPath);
    if (!content.isEmpty() && !content.endsWith('\n')) content += '\n';
    Write(content + line.trimmed() + '\n');
  }

private:
  void Write(const QByteArray& content) {
    QFile file(FPath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(content);
  }
  QString FPath;
  QByteArray FOriginal;
};

TEST_F(SSHKeysTest, SftpLoginWithStoredKeysGeneratedOrImported) {
  if (!TestSupport::serverUp(TestSupport::sftp(), "SFTP")) GTEST_SKIP();
  TAuthorizedKeys authorized;
  const QString host = TestSupport::sftp().Host;

  auto login = [&](const char* what) {
    SCOPED_TRACE(what);
    TClientRecord record;
    auto client = MakeSFTPClient(record, FData.path());
    client->SetPassword(QString());  // empty: key login with the key named by the host
    EXPECT_NO_THROW(client->Connect()) << record.Dump().toStdString();
    EXPECT_TRUE(client->Connected());
    client->Disconnect();
  };

  ASSERT_TRUE(FSettings.GenerateKeyPair(host).Success);
  authorized.Add(TestSupport::readFile(DataFile(host + QStringLiteral(".pub"))));
  login("generated RSA 3072");

  ASSERT_TRUE(MakeKey(FKeys.filePath(QStringLiteral("ec")), {"-t", "ecdsa", "-m", "PEM", "-N", ""}));
  ASSERT_TRUE(FSettings.ImportPrivateKey(FKeys.filePath(QStringLiteral("ec")), host).Success);
  authorized.Add(TestSupport::readFile(FKeys.filePath(QStringLiteral("ec.pub"))));
  login("imported SEC 1 EC");

  ASSERT_TRUE(FSettings.ImportPrivateKey(Fixture(QStringLiteral("putty-ed25519-v2.ppk")), host).Success);
  authorized.Add(TestSupport::readFile(Fixture(QStringLiteral("putty-ed25519-v2.pub"))));
  login("imported PuTTY Ed25519");

  // A key the server does not know fails the connect with a reason, not a hang.
  ASSERT_TRUE(FSettings.GenerateKeyPair(host).Success);
  TClientRecord record;
  auto client = MakeSFTPClient(record, FData.path());
  client->SetPassword(QString());
  EXPECT_THROW(client->Connect(), Exception);
  EXPECT_TRUE(record.LogContains(QStringLiteral("SFTP Error Connecting: "))) << record.Dump().toStdString();
}

}  // namespace
