// The file transport the delivery works through: connect, upload to a staging name, move,
// ask whether a file is there, remove, list and download, alike for FTP (TFTPFileTransport)
// and SFTP (TSFTPFileTransport). CreateFileTransport (uFileTransportFactory) picks one from
// the settings. Remote paths are taken from the login folder unless they are absolute.
#pragma once

#include "transfer/uHostKeyVerifier.h"
#include "transfer/uSSHKeyStorage.h"
#include "transfer/uTransferProxy.h"

#include <QString>
#include <functional>

// What a connection needs, for both protocols; each takes the fields that concern it.
struct TFileTransportOptions {
  QString Host;
  int Port = 0;  // 0: 21 for FTP, 22 for SFTP
  QString Username;
  QString Password;  // SFTP: an empty password selects key login with the key named Host
  bool UseSFTP = false;
  // FTP: passive data connections, explicit TLS and the certificates trusted without an
  // authority (see TFTPConnectOptions).
  bool PassiveFTP = true;
  bool UseTLS = false;
  QString TLSCertificateFingerprint;
  // SFTP: the key storage folder (keys and known hosts), its cipher and password.
  QString KeyFolder;
  TKeyStoreCipher KeyCipher = kscTripleDESCBC;
  QString KeyPassword;
  // SFTP: bytes per request; brought into range at connect (see UsableBlockSize).
  int BlockSize = 0;
  // SFTP host-key trust: the pinned fingerprint, whether anyone can be asked, and who.
  QString HostKeyFingerprint;
  bool Unattended = false;
  THostKeyQuestionEvent ConfirmHostKey;
  // Seconds: the TCP connect and handshake, one answer of the server, a transfer that
  // moves no data.
  int ConnectTimeout = 15;
  int ResponseTimeout = 20;
  int TransferTimeout = 20;
  int UploadMode = 0644;  // SFTP: the mode of uploaded files
  // Both: the proxy every connection goes through (FTP: passive mode only).
  TTransferProxy Proxy;
};

// The SFTP block size used for a setting: 1024..64536, anything else means 64536.
inline int UsableBlockSize(int blockSize) { return blockSize < 1024 || blockSize > 64536 ? 64536 : blockSize; }

// What a transport tells its owner, synchronously on the calling thread. Each may be unset.
struct TFileTransportEvents {
  std::function<void()> OnBeforeConnect, OnAfterConnect, OnBeforeDisconnect, OnAfterDisconnect;
  // Before the transport enters a folder on its own account (FTP's listing, a reconnect).
  std::function<void(const QString& folder)> OnBeforeChangeDirectory;
  std::function<void(const QString& text)> OnStatus;   // banners and notes for the debug log
  std::function<void(const QString& text)> OnLog;      // for the log: failures, notices
  std::function<void(const QString& text)> OnWarning;  // for the administrator (FTP without TLS)
};

struct TRemoteEntry {
  QString Name;
  bool IsFile = false;  // false: a folder, a link or something else
};

// What one file of a batch upload tells the client around each attempt.
struct TBatchUploadHooks {
  std::function<void(const QString&file)> OnBeforeUploadFile, OnAfterUploadFile;
};

// The step the connection check reports for the server's identity.
struct TTrustReport {
  QString Step;    // "Host key", "TLS certificate"; empty when nothing is checked (plain FTP)
  QString Detail;  // how it was trusted
};

class IFileTransport {
public:
  virtual ~IFileTransport() = default;

  // "FTP" or "SFTP", as every log line names the protocol.
  virtual QString Protocol() const = 0;
  // "SFTP", "FTP over TLS" or "FTP", for the connection check.
  virtual QString Description() const = 0;
  virtual TTrustReport Trust() const = 0;
  virtual TFileTransportEvents& Events() = 0;
  virtual const TFileTransportOptions& Options() const = 0;
  // Taken at the next Connect.
  virtual void SetOptions(const TFileTransportOptions& options) = 0;

  // Connects, checks the server's certificate or host key and logs in (an earlier
  // connection is closed first). Logs the failure ("FTP Error Connecting: ...") and throws
  // it: ESSHError, EFTPSocketError, EFTPReplyError or Exception.
  virtual void Connect() = 0;
  // Closes the connection, with the disconnect events when one was open; never throws.
  virtual void Disconnect() = 0;
  // Logged in, and the server has not closed the connection.
  virtual bool Connected() const = 0;

  // Every operation below throws the server's words: ERemoteRefusal (EFTPReplyError,
  // ESFTPError) when it refused, ESSHError or EFTPSocketError when the connection failed,
  // Exception for local files.
  // Throws when the server has no such folder.
  virtual void VerifyFolder(const QString& folder) = 0;
  // Uploads a local file as Name in Folder, the staging name of a delivery: a leftover of
  // that name (an interrupted upload) is replaced even where the server refuses to
  // overwrite. The server's size of the file must match the local one (ASCII FTP aside).
  virtual void Upload(const QString& localFilename, const QString& folder, const QString& name) = 0;
  virtual void Move(const QString& from, const QString& to) = 0;
  // Whether Folder holds an entry Name. FTP reads the listing and throws when a line it
  // cannot read might be that entry.
  virtual bool Exists(const QString& folder, const QString& name) = 0;
  virtual void Remove(const QString& path) = 0;
  // Every entry of Folder, in the server's order.
  virtual void List(const QString& folder, const std::function<void(const TRemoteEntry&)>& onEntry) = 0;
  // Fetches Folder/Name into a local file; an existing one is kept unless Overwrite.
  virtual void Download(const QString& folder, const QString& name, const QString& localFilename, bool overwrite) = 0;

  // FTP: "ASCII" or "BINARY"; SFTP: "UNKNOWN" (setting it is ignored).
  virtual QString TransferType() const = 0;
  virtual void SetTransferType(const QString& value) = 0;
  // Whether a move onto an existing file replaces it on this protocol's servers (FTP's
  // RNTO as a rule does; an SFTP rename never does).
  virtual bool MoveReplaces() const = 0;
  // A path given while working in Folder, from the login folder: FTP reads a relative path
  // from the folder entered, as its server would; SFTP has no such folder.
  virtual QString PathFromFolder(const QString& folder, const QString& path) const = 0;

  // The client's conduct where the two protocols have always behaved and logged
  // differently (the administrators of the receivers know these lines):
  // The line logged when an upload did not reach its staging name.
  virtual QString StagingFailure(const QString& localFilename, const QString& remotePath,
                                 const QString& reason) const = 0;
  // Lists Folder for the download, logging as this protocol's client always has, and
  // hands over each plain file that Match accepts. A failure is logged, not thrown (a
  // folder SFTP cannot enter aside: that is thrown).
  virtual void ListDownloads(const QString& folder, bool detailed, const QString& pattern,
                             const std::function<bool(const QString&)>& match,
                             const std::function<void(const QString&)>& onFile) = 0;
  // One file of a batch upload to Folder/StagedName, reconnecting (and entering Folder
  // again) and trying again when the connection breaks. True when the file reached the server; a file that did not is
  // logged. Throws what ends the batch (a reconnect that fails, a refusal under FTP).
  virtual bool UploadInBatch(const QString& localFilename, const QString& folder, const QString& stagedName,
                             const TBatchUploadHooks& hooks) = 0;
};
