/*
 * Runs a parallel upload. Further connections are opened on their own threads alongside the first,
 * and each opens the remote file; those that fail are left out, and the file is cut into one range
 * per working connection plus one for the first. Each further writer sends its range on its own
 * thread while the caller's WriteFirst sends range zero on the calling thread. TFirstFailure keeps
 * the first exception and sets the Stop flag that the other writers check. Leaving each inner
 * block joins its jthreads, so results are read only after every thread has ended.
 */
#include "transfer/uSFTPParallelUpload.h"

#include "transfer/uSFTPTransport.h"
#include "transfer/uTransferErrors.h"

#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A further connection with the request the server refused on it, if any: reported on
// the calling thread, where the first connection's events belong.
struct TWriter {
  std::unique_ptr<TSFTPTransport> Transport = std::make_unique<TSFTPTransport>();
  QString ConnectError;
  QString RefusedFilename;
  int RefusedCode = 0;
  QString RefusedMessage;
};

// The first failure of all writers; the others stop at their next request.
class TFirstFailure {
public:
  std::atomic<bool> Stop{false};
  std::atomic<int> Writer{-1};

  // Must be called inside a catch block, because current_exception is taken from there. Writer -1
  // stands for the first connection.
  void Record(int writer) {
    std::lock_guard guard(FLock);
    if (!FError) {
      FError = std::current_exception();
      Writer.store(writer);
    }
    Stop.store(true);
  }
  void RethrowIfAny() const {
    if (FError) std::rethrow_exception(FError);
  }

private:
  std::mutex FLock;  // guards FError
  std::exception_ptr FError;
};

}  // namespace

bool TSFTPParallelUpload::Worthwhile(qint64 size, int writeSize) {
  return size >= MinimumSize && writeSize > 0 && size >= qint64(writeSize) * Writers * 4;
}

void TSFTPParallelUpload::Run(const std::function<void(qint64 count, const std::atomic<bool>& stop)>& writeFirst) {
  // Writers - 1 further connections. The vector is never resized, so the references the threads
  // and callbacks hold into it stay valid.
  std::vector<TWriter> writers(Writers - 1);
  {
    std::vector<std::jthread> connecting;
    for (TWriter& writer : writers)
      connecting.emplace_back([this, &writer] {
        writer.Transport->OnRequestError = [&writer](const QString& filename, int code, const QString& message) {
          writer.RefusedFilename = filename;
          writer.RefusedCode = code;
          writer.RefusedMessage = message;
        };
        try {
          writer.Transport->ConnectAlongside(FFirst);
          writer.Transport->OpenForRange(FRemoteFilename);
        } catch (const std::exception& error) {
          writer.ConnectError = ExceptionText(error);
        }
      });
  }
  std::vector<TWriter*> working;
  for (TWriter& writer : writers) {
    if (writer.ConnectError.isEmpty()) {
      working.push_back(&writer);
    } else if (FFirst.OnDebugMessage) {
      FFirst.OnDebugMessage(QStringLiteral("A further connection for writing %1 could not be used: %2")
                                .arg(FRemoteFilename, writer.ConnectError));
    }
  }
  const qint64 count = qint64(working.size()) + 1;
  const qint64 request = FFirst.WriteRequestSize();
  // Whole requests per range, so every writer but the last sends full ones.
  const qint64 range = ((FSize + count - 1) / count + request - 1) / request * request;
  if (FFirst.OnDebugMessage)
    FFirst.OnDebugMessage(QStringLiteral("Writing %1 over %2 connections").arg(FRemoteFilename).arg(count));

  TFirstFailure failure;
  {
    std::vector<std::jthread> writing;
    for (size_t i = 0; i < working.size(); ++i) {
      // Writer i takes range i + 1. Both ends are clamped to FSize, so a writer that rounding
      // leaves without data gets begin == end and writes nothing.
      const qint64 begin = std::min(FSize, range * qint64(i + 1));
      const qint64 end = std::min(FSize, begin + range);
      writing.emplace_back([this, &failure, writer = working[i], i, begin, end] {
        try {
          writer->Transport->WriteRange(FLocalFilename, begin, end, failure.Stop);
        } catch (...) {
          failure.Record(int(i));
        }
        writer->Transport->Disconnect();
      });
    }
    try {
      writeFirst(std::min(FSize, range), failure.Stop);
    } catch (...) {
      failure.Record(-1);
    }
  }
  const int failed = failure.Writer.load();
  // Only a refusal on a further connection is passed on here. The first connection's refusals have
  // already gone to its OnRequestError through Fail or WriteBlocks.
  if (failed >= 0 && !working[size_t(failed)]->RefusedFilename.isEmpty() && FFirst.OnRequestError) {
    const TWriter& writer = *working[size_t(failed)];
    FFirst.OnRequestError(writer.RefusedFilename, writer.RefusedCode, writer.RefusedMessage);
  }
  failure.RethrowIfAny();
}
