#include "transfer/uKnownHosts.h"

#include "framework/uPlatform.h"
#include "transfer/uSecureFile.h"
#include "transfer/uTransferErrors.h"

#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>

namespace {

QList<QByteArray> ReadLines(const QString& filename) {
  if (!QFile::exists(filename)) return {};
  QString reason;
  const auto content = Platform::readRegularFile(filename, TKnownHostsStore::kMaxFileSize, &reason);
  if (!content) throw EKeyStorageError(QStringLiteral("Could not read the file %1: %2").arg(filename, reason));
  return content->split('\n');
}

// A hashed entry "|1|<base64 salt>|<base64 HMAC-SHA1 of the name keyed by the salt>".
bool HashedNameMatches(const QByteArray& entry, const QString& pattern) {
  const QList<QByteArray> parts = entry.split('|');
  if (parts.size() != 4 || !parts[0].isEmpty() || parts[1] != "1") return false;
  const QByteArray salt = QByteArray::fromBase64(parts[2]);
  const QByteArray hash = QByteArray::fromBase64(parts[3]);
  if (salt.size() != 20 || hash.size() != 20) return false;
  return QMessageAuthenticationCode::hash(pattern.toUtf8(), salt, QCryptographicHash::Sha1) == hash;
}

// OpenSSH's host patterns: "*" stands for any run of characters, "?" for one; nothing
// else is special (the brackets of "[host]:port" are plain characters). Letter case is
// ignored.
bool WildcardMatches(const QString& entry, const QString& name) {
  const QString pattern = entry.toLower(), text = name.toLower();
  qsizetype p = 0, t = 0, starAt = -1, resumeAt = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
      starAt = p++;
      resumeAt = t;
    } else if (starAt >= 0) {
      p = starAt + 1;
      t = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == QLatin1Char('*')) ++p;
  return p == pattern.size();
}

// A line split into its marker ("@revoked", or empty), host field, key type and key.
struct TLine {
  QByteArray Marker;
  QByteArray Hosts;
  QByteArray KeyBase64;
  bool Valid = false;
};

TLine Parse(const QByteArray& line) {
  const QByteArray trimmed = line.trimmed();
  TLine result;
  if (trimmed.isEmpty() || trimmed.startsWith('#')) return result;
  QList<QByteArray> fields = trimmed.simplified().split(' ');
  if (fields.first().startsWith('@')) result.Marker = fields.takeFirst();
  if (fields.size() < 3) return result;
  result.Hosts = fields[0];
  result.KeyBase64 = fields[2];
  result.Valid = true;
  return result;
}

}  // namespace

bool TKnownHostsStore::HostFieldMatches(const QByteArray& field, const QString& pattern) {
  bool matched = false;
  for (const QByteArray& entry : field.split(',')) {
    if (entry.startsWith("|1|")) {
      // OpenSSH hashes the host name as it uses it: in lower case.
      matched = matched || HashedNameMatches(entry, pattern.toLower());
      continue;
    }
    const bool negated = entry.startsWith('!');
    if (!WildcardMatches(QString::fromUtf8(negated ? entry.mid(1) : entry), pattern)) continue;
    if (negated) return false;  // a negated name excludes the host whatever else matches
    matched = true;
  }
  return matched;
}

QString TKnownHostsStore::Filename() const { return QDir(FFolder).filePath(QStringLiteral("known_hosts")); }

QString TKnownHostsStore::HostPattern(const QString& host, int port) {
  return port == 22 ? host : QStringLiteral("[%1]:%2").arg(host).arg(port);
}

TKnownHostsEntries TKnownHostsStore::Lookup(const QString& host, int port) const {
  const QString pattern = HostPattern(host, port);
  TKnownHostsEntries entries;
  const QList<QByteArray> lines = ReadLines(Filename());
  for (qsizetype index = 0; index < lines.size(); ++index) {
    const TLine line = Parse(lines[index]);
    if (!line.Valid || !HostFieldMatches(line.Hosts, pattern)) continue;
    const int number = static_cast<int>(index + 1);
    if (!line.Marker.isEmpty() && line.Marker != "@revoked") {
      entries.Notes.append(QStringLiteral("%1 line %2: %3 is not supported; the line is ignored.")
                               .arg(Filename())
                               .arg(number)
                               .arg(QString::fromUtf8(line.Marker.left(32))));
      continue;
    }
    try {
      const TSSHPublicKey key = TSSHPublicKey::FromBase64(line.KeyBase64);
      if (line.Marker.isEmpty())
        entries.Keys.append(key);
      else
        entries.Revoked.append({key, number});
    } catch (const EKeyStorageError&) {
      // A damaged line trusts nothing; the other lines still count.
    }
  }
  return entries;
}

QList<TSSHPublicKey> TKnownHostsStore::Find(const QString& host, int port) const {
  TKnownHostsEntries entries = Lookup(host, port);
  QList<TSSHPublicKey> keys;
  for (const TSSHPublicKey& key : entries.Keys) {
    bool revoked = false;
    for (const auto& entry : entries.Revoked) revoked = revoked || entry.Key == key;
    if (!revoked) keys.append(key);
  }
  return keys;
}

void TKnownHostsStore::Remember(const QString& host, int port, const TSSHPublicKey& key) const {
  Platform::makePrivateFolder(FFolder);
  // Two runs may accept keys at once; the lock keeps either from losing the other's line.
  const auto lock = Platform::TFileLock::acquire(Filename() + QStringLiteral(".lock"), std::chrono::seconds(30));
  const QString pattern = HostPattern(host, port);
  QByteArray content;
  for (const QByteArray& line : ReadLines(Filename())) {
    if (line.trimmed().isEmpty()) continue;
    const TLine parsed = Parse(line);
    // Lines naming this host (hashed ones too) are replaced; wildcard lines and markers
    // are the administrator's rules for many hosts and stay.
    if (parsed.Valid && parsed.Marker.isEmpty() && !parsed.Hosts.contains('*') && !parsed.Hosts.contains('?') &&
        HostFieldMatches(parsed.Hosts, pattern))
      continue;
    content += line + '\n';
  }
  content += pattern.toUtf8() + ' ' + key.TypeName.toLatin1() + ' ' + key.Base64() + '\n';
  SecureFile::WriteReplacing(Filename(), content, 0600);
}
