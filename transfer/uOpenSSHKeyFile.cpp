#include "transfer/uOpenSSHKeyFile.h"

#include "transfer/uSSHWire.h"
#include "transfer/uTransferErrors.h"

#include <libssh/libssh.h>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

EKeyStorageError Damaged() { return EKeyStorageError(QStringLiteral("The private key data is damaged.")); }

// Just enough DER to walk the private-key structures: tag, length, contents.
class TDERReader {
public:
  explicit TDERReader(const QByteArray& data) : FData(data) {}
  bool AtEnd() const { return FPosition >= FData.size(); }
  unsigned char PeekTag() const {
    if (AtEnd()) throw Damaged();
    return static_cast<unsigned char>(FData[FPosition]);
  }
  QByteArray Read(unsigned char expectedTag) {
    if (PeekTag() != expectedTag) throw Damaged();
    ++FPosition;
    const qsizetype length = ReadLength();
    if (length > FData.size() - FPosition) throw Damaged();
    QByteArray contents = FData.mid(FPosition, length);
    FPosition += length;
    return contents;
  }
  QByteArray Sequence() { return Read(0x30); }
  QByteArray Integer() { return TSSHWireReader::StripLeadingZeros(Read(0x02)); }
  QByteArray OctetString() { return Read(0x04); }

private:
  qsizetype ReadLength() {
    if (AtEnd()) throw Damaged();
    const auto first = static_cast<unsigned char>(FData[FPosition++]);
    if (first < 0x80) return first;
    const int count = first & 0x7F;
    if (count == 0 || count > 4) throw Damaged();
    qsizetype length = 0;
    for (int i = 0; i < count; ++i) {
      if (AtEnd()) throw Damaged();
      length = (length << 8) | static_cast<unsigned char>(FData[FPosition++]);
    }
    return length;
  }
  QByteArray FData;
  qsizetype FPosition = 0;
};

// OID 1.2.840.113549.1.1.1, 1.2.840.10040.4.1 and 1.2.840.10045.2.1 in DER.
const QByteArray kOidRSA = QByteArray::fromHex("2a864886f70d010101");
const QByteArray kOidDSA = QByteArray::fromHex("2a8648ce380401");
const QByteArray kOidEC = QByteArray::fromHex("2a8648ce3d0201");

TPrivateKeyParts RSAParts(const QByteArray& rsaPrivateKey) {
  TDERReader sequence(TDERReader(rsaPrivateKey).Sequence());
  sequence.Integer();  // version
  sequence.Integer();  // modulus, taken from the public blob
  sequence.Integer();  // public exponent
  TPrivateKeyParts parts;
  parts.D = sequence.Integer();
  parts.P = sequence.Integer();
  parts.Q = sequence.Integer();
  sequence.Integer();  // d mod (p-1)
  sequence.Integer();  // d mod (q-1)
  parts.IQMP = sequence.Integer();
  return parts;
}

TPrivateKeyParts ECParts(const QByteArray& ecPrivateKey) {
  TDERReader sequence(TDERReader(ecPrivateKey).Sequence());
  sequence.Integer();  // version 1
  TPrivateKeyParts parts;
  parts.Scalar = sequence.OctetString();
  return parts;
}

TPrivateKeyParts TraditionalDSAParts(const QByteArray& der) {
  TDERReader sequence(TDERReader(der).Sequence());
  for (int i = 0; i < 5; ++i) sequence.Integer();  // version, p, q, g, y
  TPrivateKeyParts parts;
  parts.X = sequence.Integer();
  return parts;
}

TPrivateKeyParts PKCS8Parts(const QByteArray& der) {
  TDERReader info(TDERReader(der).Sequence());
  info.Integer();  // version
  TDERReader algorithm(info.Sequence());
  const QByteArray oid = algorithm.Read(0x06);
  const QByteArray inner = info.OctetString();
  if (oid == kOidRSA) return RSAParts(inner);
  if (oid == kOidEC) return ECParts(inner);
  if (oid == kOidDSA) {
    TPrivateKeyParts parts;
    parts.X = TDERReader(inner).Integer();
    return parts;
  }
  throw EKeyStorageError(QStringLiteral("The private key is of an unsupported type."));
}

