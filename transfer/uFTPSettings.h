// The FTP/SFTP settings of the "FTP" section (server, account, protocol, remote folders,
// options) and the management of the client's SSH keys in the local key storage.
#pragma once

#include "framework/uConfigBaseIni.h"
#include "transfer/uSSHKeyStorage.h"
#include "transfer/uTransferProxy.h"

#include <QString>

// What a key operation tells the person at the configuration page: the page shows Message
// in a box of the given kind. The key operations are the page's front, as TdmFTP is the
// transfer's: the key storage throws inside, and they turn that into this result.
enum TKeyMessageKind { kmkInformation, kmkError };

struct TKeyOperationResult {
  bool Success = false;
  TKeyMessageKind Kind = kmkError;
  QString Message;
};

class TFTPSettings : public TCustomConfigSettings {
public:
  // Section ASection, or "FTP" when it is empty. Nothing is read until Load.
  explicit TFTPSettings(const QString& ASection = QString());
  QString ClassName() const override { return QStringLiteral("TFTPSettings"); }

  const QString& UserName() const { return FUsername; }
  void SetUserName(const QString& value) { FUsername = value; }
  // Decoded from the stored Base64 form; the empty text when the stored form is no
  // valid Base64. Setting it stores the encoded form.
  QString Password() const;
  void SetPassword(const QString& value);
  const QString& HostName() const { return FHostName; }
  void SetHostName(const QString& value) { FHostName = value; }
  int Port() const { return FPort; }
  void SetPort(int value) { FPort = value; }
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
  bool ArchiveAfterDownload() const { return FArchiveAfterDownload; }
  void SetArchiveAfterDownload(bool value) { FArchiveAfterDownload = value; }
  bool DeleteAfterDownload() const { return FDeleteAfterDownload; }
  void SetDeleteAfterDownload(bool value) { FDeleteAfterDownload = value; }
  bool OverwriteUploads() const { return FOverwriteUploads; }
  void SetOverwriteUploads(bool value) { FOverwriteUploads = value; }
  bool OverwriteDownloads() const { return FOverwriteDownloads; }
  void SetOverwriteDownloads(bool value) { FOverwriteDownloads = value; }
  bool PassiveMode() const { return FPassiveMode; }
  void SetPassiveMode(bool value) { FPassiveMode = value; }
  bool PassiveUseControlHost() const { return FPassiveUseControlHost; }
  void SetPassiveUseControlHost(bool value) { FPassiveUseControlHost = value; }
  bool UseSFTP() const { return FUseSFTP; }
  void SetUseSFTP(bool value) { FUseSFTP = value; }
  bool UseSFTPAuthKeys() const { return FUseSFTPAuthKeys; }
  void SetUseSFTPAuthKeys(bool value) { FUseSFTPAuthKeys = value; }
  TKeyStoreCipher FileStoreEncryptionAlgorithm() const { return kscTripleDESCBC; }
  const QString& FileStoreEncryptionPassword() const { return FFileStoreEncryptionPassword; }
  int BlockSize() const { return FBlockSize; }
  void SetBlockSize(int value) { FBlockSize = value; }
  bool DetailedLogging() const { return FDetailedLogging; }
  void SetDetailedLogging(bool value) { FDetailedLogging = value; }
  // Read from the file but never written: they exist only when put there by hand.
  bool ShowUploadPaths() const { return FShowUploadPaths; }
  void SetShowUploadPaths(bool value) { FShowUploadPaths = value; }
  bool ShowDownloadPaths() const { return FShowDownloadPaths; }
  void SetShowDownloadPaths(bool value) { FShowDownloadPaths = value; }
  // The SFTP server's expected host-key fingerprint(s), "HostKeyFingerprint": trusted
  // without a question, so an unattended run can reach a server no one confirmed.
  // Forms: "SHA256:<base64>" as ssh-keygen -l prints, or "MD5:<hex pairs>" as
  // ssh-keygen -l -E md5 prints; several separated by commas. Written only when set.
  const QString& HostKeyFingerprint() const { return FHostKeyFingerprint; }
  void SetHostKeyFingerprint(const QString& value) { FHostKeyFingerprint = value; }

