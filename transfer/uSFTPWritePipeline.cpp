#include "transfer/uSFTPWritePipeline.h"

#include "transfer/uTransferErrors.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <algorithm>

namespace {

void AppendUInt32(QByteArray& packet, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) packet.append(static_cast<char>((value >> shift) & 0xFF));
}

void AppendUInt64(QByteArray& packet, std::uint64_t value) {
  AppendUInt32(packet, static_cast<std::uint32_t>(value >> 32));
  AppendUInt32(packet, static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
}

std::uint32_t UInt32At(const QByteArray& bytes, qsizetype at) {
  std::uint32_t value = 0;
  for (qsizetype i = at; i < at + 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

// A status answer is small; anything near this is not one.
constexpr std::uint32_t kLargestAnswer = 256 * 1024;

QString LostChannel(ssh_session session) {
  return QStringLiteral("the connection to the SFTP server was lost (%1)")
      .arg(QString::fromUtf8(ssh_get_error(session)));
}

}  // namespace

TSFTPWritePipeline::TSFTPWritePipeline(sftp_file_struct* file, int requestSize)
    : FFile(file),
      FRequestSize(std::max(1, requestSize)),
      FDepth(static_cast<int>(std::clamp<std::int64_t>(kBytesInFlight / FRequestSize, 1, kMaxRequestsInFlight))) {}

void TSFTPWritePipeline::Write(const char* data, std::int64_t size) {
  while (size > 0) {
    while (static_cast<int>(FUnanswered.size()) >= FDepth) ReadAnswer();
    ThrowRefusal();
    const std::int64_t part = std::min<std::int64_t>(size, FRequestSize);
    SendRequest(data, part);
    data += part;
    size -= part;
  }
}

void TSFTPWritePipeline::Finish() {
  while (!FUnanswered.empty()) ReadAnswer();
  ThrowRefusal();
}

// After every answer due has been read: the session is then ready for the caller's next
// request (a close, a removal) whatever the server refused.
void TSFTPWritePipeline::ThrowRefusal() {
  if (FRefusalCode == SSH_FX_OK) return;
  while (!FUnanswered.empty()) ReadAnswer();
  throw ESFTPError(QStringLiteral("Could not write %1: %2").arg(QString::fromUtf8(FFile->name), FRefusal),
                   FRefusalCode);
}

// SSH_FXP_WRITE: id, the file's handle, the offset and the bytes, after the length and type.
void TSFTPWritePipeline::SendRequest(const char* data, std::int64_t size) {
  sftp_session sftp = FFile->sftp;
  const std::uint32_t id = ++sftp->id_counter;  // libssh's own counter: its later requests never reuse the id
  const auto handleLength = static_cast<std::uint32_t>(ssh_string_len(FFile->handle));
  const auto length = static_cast<std::uint32_t>(1 + 4 + 4 + handleLength + 8 + 4 + size);
  FPacket.resize(0);
  AppendUInt32(FPacket, length);
  FPacket.append(static_cast<char>(SSH_FXP_WRITE));
  AppendUInt32(FPacket, id);
  AppendUInt32(FPacket, handleLength);
  FPacket.append(static_cast<const char*>(ssh_string_data(FFile->handle)), handleLength);
  AppendUInt64(FPacket, FFile->offset);
  AppendUInt32(FPacket, static_cast<std::uint32_t>(size));
  FPacket.append(data, size);
  // Blocks only while the server's window is full; libssh takes in its answers meanwhile.
  if (ssh_channel_write(sftp->channel, FPacket.constData(), static_cast<std::uint32_t>(FPacket.size())) !=
      FPacket.size())
    throw ESSHError(
        QStringLiteral("Could not write %1: %2").arg(QString::fromUtf8(FFile->name), LostChannel(sftp->session)));
  FUnanswered.insert(id);
  FFile->offset += static_cast<std::uint64_t>(size);
}

void TSFTPWritePipeline::ReadExactly(char* into, std::int64_t size) {
  sftp_session sftp = FFile->sftp;
  while (size > 0) {
    const int read = ssh_channel_read(sftp->channel, into, static_cast<std::uint32_t>(size), 0);
    if (read <= 0)
      throw ESSHError(
          QStringLiteral("Could not write %1: %2").arg(QString::fromUtf8(FFile->name), LostChannel(sftp->session)));
    into += read;
    size -= read;
  }
}

// SSH_FXP_STATUS: id, code, message, language. A refusal is kept until every answer due
// is read. Any other answer to a write is a broken conversation: the connection cannot be
// trusted for the rest of the file.
void TSFTPWritePipeline::ReadAnswer() {
  const QString name = QString::fromUtf8(FFile->name);
  QByteArray header(4, '\0');
  ReadExactly(header.data(), 4);
  const std::uint32_t length = UInt32At(header, 0);
  if (length < 1 + 4 + 4 || length > kLargestAnswer)
    throw ESSHError(
        QStringLiteral("Could not write %1: the SFTP server sent an answer of %2 bytes").arg(name).arg(length));
  QByteArray answer(static_cast<qsizetype>(length), '\0');
  ReadExactly(answer.data(), length);
  const auto type = static_cast<unsigned char>(answer[0]);
  const std::uint32_t id = UInt32At(answer, 1);
  if (type != SSH_FXP_STATUS || FUnanswered.erase(id) == 0)
    throw ESSHError(QStringLiteral("Could not write %1: the SFTP server sent an unexpected answer").arg(name));
  if (OnAnswer) OnAnswer();
  const auto code = static_cast<int>(UInt32At(answer, 5));
  if (code == SSH_FX_OK || FRefusalCode != SSH_FX_OK) return;  // the first refusal is the one told
  FRefusalCode = code;
  FRefusal.clear();
  if (answer.size() >= 13) {
    const std::uint32_t textLength = UInt32At(answer, 9);
    if (textLength <= static_cast<std::uint32_t>(answer.size() - 13))
      FRefusal = QString::fromUtf8(answer.constData() + 13, textLength);
  }
  if (FRefusal.isEmpty()) FRefusal = QStringLiteral("status %1").arg(code);
}
