/*
 * Loads and saves the FTP/SFTP settings of one INI section, keeps the server and proxy passwords
 * as Base64 of their UTF-8 form, and creates or imports the client's SSH keys. LoadSettings copies
 * every key into the fields as the file holds it, and the password getters decode on each call.
 * SaveSettings first re-encodes any password that was put into the file in plain text, then writes
 * all the fields back. Keys added later go through writeOptional, so a file that never had them is
 * left unchanged. The key operations call PrepareKeyStorage first, then turn any Exception thrown
 * inside into a TKeyOperationResult.
 */
#include "transfer/uFTPSettings.h"

#include "framework/uIniFile.h"
#include "framework/uPlatform.h"
#include "transfer/uSecureFile.h"
#include "transfer/uTransferErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {
// The constructor falls back to this section name when it is given an empty one.
const QString kDefaultSection = QStringLiteral("FTP");
// Every current SSH server accepts RSA keys of 3072 bits; many refuse 1024.
constexpr int kGeneratedKeyBits = 3072;
// An empty value deletes the key only when it exists. For example, UseTLS off in a file without
// UseTLS leaves the file untouched, while UseTLS off in a file with UseTLS=1 removes that line.
void writeOptional(TIniFile& ini, const QString& section, const QString& key, const QString& value) {
  if (!value.isEmpty())
    ini.WriteString(section, key, value);
  else if (ini.ValueExists(section, key))
    ini.DeleteKey(section, key);
}

// Base64 of the UTF-8 form, as the passwords are stored; the empty text for no valid Base64.
QString DecodedPassword(const QString& stored, bool encoded) {
  // With encoding off, the stored text is the password itself, as typed into the file by hand.
  if (!encoded) return stored;
  // With AbortOnBase64DecodingErrors, a character outside Base64 fails the whole decode instead of
  // being skipped.
  auto decoded = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  // A failed decode tests false here, so a corrupt stored value reads as no password rather than
  // as garbage.
  if (!decoded) return QString();
  // QString::fromUtf8 drops a leading byte order mark, which is a character of the password here.
  return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom)(decoded.decoded);
}

// Base64 without line breaks: the INI line must hold the whole password.
QString EncodedPassword(const QString& password) { return QString::fromLatin1(password.toUtf8().toBase64()); }

}  // namespace

TFTPSettings::TFTPSettings(const QString& ASection)
    : TCustomConfigSettings(ASection.isEmpty() ? kDefaultSection : ASection) {}

QString TFTPSettings::Password() const { return DecodedPassword(FEncryptedPassword, FPasswordIsEncrypted); }

void TFTPSettings::SetPassword(const QString& value) {
  // Every value is encoded, so "secret" is stored as "c2VjcmV0". The empty password is stored as
  // the empty text.
  FEncryptedPassword = EncodedPassword(value);
  FPasswordIsEncrypted = true;
}

QString TFTPSettings::ProxyPassword() const {
  return DecodedPassword(FEncryptedProxyPassword, FProxyPasswordIsEncrypted);
}

void TFTPSettings::SetProxyPassword(const QString& value) {
  // The empty text stays empty so that SaveSettings drops the ProxyPassword key altogether.
  FEncryptedProxyPassword = value.isEmpty() ? QString() : EncodedPassword(value);
  FProxyPasswordIsEncrypted = true;
}

TProxyKind TFTPSettings::ProxyKind() const {
  // Text that is blank or not recognised both give pkNone here. Proxy() is what tells the two
  // cases apart.
  return FProxyType.trimmed().isEmpty() ? pkNone : ProxyKindFromText(FProxyType).value_or(pkNone);
}

// pkNone is kept as no text, so that SaveSettings writes no ProxyType key for it.
void TFTPSettings::SetProxyKind(TProxyKind value) { FProxyType = value == pkNone ? QString() : ProxyKindText(value); }

