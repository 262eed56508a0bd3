// The file transport through the proxies in front of the shared servers: FTP, FTP over
// TLS and SFTP each through an HTTP CONNECT and a SOCKS5 proxy deliver byte for byte,
// every connection (FTP's data connections, SFTP's further writers) through the proxy; a
// proxy that refuses or cannot be reached is named as such, not taken for the server.
#include "tests/transfer/TransferTestSupport.h"
#include "transfer/uFileTransportFactory.h"
#include "transfer/uSFTPParallelUpload.h"
#include "transfer/uTransferErrors.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <QDir>

using namespace TransferTest;

namespace {

struct TProxyRow {
  const char* Name;
  const char* Server;  // "FTP", "FTPS", "SFTP"
  TProxyKind Kind;
};

const TProxyRow kProxyRows[] = {
    {"FTP_HTTP", "FTP", pkHTTP},     {"FTPS_HTTP", "FTPS", pkHTTP},     {"SFTP_HTTP", "SFTP", pkHTTP},
    {"FTP_SOCKS5", "FTP", pkSOCKS5}, {"FTPS_SOCKS5", "FTPS", pkSOCKS5}, {"SFTP_SOCKS5", "SFTP", pkSOCKS5},
};

void PrintTo(const TProxyRow& row, std::ostream* out) { *out << row.Name; }

class ProxyTransportTest : public ::testing::TestWithParam<TProxyRow> {
protected:
  void SetUp() override {
    ASSERT_TRUE(FLocal.isValid() && FKeys.isValid());
    if (!TestSupport::serverUp(Server(), GetParam().Server) || !TestSupport::serverUp(ProxyServer(), "proxy"))
      GTEST_SKIP();
    FFolder = UniqueName(QStringLiteral("proxy")).chopped(4);
    MakeRemoteFolder(OnServer(FFolder), IsSFTP());
    // Every connection to the proxy passes this counting forwarder.
    FForwarder = std::make_unique<TLoopbackForwarder>([this](int) { return TForwardRule{ProxyServer().Port}; });
  }
  void TearDown() override {
    if (FTransport) FTransport->Disconnect();
    if (!FFolder.isEmpty()) QDir(OnServer(FFolder)).removeRecursively();
  }

  bool IsSFTP() const { return QLatin1String(GetParam().Server) == QLatin1String("SFTP"); }
  bool IsFTPS() const { return QLatin1String(GetParam().Server) == QLatin1String("FTPS"); }
  TestSupport::TServer Server() const {
    return IsSFTP() ? TestSupport::sftp() : IsFTPS() ? TestSupport::ftps() : TestSupport::ftp();
  }
  TestSupport::TServer ProxyServer() const {
    return GetParam().Kind == pkHTTP ? TestSupport::tinyproxy() : TestSupport::microsocks();
  }
  QString OnServer(const QString& path) const {
    const QString home = IsSFTP()   ? SftpHome()
                         : IsFTPS() ? TestSupport::testBase() + QStringLiteral("/ftps/home")
                                    : FtpHome();
    return home + QLatin1Char('/') + path;
  }
  TTransferProxy Proxy(const QString& password, int port) const {
    TTransferProxy proxy;
    proxy.Kind = GetParam().Kind;
    proxy.Host = QStringLiteral("127.0.0.1");
    proxy.Port = port;
    proxy.Username = ProxyServer().User;
    proxy.Password = password;
    return proxy;
  }
  std::unique_ptr<IFileTransport> Transport(const TTransferProxy& proxy) {
    TFileTransportOptions options = SharedServerOptions(QLatin1String(GetParam().Server), FKeys.path(), 10);
    options.Proxy = proxy;
    auto transport = CreateFileTransport(options);
    transport->Events().OnLog = [this](const QString& text) { FLog.append(text); };
    return transport;
  }
  std::string Log() const { return FLog.join(QLatin1Char('\n')).toStdString(); }

