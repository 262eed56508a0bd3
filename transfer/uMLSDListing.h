// The machine listing of RFC 3659 (MLSD): one "fact=value;...; name" line per entry, the
// same on every server that offers it, unlike the free-form LIST text.
#pragma once

#include "transfer/uFTPListing.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace MLSDListing {

// One entry line: facts separated by ";" (names in any letter case), one blank, the name.
// False for a line that is no entry (no facts, no blank before the name, an empty name).
// The name is taken as it stands after the first blank, so names with blanks survive.
bool ParseLine(const QString& line, TFTPListItem& item);

// Every entry of an MLSD reply, lines ending in LF or CR LF, the folder itself ("cdir")
// and its parent ("pdir") left out. Throws EFTPReplyError for a non-blank line that is
// no entry: an existence check must not answer "absent" from text it could not read.
QList<TFTPListItem> Parse(const QByteArray& listing);

}  // namespace MLSDListing
