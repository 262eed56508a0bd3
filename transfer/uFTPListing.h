// The FTP directory listing: the text a server sends for LIST, parsed into entries. The
// text comes from the server as it stands, so the parser bounds what it keeps.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

enum TFTPItemType { fitFile, fitDirectory, fitLink, fitOther };

struct TFTPListItem {
  QString Name;
  TFTPItemType ItemType = fitOther;
};

namespace FTPListing {

// One line in the Unix "ls -l" form most servers send or the DOS form of Windows servers.
// False for a line of neither form (a "total" line, a blank line).
bool ParseLine(const QString& line, TFTPListItem& item);

// Every entry of a listing ("." and ".." left out), lines ending in LF or CR LF. Memory
// grows with the entries found, never with the number of lines: blank lines and lines
// longer than any real entry cost nothing.
QList<TFTPListItem> Parse(const QByteArray& listing);

// The first line that is not blank, not a "total N" line and no entry of a known form
// (cut to a readable length); empty when every line was understood. A listing with such a
// line may hide the entry a caller looks for, so "not listed" cannot be trusted then.
QString FirstUnreadableLine(const QByteArray& listing);

}  // namespace FTPListing
