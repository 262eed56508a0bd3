// The export's delivery against every server of the matrix, through the real program:
// ten megabytes through the temporary folder and the move (SFTP offers several connections
// at once; a server may refuse the further ones), a leftover of an interrupted upload healed by the next run, the
// namesake rule, a refused login and a wrong certificate pin or host key. Each shape runs on each row.
#include "tests/interop/InteropServers.h"

#include "rpro9/demo/uRPro9DemoStore.h"
#include "tests/export/ExportSandbox.h"

#include <pwd.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <functional>

namespace {

TRPro9DemoOptions EmptyStore() {
  TRPro9DemoOptions options;
  options.Customers = 0;
  options.Receipts = 0;
  options.Items = 3;
  options.Today = QDate(2024, 3, 5);
  return options;
}

// Every line names its offset, so a range written to the wrong place shows.
QByteArray NumberedContent(qint64 size) {
  QByteArray content;
  content.reserve(size);
  while (content.size() < size) content += QByteArray::number(content.size()).rightJustified(11, '0') + "\r\n";
  content.truncate(size);
  return content;
}

// One customer export on one server, with a file waiting in the export folder as an
// interrupted run leaves it.
class InteropDeliveryTest : public ::testing::TestWithParam<TInteropServer> {
protected:
  void SetUp() override {
    const TInteropServer& row = GetParam();
    if (!TestSupport::serverUp(row.Server, row.Name)) GTEST_SKIP();
    if (row.ProxyType && !TestSupport::serverUp(row.Proxy, row.ProxyType)) GTEST_SKIP();
    FBox.UseSqliteStore(EmptyStore());
    FFolders = MakeRemoteFolders(row.Home, row.LoginRelative, row.Owner);
    UseFtp(FBox, row.Server, row.Server.Port, FFolders);
    if (row.Sftp) {
      FBox.SetIni("FTP", "UseSFTP", "1");
      FBox.SetIni("FTP", "HostKeyFingerprint", row.Pins());
    }
    if (row.Tls) {
      FBox.SetIni("FTP", "UseTLS", "1");
      FBox.SetIni("FTP", "TLSCertificateFingerprint", row.Pins());
    }
    if (row.ProxyType) UseProxy(row.Proxy.Password);
    QDir().mkpath(FBox.ArchiveFolder());
  }
  void UseProxy(const QString& password) {
    const TInteropServer& row = GetParam();
    FBox.SetIni("FTP", "ProxyType", row.ProxyType);
    FBox.SetIni("FTP", "ProxyHost", row.Proxy.Host);
    FBox.SetIni("FTP", "ProxyPort", QString::number(row.Proxy.Port));
    FBox.SetIni("FTP", "ProxyUserName", row.Proxy.User);
    FBox.SetIni("FTP", "ProxyPassword", QString::fromLatin1(password.toUtf8().toBase64()));
  }
  void TearDown() override {
    if (!FFolders.Local.isEmpty()) QDir(FFolders.Local).removeRecursively();
  }
  QString Pending() const { return FBox.ExportFolder() + "/customers_pending.csv"; }
  QString Final() const { return FFolders.LocalFinal() + "/customers_pending.csv"; }
  QString Temp() const { return FFolders.LocalTemp() + "/customers_pending.csv"; }
  // A file on the server as the server's account would have written it.
  void PutRemote(const QString& path, const QByteArray& bytes) const {
    TestSupport::writeFile(path, bytes);
    if (const passwd* user = GetParam().Owner ? ::getpwnam(GetParam().Owner) : nullptr) {
      ASSERT_EQ(::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid), 0);
    }
  }
  int Run(QString& output) const { return FBox.RunProgram({"-ExportCustomers"}, &output, TestSupport::poAllOutput); }
  std::string Dump(const QString& output) const {
    return (QStringLiteral("server %1 (%2)\n").arg(GetParam().Name, GetParam().Product) + output).toStdString();
  }

  TExportSandbox FBox;
  TRemoteFolders FFolders;
};