TTransferProxy TFTPSettings::Proxy() const {
  TTransferProxy proxy;
  proxy.Kind = ProxyKind();
  // Only non-blank text that ProxyKindFromText rejects sets Problem. A blank ProxyType means no
  // proxy and no problem.
  if (!FProxyType.trimmed().isEmpty() && !ProxyKindFromText(FProxyType))
    proxy.Problem = QStringLiteral(
                        "ProxyType \"%1\" in [FTP] is not one of None, HTTP or SOCKS5; nothing is sent "
                        "without the proxy")
                        .arg(FProxyType);
  proxy.Host = FProxyHost.trimmed();
  proxy.Port = FProxyPort;
  proxy.Username = FProxyUserName;
  // A credential held by the platform wins over the password stored in the file.
  proxy.Password = Platform::serviceCredential(Platform::kProxyPasswordCredential).value_or(ProxyPassword());
  return proxy;
}

void TFTPSettings::LoadSettings() {
  const TIniFile ini(GetConfigFilename());
  const QString& s = GetSection();
  FUsername = ini.ReadString(s, QStringLiteral("UserName"), QString());
  // The default is true, so a file without PasswordEncrypted has its Password read as Base64.
  FPasswordIsEncrypted = ini.ReadBool(s, QStringLiteral("PasswordEncrypted"), true);
  FEncryptedPassword = ini.ReadString(s, QStringLiteral("Password"), QString());
  FHostName = ini.ReadString(s, QStringLiteral("HostName"), QString());
  // The defaults here (port 21, passive mode on, blocks of 65536) apply only when the key is
  // absent from the file.
  FPort = ini.ReadInteger(s, QStringLiteral("Port"), 21);
  FUploadPath = ini.ReadString(s, QStringLiteral("UploadPath"), QString());
  FTempUploadPath = ini.ReadString(s, QStringLiteral("TempUploadPath"), QString());
  FDownloadPath = ini.ReadString(s, QStringLiteral("DownloadPath"), QString());
  FDownloadBaseFilename = ini.ReadString(s, QStringLiteral("DownloadBaseFilename"), QString());
  FDownloadExtension = ini.ReadString(s, QStringLiteral("DownloadExtension"), QString());
  FArchivePath = ini.ReadString(s, QStringLiteral("ArchivePath"), QString());
  FArchiveAfterDownload = ini.ReadBool(s, QStringLiteral("ArchiveAfterDownload"), false);
  FDeleteAfterDownload = ini.ReadBool(s, QStringLiteral("DeleteAfterDownload"), false);
  FOverwriteUploads = ini.ReadBool(s, QStringLiteral("OverwriteUploads"), false);
  FOverwriteDownloads = ini.ReadBool(s, QStringLiteral("OverwriteDownloads"), false);
  FPassiveMode = ini.ReadBool(s, QStringLiteral("PassiveMode"), true);
  FPassiveUseControlHost = ini.ReadBool(s, QStringLiteral("PassiveUseControlHost"), false);
  FUseSFTP = ini.ReadBool(s, QStringLiteral("UseSFTP"), false);
  FUseSFTPAuthKeys = ini.ReadBool(s, QStringLiteral("UseSFTPAuthKeys"), false);
  FBlockSize = ini.ReadInteger(s, QStringLiteral("BlockSize"), 65536);
  FDetailedLogging = ini.ReadBool(s, QStringLiteral("DetailedLogging"), false);
  FShowUploadPaths = ini.ReadBool(s, QStringLiteral("ShowUploadPaths"), true);
  FShowDownloadPaths = ini.ReadBool(s, QStringLiteral("ShowDownloadPaths"), true);
  FHostKeyFingerprint = ini.ReadString(s, QStringLiteral("HostKeyFingerprint"), QString());
  FUseTLS = ini.ReadBool(s, QStringLiteral("UseTLS"), false);
  FTLSCertificateFingerprint = ini.ReadString(s, QStringLiteral("TLSCertificateFingerprint"), QString());
  FProxyType = ini.ReadString(s, QStringLiteral("ProxyType"), QString());
  FProxyHost = ini.ReadString(s, QStringLiteral("ProxyHost"), QString());
  // ProxyPort 0 stands for the proxy type's usual port, as the header describes.
  FProxyPort = ini.ReadInteger(s, QStringLiteral("ProxyPort"), 0);
  FProxyUserName = ini.ReadString(s, QStringLiteral("ProxyUserName"), QString());
  // The default is true for the same reason as PasswordEncrypted.
  FProxyPasswordIsEncrypted = ini.ReadBool(s, QStringLiteral("ProxyPasswordEncrypted"), true);
  FEncryptedProxyPassword = ini.ReadString(s, QStringLiteral("ProxyPassword"), QString());
}

