// Helpers shared by every test: where the build and sources are, temporary data folders,
// and the loopback servers that scripts/test.sh starts.
#pragma once

#include <gtest/gtest.h>
#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

QString buildDir();   // the CMake build folder (QUAYHOST_BUILD_DIR, else the one it was built in)
QString sourceDir();  // the project folder (QUAYHOST_SOURCE_DIR, else the one it was built from)
QString pluginDir();  // buildDir() + "/plugins"
QString testBase();   // QH_TEST_BASE, where the test servers keep their files

// The loopback servers of scripts/test.sh (or tests/support/servers.sh).
struct TServer {
  QString Host;
  int Port;
  QString User;
  QString Password;
};
TServer postgres();  // database rprotest on 127.0.0.1:55432, rpro/rpro
TServer ftp();       // 127.0.0.1:2121, ftpuser/ftppass, home testBase()/ftp/home
TServer sftp();      // 127.0.0.1:2222, sftptest/sftppass, home testBase()/sftp/home/sftptest
// 127.0.0.1:2990, ftpuser/ftppass, explicit TLS required for control and data with a
// self-signed certificate; home testBase()/ftps/home, fingerprint in ftps/fingerprint.txt.
TServer ftps();
// 127.0.0.1:2991, ftpuser/ftppass, home testBase()/ftpnat/home: its PASV replies name
// 192.0.2.1, where nothing answers, and it refuses EPSV.
TServer ftpNat();
// The proxies in front of ftp(), ftps() and sftp(), both taking proxyuser/proxypass:
// tinyproxy (HTTP CONNECT, 127.0.0.1:3128, CONNECT only to those servers' ports) and
// microsocks (SOCKS5, 127.0.0.1:1080).
TServer tinyproxy();
TServer microsocks();

// True when something accepts connections on the port.
bool portOpen(const QString& host, int port);

// Fails the test when the server is down and QH_REQUIRE_SERVERS is set (as under
// scripts/test.sh); otherwise the test is skipped with a note. Use with
//   if (!TestSupport::serverUp(TestSupport::ftp(), "FTP")) GTEST_SKIP();
bool serverUp(const TServer& server, const char* name);

// Reads a whole file as bytes; empty when missing.
QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

// Sets an environment variable for one scope and restores what was there (a child
// process started meanwhile inherits it).
class TEnvironmentVariable {
public:
  TEnvironmentVariable(const char* name, const QByteArray& value);
  ~TEnvironmentVariable();
  TEnvironmentVariable(const TEnvironmentVariable&) = delete;
  TEnvironmentVariable& operator=(const TEnvironmentVariable&) = delete;

private:
  const char* FName;
  QByteArray FOld;
  bool FHad;
};

}  // namespace TestSupport