// The listing before the move is the session's second data connection: the one servers
// requiring TLS session reuse refused.
TEST_P(InteropDeliveryTest, TenMegabytesArriveThroughTheTemporaryFolderByteForByte) {
  const QByteArray content = NumberedContent(10 * 1024 * 1024);
  TestSupport::writeFile(Pending(), content);
  QString output;
  ASSERT_EQ(Run(output), 0) << Dump(output);
  EXPECT_TRUE(TestSupport::readFile(Final()) == content) << Dump(output);
  EXPECT_TRUE(TExportSandbox::Files(FFolders.LocalTemp(), "*").isEmpty());
  EXPECT_TRUE(QFile::exists(FBox.ArchiveFolder() + "/customers_pending.csv"));
  EXPECT_FALSE(output.contains(GetParam().Server.Password)) << Dump(output);
  if (GetParam().Tls) {
    EXPECT_EQ(LinesWith(output, "FTP with TLS 1.2: ").size(), 1) << Dump(output);
  }
}

// An upload killed halfway leaves its part in the temporary folder: the next run
// replaces it and delivers.
TEST_P(InteropDeliveryTest, LeftoverOfAnInterruptedUploadIsHealedByTheNextRun) {
  TestSupport::writeFile(Pending(), "pending\r\n");
  PutRemote(Temp(), "pen");
  QString output;
  ASSERT_EQ(Run(output), 0) << Dump(output);
  EXPECT_EQ(TestSupport::readFile(Final()), "pending\r\n") << Dump(output);
  EXPECT_TRUE(TExportSandbox::Files(FFolders.LocalTemp(), "*").isEmpty());
  EXPECT_TRUE(TExportSandbox::Files(FBox.ExportFolder(), "*.csv*").isEmpty());
}

// A file of that name in the upload folder is not ours: it stays, and the error names it.
TEST_P(InteropDeliveryTest, NamesakeInTheUploadFolderIsNotReplaced) {
  TestSupport::writeFile(Pending(), "pending\r\n");
  PutRemote(Final(), "someone else's");
  QString output;
  EXPECT_EQ(Run(output), 1) << Dump(output);
  EXPECT_TRUE(output.contains("already holds a file named customers_pending.csv")) << Dump(output);
  EXPECT_EQ(TestSupport::readFile(Final()), "someone else's");
  EXPECT_TRUE(QFile::exists(Pending()));
}

TEST_P(InteropDeliveryTest, RefusedLoginAbortsAndKeepsTheFile) {
  TestSupport::writeFile(Pending(), "pending\r\n");
  FBox.SetIni("FTP", "Password", QString::fromLatin1(QByteArray("not-the-password").toBase64()));
  QString output;
  EXPECT_EQ(Run(output), 1) << Dump(output);
  EXPECT_EQ(LinesWith(output, GetParam().Sftp ? "ABORTED: SFTP Problem: " : "ABORTED: FTP Problem: ").size(), 1)
      << Dump(output);
  EXPECT_TRUE(QFile::exists(Pending()));
  EXPECT_FALSE(QFile::exists(Final()));
  EXPECT_FALSE(output.contains("not-the-password")) << Dump(output);
}

// Another certificate pin (FTPS) or host-key pin (SFTP): refused before the password goes.
TEST_P(InteropDeliveryTest, WrongPinIsRefused) {
  if (!GetParam().Sftp && !GetParam().Tls) GTEST_SKIP() << "plain FTP has nothing to pin";
  TestSupport::writeFile(Pending(), "pending\r\n");
  const QString wrong =
      GetParam().Sftp ? QStringLiteral("SHA256:") + QString(43, QLatin1Char('A')) : QString(64, QLatin1Char('0'));
  FBox.SetIni("FTP", GetParam().Sftp ? "HostKeyFingerprint" : "TLSCertificateFingerprint", wrong);
  QString output;
  EXPECT_EQ(Run(output), 1) << Dump(output);
  EXPECT_TRUE(output.contains("ABORTED")) << Dump(output);
  EXPECT_TRUE(QFile::exists(Pending()));
  EXPECT_FALSE(QFile::exists(Final()));
}

