// The export file format: one delimited line per record, quoted where needed, written
// in the configured encoding with CR LF line ends and no byte-order mark.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <initializer_list>

// Joins the values with the separator; a value holding the separator, the quote character,
// a carriage return or a line feed is enclosed in quotes with inner quotes doubled (the
// line break itself is kept inside the quotes, as receivers of quoted values read it).
QString DelimitedLine(const QStringList& values, QChar separator, QChar quote);
// Appends one value as DelimitedLine writes it (no separator), for a line built in parts.
void AppendDelimitedValue(QString& line, QStringView value, QChar separator, QChar quote);
void AppendDelimitedValue(QString& line, QLatin1StringView value, QChar separator, QChar quote);

// Writes an export file so that it is never seen half written under its final name: the
// lines go to "<name>.part", and Commit flushes it to disk and renames it to the final
// name, or to "<base>_1<ext>", "<base>_2<ext>", ... while that name is taken.
// A file that is not committed (an error, a stop) is removed when the writer is destroyed.
class TExportTextFile {
public:
  enum class TEncoding { Ansi, Utf8 };

  TExportTextFile(const QString& fileName, TEncoding encoding);
  ~TExportTextFile();
  TExportTextFile(const TExportTextFile&) = delete;
  TExportTextFile& operator=(const TExportTextFile&) = delete;

  // The final name (after Commit, the one the file got).
  const QString& FileName() const { return FFileName; }
  // The name itself while no file has it (there, nor under the same name in any of
  // alsoFreeIn), else the first free "<base>_<n><ext>".
  static QString FreeName(const QString& fileName, const QStringList& alsoFreeIn = {});
  // Each throws Exception with the file name and the system's reason when writing fails.
  void Open();
  void WriteLine(QStringView line);
  // One line written from consecutive parts, as if they were joined first.
  void WriteLine(std::initializer_list<QStringView> parts);
  void Commit();
  // Removes the partial file; nothing is left under either name.
  void Abandon();
  qint64 LineCount() const { return FLineCount; }

private:
  void Flush();
  [[noreturn]] void Fail(const QString& action);

  QString FFileName;
  TEncoding FEncoding;
  QFile FFile;
  QByteArray FBuffer;
  qint64 FWritten = 0;      // bytes handed to the file
  qint64 FWrittenBack = 0;  // of them, those already sent on their way to disk
  qint64 FLineCount = 0;
  bool FCommitted = false;
};
