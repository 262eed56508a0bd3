// The transfer client: one set of operations and events over two transports, FTP
// (libcurl) and SFTP (libssh), chosen by UseSFTP. Used from one thread at a time; every
// event is raised synchronously on that thread.
#pragma once

#include "transfer/uHostKeyVerifier.h"
#include "transfer/uSSHKeyStorage.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TFTPTransport;
class TSFTPTransport;

class TdmFTP {
public:
  using TNotifyEvent = std::function<void(TdmFTP& Sender)>;
  using TTextEvent = std::function<void(TdmFTP& Sender, const QString& Text)>;

  TdmFTP();
  ~TdmFTP();  // closes an open connection
  TdmFTP(const TdmFTP&) = delete;
  TdmFTP& operator=(const TdmFTP&) = delete;

  // SFTP: the SFTP session is open; FTP: the control connection is open. A connection
  // the server closed reads as not connected.
  bool Connected() const;
  const QString& Host() const { return FHost; }
  void SetHost(const QString& value) { FHost = value; }
  int Port() const { return FPort; }  // 0: 21 for FTP, 22 for SFTP
  void SetPort(int value) { FPort = value; }
  const QString& Username() const { return FUsername; }
  void SetUsername(const QString& value) { FUsername = value; }
  // An empty password selects public-key login under SFTP (the key named Host).
  void SetPassword(const QString& value) { FPassword = value; }
  bool UseSFTP() const { return FUseSFTP; }
  void SetUseSFTP(bool value) { FUseSFTP = value; }
  const QString& FileStorePath() const { return FFileStorePath; }
  void SetFileStorePath(const QString& value) { FFileStorePath = value; }
  TKeyStoreCipher FileStoreAlgorithm() const { return FFileStoreAlgorithm; }
  void SetFileStoreAlgorithm(TKeyStoreCipher value) { FFileStoreAlgorithm = value; }
  void SetFileStorePassword(const QString& value) { FFileStorePassword = value; }
  bool PassiveFTP() const { return FPassiveFTP; }
  void SetPassiveFTP(bool value) { FPassiveFTP = value; }
  // Kept for its callers only: data connections always go to the control connection's
  // host, never to the address a PASV reply names.
  bool PassiveUseControlHost() const { return FPassiveUseControlHost; }
  void SetPassiveUseControlHost(bool value) { FPassiveUseControlHost = value; }
  // FTP over explicit TLS (control and data) and the server certificates trusted without
  // an authority (see TFTPConnectOptions). Without TLS the first FTP connection of this
  // client raises OnWarningMessage: the password and the files travel in clear text.
  bool UseTLS() const { return FUseTLS; }
  void SetUseTLS(bool value) { FUseTLS = value; }
  const QString& TLSCertificateFingerprint() const { return FTLSCertificateFingerprint; }
  void SetTLSCertificateFingerprint(const QString& value) { FTLSCertificateFingerprint = value; }
  // "ASCII" or "BINARY" under FTP, "UNKNOWN" under SFTP. Writing ignores other texts
  // (letter case does not matter) and is ignored under SFTP.
  QString TransferType() const;
  void SetTransferType(const QString& value);
  // SFTP block size; brought into 1024..64536 at connect (64536 otherwise). Reads use
  // it as it is; a write request carries as many whole blocks as the server says it
  // takes (up to 255 KB with OpenSSH), else one block.
  int BlockSize() const { return FBlockSize; }
  void SetBlockSize(int value) { FBlockSize = value; }
  bool OverwriteDownloads() const { return FOverwriteDownloads; }
  void SetOverwriteDownloads(bool value) { FOverwriteDownloads = value; }
  bool OverwriteUploads() const { return FOverwriteUploads; }
  void SetOverwriteUploads(bool value) { FOverwriteUploads = value; }
  bool DeleteAfterDownload() const { return FDeleteAfterDownload; }
  void SetDeleteAfterDownload(bool value) { FDeleteAfterDownload = value; }
  const QString& UploadPath() const { return FUploadPath; }
  void SetUploadPath(const QString& value) { FUploadPath = value; }
  const QString& TempUploadPath() const { return FTempUploadPath; }
  void SetTempUploadPath(const QString& value) { FTempUploadPath = value; }
  const QString& DownloadPath() const { return FDownloadPath; }
  void SetDownloadPath(const QString& value) { FDownloadPath = value; }
  const QString& DownloadBaseFilename() const { return FDownloadBaseFilename; }
  void SetDownloadBaseFilename(const QString& value) { FDownloadBaseFilename = value; }
  const QString& DownloadExtension() const { return FDownloadExtension; }
  void SetDownloadExtension(const QString& value) { FDownloadExtension = value; }
  const QString& ArchivePath() const { return FArchivePath; }
  void SetArchivePath(const QString& value) { FArchivePath = value; }
  bool SFTPUploadWriteGroup() const { return FUploadReadWriteGroup; }
  void SetSFTPUploadWriteGroup(bool value) { FUploadReadWriteGroup = value; }
  bool SFTPUploadWriteOther() const { return FUploadReadWriteOther; }
  void SetSFTPUploadWriteOther(bool value) { FUploadReadWriteOther = value; }

