// The public-key forms: the Base64 blob of an OpenSSH public key line (as in a .pub file,
// known_hosts or PuTTY's Public-Lines) with its size and fingerprints.
#include "tests/fuzz/FuzzSupport.h"
#include "transfer/uSSHPublicKey.h"
#include "transfer/uTransferErrors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray input = FuzzSupport::bytes(data, size);
  // The whole input as Base64, then the second field of a "type base64 comment" line.
  QList<QByteArray> candidates{input};
  const QList<QByteArray> fields = input.simplified().split(' ');
  if (fields.size() >= 2) candidates.append(fields[1]);
  // The raw input as a blob too, so the blob reader sees every byte pattern.
  candidates.append(input.toBase64());
  for (const QByteArray& base64 : candidates) {
    try {
      const TSSHPublicKey key = TSSHPublicKey::FromBase64(base64);
      key.Bits();
      if (!key.MatchesFingerprint(key.SHA256Fingerprint())) std::abort();
      if (!key.MatchesFingerprint(key.MD5Hex().toUpper())) std::abort();
      if (TSSHPublicKey::FromBase64(key.Base64()) != key) std::abort();
    } catch (const EKeyStorageError&) {
    }
  }
  return 0;
}
