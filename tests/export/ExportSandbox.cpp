/*
 * Shared helpers for the export tests. The sandbox program folder carries the quayexport module
 * and an SQLite demo store wired in through its INI, and ReadDelimited splits exported text back
 * into records. MakeRemoteFolders creates a server-side folder pair, and UseFtp then writes the
 * client-side paths of that pair into the sandbox's INI, so the two are called in that order. The
 * remaining functions are small probes: a free loopback port, the SFTP host key fingerprints, and
 * a line filter for program output.
 */
#include "tests/export/ExportSandbox.h"

#include "rpro9/demo/uRPro9DemoStore.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>

// Walks the text one character at a time with a single in-quotes flag. A quote opens a quoted
// field only at the start of a field, and a doubled quote inside yields one quote. Only CRLF ends
// a record, so a lone LF or CR stays in the field. Example with tab and '"': a<TAB>"b""c"<CR><LF>
// gives one record {a, b"c}.
TRecords ReadDelimited(const QByteArray& bytes, QChar separator, QChar quote) {
  const QString text = QString::fromUtf8(bytes);
  TRecords records;
  QStringList fields;
  QString field;
  bool quoted = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (quoted) {
      if (c == quote && i + 1 < text.size() && text[i + 1] == quote) {
        field += quote;
        ++i;
      } else if (c == quote) {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == quote && field.isEmpty()) {
      quoted = true;
    } else if (c == separator) {
      fields << field;
      field.clear();
    } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
      fields << field;
      records.push_back(fields);
      fields.clear();
      field.clear();
      ++i;
    } else {
      field += c;
    }
  }
  // Text without a final CRLF still yields its last record; empty text, or text ending in CRLF,
  // adds none.
  if (!field.isEmpty() || !fields.isEmpty()) records.push_back(fields << field);
  return records;
}

TExportSandbox::TExportSandbox() {
  CopyProgram();
  AddModules(TestSupport::pluginDir(), {QStringLiteral("quayexport")});
}

void TExportSandbox::UseSqliteStore(const TRPro9DemoOptions& options) const {
  TRPro9DemoStore store(options);
  // The store file is written before the INI is pointed at it, so the Database setting always
  // names an existing file.
  store.WriteSqliteFile(StoreFile());
  SetIni(QStringLiteral("RetailPro9DB"), QStringLiteral("Driver"), QStringLiteral("SQLite"));
  SetIni(QStringLiteral("RetailPro9DB"), QStringLiteral("Database"), StoreFile());
  SetIni(QStringLiteral("RetailPro9DB"), QStringLiteral("SBSNum"), QStringLiteral("1"));
}

QStringList TExportSandbox::Files(const QString& folder, const QString& pattern) {
  QStringList files;
  for (const QString& name : QDir(folder).entryList({pattern}, QDir::Files, QDir::Name))
    files << QDir(folder).filePath(name);
  return files;
}

TRemoteFolders MakeRemoteFolders(const QString& serverHome, const QString& loginRelative, const char* owner) {
  // The process id plus the current milliseconds keeps the name apart between test processes, and
  // between calls unless two fall in the same millisecond.
  const QString unique = QStringLiteral("e2e-%1-%2").arg(::getpid()).arg(QDateTime::currentMSecsSinceEpoch());
  TRemoteFolders folders;
  folders.Local = serverHome + "/" + loginRelative + unique;
  QDir().mkpath(folders.LocalFinal());
  QDir().mkpath(folders.LocalTemp());
  // With an owner the folders are given to that account so its login can write them; an unknown
  // account is skipped, and a failed chown fails the test.
  if (owner) {
    if (const passwd* user = ::getpwnam(owner))
      for (const QString& path : {folders.Local, folders.LocalFinal(), folders.LocalTemp()})
        if (::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid) != 0) ADD_FAILURE() << "chown";
  }
  // The leading slash is added only without an owner: owner set and "upload/" gives
  // "upload/e2e-…/final", relative to the login, while no owner and "" gives "/e2e-…/final".
  folders.FinalPath = (owner ? "" : "/") + loginRelative + unique + "/final";
  folders.TempPath = (owner ? "" : "/") + loginRelative + unique + "/tmp";
  return folders;
}

void UseFtp(const TExportSandbox& box, const TestSupport::TServer& server, int port, const TRemoteFolders& folders) {
  box.SetIni("FTP", "HostName", server.Host);
  box.SetIni("FTP", "Port", QString::number(port));
  box.SetIni("FTP", "UserName", server.User);
  box.SetIni("FTP", "PasswordEncrypted", "1");
  // The password is stored as base64 of its UTF-8 bytes, with PasswordEncrypted set to 1 to match.
  box.SetIni("FTP", "Password", QString::fromLatin1(server.Password.toUtf8().toBase64()));
  box.SetIni("FTP", "UploadPath", folders.FinalPath);
  box.SetIni("FTP", "TempUploadPath", folders.TempPath);
  box.SetIni("CustomerFileExport", "UploadAfter", "True");
  box.SetIni("SalesFileExport", "UploadAfter", "True");
}

// Listening on port 0 makes the system pick a free loopback port; closing the listener leaves
// nothing answering there.
int ClosedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const int port = probe.serverPort();
  probe.close();
  return port;
}

QString HostKeyFingerprints() {
  QStringList fingerprints;
  for (const char* key : {"ssh_host_ed25519_key.pub", "ssh_host_rsa_key.pub"}) {
    QProcess keygen;
    keygen.start("ssh-keygen", {"-l", "-E", "sha256", "-f", TestSupport::testBase() + "/sshd/" + key});
    keygen.waitForFinished(10000);
    // ssh-keygen -l prints the key size, the SHA256 fingerprint, the comment and the type
    // separated by spaces, so the second field is kept; a key that gives no output is left out.
    const QStringList parts = QString::fromUtf8(keygen.readAllStandardOutput()).split(' ');
    if (parts.size() > 1) fingerprints << parts[1];
  }
  return fingerprints.join(',');
}

QStringList LinesWith(const QString& text, const QString& needle) {
  QStringList lines;
  // Splits on '\n' only, so a line ending in CR keeps it.
  for (const QString& line : text.split('\n'))
    if (line.contains(needle)) lines << line;
  return lines;
}
