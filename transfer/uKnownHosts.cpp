#include "transfer/uKnownHosts.h"

#include "framework/uPlatform.h"
#include "transfer/uSecureFile.h"
#include "transfer/uTransferErrors.h"

#include <QDir>
#include <QFile>

namespace {

QList<QByteArray> ReadLines(const QString& filename) {
  QFile file(filename);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().split('\n');
}

// True when the line's host field names Pattern; the field may list several names.
bool LineNames(const QByteArray& line, const QString& pattern) {
  const QByteArray trimmed = line.trimmed();
  if (trimmed.isEmpty() || trimmed.startsWith('#') || trimmed.startsWith('@') || trimmed.startsWith('|'))
    return false;
  const QByteArray hosts = trimmed.left(trimmed.indexOf(' '));
  for (const QByteArray& name : hosts.split(','))
    if (QString::fromUtf8(name).compare(pattern, Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

QString TKnownHostsStore::Filename() const { return QDir(FFolder).filePath(QStringLiteral("known_hosts")); }

QString TKnownHostsStore::HostPattern(const QString& host, int port) {
  return port == 22 ? host : QStringLiteral("[%1]:%2").arg(host).arg(port);
}

QList<TSSHPublicKey> TKnownHostsStore::Find(const QString& host, int port) const {
  const QString pattern = HostPattern(host, port);
  QList<TSSHPublicKey> keys;
  for (const QByteArray& line : ReadLines(Filename())) {
    if (!LineNames(line, pattern)) continue;
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 3) continue;
    try {
      keys.append(TSSHPublicKey::FromBase64(fields[2]));
    } catch (const EKeyStorageError&) {
      // A damaged line trusts nothing; the other lines still count.
    }
  }
  return keys;
}

void TKnownHostsStore::Remember(const QString& host, int port, const TSSHPublicKey& key) const {
  Platform::makePrivateFolder(FFolder);
  // Two runs may accept keys at once; the lock keeps either from losing the other's line.
  const auto lock = Platform::TFileLock::acquire(Filename() + QStringLiteral(".lock"));
  const QString pattern = HostPattern(host, port);
  QByteArray content;
  for (const QByteArray& line : ReadLines(Filename())) {
    if (line.trimmed().isEmpty() || LineNames(line, pattern)) continue;
    content += line + '\n';
  }
  content += pattern.toUtf8() + ' ' + key.TypeName.toLatin1() + ' ' + key.Base64() + '\n';
  SecureFile::WriteReplacing(Filename(), content, 0600);
}
