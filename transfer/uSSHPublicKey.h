// An SSH public key as the wire blob, with the fingerprint and size texts shown to
// administrators and the matching of fingerprints they configure.
#pragma once

#include <QByteArray>
#include <QString>

struct TSSHPublicKey {
  QString TypeName;  // "ssh-rsa", "ssh-ed25519", "ecdsa-sha2-nistp256", ...
  QByteArray Blob;   // the wire form: type name and the key's public numbers

  // From the Base64 of a blob (as in a public key line). The type name is taken from
  // the blob; throws EKeyStorageError when the text is no key blob.
  static TSSHPublicKey FromBase64(const QByteArray& base64);

  bool IsEmpty() const { return Blob.isEmpty(); }
  QByteArray Base64() const { return Blob.toBase64(); }
  // "MD5:" followed by colon-separated lower-case hex pairs, as ssh-keygen -l -E md5.
  QString MD5Fingerprint() const;
  // The hex pairs alone ("a1:b2:..."), the form used in the host-key question.
  QString MD5Hex() const;
  // "SHA256:" followed by unpadded Base64, as ssh-keygen -l prints by default.
  QString SHA256Fingerprint() const;
  // Key size in bits (RSA modulus, DSA prime, the curve's size), 0 when unknown.
  int Bits() const;

  // True when Fingerprint names this key. Accepted forms: "SHA256:<base64>" (padding
  // optional, letter case significant), "MD5:<hex pairs>" or the bare hex pairs (colons
  // optional, any letter case). Blanks around the text are ignored.
  bool MatchesFingerprint(const QString& fingerprint) const;

  friend bool operator==(const TSSHPublicKey& a, const TSSHPublicKey& b) { return a.Blob == b.Blob; }
};
