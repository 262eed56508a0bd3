// The SSH wire encoding (uint32, string, mpint) used by key blobs and key files.
#pragma once

#include <QByteArray>
#include <cstdint>

// Reads the fields of an SSH blob in order; every read throws EKeyStorageError when the
// blob ends early, so a damaged key file is reported instead of read past its end.
class TSSHWireReader {
public:
  explicit TSSHWireReader(const QByteArray& data) : FData(data) {}
  std::uint32_t ReadUInt32();
  QByteArray ReadString();
  // An mpint as unsigned big-endian bytes without leading zeros.
  QByteArray ReadMPInt() { return StripLeadingZeros(ReadString()); }
  QByteArray ReadBytes(int count);
  bool AtEnd() const { return FPosition >= FData.size(); }
  int Remaining() const { return static_cast<int>(FData.size() - FPosition); }

  static QByteArray StripLeadingZeros(const QByteArray& value);

private:
  QByteArray FData;
  qsizetype FPosition = 0;
};

class TSSHWireWriter {
public:
  void WriteUInt32(std::uint32_t value);
  void WriteString(const QByteArray& value);
  // From unsigned big-endian bytes: leading zeros dropped, a zero byte added when the
  // top bit is set, as the encoding requires for positive numbers.
  void WriteMPInt(const QByteArray& unsignedBigEndian);
  void WriteRaw(const QByteArray& value) { FData.append(value); }
  const QByteArray& Data() const { return FData; }

private:
  QByteArray FData;
};