  QTemporaryDir FLocal;
  QTemporaryDir FKeys;
  QString FFolder;
  std::unique_ptr<TLoopbackForwarder> FForwarder;
  std::unique_ptr<IFileTransport> FTransport;
  QStringList FLog;
};

// Nine megabytes: large enough for SFTP's further connections, each of which must find
// its way through the proxy too.
TEST_P(ProxyTransportTest, DeliversByteForByteWithEveryConnectionThroughTheProxy) {
  FTransport = Transport(Proxy(ProxyServer().Password, FForwarder->Port()));
  ASSERT_NO_THROW(FTransport->Connect()) << Log();
  QByteArray content;
  for (int line = 0; content.size() < 9 * 1024 * 1024; ++line) content += QByteArray::number(line) + "\r\n";
  const QString local = MakeLocalFile(FLocal.path(), QStringLiteral("orders.csv"), content);
  FTransport->Upload(local, FFolder, QStringLiteral(".orders.csv.part"));
  FTransport->Move(FFolder + QStringLiteral("/.orders.csv.part"), FFolder + QStringLiteral("/orders.csv"));
  EXPECT_TRUE(FTransport->Exists(FFolder, QStringLiteral("orders.csv")));
  EXPECT_TRUE(TestSupport::readFile(OnServer(FFolder + QStringLiteral("/orders.csv"))) == content);
  // SFTP: the first connection and every further writer; FTP: control and data connections.
  if (IsSFTP())
    EXPECT_EQ(FForwarder->Accepted(), TSFTPParallelUpload::Writers) << Log();
  else
    EXPECT_GE(FForwarder->Accepted(), 3) << Log();
}

TEST_P(ProxyTransportTest, RefusingOrUnreachableProxyIsNamedNotTheServer) {
  const struct {
    const char* Case;
    int Port;  // 0: the forwarder to the real proxy
    const char* Password;
    const char* Expected;
  } cases[] = {
      {"wrong proxy password", 0, "not-the-proxy-password", "refused the connection to"},
      {"no proxy listening", FreePort(), "proxypass", "could not reach the"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Case);
    FLog.clear();
    FTransport = Transport(Proxy(QString::fromLatin1(row.Password), row.Port ? row.Port : FForwarder->Port()));
    QString message;
    try {
      FTransport->Connect();
    } catch (const Exception& error) {
      message = error.Message();
    }
    const QString proxy = QStringLiteral("%1 proxy 127.0.0.1:").arg(ProxyKindText(GetParam().Kind));
    EXPECT_TRUE(message.contains(proxy, Qt::CaseInsensitive)) << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String(row.Expected), Qt::CaseInsensitive)) << message.toStdString();
    EXPECT_FALSE(message.contains(QLatin1String("refused the login"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QLatin1String("not-the-proxy-password"))) << message.toStdString();
    EXPECT_FALSE(FLog.join(QLatin1Char('\n')).contains(QLatin1String("not-the-proxy-password"))) << Log();
    EXPECT_FALSE(FTransport->Connected());
  }
}

INSTANTIATE_TEST_SUITE_P(Proxies, ProxyTransportTest, ::testing::ValuesIn(kProxyRows),
                         [](const ::testing::TestParamInfo<TProxyRow>& info) { return info.param.Name; });

// Without a proxy setting, the proxy variables of the environment (a store machine's
// login profile) do not send the transfer to a proxy that is not there.
TEST(ProxySettingTest, EnvironmentProxiesAreIgnored) {
  if (!TestSupport::serverUp(TestSupport::ftp(), "FTP")) GTEST_SKIP();
  const QByteArray nowhere = "http://127.0.0.1:" + QByteArray::number(FreePort());
  const TestSupport::TEnvironmentVariable all("ALL_PROXY", nowhere), ftp("ftp_proxy", nowhere),
      http("http_proxy", nowhere), allLower("all_proxy", nowhere);
  TFileTransportOptions options;
  options.Host = TestSupport::ftp().Host;
  options.Port = TestSupport::ftp().Port;
  options.Username = TestSupport::ftp().User;
  options.Password = TestSupport::ftp().Password;
  options.ConnectTimeout = options.ResponseTimeout = options.TransferTimeout = 5;
  const auto transport = CreateFileTransport(options);
  EXPECT_NO_THROW(transport->Connect());
  EXPECT_TRUE(transport->Connected());
  QStringList names;
  EXPECT_NO_THROW(transport->List(QString(), [&names](const TRemoteEntry& entry) { names.append(entry.Name); }));
  EXPECT_TRUE(names.contains(QStringLiteral("tmp"))) << names.join(' ').toStdString();
}

// Active mode would need the server to connect back through the proxy: it is refused
// with the reason before anything is sent.
TEST(ProxySettingTest, ActiveFTPThroughAProxyIsRefusedWithTheReason) {
  TFileTransportOptions options;
  options.Host = QStringLiteral("127.0.0.1");
  options.Port = FreePort();
  options.PassiveFTP = false;
  options.Proxy.Kind = pkSOCKS5;
  options.Proxy.Host = QStringLiteral("127.0.0.1");
  options.Proxy.Port = FreePort();
  const auto transport = CreateFileTransport(options);
  try {
    transport->Connect();
    FAIL() << "connected";
  } catch (const Exception& error) {
    EXPECT_TRUE(error.Message().contains(QLatin1String("Active FTP mode cannot work through the SOCKS5 proxy")))
        << error.Message().toStdString();
    EXPECT_TRUE(error.Message().contains(QLatin1String("passive"))) << error.Message().toStdString();
  }
}

}  // namespace
