// The INI facility: private-profile style reads and writes, one key per call and no
// cache, safe against a crash during a write and against two processes writing at once.
#pragma once

#include <QString>
#include <QStringList>

class TIniFile {
public:
  explicit TIniFile(const QString& fileName) : FFileName(fileName) {}

  const QString& FileName() const { return FFileName; }

  // A settings file is a few kilobytes; a larger one than this is refused as unreadable
  // (below) rather than held in memory several times over.
  static constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

  // Every read and write first reads the whole file. A file that does not exist reads as
  // empty; one that exists but cannot be read (permissions, an I/O error, a short read)
  // throws EIniFileException "Unable to read <file>: <reason>" and is never rewritten.

  // A missing file, section or key gives Default; a key with an empty value gives "".
  // Blanks around the value and one pair of matching enclosing quotes are removed.
  QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
  // Decimal (or 0x hexadecimal) integer; Default when missing or not a number.
  int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
  // "1"/"0" (any integer, non-zero is true) and "True"/"False" in any letter case.
  bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

  // Writes one key; a new section goes directly after the last line. The file is
  // replaced whole, keeping its owner, group and mode except any bits for others (a new
  // file is 0600). Throws EIniFileException when the
  // file cannot be written (missing folder, no permission, disk full); the old file is
  // then left untouched.
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteBool(const QString& section, const QString& key, bool value);  // "1"/"0"

  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  // Key names of a section in file order (the first of duplicates only).
  QStringList ReadSection(const QString& section) const;
  // Removes a key; a missing key is not an error. Throws like WriteString.
  void DeleteKey(const QString& section, const QString& key);

private:
  QString FFileName;
};
