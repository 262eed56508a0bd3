#include "transfer/uPuttyKeyFile.h"

#include "transfer/uOpenSSHKeyFile.h"
#include "transfer/uSSHWire.h"
#include "transfer/uTransferErrors.h"

#include <QCryptographicHash>
#include <QList>
#include <QMessageAuthenticationCode>

namespace {

struct TPuttyFile {
  int Version = 0;
  QByteArray Algorithm, Encryption, Comment, PublicBlob, PrivateBlob, MAC;
};

EKeyStorageError Damaged() { return EKeyStorageError(QStringLiteral("The PuTTY key file is damaged or incomplete.")); }

class TLines {
public:
  explicit TLines(const QByteArray& text) {
    for (QByteArray line : text.split('\n')) FLines.append(line.trimmed());
  }
  // The value of the next line, which must be "Name: value".
  QByteArray Field(const QByteArray& name) {
    const QByteArray line = Next();
    const QByteArray prefix = name + ':';
    if (!line.startsWith(prefix)) throw Damaged();
    return line.mid(prefix.size()).trimmed();
  }
  QByteArray Base64Block(const QByteArray& name) {
    bool ok = false;
    const int count = Field(name).toInt(&ok);
    if (!ok || count < 0 || count > 1000) throw Damaged();
    QByteArray base64;
    for (int i = 0; i < count; ++i) base64 += Next();
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw Damaged();
    return decoded.decoded;
  }
  bool PeekStartsWith(const QByteArray& prefix) const {
    return FPosition < FLines.size() && FLines[FPosition].startsWith(prefix);
  }
  QByteArray Next() {
    if (FPosition >= FLines.size()) throw Damaged();
    return FLines[FPosition++];
  }

private:
  QList<QByteArray> FLines;
  qsizetype FPosition = 0;
};

TPuttyFile Parse(const QByteArray& text) {
  TLines lines(text);
  TPuttyFile file;
  const QByteArray first = lines.Next();
  const int colon = first.indexOf(':');
  if (!first.startsWith("PuTTY-User-Key-File-") || colon < 0) throw Damaged();
  file.Version = first.mid(20, colon - 20).toInt();
  file.Algorithm = first.mid(colon + 1).trimmed();
  if (file.Version != 2 && file.Version != 3)
    throw EKeyStorageError(QStringLiteral("PuTTY key files of version %1 are not supported.").arg(file.Version));
  file.Encryption = lines.Field("Encryption");
  if (file.Encryption != "none") throw EKeyStorageError(QStringLiteral("The key file is protected by a passphrase."));
  file.Comment = lines.Field("Comment");
  file.PublicBlob = lines.Base64Block("Public-Lines");
  file.PrivateBlob = lines.Base64Block("Private-Lines");
  file.MAC = lines.Field("Private-MAC").toLower();
  return file;
}

// The check value over the key's fields; an unencrypted file uses an empty passphrase.
void CheckMAC(const TPuttyFile& file) {
  TSSHWireWriter data;
  for (const QByteArray* field :
       {&file.Algorithm, &file.Encryption, &file.Comment, &file.PublicBlob, &file.PrivateBlob})
    data.WriteString(*field);
  QByteArray expected;
  if (file.Version == 2) {
    const QByteArray key = QCryptographicHash::hash("putty-private-key-file-mac-key", QCryptographicHash::Sha1);
    expected = QMessageAuthenticationCode::hash(data.Data(), key, QCryptographicHash::Sha1).toHex();
  } else {
    expected = QMessageAuthenticationCode::hash(data.Data(), QByteArray(), QCryptographicHash::Sha256).toHex();
  }
  if (expected != file.MAC)
    throw EKeyStorageError(QStringLiteral("The PuTTY key file fails its integrity check (damaged or edited)."));
}

TPrivateKeyParts PrivateParts(const TPuttyFile& file) {
  TSSHWireReader blob(file.PrivateBlob);
  TPrivateKeyParts parts;
  if (file.Algorithm == "ssh-rsa") {
    parts.D = blob.ReadMPInt();
    parts.P = blob.ReadMPInt();
    parts.Q = blob.ReadMPInt();
    parts.IQMP = blob.ReadMPInt();
  } else if (file.Algorithm == "ssh-dss") {
    parts.X = blob.ReadMPInt();
  } else if (file.Algorithm.startsWith("ecdsa-sha2-")) {
    parts.Scalar = blob.ReadMPInt();
  } else if (file.Algorithm == "ssh-ed25519") {
    parts.Seed = blob.ReadString();
    if (parts.Seed.size() == 33 && parts.Seed[0] == '\0') parts.Seed.remove(0, 1);
  } else {
    throw EKeyStorageError(
        QStringLiteral("PuTTY keys of type %1 are not supported.").arg(QString::fromLatin1(file.Algorithm)));
  }
  return parts;
}

}  // namespace

namespace PuttyKeyFile {

bool IsPuttyKey(const QByteArray& text) { return text.trimmed().startsWith("PuTTY-User-Key-File-"); }

QByteArray ToOpenSSH(const QByteArray& text) {
  const TPuttyFile file = Parse(text);
  CheckMAC(file);
  return OpenSSHKeyFile::Build(file.PublicBlob, PrivateParts(file));
}

}  // namespace PuttyKeyFile
