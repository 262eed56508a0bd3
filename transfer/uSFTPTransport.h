// The SFTP transport of the transfer client: one SSH connection with one SFTP session,
// through libssh (a large upload adds further ones for its time). Every blocking call has
// a time limit; failures are exceptions: ESSHError when the connection is unusable,
// ESFTPError when the server refused.
#pragma once

#include "transfer/uSSHKeyStorage.h"
#include "transfer/uSSHPublicKey.h"
#include "transfer/uSSHWatchdog.h"
#include "transfer/uTransferProxy.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

struct ssh_session_struct;
struct sftp_session_struct;
struct sftp_file_struct;
class QFile;

struct TSFTPConnectOptions {
  QString Host;
  int Port = 22;
  QString Username;
  QString Password;  // empty: public-key login with the key named Host
  const TSSHKeyStorage* KeyStorage = nullptr;
  int ConnectTimeout = 15;        // seconds for the TCP connect and the handshake
  int ResponseTimeout = 30;       // seconds a request may wait without any progress
  int BlockSize = 64536;          // bytes per read request, and the unit of write requests
  QStringList HostKeyAlgorithms;  // in order of preference
  // Every connection (the further ones of a large upload too) goes through it.
  TTransferProxy Proxy;
};

struct TSFTPEntry {
  QString Name;
  QString LongName;  // the "ls -l" line of protocol version 3 servers
  bool IsDirectory = false;
};

struct TSFTPFileClose {
  void operator()(sftp_file_struct* file) const;
};
using TSFTPFilePtr = std::unique_ptr<sftp_file_struct, TSFTPFileClose>;

// The private key a key login used, kept for further connections of the same upload.
struct TSFTPLoginKey {
  std::mutex Lock;  // guards every use of Key: connections of several threads sign with it
  TSSHKeyPtr Key;
};

class TSFTPTransport {
public:
  TSFTPTransport() = default;
  ~TSFTPTransport();
  TSFTPTransport(const TSFTPTransport&) = delete;
  TSFTPTransport& operator=(const TSFTPTransport&) = delete;

  // A refused request: file name, the server's status code and its message.
  std::function<void(const QString&, int, const QString&)> OnRequestError;
  // Decides on the server's host key; throws ESSHError to refuse it.
  std::function<void(const TSSHPublicKey&)> OnVerifyHostKey;
  std::function<void(const QString&)> OnBanner;
  // Notes for the debug log (further connections of a large upload).
  std::function<void(const QString&)> OnDebugMessage;
  // Something the administrator should know that fails nothing (a size not checked).
  std::function<void(const QString&)> OnWarning;

  // Connects, checks the host key, logs in and opens the SFTP session. Throws
  // ESSHError (any earlier connection is closed first).
  void Connect(const TSFTPConnectOptions& options);
  // A further connection to the server First is connected to, for parallel writes: same
  // account and login, and only the host key First accepted (a different key is refused,
  // nobody is asked). Throws ESSHError. Runs in a thread of its own; First must not be
  // connected again meanwhile.
  void ConnectAlongside(const TSFTPTransport& first);
  // Closes the SFTP session and the connection; never throws.
  void Disconnect();
  // An SSH connection object exists (open or broken).
  bool SessionOpen() const { return FSession != nullptr; }
  // The SFTP session is open and its connection has not been closed by the server.
  bool Active() const;
  // The identification line of the server last reached ("SSH-2.0-OpenSSH_9.2p1 ..."),
  // kept after a failed connect for its error report; empty when none answered.
  QString ServerVersion() const { return FServerVersion; }
  int ProtocolVersion() const;

  // Each throws ESSHError or ESFTPError; local file problems are Exception.
  void VerifyDirectory(const QString& path);
  // Large files go over further connections at once (see TSFTPParallelUpload). A failed
  // upload removes the remote file it created when the connection still allows.
  // After the upload the remote size must equal the local one, or the remote file is
  // removed and Exception thrown; a server that cannot tell the size gets OnWarning.
  void Upload(const QString& localFilename, const QString& remoteFilename, bool overwrite, int mode);
  // Parallel writes: opens the existing remote file for writing (no create, no truncate)
  // for WriteRange. Throws ESSHError or ESFTPError.
  void OpenForRange(const QString& remoteFilename);
  // Writes bytes [Begin, End) of the local file into the file OpenForRange opened, at the
  // same offsets, and closes it; stops early, without error, once Stop is set. Throws
  // like Upload.
  void WriteRange(const QString& localFilename, qint64 begin, qint64 end, const std::atomic<bool>& stop);
  // Bytes per write request: BlockSize, or as many blocks as the server takes in one
  // request when it tells its limits.
  int WriteRequestSize() const { return FWriteSize; }
  void Download(const QString& remoteFilename, const QString& localFilename, bool overwrite);
  void Rename(const QString& from, const QString& to);
  void Remove(const QString& path);
  // Whether a file or folder of that path exists; other refusals throw.
  bool Exists(const QString& path);
  // Calls OnEntry for each entry of Path, in the server's order.
  void ListDirectory(const QString& path, const std::function<void(const TSFTPEntry&)>& onEntry);

private:
  [[noreturn]] void Fail(const QString& what, const QString& filename);
  void CheckConnected() const;
  void SetOptions(const TSFTPConnectOptions& options);
  void OpenTunnel(const TSFTPConnectOptions& options);
  void Open(const TSFTPConnectOptions& options);
  void CheckHostKey();
  void Authenticate(const TSFTPConnectOptions& options);
  void LoginWithKey(const TSFTPConnectOptions& options, int& result);
  int Socket() const;
  sftp_file_struct* CreateRemote(const QString& remoteFilename, bool overwrite, int mode);
  // Writes Count bytes (all to the end when negative) of Local from its position.
  void WriteBlocks(sftp_file_struct* remote, QFile& local, qint64 count, const std::atomic<bool>& stop,
                   const QString& remoteFilename);
  void CheckUploadedSize(const QString& remoteFilename, qint64 localSize);
  void RemovePartial(const QString& remoteFilename);

  // The connection through the proxy: its handle lives as long as the session using it.
  std::unique_ptr<TProxyTunnel> FTunnel;
  ssh_session_struct* FSession = nullptr;
  sftp_session_struct* FSFTP = nullptr;
  QString FServerVersion;
  int FBlockSize = 64536;
  int FWriteSize = 64536;
  int FResponseTimeout = 30;
  TSFTPConnectOptions FOptions;  // of the open connection, without the key storage
  QByteArray FAcceptedHostKey;   // Base64 of the host key accepted for this server
  bool FAlongside = false;       // a further connection: FAcceptedHostKey is the only key taken
  std::shared_ptr<TSFTPLoginKey> FLoginKey;
  TSFTPFilePtr FRangeFile;  // opened by OpenForRange, closed by WriteRange
  QString FRangeFilename;
  TSSHWatchdog FWatchdog;
};
