/*
 * Reads and writes the SSH wire encoding over one QByteArray. The reader advances FPosition
 * through its copy of the data and checks each read with Need. The writer only appends, so fields
 * come out in the order written.
 */
#include "transfer/uSSHWire.h"

#include "transfer/uTransferErrors.h"

namespace {
// A negative count fails like a truncated buffer.
void Need(qsizetype available, qsizetype wanted) {
  if (wanted < 0 || available < wanted) throw EKeyStorageError(QStringLiteral("The key data is truncated or damaged."));
}
}  // namespace

std::uint32_t TSSHWireReader::ReadUInt32() {
  Need(FData.size() - FPosition, 4);
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(FData[FPosition + i]);
  FPosition += 4;
  return value;
}

QByteArray TSSHWireReader::ReadBytes(int count) {
  Need(FData.size() - FPosition, count);
  QByteArray result = FData.mid(FPosition, count);
  FPosition += count;
  return result;
}

QByteArray TSSHWireReader::ReadString() {
  const std::uint32_t length = ReadUInt32();
  // Checked as unsigned before the cast to int, so a declared length above the int range cannot
  // turn negative.
  if (length > static_cast<std::uint32_t>(FData.size() - FPosition))
    throw EKeyStorageError(QStringLiteral("The key data is truncated or damaged."));
  return ReadBytes(static_cast<int>(length));
}

QByteArray TSSHWireReader::StripLeadingZeros(const QByteArray& value) {
  qsizetype first = 0;
  while (first < value.size() && value[first] == '\0') ++first;
  return value.mid(first);
}

void TSSHWireWriter::WriteUInt32(std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) FData.append(static_cast<char>((value >> shift) & 0xFF));
}

void TSSHWireWriter::WriteString(const QByteArray& value) {
  WriteUInt32(static_cast<std::uint32_t>(value.size()));
  FData.append(value);
}

void TSSHWireWriter::WriteMPInt(const QByteArray& unsignedBigEndian) {
  QByteArray value = TSSHWireReader::StripLeadingZeros(unsignedBigEndian);
  // Example: 80 gets a zero byte and is stored as 00 80. Zero becomes an empty string.
  if (!value.isEmpty() && (static_cast<unsigned char>(value[0]) & 0x80)) value.prepend('\0');
  WriteString(value);
}
