/*
 * Converts between TDateTime day counts and Qt date-times, and formats and parses them as text.
 * Every conversion goes through FromQDateTime and ToQDateTime, which work in local time with
 * millisecond precision. Format expands its own token set over the decoded date and time, and the
 * ISO and history helpers build on it or on Qt's parsers.
 */
#include "framework/uDateTime.h"

#include <QLocale>
#include <QTimeZone>
#include <cmath>
#include <functional>

namespace DateTime {

namespace {
constexpr qint64 kMsPerDay = 86'400'000;
// Day 0 of the count; kMsPerDay turns the fractional part into milliseconds.
const QDate kEpoch(1899, 12, 30);

QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }
}  // namespace

TDateTime FromQDateTime(const QDateTime& value) {
  const QDateTime local = value.timeSpec() == Qt::LocalTime ? value : value.toLocalTime();
  // Example: 1900-01-01 12:00 local is 2 days after the epoch, plus 43 200 000 ms out of 86 400
  // 000, giving 2.5.
  const qint64 days = kEpoch.daysTo(local.date());
  return static_cast<double>(days) + local.time().msecsSinceStartOfDay() / static_cast<double>(kMsPerDay);
}

QDateTime ToQDateTime(TDateTime value) {
  // Rounded to whole milliseconds first, so floating error cannot shift the split into date and
  // time.
  const qint64 ms = std::llround(value * kMsPerDay);
  qint64 days = ms / kMsPerDay;
  qint64 rest = ms % kMsPerDay;
  // Division truncates toward zero, so a negative remainder is moved up one day to keep the time
  // of day in range. Example: -0.25 gives ms -21 600 000, days 0 and rest -21 600 000, then rest
  // 64 800 000 and days -1, which is 1899-12-29 18:00.
  if (rest < 0) {
    rest += kMsPerDay;
    --days;
  }
  return QDateTime(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(rest)), Qt::LocalTime);
}

TDateTime Now() {
  // qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, so the real
  // clock is used as it stands.
  const int offsetSeconds = qEnvironmentVariableIntValue("QUAYHOST_CLOCK_OFFSET");
  return FromQDateTime(QDateTime::currentDateTime().addSecs(offsetSeconds));
}

QString Format(const QString& pattern, TDateTime value) {
  const QDateTime moment = ToQDateTime(value);
  const QDate date = moment.date();
  const QTime time = moment.time();
  struct Token {
    const char* Text;
    std::function<QString()> Value;
  };
  const Token tokens[] = {
      {"yyyy", [&] { return QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')); }},
      {"mmm", [&] { return QLocale().monthName(date.month(), QLocale::ShortFormat); }},
      {"mm", [&] { return twoDigits(date.month()); }},
      {"dd", [&] { return twoDigits(date.day()); }},
      {"hh", [&] { return twoDigits(time.hour()); }},
      {"nn", [&] { return twoDigits(time.minute()); }},
      {"ss", [&] { return twoDigits(time.second()); }},
      {"zzz", [&] { return QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0')); }},
  };
  QString result;
  for (qsizetype i = 0; i < pattern.size();) {
    bool matched = false;
    // Tokens are tried in table order and the first match wins, so "mmm" is taken before "mm", and
    // "mm" is always the month; minutes are "nn".
    for (const Token& token : tokens) {
      const QLatin1String text(token.Text);
      if (pattern.mid(i, text.size()).compare(text, Qt::CaseInsensitive) == 0) {
        result += token.Value();
        i += text.size();
        matched = true;
        break;
      }
    }
    // Any other character, including a lone "y" or "m", is copied unchanged.
    if (!matched) result += pattern[i++];
  }
  return result;
}

QString ToIso8601(TDateTime value) {
  const QDateTime moment = ToQDateTime(value);
  // offsetFromUtc is in seconds: -18000 becomes -300 minutes and is written as "-05:00".
  const int offsetMinutes = moment.offsetFromUtc() / 60;
  const int absolute = std::abs(offsetMinutes);
  return Format(QStringLiteral("yyyy-mm-dd"), value) + QLatin1Char('T') +
         Format(QStringLiteral("hh:nn:ss.zzz"), value) + (offsetMinutes >= 0 ? QLatin1Char('+') : QLatin1Char('-')) +
         twoDigits(absolute / 60) + QLatin1Char(':') + twoDigits(absolute % 60);
}

std::optional<TDateTime> FromIso8601(const QString& text) {
  QString trimmed = text.trimmed();
  // A space between date and time, as in "2024-03-05 14:07:09", is turned into the T that Qt's ISO
  // parser requires.
  if (trimmed.size() > 10 && trimmed[10] == QLatin1Char(' ')) trimmed[10] = QLatin1Char('T');
  QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
  if (!parsed.isValid()) return std::nullopt;
  return FromQDateTime(parsed.toLocalTime());
}

QString ToHistoryText(TDateTime value) { return Format(QStringLiteral("yyyy-mm-dd hh:nn:ss"), value); }

std::optional<TDateTime> FromHistoryText(const QString& text) {
  // The C locale keeps the parse independent of the user's language settings.
  const QDateTime parsed = QLocale::c().toDateTime(text.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!parsed.isValid()) return std::nullopt;
  // Rebuilt as local time, so the parsed wall-clock value is not shifted by any zone.
  return FromQDateTime(QDateTime(parsed.date(), parsed.time(), Qt::LocalTime));
}

}  // namespace DateTime
