// The lines of a server's folder listing, for the LIST and the MLSD readers alike.
#pragma once

#include <QByteArray>
#include <algorithm>

namespace ListingLines {

// A file name is at most a few hundred bytes; a longer line is no entry of a listing and
// is never read whole.
constexpr qsizetype kMaxLineLength = 8 * 1024;

// Calls visit(line, tooLong) for each line of listing, without its line end ("\n" or
// "\r\n"). A line over kMaxLineLength is cut there and comes with tooLong set. The line
// points into listing: it lives as long as listing does.
template <typename TVisit>
void ForEach(const QByteArray& listing, TVisit&& visit) {
  qsizetype start = 0;
  while (start < listing.size()) {
    qsizetype end = listing.indexOf('\n', start);
    if (end < 0) end = listing.size();
    qsizetype length = end - start;
    if (length > 0 && listing[start + length - 1] == '\r') --length;
    visit(QByteArray::fromRawData(listing.constData() + start, std::min(length, kMaxLineLength)),
          length > kMaxLineLength);
    start = end + 1;
  }
}

}  // namespace ListingLines