// The core keys are written on every save. ShowUploadPaths and ShowDownloadPaths are never
// written.
void TFTPSettings::SaveSettings() {
  TIniFile ini(GetConfigFilename());
  const QString& s = GetSection();
  ini.WriteString(s, QStringLiteral("UserName"), FUsername);
  // A plain password put into the file by hand is stored encoded from now on.
  if (!FPasswordIsEncrypted) SetPassword(FEncryptedPassword);
  // SetPassword must run before this write, or a hand-written plain password would be saved with
  // PasswordEncrypted=1 and then decoded as Base64 on the next load.
  ini.WriteString(s, QStringLiteral("Password"), FEncryptedPassword);
  ini.WriteBool(s, QStringLiteral("PasswordEncrypted"), FPasswordIsEncrypted);
  ini.WriteString(s, QStringLiteral("HostName"), FHostName);
  ini.WriteInteger(s, QStringLiteral("Port"), FPort);
  ini.WriteString(s, QStringLiteral("UploadPath"), FUploadPath);
  ini.WriteString(s, QStringLiteral("TempUploadPath"), FTempUploadPath);
  ini.WriteString(s, QStringLiteral("DownloadPath"), FDownloadPath);
  ini.WriteString(s, QStringLiteral("DownloadBaseFilename"), FDownloadBaseFilename);
  ini.WriteString(s, QStringLiteral("DownloadExtension"), FDownloadExtension);
  ini.WriteString(s, QStringLiteral("ArchivePath"), FArchivePath);
  ini.WriteBool(s, QStringLiteral("ArchiveAfterDownload"), FArchiveAfterDownload);
  ini.WriteBool(s, QStringLiteral("DeleteAfterDownload"), FDeleteAfterDownload);
  ini.WriteBool(s, QStringLiteral("OverwriteUploads"), FOverwriteUploads);
  ini.WriteBool(s, QStringLiteral("OverwriteDownloads"), FOverwriteDownloads);
  ini.WriteBool(s, QStringLiteral("PassiveMode"), FPassiveMode);
  ini.WriteBool(s, QStringLiteral("PassiveUseControlHost"), FPassiveUseControlHost);
  ini.WriteBool(s, QStringLiteral("UseSFTP"), FUseSFTP);
  ini.WriteBool(s, QStringLiteral("UseSFTPAuthKeys"), FUseSFTPAuthKeys);
  ini.WriteInteger(s, QStringLiteral("BlockSize"), FBlockSize);
  ini.WriteBool(s, QStringLiteral("DetailedLogging"), FDetailedLogging);
  // Keys added later are written only when set, so files without them stay as they were;
  // clearing one in memory removes it from the file.
  writeOptional(ini, s, QStringLiteral("HostKeyFingerprint"), FHostKeyFingerprint);
  // Off is written as no key rather than as 0.
  writeOptional(ini, s, QStringLiteral("UseTLS"), FUseTLS ? QStringLiteral("1") : QString());
  writeOptional(ini, s, QStringLiteral("TLSCertificateFingerprint"), FTLSCertificateFingerprint);
  // "None" is the same as no key: a file that never had a proxy stays as it was.
  writeOptional(ini, s, QStringLiteral("ProxyType"), ProxyKindFromText(FProxyType) == pkNone ? QString() : FProxyType);
  writeOptional(ini, s, QStringLiteral("ProxyHost"), FProxyHost);
  // Port 0 is the default, so it removes the key.
  writeOptional(ini, s, QStringLiteral("ProxyPort"), FProxyPort == 0 ? QString() : QString::number(FProxyPort));
  writeOptional(ini, s, QStringLiteral("ProxyUserName"), FProxyUserName);
  // A plain proxy password typed by hand is re-encoded here, as the server password is above.
  if (!FProxyPasswordIsEncrypted) SetProxyPassword(FEncryptedProxyPassword);
  writeOptional(ini, s, QStringLiteral("ProxyPassword"), FEncryptedProxyPassword);
  // The flag exists only alongside a password. Without the key, the load default of true applies
  // anyway.
  writeOptional(ini, s, QStringLiteral("ProxyPasswordEncrypted"),
                FEncryptedProxyPassword.isEmpty() ? QString() : QStringLiteral("1"));
}

