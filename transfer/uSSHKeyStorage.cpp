#include "transfer/uSSHKeyStorage.h"

#include "framework/uPlatform.h"
#include "transfer/uOpenSSHKeyFile.h"
#include "transfer/uPuttyKeyFile.h"
#include "transfer/uSSHWire.h"
#include "transfer/uSecureFile.h"
#include "transfer/uTransferErrors.h"

#include <libssh/libssh.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

void TSSHKeyFree::operator()(ssh_key_struct* key) const { ssh_key_free(key); }

namespace {

constexpr qint64 kMaxKeyFileSize = 1024 * 1024;

// Refuses every passphrase question: keys are read with an empty passphrase only, and a
// library prompt on the terminal would hang an unattended run.
int RefusePassphrase(const char*, char*, size_t, int, int, void*) { return SSH_ERROR; }

bool OpenSSHNeedsPassphrase(const QByteArray& text) {
  static const QRegularExpression body(QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----(.*)-----END"),
                                       QRegularExpression::DotMatchesEverythingOption);
  const auto match = body.match(QString::fromLatin1(text));
  if (!match.hasMatch()) return false;
  const QByteArray binary = QByteArray::fromBase64(match.captured(1).toLatin1().simplified().replace(' ', ""));
  try {
    TSSHWireReader reader(binary.mid(15));  // after "openssh-key-v1\0"
    return reader.ReadString() != "none";
  } catch (const EKeyStorageError&) {
    return false;
  }
}

bool NeedsPassphrase(const QByteArray& text) {
  return text.contains("Proc-Type: 4,ENCRYPTED") || text.contains("BEGIN ENCRYPTED PRIVATE KEY") ||
         text.contains("BEGIN SSH2 ENCRYPTED PRIVATE KEY") || OpenSSHNeedsPassphrase(text);
}

}  // namespace

void TSSHKeyStorage::CheckKeyName(const QString& name) {
  bool bad = name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String("..");
  for (const QChar c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F) bad = true;
  if (bad)
    throw EKeyStorageError(QStringLiteral("\"%1\" cannot name a key file: use the server's host name.").arg(name));
}

void TSSHKeyStorage::CheckReady() const {
  if (FPath.isEmpty()) throw EKeyStorageError(QStringLiteral("The key storage folder is not set."));
  if (!FPassword.isEmpty()) throw EKeyStorageError(QStringLiteral("Password-protected key storage is not supported."));
}

QString TSSHKeyStorage::KeyFilename(const QString& name) const {
  return QDir(FPath).filePath(name + QStringLiteral(".key"));
}

bool TSSHKeyStorage::KeyExists(const QString& name) const {
  try {
    CheckKeyName(name);
  } catch (const EKeyStorageError&) {
    return false;
  }
  return !FPath.isEmpty() && QFile::exists(KeyFilename(name));
}

TSSHKeyPtr TSSHKeyStorage::LoadKey(const QString& name) const {
  CheckReady();
  CheckKeyName(name);
  const QString filename = KeyFilename(name);
  if (!QFile::exists(filename))
    throw EKeyStorageError(QStringLiteral("There is no private key for %1: %2 does not exist.").arg(name, filename));
  return std::move(ReadKeyFile(filename).Key);
}

void TSSHKeyStorage::SaveKey(const QString& name, ssh_key_struct* key) const {
  CheckReady();
  CheckKeyName(name);
  Platform::makePrivateFolder(FPath);
  SecureFile::WriteReplacing(KeyFilename(name), OpenSSHKeyFile::FromSSHKey(key), 0600);
}

void TSSHKeyStorage::SaveKey(const QString& name, const TLoadedKey& key) const {
  CheckReady();
  CheckKeyName(name);
  Platform::makePrivateFolder(FPath);
  SecureFile::WriteReplacing(KeyFilename(name), key.OpenSSHText, 0600);
}

