/*
 * Turns the raw text of a LIST reply into entries, and finds the first line neither known form
 * explains. ParseLine tries the Unix form, then the DOS form. Parse and FirstUnreadableLine both
 * walk the listing with ListingLines::ForEach and strip CR from each line.
 */
#include "transfer/uFTPListing.h"

#include "transfer/uListingLines.h"

#include <QRegularExpression>

namespace FTPListing {

bool ParseLine(const QString& line, TFTPListItem& item) {
  // The type letter, permissions, link count, owner, an optional group, the size and three date
  // fields come first; everything after the next single space is the name, so names with spaces
  // survive.
  static const QRegularExpression unixLine(QStringLiteral(
      "^([-dlbcps])[-rwxsStTl]{9}\\S*\\s+\\d+\\s+\\S+\\s+(?:\\S+\\s+)?\\d+\\s+\\S+\\s+\\S+\\s+\\S+\\s(.+)$"));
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
    // For "a -> b" the name kept is "a", the link itself.
    if (item.ItemType == fitLink) item.Name = item.Name.section(QStringLiteral(" -> "), 0, 0);
    return true;
  }
  if (const auto match = dosLine.match(line); match.hasMatch()) {
    item.Name = match.captured(2);
    item.ItemType =
        match.captured(1).compare(QLatin1String("<DIR>"), Qt::CaseInsensitive) == 0 ? fitDirectory : fitFile;
    return true;
  }
  return false;
}

QList<TFTPListItem> Parse(const QByteArray& listing) {
  QList<TFTPListItem> items;
  ListingLines::ForEach(listing, [&](const QByteArray& raw, bool tooLong) {
    // Lines flagged too long are dropped before any QString is built.
    if (raw.isEmpty() || tooLong) return;
    TFTPListItem item;
    const QString line = QString::fromUtf8(raw).remove(QLatin1Char('\r'));
    if (ParseLine(line, item) && item.Name != QLatin1String(".") && item.Name != QLatin1String(".."))
      items.append(item);
  });
  return items;
}

QString FirstUnreadableLine(const QByteArray& listing) {
  static const QRegularExpression totalLine(QStringLiteral("^total\\s+\\d+\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
  QString unreadable;
  ListingLines::ForEach(listing, [&](const QByteArray& raw, bool tooLong) {
    // Only the first unreadable line is kept; later lines are passed over.
    if (!unreadable.isEmpty()) return;
    const QString line = QString::fromUtf8(raw).remove(QLatin1Char('\r'));
    if (line.trimmed().isEmpty() || totalLine.match(line).hasMatch()) return;
    TFTPListItem item;
    // A too-long line counts as unreadable even if it would parse; it is cut to 200 characters.
    if (tooLong || !ParseLine(line, item)) unreadable = line.left(200);
  });
  return unreadable;
}

}  // namespace FTPListing
