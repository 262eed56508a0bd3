// The FTP LIST parser (and its finder of unreadable lines) on arbitrary server text. An input starting with 0xFF stands
// for its remainder repeated to about 256 KB, so huge listings (a quarter of a million blank lines, one endless line)
// are tried against the memory limit as well.
#include "tests/fuzz/FuzzSupport.h"
#include "transfer/uFTPListing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QByteArray listing = FuzzSupport::bytes(data, size);
  if (listing.startsWith('\xFF') && listing.size() > 1) {
    const QByteArray unit = listing.mid(1);
    listing = unit.repeated(256 * 1024 / unit.size() + 1);
  }
  const QList<TFTPListItem> items = FTPListing::Parse(listing);
  for (const TFTPListItem& item : items)
    if (item.Name.isEmpty() || item.Name == QLatin1String(".") || item.Name == QLatin1String("..")) std::abort();
  // The line named as unreadable is a bounded piece of the listing.
  if (FTPListing::FirstUnreadableLine(listing).size() > 200) std::abort();
  return 0;
}
