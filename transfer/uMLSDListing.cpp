// The MLSD entry parser: facts are read by name, the type fact decides the item's type.
#include "transfer/uMLSDListing.h"

#include "transfer/uListingLines.h"
#include "transfer/uTransferErrors.h"

namespace MLSDListing {

namespace {

// The value of the "type" fact in lower case; empty when the entry names no type.
// False when a fact has no name or no "=".
bool TypeFact(const QString& facts, QString& type) {
  type.clear();
  for (const QString& fact : facts.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const qsizetype equals = fact.indexOf(QLatin1Char('='));
    if (equals <= 0) return false;
    if (fact.left(equals).compare(QLatin1String("type"), Qt::CaseInsensitive) == 0)
      type = fact.mid(equals + 1).toLower();
  }
  return true;
}

bool IsFolderItself(const QString& type) { return type == QLatin1String("cdir") || type == QLatin1String("pdir"); }
}  // namespace

bool ParseLine(const QString& line, TFTPListItem& item) {
  const qsizetype blank = line.indexOf(QLatin1Char(' '));
  if (blank < 0 || blank + 1 >= line.size()) return false;
  const QString facts = line.left(blank);
  // Facts end with ";"; a server with no facts to give sends the blank alone.
  if (!facts.isEmpty() && !facts.endsWith(QLatin1Char(';'))) return false;
  QString type;
  if (!TypeFact(facts, type)) return false;
  item.Name = line.mid(blank + 1);
  item.ItemType = type == QLatin1String("file")                          ? fitFile
                  : type == QLatin1String("dir") || IsFolderItself(type) ? fitDirectory
                  : type.startsWith(QLatin1String("os.unix=slink")) || type.startsWith(QLatin1String("os.unix=symlink"))
                      ? fitLink
                      : fitOther;
  return true;
}

QList<TFTPListItem> Parse(const QByteArray& listing) {
  QList<TFTPListItem> items;
  ListingLines::ForEach(listing, [&](const QByteArray& raw, bool tooLong) {
    if (raw.trimmed().isEmpty()) return;
    TFTPListItem item;
    const QString line = QString::fromUtf8(raw);
    if (tooLong || !ParseLine(line, item))
      throw EFTPReplyError(QStringLiteral("The server's MLSD listing holds a line that is no entry: \"%1\"")
                               .arg(line.left(80).simplified()));
    QString type;
    TypeFact(line.left(line.indexOf(QLatin1Char(' '))), type);
    if (IsFolderItself(type)) return;
    if (item.Name == QLatin1String(".") || item.Name == QLatin1String("..")) return;
    items.append(item);
  });
  return items;
}

}  // namespace MLSDListing
