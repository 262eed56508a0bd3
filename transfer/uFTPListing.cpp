#include "transfer/uFTPListing.h"

#include <QRegularExpression>
#include <algorithm>

namespace FTPListing {

namespace {
// A file name is at most a few hundred bytes; a longer line is no entry of a listing.
constexpr qsizetype kMaxLineLength = 8 * 1024;
}  // namespace

bool ParseLine(const QString& line, TFTPListItem& item) {
  static const QRegularExpression unixLine(
      QStringLiteral("^([-dlbcps])[-rwxsStTl]{9}\\S*\\s+\\d+\\s+\\S+\\s+(?:\\S+\\s+)?\\d+\\s+\\S+\\s+\\S+\\s+\\S+\\s(.+)$"));
  static const QRegularExpression dosLine(
      QStringLiteral("^\\d{2}-\\d{2}-\\d{2,4}\\s+\\d{1,2}:\\d{2}(?:AM|PM)?\\s+(<DIR>|\\d+)\\s+(.+)$"),
      QRegularExpression::CaseInsensitiveOption);
  if (const auto match = unixLine.match(line); match.hasMatch()) {
    const QChar type = match.captured(1).at(0);
    item.Name = match.captured(2);
    item.ItemType = type == QLatin1Char('-')   ? fitFile
                    : type == QLatin1Char('d') ? fitDirectory
                    : type == QLatin1Char('l') ? fitLink
                                               : fitOther;
    if (item.ItemType == fitLink) item.Name = item.Name.section(QStringLiteral(" -> "), 0, 0);
    return true;
  }
  if (const auto match = dosLine.match(line); match.hasMatch()) {
    item.Name = match.captured(2);
    item.ItemType = match.captured(1).compare(QLatin1String("<DIR>"), Qt::CaseInsensitive) == 0 ? fitDirectory : fitFile;
    return true;
  }
  return false;
}

QList<TFTPListItem> Parse(const QByteArray& listing) {
  QList<TFTPListItem> items;
  qsizetype start = 0;
  while (start < listing.size()) {
    qsizetype end = listing.indexOf('\n', start);
    if (end < 0) end = listing.size();
    qsizetype length = end - start;
    if (length > 0 && listing[start + length - 1] == '\r') --length;
    if (length > 0 && length <= kMaxLineLength) {
      TFTPListItem item;
      const QString line = QString::fromUtf8(listing.constData() + start, length).remove(QLatin1Char('\r'));
      if (ParseLine(line, item) && item.Name != QLatin1String(".") && item.Name != QLatin1String(".."))
        items.append(item);
    }
    start = end + 1;
  }
  return items;
}

QString FirstUnreadableLine(const QByteArray& listing) {
  static const QRegularExpression totalLine(QStringLiteral("^total\\s+\\d+\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
  qsizetype start = 0;
  while (start < listing.size()) {
    qsizetype end = listing.indexOf('\n', start);
    if (end < 0) end = listing.size();
    const qsizetype length = end - start;
    const QString line =
        QString::fromUtf8(listing.constData() + start, std::min(length, kMaxLineLength + 1)).remove(QLatin1Char('\r'));
    start = end + 1;
    if (line.trimmed().isEmpty() || totalLine.match(line).hasMatch()) continue;
    TFTPListItem item;
    if (length > kMaxLineLength || !ParseLine(line, item)) return line.left(200);
  }
  return QString();
}

}  // namespace FTPListing
