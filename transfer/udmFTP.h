// The transfer client the FTP settings describe: one set of operations and events over a
// file transport (FTP through libcurl or SFTP through libssh, picked by UseSFTP in
// uFileTransportFactory). It never throws from a transfer: failures go to the log, as its
// callers expect. Used from one thread at a time; every event is raised synchronously on
// that thread.
#pragma once

#include "transfer/uFileTransport.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TUploadDelivery;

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
  const QString& Host() const { return FOptions.Host; }
  void SetHost(const QString& value) { FOptions.Host = value; }
  int Port() const { return FOptions.Port; }  // 0: 21 for FTP, 22 for SFTP
  void SetPort(int value) { FOptions.Port = value; }
  const QString& Username() const { return FOptions.Username; }
  void SetUsername(const QString& value) { FOptions.Username = value; }
  // An empty password selects public-key login under SFTP (the key named Host).
  void SetPassword(const QString& value) { FOptions.Password = value; }
  // Picks the transport; a change closes an open connection (without events).
  bool UseSFTP() const { return FOptions.UseSFTP; }
  void SetUseSFTP(bool value);
  // "FTP" or "SFTP".
  QString Protocol() const;
  const QString& FileStorePath() const { return FOptions.KeyFolder; }
  void SetFileStorePath(const QString& value) { FOptions.KeyFolder = value; }
  TKeyStoreCipher FileStoreAlgorithm() const { return FOptions.KeyCipher; }
  void SetFileStoreAlgorithm(TKeyStoreCipher value) { FOptions.KeyCipher = value; }
  void SetFileStorePassword(const QString& value) { FOptions.KeyPassword = value; }
  bool PassiveFTP() const { return FOptions.PassiveFTP; }
  void SetPassiveFTP(bool value) { FOptions.PassiveFTP = value; }
  // Kept for its callers only: data connections always go to the control connection's
  // host, never to the address a PASV reply names.
  bool PassiveUseControlHost() const { return FPassiveUseControlHost; }
  void SetPassiveUseControlHost(bool value) { FPassiveUseControlHost = value; }
  // FTP over explicit TLS (control and data) and the server certificates trusted without
  // an authority (see TFTPConnectOptions). Without TLS the first FTP connection of this
  // client raises OnWarningMessage: the password and the files travel in clear text.
  bool UseTLS() const { return FOptions.UseTLS; }
  void SetUseTLS(bool value) { FOptions.UseTLS = value; }
  const QString& TLSCertificateFingerprint() const { return FOptions.TLSCertificateFingerprint; }
  void SetTLSCertificateFingerprint(const QString& value) { FOptions.TLSCertificateFingerprint = value; }
  // "ASCII" or "BINARY" under FTP, "UNKNOWN" under SFTP. Writing ignores other texts
  // (letter case does not matter) and is ignored under SFTP.
  QString TransferType() const;
  void SetTransferType(const QString& value);
  // SFTP block size; brought into 1024..64536 at connect (64536 otherwise). Reads use
  // it as it is; a write request carries as many whole blocks as the server says it
  // takes (up to 255 KB with OpenSSH), else one block.
  int BlockSize() const { return FOptions.BlockSize; }
  void SetBlockSize(int value) { FOptions.BlockSize = value; }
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
  const QString& HostKeyFingerprint() const { return FOptions.HostKeyFingerprint; }
  void SetHostKeyFingerprint(const QString& value) { FOptions.HostKeyFingerprint = value; }
  bool Unattended() const { return FOptions.Unattended; }
  void SetUnattended(bool value) { FOptions.Unattended = value; }
  THostKeyQuestionEvent OnConfirmHostKey;

  // Time limits in seconds, for both transports: the TCP connect (and SSH handshake),
  // a server's answer to one request, and a transfer that moves no data.
  int ConnectTimeout() const { return FOptions.ConnectTimeout; }
  void SetConnectTimeout(int value) { FOptions.ConnectTimeout = value; }
  int ResponseTimeout() const { return FOptions.ResponseTimeout; }
  void SetResponseTimeout(int value) { FOptions.ResponseTimeout = value; }
  int TransferTimeout() const { return FOptions.TransferTimeout; }
  void SetTransferTimeout(int value) { FOptions.TransferTimeout = value; }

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
  // Many files over one connection, reconnecting and trying a file again when the
  // connection breaks, as each protocol's client always has; the files uploaded are then
  // moved to their final names together.
  void UploadFiles(const QStringList& Files);
  // RemoteFilename in DownloadPath; then deleted or archived as the settings say.
  void DownloadFile(const QString& RemoteFilename, const QString& LocalFilename);
  // Moves RemoteFilename of DownloadPath into ArchivePath (under FTP a relative ArchivePath
  // is taken from DownloadPath, under SFTP from the login folder).
  void ArchiveFile(const QString& RemoteFilename, const QString& ArchivePath, const QString& NewRemoteFilename);
  // Removes RemoteFilename of DownloadPath. Throws its failures (a caller inside
  // DownloadFile logs them).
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
  void CreateTransport();
  TUploadDelivery Delivery();
  int UploadMode() const;
  void Raise(const TNotifyEvent& event);
  void Raise(const TTextEvent& event, const QString& text);
  void Log(const QString& text);

  TFileTransportOptions FOptions;  // what the transport connects with
  std::unique_ptr<IFileTransport> FTransport;
  QString FTransferType;  // kept for a transport picked anew
  bool FPassiveUseControlHost = false;
  bool FOverwriteDownloads = false;
  bool FOverwriteUploads = false;
  QString FDownloadBaseFilename;
  QString FDownloadExtension;
  QString FDownloadPath;
  bool FDeleteAfterDownload = false;
  QString FArchivePath;
  QString FUploadPath;
  QString FTempUploadPath;
  bool FUploadReadWriteGroup = false;
  bool FUploadReadWriteOther = false;
};
