// The stored FTP password: whatever the "Password" line of the INI file holds, with and
// without "PasswordEncrypted", goes through the Base64 decoder; a password set through the
// settings must read back unchanged.
#include "tests/fuzz/FuzzSupport.h"
#include "transfer/uFTPSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray input = FuzzSupport::bytes(data, size);
  const QByteArray firstLine = input.left(input.indexOf('\n') < 0 ? input.size() : input.indexOf('\n'));
  const QString path = FuzzSupport::writeScratch(
      QStringLiteral("password.ini"),
      "[FTP]\r\nPasswordEncrypted=" + QByteArray(size % 2 ? "0" : "1") + "\r\nPassword=" + firstLine + "\r\n");
  TFTPSettings settings;
  settings.SetConfigFilename(path);
  settings.Load();
  settings.Password();
  const QString chosen = QString::fromUtf8(input);
  settings.SetPassword(chosen);
  if (settings.Password() != chosen) std::abort();
  return 0;
}
