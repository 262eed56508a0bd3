/*
 * Decides whether an SSH server's host key is trusted, using the known-hosts store, pinned
 * fingerprints and, as a last resort, a question to the user. Verify checks in a fixed order:
 * revoked keys, then pins, then stored keys, then the question. A key trusted by a pin or by the
 * user is written to the store. Storage failures are rethrown as ESSHError, so callers only need
 * to handle connection errors. PreferredAlgorithms orders the host key algorithms so that the
 * types already stored are offered first.
 */
#include "transfer/uHostKeyVerifier.h"

#include "transfer/uTransferErrors.h"

QString THostKeyQuestion::Text() const {
  return QStringLiteral(
             "The authenticity of server can not be verified.\r\nFingerprint for the key received from server: ") +
         MD5Fingerprint + QStringLiteral(".\r\n") + QStringLiteral("Key length: ") + QString::number(Bits) +
         QStringLiteral(" bits.\r\n") + QStringLiteral("Are you sure you want to continue connecting?");
}

QString THostKeyVerifier::HostText() const { return QStringLiteral("%1:%2").arg(FPolicy.Host).arg(FPolicy.Port); }

QString THostKeyVerifier::Describe(const TSSHPublicKey& key) {
  return QStringLiteral("%1 (%2, %3 %4 bits)")
      .arg(key.SHA256Fingerprint(), key.MD5Fingerprint(), key.TypeName)
      .arg(key.Bits());
}

// Wrapping EKeyStorageError makes a store that cannot be written fail the connection as an SSH
// error.
void THostKeyVerifier::Remember(const TSSHPublicKey& key) const {
  try {
    FStore.Remember(FPolicy.Host, FPolicy.Port, key);
  } catch (const EKeyStorageError& error) {
    throw ESSHError(QStringLiteral("The host key of %1 could not be stored: %2").arg(HostText(), error.Message()));
  }
}

TKnownHostsEntries THostKeyVerifier::Lookup() const {
  try {
    return FStore.Lookup(FPolicy.Host, FPolicy.Port);
  } catch (const EKeyStorageError& error) {
    throw ESSHError(QStringLiteral("The host key of %1 cannot be checked: %2").arg(HostText(), error.Message()));
  }
}

// Notes from the store are logged before any check, so they appear even when the key is refused.
void THostKeyVerifier::Verify(const TSSHPublicKey& key) const {
  const TKnownHostsEntries entries = Lookup();
  if (FLog)
    for (const QString& note : entries.Notes) FLog(note);
  // A revoked key is refused whatever else trusts it: a plain line or a pinned fingerprint.
  for (const auto& revoked : entries.Revoked)
    if (revoked.Key == key)
      throw ESSHError(QStringLiteral("The host key of %1 is revoked by %2 line %3: %4.")
                          .arg(HostText(), FStore.Filename())
                          .arg(revoked.Line)
                          .arg(Describe(key)));
  // The same key may be stored on several lines; duplicates are dropped so that known.first() in
  // the "changed" message is a real stored key.
  QList<TSSHPublicKey> known;
  for (const TSSHPublicKey& stored : entries.Keys)
    if (!known.contains(stored)) known.append(stored);

  // Empty parts are skipped, so "a,,b" yields two pins. When any pin is set it replaces the
  // stored-key checks: a matching key is accepted, and stored if new, even when the store holds a
  // different key.
  const QStringList pins = FPolicy.PinnedFingerprints.split(QLatin1Char(','), Qt::SkipEmptyParts);
  if (!pins.isEmpty()) {
    for (const QString& pin : pins)
      if (key.MatchesFingerprint(pin)) {
        if (!known.contains(key)) Remember(key);
        return;
      }
    throw ESSHError(
        QStringLiteral("The host key of %1 does not match HostKeyFingerprint: expected %2, the server sent %3.")
            .arg(HostText(), FPolicy.PinnedFingerprints.trimmed(), Describe(key)));
  }

  // Any stored key other than this one means the key changed, and a changed key is refused.
  if (known.contains(key)) return;
  if (!known.isEmpty())
    throw ESSHError(QStringLiteral("The host key of %1 has changed: the stored key is %2, the server sent %3. If the "
                                   "server's key was replaced on purpose, remove its line from %4 or set "
                                   "HostKeyFingerprint.")
                        .arg(HostText(), Describe(known.first()), Describe(key), FStore.Filename()));

  // An unknown key is refused when no one may be asked or no question handler is set.
  if (FPolicy.Unattended || !FPolicy.Ask) {
    if (FLog)
      FLog(QStringLiteral("Host key of %1 is unknown and no one can confirm it: refused. Fingerprint %2. To trust "
                          "it, set HostKeyFingerprint in the FTP settings to this fingerprint.")
               .arg(HostText(), Describe(key)));
    throw ESSHError(
        QStringLiteral("The host key of %1 is not trusted (fingerprint %2).").arg(HostText(), key.SHA256Fingerprint()));
  }
  const THostKeyQuestion question{FPolicy.Host, FPolicy.Port, key.TypeName,
                                  key.Bits(),   key.MD5Hex(), key.SHA256Fingerprint()};
  if (!FPolicy.Ask(question)) {
    if (FLog)
      FLog(QStringLiteral("Host key of %1 refused by the user. Fingerprint %2.").arg(HostText(), Describe(key)));
    throw ESSHError(
        QStringLiteral("The host key of %1 was refused (fingerprint %2).").arg(HostText(), key.SHA256Fingerprint()));
  }
  // The key is stored only after the user says yes, so the question is not asked again.
  Remember(key);
  if (FLog) FLog(QStringLiteral("Host key of %1 accepted and stored. Fingerprint %2.").arg(HostText(), Describe(key)));
}

// Stored key types come first, in stored order, followed by the remaining defaults. Types outside
// the defaults are dropped, and ssh-rsa is offered as its SHA-2 variants. For example, a stored
// [ssh-ed25519] gives ssh-ed25519, rsa-sha2-512, rsa-sha2-256, then the three ecdsa names.
QStringList THostKeyVerifier::PreferredAlgorithms(const QList<TSSHPublicKey>& known) {
  static const QStringList defaults = {QStringLiteral("rsa-sha2-512"),        QStringLiteral("rsa-sha2-256"),
                                       QStringLiteral("ssh-ed25519"),         QStringLiteral("ecdsa-sha2-nistp521"),
                                       QStringLiteral("ecdsa-sha2-nistp384"), QStringLiteral("ecdsa-sha2-nistp256")};
  QStringList result;
  for (const TSSHPublicKey& key : known) {
    const QStringList names = key.TypeName == QLatin1String("ssh-rsa")
                                  ? QStringList{QStringLiteral("rsa-sha2-512"), QStringLiteral("rsa-sha2-256")}
                                  : QStringList{key.TypeName};
    for (const QString& name : names)
      if (defaults.contains(name) && !result.contains(name)) result.append(name);
  }
  for (const QString& name : defaults)
    if (!result.contains(name)) result.append(name);
  return result;
}
