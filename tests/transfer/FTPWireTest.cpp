// What the FTP client puts on the wire: explicit TLS for control and data against a server
// that requires it (trusted by the system's authorities or by a pinned certificate), the
// warning about plain FTP, and data connections that ignore the address a PASV reply names.
#include "tests/transfer/TransferTestSupport.h"
#include "transfer/uTransferErrors.h"

#include <gtest/gtest.h>
#include <QFileInfo>

using namespace TransferTest;

namespace {

QString FtpsHome() { return TestSupport::testBase() + QStringLiteral("/ftps/home"); }
QString FtpNatHome() { return TestSupport::testBase() + QStringLiteral("/ftpnat/home"); }

// "SHA256 Fingerprint=AB:CD:...", as openssl x509 -noout -fingerprint -sha256 prints it.
QString ServerFingerprint() {
  return QString::fromLatin1(TestSupport::readFile(TestSupport::testBase() + QStringLiteral("/ftps/fingerprint.txt")))
      .trimmed();
}

std::unique_ptr<TdmFTP> ClientFor(TClientRecord& record, const TestSupport::TServer& server, QStringList* warnings) {
  auto client = MakeClient(record);
  client->SetHost(server.Host);
  client->SetPort(server.Port);
  client->SetUsername(server.User);
  client->SetPassword(server.Password);
  client->OnWarningMessage = [warnings](TdmFTP&, const QString& text) { warnings->append(text); };
  return client;
}

class FTPWireTest : public ::testing::Test {
protected:
  QTemporaryDir FLocal;
  TClientRecord FRecord;
  QStringList FWarnings;
};

TEST_F(FTPWireTest, TLSWithAPinnedCertificateEncryptsControlAndData) {
  if (!TestSupport::serverUp(TestSupport::ftps(), "FTP with TLS")) GTEST_SKIP();
  const QString fingerprint = ServerFingerprint();
  ASSERT_TRUE(fingerprint.contains(QLatin1Char('='))) << "no fingerprint file";
  const QString hex = fingerprint.mid(fingerprint.indexOf(QLatin1Char('=')) + 1);
  // The forms an administrator may paste: openssl's line, its hex pairs, bare lower-case hex.
  const QString forms[] = {fingerprint, QStringLiteral("SHA256:") + hex, hex.toLower().remove(QLatin1Char(':')),
                           QStringLiteral("SHA256:") + QString(64, QLatin1Char('0')) + QStringLiteral(", ") + hex};
  for (const QString& form : forms) {
    SCOPED_TRACE(form.toStdString());
    auto client = ClientFor(FRecord, TestSupport::ftps(), &FWarnings);
    client->SetUseTLS(true);
    client->SetTLSCertificateFingerprint(form);
    const QString name = UniqueName(QStringLiteral("tls"));
    const QString file = MakeLocalFile(FLocal.path(), name, "id\tname\r\n1\tAnn\r\n");
    // The server refuses every command and every data transfer that is not encrypted, so
    // the file arriving proves both are.
    client->UploadFile(file);
    EXPECT_EQ(TestSupport::readFile(FtpsHome() + QLatin1Char('/') + name), TestSupport::readFile(file))
        << FRecord.Dump().toStdString();
    // Nothing but the one note per client on the TLS version held.
    for (const QString& line : std::as_const(FRecord.Log))
      EXPECT_TRUE(line.startsWith(QStringLiteral("FTP with TLS 1.2: "))) << FRecord.Dump().toStdString();
    QFile::remove(FtpsHome() + QLatin1Char('/') + name);
  }
  EXPECT_TRUE(FWarnings.isEmpty()) << "no clear-text warning with TLS";
}

TEST_F(FTPWireTest, UntrustedCertificatesFailBeforeTheLogin) {
  if (!TestSupport::serverUp(TestSupport::ftps(), "FTP with TLS")) GTEST_SKIP();
  const struct {
    const char* Name;
    QString Fingerprint;
    const char* Reason;
  } cases[] = {
      // A self-signed certificate is in no system store.
      {"system authorities only", QString(), "certificate"},
      {"another certificate pinned", QStringLiteral("SHA256:") + QString(64, QLatin1Char('a')), "certificate"},
      {"no fingerprint at all", QStringLiteral("AB:CD"), "not a SHA-256 certificate fingerprint"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    auto client = ClientFor(FRecord, TestSupport::ftps(), &FWarnings);
    client->SetUseTLS(true);
    client->SetTLSCertificateFingerprint(row.Fingerprint);
    try {
      client->Connect();
      ADD_FAILURE() << "connected";
    } catch (const Exception& error) {
      EXPECT_TRUE(error.Message().contains(QLatin1String(row.Reason), Qt::CaseInsensitive))
          << error.Message().toStdString();
    }
    EXPECT_FALSE(client->Connected());
  }
}

TEST_F(FTPWireTest, PlainFTPWarnsOncePerClient) {
  if (!TestSupport::serverUp(TestSupport::ftp(), "FTP")) GTEST_SKIP();
  auto client = ClientFor(FRecord, TestSupport::ftp(), &FWarnings);
  client->Connect();
  client->Disconnect();
  client->Connect();
  client->Disconnect();
  ASSERT_EQ(FWarnings.size(), 1);
  EXPECT_TRUE(FWarnings[0].contains(QLatin1String("clear text"))) << FWarnings[0].toStdString();
}

// The server names 192.0.2.1 (where nothing answers) in its PASV reply and refuses EPSV:
// only a client that takes the control connection's host reaches the data port.
TEST_F(FTPWireTest, PassiveDataGoesToTheControlHostWhateverThePASVReplySays) {
  if (!TestSupport::serverUp(TestSupport::ftpNat(), "FTP behind address translation")) GTEST_SKIP();
  for (const bool useControlHost : {false, true}) {
    SCOPED_TRACE(useControlHost ? "PassiveUseControlHost on" : "PassiveUseControlHost off");
    auto client = ClientFor(FRecord, TestSupport::ftpNat(), &FWarnings);
    client->SetPassiveUseControlHost(useControlHost);
    const QString name = UniqueName(QStringLiteral("pasv"));
    const QString file = MakeLocalFile(FLocal.path(), name, "1\tAnn\r\n");
    client->UploadFile(file);
    EXPECT_TRUE(QFileInfo::exists(FtpNatHome() + QLatin1Char('/') + name)) << FRecord.Dump().toStdString();
    QFile::remove(FtpNatHome() + QLatin1Char('/') + name);
  }
}

}  // namespace
