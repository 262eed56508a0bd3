// Helpers of the transfer tests: unique remote names, clients wired to a message log,
// local files, and throw-away servers of our own (sshd, pyftpdlib, a silent listener)
// on free loopback ports, so tests that stop or change a server never touch the shared
// ones.
#pragma once

#include "tests/support/TestSupport.h"
#include "transfer/uFileTransport.h"
#include "transfer/udmFTP.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Readable values in assertion messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << "[" << list.join(QStringLiteral(" | ")).toStdString() << "]";
}

namespace TransferTest {

// "<stem>_<test name>_<pid>_<n>": remote names no parallel test uses.
QString UniqueName(const QString& stem);

QString FtpHome();   // the shared FTP server's folder (its login folder)
QString SftpHome();  // the shared SFTP account's home

// Everything a client told: log lines, status lines and events in order.
struct TClientRecord {
  QStringList Log;
  QStringList Status;
  QStringList Events;  // "BeforeUploadFile:<name>", "AfterUploadFiles", ...
  bool LogContains(const QString& part) const;
  int EventCount(const QString& event) const;
  QString Dump() const;
};

// A client wired to Record, with short time limits for tests.
std::unique_ptr<TdmFTP> MakeClient(TClientRecord& record);
// For the shared FTP server, or for the shared SFTP server with DataFolder as key
// storage, in which the shared server's host key is already trusted.
std::unique_ptr<TdmFTP> MakeFTPClient(TClientRecord& record);
std::unique_ptr<TdmFTP> MakeSFTPClient(TClientRecord& record, const QString& dataFolder);
void TrustSharedSftpHost(const QString& dataFolder);
// Transport options for the shared "FTP", "FTPS" (its certificate pinned) or "SFTP" server
// (its host key trusted in KeyFolder), unattended, with time limits of Seconds.
TFileTransportOptions SharedServerOptions(const QString& server, const QString& keyFolder, int seconds);

// A local file with the given content in Folder; returns its full name.
QString MakeLocalFile(const QString& folder, const QString& name, const QByteArray& content);
// A folder on the shared servers' disk, owned by the SFTP account when asked.
void MakeRemoteFolder(const QString& path, bool forSftpAccount);
int FreePort();
void ChownToSftpAccount(const QString& path);

// An OpenSSH sshd of our own serving the shared SFTP account, with a host key of its own.
class TOwnSshd {
public:
  TOwnSshd();
  ~TOwnSshd();
  // Starts on Port (a free one when 0) with the current host key; false with a note
  // in Error when it did not come up.
  bool Start(int port = 0);
  // Lines put before the server's own configuration at the next Start, so they win
  // ("MaxStartups 1", "AuthorizedKeysFile ...").
  QString ExtraConfig;
  void Stop();  // the listener and every session it opened
  void NewHostKey();
  // Takes the host key of another server (its private key file, with ".pub" beside it).
  void UseHostKey(const QString& privateKeyFile);
  int Port() const { return FPort; }
  QString HostKeyPublicLine() const;
  QString HostKeyFingerprint() const;  // "SHA256:..."
  // Stops (SIGSTOP) or resumes every process of this server: a server gone silent.
  void Freeze(bool frozen);
  QString Error;

private:
  QTemporaryDir FFolder;
  QProcess FProcess;
  int FPort = 0;
};

// A pyftpdlib server of our own (ftpuser/ftppass) on its own folder.
class TOwnFtpd {
public:
  explicit TOwnFtpd(bool writable = true);
  ~TOwnFtpd();
  bool Start(int port = 0);
  void Stop();
  int Port() const { return FPort; }
  qint64 Pid() const { return FProcess.processId(); }
  QString Home() const { return FHome.path(); }
  QString Error;

private:
  QTemporaryDir FHome;
  QProcess FProcess;
  bool FWritable;
  int FPort = 0;
};

// What the forwarder does with one accepted connection.
struct TForwardRule {
  int TargetPort = 0;         // 0: the connection is closed at once, as a refusing server does
  qint64 CutAfterBytes = -1;  // client-to-server bytes after which both sides are cut (-1: never)
};

// A TCP forwarder on a free loopback port that treats each connection by its number
// (0 for the first): passes it to a real server, refuses it, or cuts it mid-transfer.
class TLoopbackForwarder {
public:
  explicit TLoopbackForwarder(std::function<TForwardRule(int connection)> rule);
  ~TLoopbackForwarder();  // closes the listener and every connection
  TLoopbackForwarder(const TLoopbackForwarder&) = delete;
  TLoopbackForwarder& operator=(const TLoopbackForwarder&) = delete;
  int Port() const { return FPort; }
  int Accepted() const { return FAccepted.load(); }
  int Cut() const { return FCut.load(); }

private:
  void Accept();
  void Pump(int client, TForwardRule rule);

  std::function<TForwardRule(int)> FRule;
  int FListener = -1;
  int FPort = 0;
  std::atomic<bool> FStopping{false};
  std::atomic<int> FAccepted{0};
  std::atomic<int> FCut{0};
  std::mutex FLock;  // guards FPumps
  std::vector<std::thread> FPumps;
  std::thread FAcceptor;
};

}  // namespace TransferTest
