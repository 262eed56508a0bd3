// The PuTTY key file reader (versions 2 and 3, with its public and private blobs) on
// arbitrary text. The check value is recomputed for the fuzzed fields so the blob parsers
// behind it are reached, not only the integrity check.
#include "tests/fuzz/FuzzSupport.h"
#include "transfer/uPuttyKeyFile.h"
#include "transfer/uSSHKeyStorage.h"
#include "transfer/uSSHWire.h"
#include "transfer/uTransferErrors.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

namespace {

// The input's lines with the Private-MAC line replaced by the right value, so a mutated
// blob passes the check (as a file edited by someone who knows the format would).
QByteArray WithValidMAC(const QByteArray& text) {
  QList<QByteArray> lines = text.split('\n');
  QByteArray algorithm, encryption, comment, publicBase64, privateBase64;
  int version = 0;
  qsizetype macLine = -1;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    auto value = [&](const char* name) { return line.mid(qstrlen(name)).trimmed(); };
    auto block = [&](qsizetype count) {
      QByteArray joined;
      for (qsizetype j = 1; j <= count && i + j < lines.size(); ++j) joined += lines[i + j].trimmed();
      return QByteArray::fromBase64(joined);
    };
    if (line.startsWith("PuTTY-User-Key-File-")) {
      version = line.mid(20, 1).toInt();
      algorithm = line.mid(line.indexOf(':') + 1).trimmed();
    } else if (line.startsWith("Encryption:")) {
      encryption = value("Encryption:");
    } else if (line.startsWith("Comment:")) {
      comment = value("Comment:");
    } else if (line.startsWith("Public-Lines:")) {
      publicBase64 = block(qBound(0, value("Public-Lines:").toInt(), 1000));
    } else if (line.startsWith("Private-Lines:")) {
      privateBase64 = block(qBound(0, value("Private-Lines:").toInt(), 1000));
    } else if (line.startsWith("Private-MAC:")) {
      macLine = i;
    }
  }
  if (macLine < 0) return text;
  TSSHWireWriter macData;
  for (const QByteArray* field : {&algorithm, &encryption, &comment, &publicBase64, &privateBase64})
    macData.WriteString(*field);
  const QByteArray mac =
      version == 2
          ? QMessageAuthenticationCode::hash(
                macData.Data(), QCryptographicHash::hash("putty-private-key-file-mac-key", QCryptographicHash::Sha1),
                QCryptographicHash::Sha1)
          : QMessageAuthenticationCode::hash(macData.Data(), QByteArray(), QCryptographicHash::Sha256);
  lines[macLine] = "Private-MAC: " + mac.toHex();
  return lines.join('\n');
}

void Read(const QByteArray& text) {
  try {
    PuttyKeyFile::ToOpenSSH(text);
  } catch (const EKeyStorageError&) {
  }
  try {
    TSSHKeyStorage::ReadKeyText(text);
  } catch (const EKeyStorageError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray text = FuzzSupport::bytes(data, size);
  Read(text);
  Read(WithValidMAC(text));
  return 0;
}
