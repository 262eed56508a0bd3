/*
 * Resolves the folders and loopback test servers of the test programs from environment variables,
 * each with a built-in fallback, and probes whether a server answers. serverUp turns a closed port
 * into either a test failure or a console note, depending on QH_REQUIRE_SERVERS, and leaves
 * skipping to the caller. The file helpers and the scoped environment variable are small wrappers
 * shared by the other support code.
 */
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTcpSocket>

namespace TestSupport {

namespace {
// A variable that is set but empty counts as unset, so QH_PG_PORT="" falls back to the default
// port.
QString env(const char* name, const QString& fallback) {
  const QString value = qEnvironmentVariable(name);
  return value.isEmpty() ? fallback : value;
}
}  // namespace

// The fallbacks are compile-time macros, so a moved build folder needs QUAYHOST_BUILD_DIR.
QString buildDir() { return env("QUAYHOST_BUILD_DIR", QStringLiteral(QUAYHOST_DEFAULT_BUILD_DIR)); }
QString sourceDir() { return env("QUAYHOST_SOURCE_DIR", QStringLiteral(QUAYHOST_DEFAULT_SOURCE_DIR)); }
QString pluginDir() { return buildDir() + QStringLiteral("/plugins"); }
QString testBase() { return env("QH_TEST_BASE", QStringLiteral("/tmp/qh-test")); }

TServer postgres() {
  // QString::toInt gives 0 for text that is not a number, so QH_PG_PORT=abc yields port 0 instead
  // of the default.
  return {QStringLiteral("127.0.0.1"), env("QH_PG_PORT", QStringLiteral("55432")).toInt(), QStringLiteral("rpro"),
          QStringLiteral("rpro")};
}

TServer ftp() {
  return {QStringLiteral("127.0.0.1"), env("QH_FTP_PORT", QStringLiteral("2121")).toInt(), QStringLiteral("ftpuser"),
          QStringLiteral("ftppass")};
}

TServer ftps() {
  return {QStringLiteral("127.0.0.1"), env("QH_FTPS_PORT", QStringLiteral("2990")).toInt(), QStringLiteral("ftpuser"),
          QStringLiteral("ftppass")};
}

TServer ftpNat() {
  return {QStringLiteral("127.0.0.1"), env("QH_FTPNAT_PORT", QStringLiteral("2991")).toInt(), QStringLiteral("ftpuser"),
          QStringLiteral("ftppass")};
}

// Whether the variable was set is recorded apart from its value, so a variable set to an empty
// string is restored as set; only the name pointer is kept, so the name must outlive the object.
TEnvironmentVariable::TEnvironmentVariable(const char* name, const QByteArray& value)
    : FName(name), FOld(qgetenv(name)), FHad(qEnvironmentVariableIsSet(name)) {
  qputenv(name, value);
}

TEnvironmentVariable::~TEnvironmentVariable() {
  if (FHad)
    qputenv(FName, FOld);
  else
    qunsetenv(FName);
}

TServer tinyproxy() {
  return {QStringLiteral("127.0.0.1"), env("QH_TINYPROXY_PORT", QStringLiteral("3128")).toInt(),
          QStringLiteral("proxyuser"), QStringLiteral("proxypass")};
}

TServer microsocks() {
  return {QStringLiteral("127.0.0.1"), env("QH_MICROSOCKS_PORT", QStringLiteral("1080")).toInt(),
          QStringLiteral("proxyuser"), QStringLiteral("proxypass")};
}

TServer sftp() {
  return {QStringLiteral("127.0.0.1"), env("QH_SFTP_PORT", QStringLiteral("2222")).toInt(), QStringLiteral("sftptest"),
          QStringLiteral("sftppass")};
}

bool portOpen(const QString& host, int port) {
  QTcpSocket socket;
  socket.connectToHost(host, static_cast<quint16>(port));
  // A refused connection, or none within two seconds, counts as closed.
  return socket.waitForConnected(2000);
}

bool serverUp(const TServer& server, const char* name) {
  if (portOpen(server.Host, server.Port)) return true;
  // Any non-empty value of QH_REQUIRE_SERVERS makes a down server a failure.
  if (!qEnvironmentVariableIsEmpty("QH_REQUIRE_SERVERS"))
    ADD_FAILURE() << name << " test server is not running on " << server.Host.toStdString() << ":" << server.Port;
  else
    std::cerr << name << " test server not running; start it with tests/support/servers.sh start\n";
  // False in both branches; the caller decides to skip.
  return false;
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  // A missing or unreadable file gives the same empty result as an empty file.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // A failed open returns from writeFile only; the calling test goes on and fails later on the
  // missing content.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

}  // namespace TestSupport