// The fields after the type name in the private section of the file, per key type; the
// public numbers come from the public blob.
void WritePrivateFields(TSSHWireWriter& out, const QByteArray& type, TSSHWireReader& blob,
                        const TPrivateKeyParts& parts) {
  if (type == "ssh-rsa") {
    const QByteArray e = blob.ReadMPInt(), n = blob.ReadMPInt();
    if (parts.D.isEmpty() || parts.P.isEmpty() || parts.Q.isEmpty() || parts.IQMP.isEmpty()) throw Damaged();
    for (const QByteArray* number : {&n, &e, &parts.D, &parts.IQMP, &parts.P, &parts.Q}) out.WriteMPInt(*number);
  } else if (type == "ssh-dss") {
    for (int i = 0; i < 4; ++i) out.WriteMPInt(blob.ReadMPInt());  // p, q, g, y
    if (parts.X.isEmpty()) throw Damaged();
    out.WriteMPInt(parts.X);
  } else if (type.startsWith("ecdsa-sha2-")) {
    out.WriteString(blob.ReadString());  // curve name
    out.WriteString(blob.ReadString());  // public point
    if (parts.Scalar.isEmpty()) throw Damaged();
    out.WriteMPInt(parts.Scalar);
  } else if (type == "ssh-ed25519") {
    const QByteArray publicKey = blob.ReadString();
    if (parts.Seed.size() != 32 || publicKey.size() != 32) throw Damaged();
    out.WriteString(publicKey);
    out.WriteString(parts.Seed + publicKey);
  } else {
    throw EKeyStorageError(QStringLiteral("Keys of type %1 are not supported.").arg(QString::fromLatin1(type)));
  }
}

QByteArray Armour(const QByteArray& binary) {
  const QByteArray base64 = binary.toBase64();
  QByteArray text = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
  for (qsizetype i = 0; i < base64.size(); i += 70) text += base64.mid(i, 70) + '\n';
  text += "-----END OPENSSH PRIVATE KEY-----\n";
  return text;
}

}  // namespace

namespace OpenSSHKeyFile {

QByteArray Build(const QByteArray& publicBlob, const TPrivateKeyParts& parts) {
  TSSHWireReader blob(publicBlob);
  const QByteArray type = blob.ReadString();

  TSSHWireWriter section;
  const std::uint32_t check = QRandomGenerator::system()->generate();
  section.WriteUInt32(check);
  section.WriteUInt32(check);
  section.WriteString(type);
  WritePrivateFields(section, type, blob, parts);
  section.WriteString(QByteArray());  // comment
  QByteArray padded = section.Data();
  for (char pad = 1; padded.size() % 8 != 0; ++pad) padded.append(pad);

  TSSHWireWriter file;
  file.WriteRaw(QByteArray("openssh-key-v1", 15));  // with its terminating zero byte
  file.WriteString("none");                         // cipher
  file.WriteString("none");                         // key derivation
  file.WriteString(QByteArray());                   // key derivation options
  file.WriteUInt32(1);
  file.WriteString(publicBlob);
  file.WriteString(padded);
  return Armour(file.Data());
}

TPrivateKeyParts PartsFromPEM(const QByteArray& pem) {
  static const QRegularExpression armour(QStringLiteral("-----BEGIN ([A-Z0-9 ]+)-----\\s*(.*?)-----END \\1-----"),
                                         QRegularExpression::DotMatchesEverythingOption);
  const auto match = armour.match(QString::fromLatin1(pem));
  if (!match.hasMatch()) throw EKeyStorageError(QStringLiteral("The private key is not in PEM form."));
  const QString label = match.captured(1);
  auto der = QByteArray::fromBase64Encoding(match.captured(2).toLatin1().simplified().replace(' ', ""),
                                            QByteArray::AbortOnBase64DecodingErrors);
  if (!der) throw Damaged();
  if (label == QLatin1String("PRIVATE KEY")) return PKCS8Parts(der.decoded);
  if (label == QLatin1String("RSA PRIVATE KEY")) return RSAParts(der.decoded);
  if (label == QLatin1String("EC PRIVATE KEY")) return ECParts(der.decoded);
  if (label == QLatin1String("DSA PRIVATE KEY")) return TraditionalDSAParts(der.decoded);
  throw EKeyStorageError(QStringLiteral("PEM keys labelled %1 are not supported.").arg(label));
}

QByteArray FromSSHKey(ssh_key_struct* key) {
  char* publicBase64 = nullptr;
  if (ssh_pki_export_pubkey_base64(key, &publicBase64) != SSH_OK)
    throw EKeyStorageError(QStringLiteral("The public half of the key could not be exported."));
  const auto publicBlob = QByteArray::fromBase64(publicBase64);
  ssh_string_free_char(publicBase64);

  char* privateText = nullptr;
  if (ssh_pki_export_privkey_base64(key, nullptr, nullptr, nullptr, &privateText) != SSH_OK)
    throw EKeyStorageError(QStringLiteral("The private key could not be exported."));
  const QByteArray exported(privateText);
  ssh_string_free_char(privateText);
  // libssh writes Ed25519 keys in this format already; the others come as PEM.
  if (exported.contains("BEGIN OPENSSH PRIVATE KEY")) return exported;
  return Build(publicBlob, PartsFromPEM(exported));
}

}  // namespace OpenSSHKeyFile
