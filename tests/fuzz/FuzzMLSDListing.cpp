// The MLSD parser on arbitrary server text: entries or a refusal, never a crash. An input
// starting with 0xFF stands for its remainder repeated to about 256 KB.
#include "tests/fuzz/FuzzSupport.h"
#include "transfer/uMLSDListing.h"
#include "transfer/uTransferErrors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QByteArray listing = FuzzSupport::bytes(data, size);
  if (listing.startsWith('\xFF') && listing.size() > 1) {
    const QByteArray unit = listing.mid(1);
    listing = unit.repeated(256 * 1024 / unit.size() + 1);
  }
  try {
    for (const TFTPListItem& item : MLSDListing::Parse(listing))
      if (item.Name.isEmpty()) std::abort();
  } catch (const EFTPReplyError&) {
  }
  return 0;
}
