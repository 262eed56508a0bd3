/*
 * Derives the texts shown for an SSH public key from its wire blob. FromBase64 decodes a key field
 * and takes the type name from the blob's first string. Both fingerprints hash the whole blob, and
 * Bits reads the blob's fields with TSSHWireReader. MatchesFingerprint compares against the same
 * fingerprint functions.
 */
#include "transfer/uSSHPublicKey.h"

#include "transfer/uSSHWire.h"
#include "transfer/uTransferErrors.h"

#include <QCryptographicHash>

namespace {

// Significant bits of an unsigned big-endian number: 8 per byte after the first, plus the first
// byte's top set bit. Example: 00 80 00 strips to 80 00, giving 8 + 8 = 16.
int BitLength(const QByteArray& unsignedBigEndian) {
  const QByteArray value = TSSHWireReader::StripLeadingZeros(unsignedBigEndian);
  if (value.isEmpty()) return 0;
  int bits = static_cast<int>(value.size() - 1) * 8;
  for (auto top = static_cast<unsigned char>(value[0]); top != 0; top >>= 1) ++bits;
  return bits;
}

QString HexPairs(const QByteArray& digest) { return QString::fromLatin1(digest.toHex(':')); }

QString NormalisedHex(QString text) {
  text.remove(QLatin1Char(':'));
  return text.toLower();
}

}  // namespace

TSSHPublicKey TSSHPublicKey::FromBase64(const QByteArray& base64) {
  auto decoded = QByteArray::fromBase64Encoding(base64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.isEmpty())
    throw EKeyStorageError(QStringLiteral("The text is not a Base64 public key."));
  TSSHWireReader reader(decoded.decoded);
  const QByteArray type = reader.ReadString();
  if (type.isEmpty()) throw EKeyStorageError(QStringLiteral("The public key has no type name."));
  return {QString::fromLatin1(type), decoded.decoded};
}

QString TSSHPublicKey::MD5Hex() const { return HexPairs(QCryptographicHash::hash(Blob, QCryptographicHash::Md5)); }

QString TSSHPublicKey::MD5Fingerprint() const { return QStringLiteral("MD5:") + MD5Hex(); }

QString TSSHPublicKey::SHA256Fingerprint() const {
  const QByteArray digest = QCryptographicHash::hash(Blob, QCryptographicHash::Sha256);
  return QStringLiteral("SHA256:") +
         QString::fromLatin1(digest.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}

int TSSHPublicKey::Bits() const {
  // A blob cut short makes a read throw, and the catch turns that into 0.
  try {
    TSSHWireReader reader(Blob);
    const QByteArray type = reader.ReadString();
    if (type == "ssh-rsa") {
      reader.ReadString();  // public exponent
      return BitLength(reader.ReadString());
    }
    if (type == "ssh-dss") return BitLength(reader.ReadString());
    if (type == "ssh-ed25519") return 256;
    // The prefix has 16 characters, so "ecdsa-sha2-nistp256" yields 256.
    if (type.startsWith("ecdsa-sha2-nistp")) return type.mid(16).toInt();
  } catch (const EKeyStorageError&) {
  }
  return 0;
}

bool TSSHPublicKey::MatchesFingerprint(const QString& fingerprint) const {
  QString text = fingerprint.trimmed();
  if (text.isEmpty() || IsEmpty()) return false;
  if (text.startsWith(QLatin1String("SHA256:"), Qt::CaseInsensitive)) {
    // SHA256Fingerprint omits padding, so trailing '=' are dropped before the exact,
    // case-sensitive comparison.
    QString wanted = text.mid(7);
    while (wanted.endsWith(QLatin1Char('='))) wanted.chop(1);
    return wanted == SHA256Fingerprint().mid(7);
  }
  if (text.startsWith(QLatin1String("MD5:"), Qt::CaseInsensitive)) text = text.mid(4);
  // Colons are removed and case is lowered on both sides, so "A1B2" matches "a1:b2".
  return NormalisedHex(text) == NormalisedHex(MD5Hex());
}
