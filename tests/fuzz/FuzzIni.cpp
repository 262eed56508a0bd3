// The INI reader and writer on arbitrary file content: every read, a write into the same
// file, and the written key must read back as written (single-line values).
#include "framework/uExceptions.h"
#include "framework/uIniFile.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString path = FuzzSupport::writeScratch(QStringLiteral("fuzz.ini"), FuzzSupport::bytes(data, size));
  TIniFile ini(path);
  for (const QString& section : {QStringLiteral("FTP"), QStringLiteral("Logging"), QStringLiteral("")}) {
    const QStringList keys = ini.ReadSection(section);
    for (const QString& key : keys) {
      ini.ReadString(section, key, QString());
      ini.ReadInteger(section, key, 0);
      ini.ReadBool(section, key, false);
    }
    ini.SectionExists(section);
  }
  try {
    ini.WriteString(QStringLiteral("FTP"), QStringLiteral("HostName"), QStringLiteral("ftp.example.com"));
    if (ini.ReadString(QStringLiteral("FTP"), QStringLiteral("HostName"), QString()) !=
        QLatin1String("ftp.example.com"))
      std::abort();
    ini.DeleteKey(QStringLiteral("FTP"), QStringLiteral("UserName"));
  } catch (const EIniFileException&) {
  }
  return 0;
}
