// The destinations of the application log: one rotating file per tag, the log list of
// the window, and standard output for unattended runs. Each is an spdlog sink that runs
// on the logger's writer thread; the tag travels in the spdlog logger name.
#pragma once

#include <spdlog/sinks/base_sink.h>

#include <QString>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace LogFormat {

// "2024-03-05 14:07:09:123", local time, independent of the user's locale.
std::string Timestamp(std::chrono::system_clock::time_point time);
// "DEBUG", "INFO", "WARNING", "ERROR"; other levels count as "INFO".
std::string LevelWord(spdlog::level::level_enum level);
// "<time> [TID <tid, 8 left>][<level, 10 left>] <message> [<tag>]"
std::string FileLine(const spdlog::details::log_msg& msg);
// The journal's priority prefix of a line: "<3>" errors, "<4>" warnings, "<6>" information,
// "<7>" debug (syslog's numbers, which journald reads at the start of a line).
std::string JournalPrefix(spdlog::level::level_enum level);
// "<time> [<level, 8 left>] <message>"
std::string ListLine(const spdlog::details::log_msg& msg);
// The text with every control character (line breaks, tabs, escape sequences, the
// Unicode line and paragraph separators) written as a visible escape ("\r", "\n", "\t",
// "\x1b", "\u2028"): messages carry server replies, file names and error texts, which
// must never start a line of their own or steer a terminal.
QString EscapeControlCharacters(const QString& text);

}  // namespace LogFormat

// One file per tag, "<module>.<nn>.<tag>.log" in one folder, 00 the current file.
// After each line the tag's file is rotated once it is larger than the limit: it gets a
// "#[ROTATE LOG <time>]" line, the older files move up one number (the oldest kept one
// is deleted), it becomes 01, and a new 00 starts with "#[START LOG <time>]".
// Write failures are swallowed here: logging never fails its caller.
class TTagFileSink : public spdlog::sinks::base_sink<std::mutex> {
public:
  // oldFilesToKeep is brought into 1..100 (file numbers have two digits) and the size
  // limit to at least 64 KB, so a mistyped setting can neither rotate on every line nor
  // delete files it never made.
  TTagFileSink(const QString& folder, const QString& moduleName, qint64 maxFileSizeBytes, int oldFilesToKeep);
  ~TTagFileSink() override;

  // "<module>.<nn>.<tag>.log" in the sink's folder.
  QString FileName(const std::string& tag, int number) const;

protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override;

private:
  struct TTagFile {
    std::FILE* Handle = nullptr;
    qint64 Size = 0;
  };

  TTagFile* Open(const std::string& tag);
  void Write(TTagFile& file, const std::string& line);
  void Rotate(const std::string& tag, TTagFile& file);
  static void Close(TTagFile& file);

  QString FFolder;
  QString FModuleName;
  qint64 FMaxFileSize;
  int FOldFilesToKeep;
  std::map<std::string, TTagFile> FFiles;  // guarded by base_sink's mutex
};

// Hands each list line to a callback (the window queues it to its main thread).
class TLogListSink : public spdlog::sinks::base_sink<std::mutex> {
public:
  explicit TLogListSink(std::function<void(const QString&)> addLine) : FAddLine(std::move(addLine)) {}

protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}

private:
  std::function<void(const QString&)> FAddLine;
};

// File lines on standard output, so a scheduler that captures output shows the run.
// Written to the journal (journal true), each line starts with its priority, so that
// `journalctl -p err` shows the failures.
class TStdoutLineSink : public spdlog::sinks::base_sink<std::mutex> {
public:
  explicit TStdoutLineSink(bool journal = false) : FJournal(journal) {}

protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override;

private:
  bool FJournal;
};