// A proxy that will not connect us aborts the run with its own words, not the server's,
// and nothing is lost: its login refused, or (tinyproxy) a port it does not allow.
TEST_P(InteropDeliveryTest, ProxyThatRefusesAbortsWithItsOwnMessage) {
  const TInteropServer& row = GetParam();
  if (!row.ProxyType) GTEST_SKIP() << "straight to the server";
  const bool http = QLatin1String(row.ProxyType) == QLatin1String("HTTP");
  const struct {
    const char* Name;
    bool Applies;
    std::function<void()> Refuse;
  } cases[] = {
      {"wrong proxy password", true, [this] { UseProxy(QStringLiteral("not-the-proxy-password")); }},
      {"port not allowed", http, [this] { FBox.SetIni("FTP", "Port", QString::number(TestSupport::postgres().Port)); }},
  };
  for (const auto& refusal : cases) {
    if (!refusal.Applies) continue;
    SCOPED_TRACE(refusal.Name);
    TestSupport::writeFile(Pending(), "pending\r\n");
    UseProxy(row.Proxy.Password);
    refusal.Refuse();
    QString output;
    EXPECT_EQ(Run(output), 1) << Dump(output);
    EXPECT_EQ(LinesWith(output, QStringLiteral("%1 proxy %2:%3 refused the connection to")
                                    .arg(QLatin1String(row.ProxyType), row.Proxy.Host)
                                    .arg(row.Proxy.Port))
                  .isEmpty(),
              false)
        << Dump(output);
    EXPECT_TRUE(output.contains("ABORTED")) << Dump(output);
    EXPECT_FALSE(output.contains("refused the login")) << Dump(output);
    EXPECT_FALSE(output.contains("not-the-proxy-password")) << Dump(output);
    EXPECT_TRUE(QFile::exists(Pending()));
    EXPECT_FALSE(QFile::exists(Final()));
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, InteropDeliveryTest, ::testing::ValuesIn(interopServers()),
                         [](const ::testing::TestParamInfo<TInteropServer>& info) { return info.param.Name; });

// A server that speaks only TLS 1.3 and requires session reuse: the client takes 1.3
// for it, says so, and the refused data connection names the setting that refuses it.
TEST(InteropRefusalTest, RefusedTLSSessionReuseNamesTheServerSetting) {
  const TInteropServer& proftpd = *std::find_if(interopServers().begin(), interopServers().end(), [](const auto& row) {
    return QLatin1String(row.Name) == QLatin1String("ProFTPD_FTPS");
  });
  const QString port = qEnvironmentVariable("QH_PROFTPD_FTPS13_PORT", QStringLiteral("2996"));
  TestSupport::TServer server = proftpd.Server;
  server.Port = port.toInt();
  if (!TestSupport::serverUp(server, "ProFTPD FTPS with TLS 1.3 only")) GTEST_SKIP();
  TExportSandbox box;
  box.UseSqliteStore(EmptyStore());
  const TRemoteFolders folders = MakeRemoteFolders(proftpd.Home, proftpd.LoginRelative, proftpd.Owner);
  UseFtp(box, server, server.Port, folders);
  box.SetIni("FTP", "UseTLS", "1");
  box.SetIni("FTP", "TLSCertificateFingerprint", proftpd.Pins());
  QString output;
  EXPECT_EQ(box.RunProgram({"-ExportCustomers"}, &output, TestSupport::poAllOutput), 1) << output.toStdString();
  EXPECT_EQ(LinesWith(output, "FTP with TLS 1.3: the server refused TLS 1.2").size(), 1) << output.toStdString();
  EXPECT_FALSE(LinesWith(output, "\"TLSOptions NoSessionReuseRequired\"").isEmpty()) << output.toStdString();
  EXPECT_TRUE(output.contains("ABORTED")) << output.toStdString();
  QDir(folders.Local).removeRecursively();
}

}  // namespace
