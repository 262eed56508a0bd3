// Helpers of the transfer tests: unique remote names, clients wired to a message log,
// local files, and throw-away servers of our own (sshd, pyftpdlib, a silent listener)
// on free loopback ports, so tests that stop or change a server never touch the shared
// ones.
#pragma once

#include "tests/support/TestSupport.h"
#include "transfer/udmFTP.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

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
  void Stop();  // the listener and every session it opened
  void NewHostKey();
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

}  // namespace TransferTest