  // Host-key trust (SFTP). HostKeyFingerprint pins the expected key (the setting of the
  // same name); Unattended says that no one can answer a question, so an unknown key is
  // refused. OnConfirmHostKey asks about an unknown key; unset, it is refused too.
  const QString& HostKeyFingerprint() const { return FHostKeyFingerprint; }
  void SetHostKeyFingerprint(const QString& value) { FHostKeyFingerprint = value; }
  bool Unattended() const { return FUnattended; }
  void SetUnattended(bool value) { FUnattended = value; }
  THostKeyQuestionEvent OnConfirmHostKey;

  // Time limits in seconds, for both transports: the TCP connect (and SSH handshake),
  // a server's answer to one request, and a transfer that moves no data.
  int ConnectTimeout() const { return FConnectTimeout; }
  void SetConnectTimeout(int value) { FConnectTimeout = value; }
  int ResponseTimeout() const { return FResponseTimeout; }
  void SetResponseTimeout(int value) { FResponseTimeout = value; }
  int TransferTimeout() const { return FTransferTimeout; }
  void SetTransferTimeout(int value) { FTransferTimeout = value; }

  TNotifyEvent OnBeforeConnect, OnAfterConnect, OnBeforeDisconnect, OnAfterDisconnect;
  TTextEvent OnBeforeChangeDirectory;
  TTextEvent OnBeforeUploadFile, OnAfterUploadFile;
  // Raised with the local file once its upload is complete, just before it is moved from
  // the temporary folder into the upload folder (without a temporary folder: once the
  // upload is complete). An exception from it stops the move; the file then counts as
  // not uploaded.
  TTextEvent OnBeforeMoveUploaded;
  TNotifyEvent OnBeforeUploadFiles, OnAfterUploadFiles;
  TTextEvent OnBeforeDownloadFile, OnAfterDownloadFile;
  TTextEvent OnBeforeArchiveFile, OnAfterArchiveFile;
  TTextEvent OnBeforeDeleteFile, OnAfterDeleteFile;
  TTextEvent OnBeforeListFiles, OnListFile;
  TNotifyEvent OnAfterListFiles;
  TTextEvent OnStatusMessage, OnLogMessage, OnWarningMessage;

  // Connects and logs in. Logs the failure ("FTP Error Connecting: ...") and throws it
  // again: Exception subclasses from uTransferErrors.h.
  void Connect();
  // Closes the connection; never throws.
  void Disconnect();

