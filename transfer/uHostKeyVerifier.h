// The decision on an SFTP server's host key: known keys by host and port, an optional
// fingerprint pinned by the administrator, and the question to a person for a new one.
#pragma once

#include "transfer/uKnownHosts.h"
#include "transfer/uSSHPublicKey.h"

#include <QString>
#include <QStringList>
#include <functional>

// What the person at the window is asked about an unknown server key.
struct THostKeyQuestion {
  QString Host;
  int Port = 22;
  QString KeyType;
  int Bits = 0;
  QString MD5Fingerprint;     // colon-separated hex pairs
  QString SHA256Fingerprint;  // "SHA256:..."
  // The question as shown in the confirmation box (OK/Cancel).
  QString Text() const;
};

// Answers true to accept the key. Runs on the connecting thread; an owner with a window
// hands the question to its main thread and waits for the answer.
using THostKeyQuestionEvent = std::function<bool(const THostKeyQuestion&)>;

struct THostKeyPolicy {
  QString Host;
  int Port = 22;
  QString PinnedFingerprints;  // "HostKeyFingerprint": one or more, comma-separated
  bool Unattended = false;     // no one can answer a question
  THostKeyQuestionEvent Ask;   // unset: no one can answer either
};

class THostKeyVerifier {
public:
  THostKeyVerifier(const TKnownHostsStore& store, THostKeyPolicy policy, std::function<void(const QString&)> log)
      : FStore(store), FPolicy(std::move(policy)), FLog(std::move(log)) {}

  // Accepts Key or throws ESSHError naming the fingerprints:
  // - a key revoked in known_hosts is refused, naming the line;
  // - a pinned fingerprint decides alone: a match is trusted (and stored), anything
  //   else is refused;
  // - otherwise a key equal to a stored one is trusted, a different one is refused at
  //   once, without a question;
  // - an unknown key is put to the person, and stored when accepted; unattended or
  //   with no one to ask it is refused, its fingerprints in the log.
  void Verify(const TSSHPublicKey& key) const;

  // Host-key algorithms to offer: those of the keys stored for the host first, so a
  // server with several keys presents the one we know, then RSA and the modern ones.
  static QStringList PreferredAlgorithms(const QList<TSSHPublicKey>& known);

private:
  QString HostText() const;
  TKnownHostsEntries Lookup() const;
  static QString Describe(const TSSHPublicKey& key);
  void Remember(const TSSHPublicKey& key) const;

  const TKnownHostsStore& FStore;
  THostKeyPolicy FPolicy;
  std::function<void(const QString&)> FLog;
};
