/*
 * Formats spdlog messages and writes them to three kinds of sink: one file per logger name, the
 * window's list, and standard output with an optional journal prefix. The file sink keeps an open
 * handle and a running size for each tag, opens the tag's file numbered 00 on first use, and
 * flushes after every line. Once a file passes its size limit, the numbered files shift up by one
 * and a new 00 starts. A tag becomes part of a file name only after SafeTag replaces its
 * separators and control characters.
 */
#include "host/uLogSinks.h"

#include "framework/uSafeText.h"

#include "framework/uPlatform.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <ctime>

namespace LogFormat {

std::string Timestamp(std::chrono::system_clock::time_point time) {
  const auto sinceEpoch = time.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
  // The milliseconds are what remains after the whole seconds: 12.345 seconds since the epoch
  // gives 12 and 345.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count();
  const std::time_t whole = static_cast<std::time_t>(seconds.count());
  std::tm local{};
  localtime_r(&whole, &local);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}:{:03}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec, millis);
}

std::string LevelWord(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::debug:
      return "DEBUG";
    case spdlog::level::warn:
      return "WARNING";
    case spdlog::level::err:
      return "ERROR";
    // Trace and critical fall through to here and read INFO in files and in the list.
    default:
      return "INFO";
  }
}

std::string FileLine(const spdlog::details::log_msg& msg) {
  // The thread id padded to 8 and the level to 10 characters keep the columns aligned; the tag
  // ends the line in brackets.
  return fmt::format("{} [TID {:<8}][{:<10}] {} [{}]", Timestamp(msg.time), msg.thread_id, LevelWord(msg.level),
                     std::string_view(msg.payload.data(), msg.payload.size()),
                     std::string_view(msg.logger_name.data(), msg.logger_name.size()));
}

// The syslog-style priority prefixes the systemd journal reads from a service's output: 7 debug, 6
// info, 4 warning, 3 error.
std::string JournalPrefix(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::debug:
    case spdlog::level::trace:
      return "<7>";
    case spdlog::level::warn:
      return "<4>";
    case spdlog::level::err:
    case spdlog::level::critical:
      return "<3>";
    default:
      return "<6>";
  }
}

std::string ListLine(const spdlog::details::log_msg& msg) {
  return fmt::format("{} [{:<8}] {}", Timestamp(msg.time), LevelWord(msg.level),
                     std::string_view(msg.payload.data(), msg.payload.size()));
}

QString EscapeControlCharacters(const QString& text) { return SafeText::EscapeControlCharacters(text); }

}  // namespace LogFormat

namespace {

// The file size is never below 64 KiB and the kept count stays within 1 to 100, which bounds
// Rotate's loops.
constexpr qint64 kMinFileSize = 64 * 1024;
constexpr int kMaxFilesToKeep = 100;

// A tag is an integration's display name; it must never lead out of the log folder.
QString SafeTag(const std::string& tag) {
  QString safe = QString::fromUtf8(tag.data(), static_cast<qsizetype>(tag.size()));
  for (QChar& c : safe)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20) c = QLatin1Char('_');
  if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String("..")) safe.prepend(QLatin1Char('_'));
  return safe;
}

std::FILE* OpenAppend(const QString& path) {
  std::FILE* handle = Platform::openPrivateAppend(path);  // log lines hold customers' data
  // One buffer per line written at once, so lines of two processes sharing a file
  // (a second instance) never interleave inside a line.
  if (handle) std::setvbuf(handle, nullptr, _IOFBF, 64 * 1024);
  return handle;
}

}  // namespace

TTagFileSink::TTagFileSink(const QString& folder, const QString& moduleName, qint64 maxFileSizeBytes,
                           int oldFilesToKeep)
    : FFolder(folder),
      FModuleName(moduleName),
      FMaxFileSize(std::max(maxFileSizeBytes, kMinFileSize)),
      FOldFilesToKeep(std::clamp(oldFilesToKeep, 1, kMaxFilesToKeep)) {
  Platform::makePrivateFolder(FFolder);
}

