// Private-profile rules: first of duplicate sections and keys wins, comment lines and
// lines without "=" survive a rewrite, section and key names ignore letter case.
#include "framework/uIniFile.h"

#include "framework/uExceptions.h"
#include "framework/uPlatform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

namespace {

enum class TIniEncoding { Ansi, Utf16Le, Utf8Bom };

struct TIniText {
  QStringList Lines;
  TIniEncoding Encoding = TIniEncoding::Ansi;
};

const QByteArray kUtf16LeBom("\xFF\xFE", 2);
const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);

TIniText decode(const QByteArray& bytes) {
  TIniText text;
  QString content;
  if (bytes.startsWith(kUtf16LeBom)) {
    text.Encoding = TIniEncoding::Utf16Le;
    content = QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
  } else if (bytes.startsWith(kUtf8Bom)) {
    text.Encoding = TIniEncoding::Utf8Bom;
    content = QString::fromUtf8(bytes.mid(3));
  } else {
    content = Platform::fromAnsi(bytes);
  }
  content.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  content.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  text.Lines = content.split(QLatin1Char('\n'));
  if (!text.Lines.isEmpty() && text.Lines.last().isEmpty()) text.Lines.removeLast();
  return text;
}

QByteArray encode(const TIniText& text) {
  QString content;
  for (const QString& line : text.Lines) content += line + QStringLiteral("\r\n");
  switch (text.Encoding) {
    case TIniEncoding::Utf16Le: {
      QByteArray bytes = kUtf16LeBom;
      for (QChar c : content) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
      }
      return bytes;
    }
    case TIniEncoding::Utf8Bom:
      return kUtf8Bom + content.toUtf8();
    case TIniEncoding::Ansi:
      break;
  }
  return Platform::toAnsi(content);
}

// Only a file that does not exist reads as empty. Any other failure (no permission, an
// I/O error, a short read) raises: taken for empty, the next write would replace the
// whole file with one key.
TIniText readText(const QString& fileName) {
  const QByteArray name = QFile::encodeName(fileName);
  const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    throw EIniFileException(
        QStringLiteral("Unable to read %1: %2").arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
  }
  struct TCloser {
    int Fd;
    ~TCloser() { ::close(Fd); }
  } closer{fd};
  auto failed = [&fileName](const QString& reason) {
    return EIniFileException(QStringLiteral("Unable to read %1: %2").arg(fileName, reason));
  };
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw failed(QString::fromLocal8Bit(std::strerror(errno)));
  if (!S_ISREG(info.st_mode)) throw failed(QStringLiteral("not a file"));
  const auto tooLarge = [&failed] {
    return failed(
        QStringLiteral("the file is larger than %1 bytes, which no settings file is").arg(TIniFile::kMaxFileSize));
  };
  if (info.st_size > TIniFile::kMaxFileSize) throw tooLarge();
  QByteArray bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw failed(QString::fromLocal8Bit(std::strerror(errno)));
    if (n == 0) break;
    bytes.append(buffer, n);
    if (bytes.size() > TIniFile::kMaxFileSize) throw tooLarge();
  }
  // Writers replace the file by renaming, so the size cannot change under an open
  // descriptor: fewer bytes than it says is a short read.
  if (bytes.size() < info.st_size)
    throw failed(QStringLiteral("read %1 of %2 bytes").arg(bytes.size()).arg(info.st_size));
  return decode(bytes);
}

std::optional<QString> sectionNameOf(const QString& line) {
  const QString trimmed = line.trimmed();
  if (!trimmed.startsWith(QLatin1Char('['))) return std::nullopt;
  const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
  return trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
}

std::optional<QString> keyOf(const QString& line) {
  const QString trimmed = line.trimmed();
  if (trimmed.startsWith(QLatin1Char(';'))) return std::nullopt;
  const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
  if (equals <= 0) return std::nullopt;
  return trimmed.left(equals).trimmed();
}

