// The known_hosts reader and the fingerprint pins: the input's first part is the file,
// the part after its first zero byte a HostKeyFingerprint setting checked against every
// key found and against a fixed key.
#include "tests/fuzz/FuzzSupport.h"
#include "transfer/uKnownHosts.h"
#include "transfer/uTransferErrors.h"

#include <QStringList>

namespace {
const QByteArray kFixedKey = "AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [file, pins] = FuzzSupport::splitAtZero(FuzzSupport::bytes(data, size));
  FuzzSupport::writeScratch(QStringLiteral("known_hosts"), file);
  const TKnownHostsStore store(FuzzSupport::scratchFolder());
  QList<TSSHPublicKey> keys = store.Find(QStringLiteral("sftp.example.com"), 22);
  keys += store.Find(QStringLiteral("127.0.0.1"), 2222);
  keys.append(TSSHPublicKey::FromBase64(kFixedKey));
  const QStringList pinList = QString::fromUtf8(pins).split(QLatin1Char(','), Qt::SkipEmptyParts);
  for (const TSSHPublicKey& key : keys) {
    key.Bits();
    for (const QString& pin : pinList) key.MatchesFingerprint(pin);
    // A key's own fingerprints must always name it.
    if (!key.MatchesFingerprint(key.SHA256Fingerprint()) || !key.MatchesFingerprint(key.MD5Fingerprint())) std::abort();
  }
  try {
    store.Remember(QStringLiteral("sftp.example.com"), 22, keys.last());
    if (!store.Find(QStringLiteral("sftp.example.com"), 22).contains(keys.last())) std::abort();
  } catch (const EKeyStorageError&) {
  }
  return 0;
}
