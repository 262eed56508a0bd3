// The server host keys this installation has accepted, by host and port, in the file
// "known_hosts" of the data folder. The lines have OpenSSH's form ("[host]:port type
// base64", the bare host for port 22), so an administrator can add a server ahead of
// time with the output of ssh-keyscan. Hashed names and markers are not used.
#pragma once

#include "transfer/uSSHPublicKey.h"

#include <QList>
#include <QString>

class TKnownHostsStore {
public:
  explicit TKnownHostsStore(const QString& folder) : FFolder(folder) {}

  QString Filename() const;
  // "host" for port 22, "[host]:port" otherwise.
  static QString HostPattern(const QString& host, int port);

  // The keys stored for Host and Port; empty when none (or no file).
  QList<TSSHPublicKey> Find(const QString& host, int port) const;
  // Replaces whatever was stored for Host and Port by Key. Throws EKeyStorageError
  // when the file cannot be written; the old file then stays as it was.
  void Remember(const QString& host, int port, const TSSHPublicKey& key) const;

private:
  QString FFolder;
};