QString valueOf(const QString& line) {
  QString value = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
  if (value.size() >= 2 && value.front() == value.back() &&
      (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')))
    value = value.mid(1, value.size() - 2);
  return value;
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Line range [Header, End) of the first section of that name; Header is -1 when absent.
struct TSectionRange {
  qsizetype Header = -1;
  qsizetype End = -1;
};

TSectionRange findSection(const QStringList& lines, const QString& section) {
  TSectionRange range;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const auto name = sectionNameOf(lines[i]);
    if (!name) continue;
    if (range.Header >= 0) {
      range.End = i;
      return range;
    }
    if (sameName(*name, section)) range.Header = i;
  }
  if (range.Header >= 0) range.End = lines.size();
  return range;
}

qsizetype findKey(const QStringList& lines, const TSectionRange& range, const QString& key) {
  for (qsizetype i = range.Header + 1; i < range.End; ++i) {
    const auto name = keyOf(lines[i]);
    if (name && sameName(*name, key)) return i;
  }
  return -1;
}

QString singleLine(QString value) {
  // A line break in a value would start a new line of the file and could plant keys.
  value.replace(QLatin1Char('\r'), QLatin1Char(' '));
  value.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return value;
}

[[noreturn]] void raiseWriteError(const QString& fileName, const QString& reason) {
  throw EIniFileException(QStringLiteral("Unable to write to %1: %2").arg(fileName, reason));
}

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Write-then-rename so that a crash leaves either the old or the new file, never a part.
void replaceFile(const QString& fileName, const QByteArray& bytes) {
  const QByteArray target = QFile::encodeName(fileName);
  struct stat oldStat {};
  const bool existed = ::stat(target.constData(), &oldStat) == 0;
  QByteArray temporary = target + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) raiseWriteError(fileName, systemError());
  auto fail = [&](const QString& reason) {
    ::close(fd);
    ::unlink(temporary.constData());
    raiseWriteError(fileName, reason);
  };
  // The settings hold passwords: a new file is the owner's alone; an existing one keeps
  // the owner's and the group's bits (a service group may read it) but none for others.
  ::fchmod(fd, existed ? (oldStat.st_mode & 07770) : 0600);
  // The replacement keeps the owner and group too (a service account's file edited by
  // root must stay readable by that account). Only root may give a file away; for
  // anyone else the file is already theirs.
  if (existed && (oldStat.st_uid != ::geteuid() || oldStat.st_gid != ::getegid()) &&
      ::fchown(fd, oldStat.st_uid, oldStat.st_gid) != 0)
    fail(QStringLiteral("could not keep the owner of the file: ") + systemError());
  qsizetype written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(systemError());
    written += n;
  }
  if (!Platform::syncFile(fd)) fail(systemError());
  ::close(fd);
  if (::rename(temporary.constData(), target.constData()) != 0) {
    const QString reason = systemError();
    ::unlink(temporary.constData());
    raiseWriteError(fileName, reason);
  }
  const int dirFd =
      ::open(QFile::encodeName(QFileInfo(fileName).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    Platform::syncFile(dirFd);
    ::close(dirFd);
  }
}

// Another instance holds the lock for one read-modify-write, milliseconds; one that holds
// it for this long is stuck, and a scheduled run must end with a reason, not wait for it.
constexpr std::chrono::seconds kLockPatience{30};

// Runs one read-modify-write of the file under its advisory lock.
template <typename Change>
void modifyFile(const QString& fileName, Change change) {
  if (!QFileInfo(QFileInfo(fileName).absolutePath()).isDir())
    raiseWriteError(fileName, QStringLiteral("the folder does not exist"));
  const QString lockName = fileName + QStringLiteral(".lock");
  const auto lock = Platform::TFileLock::acquire(lockName, kLockPatience);
  if (!lock && errno == EWOULDBLOCK)
    raiseWriteError(fileName, QStringLiteral("another process has held its lock %1 for %2 seconds")
                                  .arg(lockName)
                                  .arg(std::chrono::duration_cast<std::chrono::seconds>(kLockPatience).count()));
  if (!lock) raiseWriteError(fileName, systemError());
  TIniText text = readText(fileName);
  if (!change(text)) return;
  replaceFile(fileName, encode(text));
}

}  // namespace

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
  const TIniText text = readText(FFileName);
  const TSectionRange range = findSection(text.Lines, section);
  if (range.Header < 0) return defaultValue;
  const qsizetype line = findKey(text.Lines, range, key);
  return line < 0 ? defaultValue : valueOf(text.Lines[line]);
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
  const QString text = ReadString(section, key, QString());
  bool ok = false;
  int value = text.toInt(&ok, 10);
  if (!ok && text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) value = text.mid(2).toInt(&ok, 16);
  return ok ? value : defaultValue;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
  const QString text = ReadString(section, key, QString());
  if (sameName(text, QStringLiteral("true"))) return true;
  if (sameName(text, QStringLiteral("false"))) return false;
  bool ok = false;
  const int value = text.toInt(&ok);
  return ok ? value != 0 : defaultValue;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  const QString line = key + QLatin1Char('=') + singleLine(value);
  modifyFile(FFileName, [&](TIniText& text) {
    const TSectionRange range = findSection(text.Lines, section);
    if (range.Header < 0) {
      // Directly after the last line, without a blank line, as the Windows profile
      // functions append a section.
      text.Lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
      text.Lines.append(line);
      return true;
    }
    const qsizetype existing = findKey(text.Lines, range, key);
    if (existing >= 0) {
      if (text.Lines[existing] == line) return false;
      text.Lines[existing] = line;
      return true;
    }
    // After the section's last non-blank line, so blank separators stay between sections.
    qsizetype insertAt = range.End;
    while (insertAt > range.Header + 1 && text.Lines[insertAt - 1].trimmed().isEmpty()) --insertAt;
    text.Lines.insert(insertAt, line);
    return true;
  });
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
  WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::SectionExists(const QString& section) const {
  return findSection(readText(FFileName).Lines, section).Header >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
  const TIniText text = readText(FFileName);
  const TSectionRange range = findSection(text.Lines, section);
  return range.Header >= 0 && findKey(text.Lines, range, key) >= 0;
}

QStringList TIniFile::ReadSection(const QString& section) const {
  const TIniText text = readText(FFileName);
  const TSectionRange range = findSection(text.Lines, section);
  QStringList keys;
  for (qsizetype i = range.Header + 1; range.Header >= 0 && i < range.End; ++i) {
    const auto name = keyOf(text.Lines[i]);
    if (!name) continue;
    bool seen = false;
    for (const QString& known : keys) seen = seen || sameName(known, *name);
    if (!seen) keys.append(*name);
  }
  return keys;
}

void TIniFile::DeleteKey(const QString& section, const QString& key) {
  if (!QFileInfo::exists(FFileName)) return;
  modifyFile(FFileName, [&](TIniText& text) {
    const TSectionRange range = findSection(text.Lines, section);
    const qsizetype line = range.Header < 0 ? -1 : findKey(text.Lines, range, key);
    if (line < 0) return false;
    text.Lines.removeAt(line);
    return true;
  });
}
