#include "export/uDelimitedText.h"

#include "framework/uExceptions.h"
#include "framework/uPlatform.h"

namespace {
constexpr qsizetype kFlushSize = 1 << 16;
}

namespace {
// One pass over the value: most values are short and need no quotes. A line break inside
// a value would end the record early and let the rest read as a record of its own: such a
// value is quoted like one that holds the separator.
bool NeedsQuotes(const QString& value, QChar separator, QChar quote) {
  const bool checkSeparator = !separator.isNull();
  for (const QChar c : value)
    if (c == quote || (checkSeparator && c == separator) || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
      return true;
  return false;
}
}  // namespace

QString DelimitedLine(const QStringList& values, QChar separator, QChar quote) {
  qsizetype length = values.size();
  for (const QString& value : values) length += value.size();
  QString line;
  line.reserve(length + 16);
  for (qsizetype i = 0; i < values.size(); ++i) {
    if (i > 0) line += separator;
    const QString& value = values[i];
    if (!NeedsQuotes(value, separator, quote)) {
      line += value;
      continue;
    }
    QString doubled = value;
    doubled.replace(quote, QString(2, quote));
    line += quote + doubled + quote;
  }
  return line;
}

TExportTextFile::TExportTextFile(const QString& fileName, TEncoding encoding)
    : FFileName(fileName), FEncoding(encoding), FFile(fileName + QStringLiteral(".part")) {}

TExportTextFile::~TExportTextFile() {
  if (!FCommitted) Abandon();
}

void TExportTextFile::Open() {
  if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) Fail(QStringLiteral("create"));
}

void TExportTextFile::WriteLine(const QString& line) {
  FBuffer += FEncoding == TEncoding::Utf8 ? line.toUtf8() : Platform::toAnsi(line);
  FBuffer += "\r\n";
  ++FLineCount;
  if (FBuffer.size() >= kFlushSize) Flush();
}

void TExportTextFile::Flush() {
  if (FBuffer.isEmpty()) return;
  if (FFile.write(FBuffer) != FBuffer.size()) Fail(QStringLiteral("write"));
  FBuffer.clear();
}

void TExportTextFile::Commit() {
  Flush();
  if (!FFile.flush()) Fail(QStringLiteral("write"));
  FFile.close();
  QFile::remove(FFileName);
  if (!FFile.rename(FFileName)) Fail(QStringLiteral("rename"));
  FCommitted = true;
}

void TExportTextFile::Abandon() {
  FBuffer.clear();
  if (FFile.isOpen()) FFile.close();
  FFile.remove();
}

void TExportTextFile::Fail(const QString& action) {
  const QString reason = FFile.errorString();
  Abandon();
  throw Exception(QStringLiteral("Could not %1 the export file %2: %3").arg(action, FFileName, reason));
}