TTagFileSink::~TTagFileSink() {
  for (auto& entry : FFiles) Close(entry.second);
}

QString TTagFileSink::FileName(const std::string& tag, int number) const {
  // Numbers take two digits: number 3 of tag X names "<module>.03.X.log".
  return QDir(FFolder).filePath(
      QStringLiteral("%1.%2.%3.log").arg(FModuleName).arg(number, 2, 10, QLatin1Char('0')).arg(SafeTag(tag)));
}

void TTagFileSink::sink_it_(const spdlog::details::log_msg& msg) {
  const std::string tag(msg.logger_name.data(), msg.logger_name.size());
  TTagFile* file = Open(tag);
  if (!file) return;
  Write(*file, LogFormat::FileLine(msg));
  // Checked after the write, so a file ends just over the limit with the line that crossed it,
  // plus the rotate marker.
  if (file->Size > FMaxFileSize) Rotate(tag, *file);
}

void TTagFileSink::flush_() {
  for (auto& entry : FFiles)
    if (entry.second.Handle) std::fflush(entry.second.Handle);
}

TTagFileSink::TTagFile* TTagFileSink::Open(const std::string& tag) {
  // operator[] adds an empty entry for a new tag; a failed open leaves it without a handle and
  // drops the line.
  TTagFile& file = FFiles[tag];
  if (file.Handle) return &file;
  // The folder may have been removed under us; try again on every line until it works.
  Platform::makePrivateFolder(FFolder);
  const QString path = FileName(tag, 0);
  file.Handle = OpenAppend(path);
  if (!file.Handle) return nullptr;
  // Starts from the size of what is already in the file, since lines are appended to it.
  file.Size = QFileInfo(path).size();
  return &file;
}

void TTagFileSink::Write(TTagFile& file, const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), file.Handle);
  std::fputc('\n', file.Handle);
  std::fflush(file.Handle);
  // The size is counted here, newline included, instead of asking the file after every line.
  file.Size += static_cast<qint64>(line.size()) + 1;
}

void TTagFileSink::Rotate(const std::string& tag, TTagFile& file) {
  const std::string now = LogFormat::Timestamp(std::chrono::system_clock::now());
  // The marker goes into the old file before it is closed, with the same time as the new file's
  // start marker.
  Write(file, "#[ROTATE LOG " + now + "]");
  Close(file);
  // Files beyond the kept number (left by an earlier, larger setting) go as well.
  for (int number = FOldFilesToKeep - 1; number < kMaxFilesToKeep; ++number) {
    if (number == 0) continue;
    QFile::remove(FileName(tag, number));
  }
  if (FOldFilesToKeep == 1) {
    QFile::remove(FileName(tag, 0));
  } else {
    for (int number = FOldFilesToKeep - 2; number >= 1; --number)
      QFile::rename(FileName(tag, number), FileName(tag, number + 1));
    QFile::rename(FileName(tag, 0), FileName(tag, 1));
  }
  const QString path = FileName(tag, 0);
  file.Handle = OpenAppend(path);
  // If the new file cannot be opened the handle stays null, and Open tries again on the next line.
  if (!file.Handle) return;
  file.Size = QFileInfo(path).size();
  Write(file, "#[START LOG " + now + "]");
}

void TTagFileSink::Close(TTagFile& file) {
  if (file.Handle) std::fclose(file.Handle);
  file.Handle = nullptr;
  file.Size = 0;
}

void TLogListSink::sink_it_(const spdlog::details::log_msg& msg) {
  // Without a line callback the message is dropped.
  if (FAddLine) FAddLine(QString::fromStdString(LogFormat::ListLine(msg)));
}

void TStdoutLineSink::sink_it_(const spdlog::details::log_msg& msg) {
  // With FJournal set each line carries the journal's priority prefix in front of the file format.
  const std::string line =
      FJournal ? LogFormat::JournalPrefix(msg.level) + LogFormat::FileLine(msg) : LogFormat::FileLine(msg);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void TStdoutLineSink::flush_() { std::fflush(stdout); }
