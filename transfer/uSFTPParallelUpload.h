// Writes one large file over several SSH connections at once. Each connection keeps many
// write requests in flight (TSFTPWritePipeline); further connections spread the
// encryption over the processor's cores and keep a long link busy while one waits.
#pragma once

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>

class TSFTPTransport;

class TSFTPParallelUpload {
public:
  // Connections writing one file, the first included. Measured on a 20 ms link against
  // OpenSSH's sftp (which keeps 64 requests in flight), when each connection still sent
  // one request per round trip: 4 writers took 1.6 times its time, 6 writers 1.25, 8
  // writers 1.1. With the requests pipelined 6 writers take about 0.9 of its time.
  static constexpr int Writers = 6;
  // Smaller files are written over the first connection alone: further connections cost
  // some round trips each to set up.
  static constexpr qint64 MinimumSize = 8 * 1024 * 1024;

  // Whether a file of Size goes over further connections, given the write request size.
  static bool Worthwhile(qint64 size, int writeSize);

  // First is connected and the remote file exists (created by First, with its mode).
  TSFTPParallelUpload(TSFTPTransport& first, const QString& localFilename, const QString& remoteFilename, qint64 size)
      : FFirst(first), FLocalFilename(localFilename), FRemoteFilename(remoteFilename), FSize(size) {}

  // Connects the further writers, each opening the remote file; splits the file into one
  // contiguous range per working connection and writes them all at once. WriteFirst
  // writes the first range (Count bytes from the start) through First's own open file in
  // the calling thread. A further connection that cannot be made or cannot open the file
  // is left out and noted through First's OnDebugMessage. When any writer fails, the others stop and the first failure
  // is thrown (ESSHError, ESFTPError or Exception), after every writer has ended.
  void Run(const std::function<void(qint64 count, const std::atomic<bool>& stop)>& writeFirst);

private:
  TSFTPTransport& FFirst;
  QString FLocalFilename;
  QString FRemoteFilename;
  qint64 FSize;
};