  // FTP over explicit TLS, "UseTLS" (default off), and the certificate(s) trusted for it
  // without an authority, "TLSCertificateFingerprint": SHA-256 as "openssl x509 -noout
  // -fingerprint -sha256" prints it, several separated by commas. Written only when set.
  bool UseTLS() const { return FUseTLS; }
  void SetUseTLS(bool value) { FUseTLS = value; }
  const QString& TLSCertificateFingerprint() const { return FTLSCertificateFingerprint; }
  void SetTLSCertificateFingerprint(const QString& value) { FTLSCertificateFingerprint = value; }

  // The proxy both protocols go through: "ProxyType" (None, HTTP or SOCKS5), "ProxyHost",
  // "ProxyPort" (0: the type's usual port), "ProxyUserName" and "ProxyPassword", stored
  // encoded as Password is ("ProxyPasswordEncrypted" as PasswordEncrypted). All written
  // only when set. An unknown ProxyType is kept as written and makes Proxy() unusable.
  TTransferProxy Proxy() const;
  TProxyKind ProxyKind() const;
  void SetProxyKind(TProxyKind value);
  const QString& ProxyHost() const { return FProxyHost; }
  void SetProxyHost(const QString& value) { FProxyHost = value; }
  int ProxyPort() const { return FProxyPort; }
  void SetProxyPort(int value) { FProxyPort = value; }
  const QString& ProxyUserName() const { return FProxyUserName; }
  void SetProxyUserName(const QString& value) { FProxyUserName = value; }
  QString ProxyPassword() const;
  void SetProxyPassword(const QString& value);

  // A new RSA key pair of 3072 bits for KeyName: KeyName.key in the key storage,
  // KeyName.pub (one OpenSSH line) and KeyName.txt (the instructions) in AppDataPath.
  // Never throws for a failure after the storage is prepared: the result says what to
  // show. Throws EKeyStorageError when the storage itself cannot be prepared.
  TKeyOperationResult GenerateKeyPair(const QString& KeyName);
  // Reads a private key file (no passphrase) and stores it as KeyName.key, replacing an
  // older one. Failures are returned, not thrown (except as for GenerateKeyPair).
  TKeyOperationResult ImportPrivateKey(const QString& Filename, const QString& KeyName);
  // Points Storage at AppDataPath with the storage cipher and password.
  void PrepareKeyStorage(TSSHKeyStorage& Storage) const;

protected:
  void LoadSettings() override;
  void SaveSettings() override;

private:
  QString WriteKeyInstructions(const QString& KeyName, const QString& publicFilename) const;

  QString FUsername;
  bool FPasswordIsEncrypted = false;
  QString FEncryptedPassword;
  QString FHostName;
  int FPort = 0;
  QString FUploadPath;
  QString FTempUploadPath;
  QString FDownloadPath;
  QString FDownloadBaseFilename;
  QString FDownloadExtension;
  QString FArchivePath;
  bool FArchiveAfterDownload = false;
  bool FDeleteAfterDownload = false;
  bool FOverwriteUploads = false;
  bool FOverwriteDownloads = false;
  bool FPassiveMode = false;
  bool FPassiveUseControlHost = false;
  bool FUseSFTP = false;
  bool FUseSFTPAuthKeys = false;
  QString FFileStoreEncryptionPassword;
  bool FDetailedLogging = false;
  bool FShowUploadPaths = false;
  bool FShowDownloadPaths = false;
  int FBlockSize = 0;
  QString FHostKeyFingerprint;
  bool FUseTLS = false;
  QString FTLSCertificateFingerprint;
  QString FProxyType;  // as the file holds it; empty: none
  QString FProxyHost;
  int FProxyPort = 0;
  QString FProxyUserName;
  bool FProxyPasswordIsEncrypted = true;
  QString FEncryptedProxyPassword;
};
