// The private-key reader on arbitrary key file text: PEM (PKCS#1, SEC 1, DSA), PKCS#8 and
// the OpenSSH format, through the key storage's import as a user's chosen file takes it.
#include "tests/fuzz/FuzzSupport.h"
#include "transfer/uOpenSSHKeyFile.h"
#include "transfer/uSSHKeyStorage.h"
#include "transfer/uTransferErrors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray text = FuzzSupport::bytes(data, size);
  QByteArray stored;
  try {
    stored = TSSHKeyStorage::ReadKeyText(text).OpenSSHText;
  } catch (const EKeyStorageError&) {
  }
  // What the storage would keep must read back as a private key.
  if (!stored.isEmpty()) {
    try {
      TSSHKeyStorage::ReadKeyText(stored);
    } catch (const EKeyStorageError&) {
      std::abort();
    }
  }
  try {
    OpenSSHKeyFile::PartsFromPEM(text);
  } catch (const EKeyStorageError&) {
  }
  return 0;
}
