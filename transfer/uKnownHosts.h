// The server host keys this installation has accepted, by host and port, in the file
// "known_hosts" of the data folder. The lines have OpenSSH's form ("[host]:port type
// base64", the bare host for port 22), so an administrator can add a server ahead of
// time with the output of ssh-keyscan (hashed or not). "@revoked" lines refuse a key;
// "@cert-authority" lines are reported as not supported. New lines are written unhashed.
#pragma once

#include "transfer/uSSHPublicKey.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the file says about one host and port.
struct TKnownHostsEntries {
  QList<TSSHPublicKey> Keys;  // trusted keys
  struct TRevoked {
    TSSHPublicKey Key;
    int Line = 0;  // 1-based line number in the file
  };
  QList<TRevoked> Revoked;
  QStringList Notes;  // lines that name the host but cannot be used, for the log
};

class TKnownHostsStore {
public:
  explicit TKnownHostsStore(const QString& folder) : FFolder(folder) {}

  QString Filename() const;
  // "host" for port 22, "[host]:port" otherwise.
  static QString HostPattern(const QString& host, int port);
  // The largest known_hosts file read; a larger one is an error rather than a memory hog.
  static constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

  // The keys stored for Host and Port; empty when none (or no file). Throws
  // EKeyStorageError when the file exists but cannot be read or is too large.
  QList<TSSHPublicKey> Find(const QString& host, int port) const;
  // Everything the file says about Host and Port: trusted keys, revoked keys (their
  // host field may be a pattern such as "*"), and lines it cannot use. Throws like Find.
  TKnownHostsEntries Lookup(const QString& host, int port) const;
  // Replaces whatever was stored for Host and Port by Key (hashed lines naming it
  // included; marker lines stay). Throws EKeyStorageError when the file cannot be
  // read or written; the old file then stays as it was.
  void Remember(const QString& host, int port, const TSSHPublicKey& key) const;

  // True when a host field ("name,name2", wildcards "*" and "?", "!" negations, hashed
  // "|1|salt|hash" entries) names Pattern, as OpenSSH decides it.
  static bool HostFieldMatches(const QByteArray& field, const QString& pattern);

private:
  QString FFolder;
};
