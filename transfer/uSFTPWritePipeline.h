// Write requests of one open SFTP file with many of them unanswered at a time, as
// OpenSSH's sftp sends them. libssh's sftp_write waits for the server's answer to every
// request, so each request costs a full round trip: on a link with 20 ms round trips an
// upload moved one request per 20 ms whatever the line could carry.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <unordered_set>

struct sftp_file_struct;

class TSFTPWritePipeline {
public:
  // Bytes sent ahead of the answers: a few round trips of a fast long line, far below
  // what a server buffers. OpenSSH's sftp keeps 64 requests of 32 KB in flight.
  static constexpr std::int64_t kBytesInFlight = std::int64_t(8) << 20;
  static constexpr int kMaxRequestsInFlight = 64;

  // File was opened by libssh on its session; the pipeline writes through the same
  // channel with the file's handle, from the file's offset on. RequestSize bytes at most
  // per write request. Nothing else may use the session until Finish has returned.
  TSFTPWritePipeline(sftp_file_struct* file, int requestSize);

  // Sends Size bytes at the current offset as write requests, first waiting for answers
  // while the most are unanswered. A refusal throws ESFTPError with the server's words,
  // a broken channel ESSHError.
  void Write(const char* data, std::int64_t size);
  // Waits for every answer still due; throws as Write.
  void Finish();
  // Called with each answer: the caller's watchdog sees progress.
  std::function<void()> OnAnswer;

private:
  void SendRequest(const char* data, std::int64_t size);
  void ReadAnswer();
  void ReadExactly(char* into, std::int64_t size);
  void ThrowRefusal();

  sftp_file_struct* FFile;
  int FRequestSize;
  int FDepth;
  std::unordered_set<std::uint32_t> FUnanswered;
  QByteArray FPacket;    // kept between requests: one allocation per upload
  int FRefusalCode = 0;  // SSH_FX_OK: nothing refused yet
  QString FRefusal;
};
