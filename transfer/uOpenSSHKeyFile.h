// The OpenSSH private-key file format ("BEGIN OPENSSH PRIVATE KEY"), unencrypted: the
// form in which the key storage keeps every client key, whatever form it came in.
#pragma once

#include <QByteArray>

struct ssh_key_struct;

// The private numbers of a key, unsigned big-endian; which ones are set depends on the
// key type (RSA: D, P, Q, IQMP; DSA: X; ECDSA: Scalar; Ed25519: Seed of 32 bytes).
struct TPrivateKeyParts {
  QByteArray D, P, Q, IQMP;
  QByteArray X;
  QByteArray Scalar;
  QByteArray Seed;
};

namespace OpenSSHKeyFile {

// The key file text for a public blob and the matching private numbers, with an empty
// comment. Throws EKeyStorageError for an unsupported key type or a damaged blob.
QByteArray Build(const QByteArray& publicBlob, const TPrivateKeyParts& parts);

// The key file text of a private key held by libssh. Throws EKeyStorageError.
QByteArray FromSSHKey(ssh_key_struct* key);

// The private numbers of a PEM private key (PKCS#1 RSA, DSA, SEC 1 EC or PKCS#8).
// Throws EKeyStorageError when the text is none of these.
TPrivateKeyParts PartsFromPEM(const QByteArray& pem);

}  // namespace OpenSSHKeyFile