void TSSHKeyStorage::DeleteKey(const QString& name) const {
  CheckReady();
  CheckKeyName(name);
  QFile file(KeyFilename(name));
  if (file.exists() && !file.remove())
    throw EKeyStorageError(QStringLiteral("Could not delete %1: %2").arg(file.fileName(), file.errorString()));
}

TLoadedKey TSSHKeyStorage::ReadKeyFile(const QString& filename) {
  // A key file is a few kilobytes; a named pipe or a device such as /dev/zero would
  // otherwise block the import or fill the memory.
  QString reason;
  const auto text = Platform::readRegularFile(filename, kMaxKeyFileSize, &reason);
  if (!text) throw EKeyStorageError(QStringLiteral("Could not read the key file %1: %2").arg(filename, reason));
  return ReadKeyText(*text);
}

TLoadedKey TSSHKeyStorage::ReadKeyText(const QByteArray& text) {
  if (NeedsPassphrase(text) || (PuttyKeyFile::IsPuttyKey(text) && !text.contains("Encryption: none")))
    throw EKeyStorageError(
        QStringLiteral("The key file is protected by a passphrase; only keys without a passphrase can be used."));
  const bool putty = PuttyKeyFile::IsPuttyKey(text);
  const QByteArray keyText = putty ? PuttyKeyFile::ToOpenSSH(text) : text;
  ssh_key key = nullptr;
  if (ssh_pki_import_privkey_base64(keyText.constData(), "", RefusePassphrase, nullptr, &key) != SSH_OK || !key)
    throw EKeyStorageError(
        QStringLiteral("The file is not a private key in a supported form (PEM, PKCS#8, OpenSSH or PuTTY)."));
  TLoadedKey result{TSSHKeyPtr(key), QByteArray()};
  if (!ssh_key_is_private(key))
    throw EKeyStorageError(QStringLiteral("The file holds a public key only; a private key is needed."));
  // The OpenSSH text from the numbers in the file itself: libssh cannot export every key
  // it reads (RSA keys read from the OpenSSH format lack values its exporter wants).
  if (putty || keyText.contains("BEGIN OPENSSH PRIVATE KEY")) {
    const qsizetype begin = keyText.indexOf("-----BEGIN OPENSSH PRIVATE KEY-----");
    const qsizetype end = keyText.indexOf("-----END OPENSSH PRIVATE KEY-----");
    result.OpenSSHText = keyText.mid(begin, end - begin) + "-----END OPENSSH PRIVATE KEY-----\n";
  } else {
    char* publicBase64 = nullptr;
    if (ssh_pki_export_pubkey_base64(key, &publicBase64) != SSH_OK)
      throw EKeyStorageError(QStringLiteral("The public half of the key could not be exported."));
    const QByteArray publicBlob = QByteArray::fromBase64(publicBase64);
    ssh_string_free_char(publicBase64);
    result.OpenSSHText = OpenSSHKeyFile::Build(publicBlob, OpenSSHKeyFile::PartsFromPEM(keyText));
  }
  return result;
}

TSSHKeyPtr TSSHKeyStorage::GenerateRSAKey(int bits) {
  ssh_key key = nullptr;
  if (ssh_pki_generate(SSH_KEYTYPE_RSA, bits, &key) != SSH_OK || !key)
    throw EKeyStorageError(QStringLiteral("The SSH library could not generate an RSA key of %1 bits.").arg(bits));
  return TSSHKeyPtr(key);
}

QByteArray TSSHKeyStorage::PublicKeyLine(ssh_key_struct* key) {
  char* base64 = nullptr;
  if (ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK)
    throw EKeyStorageError(QStringLiteral("The public key could not be exported."));
  const QByteArray blobBase64(base64);
  ssh_string_free_char(base64);
  TSSHWireReader blob(QByteArray::fromBase64(blobBase64));
  return blob.ReadString() + ' ' + blobBase64 + ' ' + '\n';
}