  // Each connects when not connected (a failed connect throws) and disconnects again
  // only when it connected; every other failure is logged, not thrown.
  // An upload goes to the temporary folder first, replacing a leftover of an earlier
  // upload there (the temporary folder is ours); without a temporary folder of its own it
  // is written as ".<name>.part" in the upload folder (only that name is replaced) and
  // renamed to <name> when complete. The move keeps OverwriteUploads: a file of that name
  // there is replaced only when it is set, and is otherwise an error that names it (plain
  // FTP without a temporary folder leaves that to the server, as its store always did).
  void UploadFile(const QString& FullFilename);
  void UploadFiles(const QStringList& Files);
  void DownloadFile(const QString& RemoteFilename, const QString& LocalFilename);
  void ArchiveFile(const QString& RemoteFilename, const QString& ArchivePath, const QString& NewRemoteFilename);
  // Throws its failures (a caller inside DownloadFile logs them).
  void RemoveFile(const QString& RemoteFilename);
  // Whether the staged upload of this local file (in the temporary folder, or as
  // ".<name>.part" beside its final place) is still there. Must be connected; throws
  // transport errors, and under FTP when the listing holds a line of unknown form.
  bool UploadStaged(const QString& FullFilename);
  // Whether the upload folder holds a file of this local file's name. As UploadStaged.
  bool UploadDelivered(const QString& FullFilename);
  // Raises OnListFile for each plain file of DownloadPath that IsDownloadMatch accepts.
  void ListFiles(bool Detailed);

  static QString IncludeTrailingFTPPathDelimiter(const QString& PathStr);
  static QString IncludeLeadingExtensionDelimiter(const QString& Extension);
  // Not hidden (no leading "."), starts with DownloadBaseFilename and ends with
  // DownloadExtension (either may be empty), both without regard to letter case.
  bool IsDownloadMatch(const QString& Name) const;

private:
  void ConnectFTP();
  void LogTLSVersion();
  void StoreReplacingLeftover(const QString& FullFilename, const QString& fileName);
  void UploadReplacingLeftover(const QString& FullFilename, const QString& remoteName);
  void ConnectSFTP();
  void Raise(const TNotifyEvent& event);
  void Raise(const TTextEvent& event, const QString& text);
  void Log(const QString& text);
  QString WorkingFolder() const;
  QString RemoteUploadName(const QString& fileName) const;
  int UploadMode() const;
  void VerifyFolder(const QString& folder);
  bool StagesUploads() const;
  bool RemoteFileExists(const QString& folder, const QString& fileName);
  void RenameUploaded(const QString& fileName);
  void MoveUploaded(const QString& fileName);
  bool NamesakeInFinalFolder(const QString& fileName);
  QString StagedName(const QString& fileName) const;
  QString FinalFolder() const;
  // Batch helpers.
  void ReconnectToWorkingFolder(const QString& notFoundPrefix);
  void UploadSFTPWithRetry(const QString& file, const QString& remoteName);
  bool UploadOneSFTP(const QString& file);
  bool UploadOneFTP(const QString& file);

  std::unique_ptr<TFTPTransport> FFTP;
  std::unique_ptr<TSFTPTransport> FSFTP;
  QString FHost;
  int FPort = 0;
  QString FUsername;
  QString FPassword;
  bool FUseSFTP = false;
  bool FPassiveFTP = true;
  bool FPassiveUseControlHost = false;
  bool FUseTLS = false;
  QString FTLSCertificateFingerprint;
  bool FPlainFTPWarned = false;
  bool FTLSVersionLogged = false;  // the TLS version held for FTPS, told once per client
  bool FOverwriteDownloads = false;
  bool FOverwriteUploads = false;
  QString FDownloadBaseFilename;
  QString FDownloadExtension;
  QString FDownloadPath;
  bool FDeleteAfterDownload = false;
  QString FArchivePath;
  QString FUploadPath;
  QString FTempUploadPath;
  QString FFileStorePath;
  QString FFileStorePassword;
  TKeyStoreCipher FFileStoreAlgorithm = kscTripleDESCBC;
  int FBlockSize = 0;
  bool FUploadReadWriteGroup = false;
  bool FUploadReadWriteOther = false;
  QString FHostKeyFingerprint;
  bool FUnattended = false;
  int FConnectTimeout = 15;
  int FResponseTimeout = 20;
  int FTransferTimeout = 20;
};
