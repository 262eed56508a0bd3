#include "host/uAppLogger.h"

#include "framework/uPlatform.h"

#include "host/uLogSinks.h"

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>

#include <QDir>
#include <future>

namespace {

constexpr std::size_t kQueueSize = 8192;

spdlog::level::level_enum ToSpdlogLevel(TLogLevel level) {
  switch (level) {
    case TLogLevel::llDebug:
      return spdlog::level::debug;
    case TLogLevel::llWarning:
      return spdlog::level::warn;
    case TLogLevel::llError:
      return spdlog::level::err;
    default:
      return spdlog::level::info;
  }
}

}  // namespace

// Completes the future of the latest Expect() when a marker message reaches it. The
// sink's own lock (taken by spdlog around every message) guards the promise.
class TMarkerSink : public spdlog::sinks::base_sink<std::mutex> {
public:
  std::future<void> Expect() {
    std::lock_guard guard(mutex_);
    FHandled = std::promise<void>();
    return FHandled.get_future();
  }

protected:
  void sink_it_(const spdlog::details::log_msg&) override { FHandled.set_value(); }
  void flush_() override {}

private:
  std::promise<void> FHandled;
};

TAppLogger::TAppLogger(const TLogDestinations& destinations)
    : FThreadPool(std::make_shared<spdlog::details::thread_pool>(kQueueSize, 1)),
      FMarkerSink(std::make_shared<TMarkerSink>()),
      FMarker(
          std::make_shared<spdlog::async_logger>("", FMarkerSink, FThreadPool, spdlog::async_overflow_policy::block)) {
  if (destinations.ToFiles) {
    FSinks.push_back(std::make_shared<TTagFileSink>(destinations.LogFolder, destinations.ModuleName,
                                                    qint64(destinations.MaxFileSizeKB) * 1024,
                                                    destinations.OldFilesToKeep));
  }
  if (destinations.ToStdout) FSinks.push_back(std::make_shared<TStdoutLineSink>(Platform::standardOutputIsJournal()));
  if (destinations.ListLine) FSinks.push_back(std::make_shared<TLogListSink>(destinations.ListLine));
}

TAppLogger::~TAppLogger() {
  // The pool's destructor queues one end mark behind every waiting message and joins the
  // writer thread, so everything logged so far reaches its destination. The loggers and
  // sinks go after it, so each is freed here, after the writer's last use (the join), and
  // never by the writer dropping the last reference to one while this thread still holds it.
  FThreadPool.reset();
  FLoggers.clear();
  FMarker.reset();
  FMarkerSink.reset();
  FSinks.clear();
}

std::shared_ptr<spdlog::async_logger> TAppLogger::LoggerFor(const QString& tag) {
  auto found = FLoggers.find(tag);
  if (found != FLoggers.end()) return found->second;
  // Block rather than drop when the queue is full: nothing is lost.
  auto logger = std::make_shared<spdlog::async_logger>(tag.toStdString(), FSinks.begin(), FSinks.end(), FThreadPool,
                                                       spdlog::async_overflow_policy::block);
  logger->set_level(spdlog::level::trace);
  FLoggers.emplace(tag, logger);
  return logger;
}

void TAppLogger::Log(const QString& text, TLogLevel level, const QString& tag) noexcept {
  try {
    const QByteArray message = LogFormat::EscapeControlCharacters(text).toUtf8();
    LoggerFor(LogFormat::EscapeControlCharacters(tag))
        ->log(ToSpdlogLevel(level), spdlog::string_view_t(message.constData(), message.size()));
  } catch (...) {
    // Logging never fails its caller.
  }
}

void TAppLogger::Flush() {
  // One writer thread takes the queue in order: once a marker queued now has been
  // handled, everything queued before it has been written.
  std::lock_guard guard(FFlushLock);
  std::future<void> handled = FMarkerSink->Expect();
  FMarker->log(spdlog::level::info, "");
  handled.wait();
}
