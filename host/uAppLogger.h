// The application logger: one asynchronous writer thread (spdlog) that feeds every
// destination; one spdlog logger per tag so the tag travels with each message.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace spdlog {
class async_logger;
namespace details {
class thread_pool;
}
namespace sinks {
class sink;
}
}  // namespace spdlog

class TMarkerSink;

enum class TLogLevel : std::uint8_t { llDebug, llInfo, llWarning, llError };

struct TLogDestinations {
  QString LogFolder;   // created when missing
  QString ModuleName;  // first part of every file name: the program's base name
  int MaxFileSizeKB = 1000;
  int OldFilesToKeep = 10;
  bool ToFiles = true;
  bool ToStdout = false;  // unattended runs echo file lines to standard output
  // Called on the writer thread with each list line; empty for no list.
  std::function<void(const QString&)> ListLine;
};

class TAppLogger {
public:
  explicit TAppLogger(const TLogDestinations& destinations);
  // Writes every queued message, then ends the writer thread.
  ~TAppLogger();
  TAppLogger(const TAppLogger&) = delete;
  TAppLogger& operator=(const TAppLogger&) = delete;

  // Queues one message. Never throws; a message that cannot be written is lost.
  void Log(const QString& text, TLogLevel level, const QString& tag) noexcept;
  // Waits until every message queued so far is written.
  void Flush();

private:
  std::shared_ptr<spdlog::async_logger> LoggerFor(const QString& tag);

  std::shared_ptr<spdlog::details::thread_pool> FThreadPool;
  std::shared_ptr<TMarkerSink> FMarkerSink;       // answers Flush
  std::shared_ptr<spdlog::async_logger> FMarker;  // queues Flush's markers
  std::mutex FFlushLock;                          // one Flush at a time
  std::vector<std::shared_ptr<spdlog::sinks::sink>> FSinks;
  std::map<QString, std::shared_ptr<spdlog::async_logger>> FLoggers;  // main thread only
};