void TFTPSettings::PrepareKeyStorage(TSSHKeyStorage& Storage) const {
  // AppDataPath is the folder where the key files go, and the .pub and .txt files are written to
  // it as well.
  Storage.SetPath(AppDataPath());
  Storage.SetCipher(FileStoreEncryptionAlgorithm());
  Storage.SetPassword(FileStoreEncryptionPassword());
}

// Writes the message beside the public key file and returns it together with where it was copied.
QString TFTPSettings::WriteKeyInstructions(const QString& KeyName, const QString& publicFilename) const {
  const QString message =
      QStringLiteral(
          "The private and public keys for \"%1\" have been stored in \"%2\" and associated with this SFTP "
          "account.\r\n\n%3 is the private key and should be kept secure; it is only for use with this "
          "application.\r\n\n%4 is the public key and needs to be installed on the SFTP web server.")
          .arg(KeyName, AppDataPath(), KeyName + QStringLiteral(".key"), KeyName + QStringLiteral(".pub"));
  const QString content = message + QStringLiteral("\r\n");
  // "<AppDataPath>/build.pub" becomes "<AppDataPath>/build.txt". completeBaseName keeps inner
  // dots, so "a.b.pub" becomes "a.b.txt".
  const QString textFilename = QFileInfo(publicFilename).path() + QLatin1Char('/') +
                               QFileInfo(publicFilename).completeBaseName() + QStringLiteral(".txt");
  // An existing instructions file is replaced. Mode 0644 leaves it readable by others, as it holds
  // no secret.
  SecureFile::WriteReplacing(textFilename, Platform::toAnsi(content), 0644);
  return content + QStringLiteral("\r\n\n") + QStringLiteral("This information has been copied to ") + textFilename;
}

TKeyOperationResult TFTPSettings::GenerateKeyPair(const QString& KeyName) {
  TSSHKeyStorage storage;
  // This call is outside the try block, so a failure to prepare the storage propagates as an
  // exception instead of becoming a result.
  PrepareKeyStorage(storage);
  try {
    // An invalid name fails here, before any key is generated or any file is written.
    TSSHKeyStorage::CheckKeyName(KeyName);
    const TSSHKeyPtr key = TSSHKeyStorage::GenerateRSAKey(kGeneratedKeyBits);
    storage.SaveKey(KeyName, key.get());
    const QString publicFilename = QDir(AppDataPath()).filePath(KeyName + QStringLiteral(".pub"));
    // The private key is saved before this line, so a failure from here on can leave KeyName.key
    // without its .pub file.
    SecureFile::WriteReplacing(publicFilename, TSSHKeyStorage::PublicKeyLine(key.get()), 0644);
    // The instructions become the message shown in the information box.
    return {true, kmkInformation, WriteKeyInstructions(KeyName, publicFilename)};
  } catch (const Exception& error) {
    // Only Exception and its subclasses become an error result. Any other exception type still
    // propagates.
    return {false, kmkError, QStringLiteral("There was a problem generating the keys: ") + error.Message()};
  }
}

TKeyOperationResult TFTPSettings::ImportPrivateKey(const QString& Filename, const QString& KeyName) {
  TSSHKeyStorage storage;
  PrepareKeyStorage(storage);
  try {
    const TLoadedKey key = TSSHKeyStorage::ReadKeyFile(Filename);
    storage.SaveKey(KeyName, key);  // replaces an older KeyName.key in one step
    // Success carries no message text.
    return {true, kmkInformation, QString()};
  } catch (const Exception& error) {
    // Errors from reading the file and from saving the key both end up here with the same prefix.
    return {false, kmkError, QStringLiteral("There was a problem importing the private key: ") + error.Message()};
  }
}
