#include "export/uExportTextFile.h"

#include "framework/uExceptions.h"
#include "framework/uPlatform.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {
constexpr qsizetype kFlushSize = 1 << 16;
constexpr qint64 kWritebackSize = qint64(8) << 20;

// One pass over the value: most values are short and need no quotes. A line break inside
// a value would end the record early and let the rest read as a record of its own: such a
// value is quoted like one that holds the separator.
template <typename TView>
bool NeedsQuotes(TView value, QChar separator, QChar quote) {
  const char16_t q = quote.unicode(), s = separator.isNull() ? u'\n' : separator.unicode();
  // Letters and digits lie above all four: one comparison each.
  const char16_t highest = std::max({q, s, u'\r', u'\n'});
  for (const QChar c : value) {
    const char16_t u = c.unicode();
    if (u <= highest && (u == q || u == s || u == u'\r' || u == u'\n')) return true;
  }
  return false;
}

template <typename TView>
void AppendValue(QString& line, TView value, QChar separator, QChar quote) {
  if (!NeedsQuotes(value, separator, quote)) {
    line += value;
    return;
  }
  line += quote;
  for (const QChar c : value) {
    if (c == quote) line += quote;
    line += c;
  }
  line += quote;
}
}  // namespace

QString DelimitedLine(const QStringList& values, QChar separator, QChar quote) {
  qsizetype length = values.size();
  for (const QString& value : values) length += value.size();
  QString line;
  line.reserve(length + 16);
  for (qsizetype i = 0; i < values.size(); ++i) {
    if (i > 0) line += separator;
    AppendDelimitedValue(line, values[i], separator, quote);
  }
  return line;
}

void AppendDelimitedValue(QString& line, QStringView value, QChar separator, QChar quote) {
  AppendValue(line, value, separator, quote);
}

void AppendDelimitedValue(QString& line, QLatin1StringView value, QChar separator, QChar quote) {
  AppendValue(line, value, separator, quote);
}

TExportTextFile::TExportTextFile(const QString& fileName, TEncoding encoding)
    : FFileName(fileName), FEncoding(encoding), FFile(fileName + QStringLiteral(".part")) {}

TExportTextFile::~TExportTextFile() {
  if (!FCommitted) Abandon();
}

void TExportTextFile::Open() {
  // Customers' personal data: the owner's alone, whatever the umask.
  if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      !FFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    Fail(QStringLiteral("create"));
}

void TExportTextFile::WriteLine(QStringView line) { WriteLine({line}); }

void TExportTextFile::WriteLine(std::initializer_list<QStringView> parts) {
  for (const QStringView part : parts) {
    if (FEncoding == TEncoding::Utf8)
      FBuffer += part.toUtf8();
    else
      Platform::appendAnsi(FBuffer, part);
  }
  FBuffer += "\r\n";
  ++FLineCount;
  if (FBuffer.size() >= kFlushSize) Flush();
}

void TExportTextFile::Flush() {
  if (FBuffer.isEmpty()) return;
  if (FFile.write(FBuffer) != FBuffer.size()) Fail(QStringLiteral("write"));
  FWritten += FBuffer.size();
  FBuffer.resize(0);  // keeps its memory for the next lines
  // The disk writes while the export goes on, instead of all at the commit.
  if (FWritten - FWrittenBack >= kWritebackSize && FFile.flush()) {
    Platform::startWriteback(FFile.handle(), FWrittenBack);
    FWrittenBack = FWritten;
  }
}

void TExportTextFile::Commit() {
  Flush();
  // On disk before it gets its name: a crash must not leave an empty or short file
  // under the final name, ready to be uploaded as if complete.
  if (!FFile.flush() || !Platform::syncFile(FFile.handle())) Fail(QStringLiteral("write"));
  FFile.close();
  FFileName = FreeName(FFileName);
  if (!FFile.rename(FFileName)) Fail(QStringLiteral("rename"));
  FCommitted = true;
}

// The file name, with a "_1", "_2", ... suffix while a file of that name exists (one
// not yet delivered, or written in the same second): a commit never replaces it.
QString TExportTextFile::FreeName(const QString& fileName, const QStringList& alsoFreeIn) {
  const QFileInfo info(fileName);
  auto taken = [&alsoFreeIn](const QString& candidate) {
    if (QFileInfo::exists(candidate)) return true;
    const QString name = QFileInfo(candidate).fileName();
    for (const QString& folder : alsoFreeIn)
      if (QFileInfo::exists(QDir(folder).filePath(name))) return true;
    return false;
  };
  if (!taken(fileName)) return fileName;
  const QString extension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
  for (int number = 1;; ++number) {
    const QString candidate =
        info.dir().filePath(QStringLiteral("%1_%2%3").arg(info.completeBaseName()).arg(number).arg(extension));
    if (!taken(candidate)) return candidate;
  }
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
