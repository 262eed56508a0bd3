// Date-time values as the INI file and the exports keep them: local time as a floating
// count of days since 30 December 1899, the fraction being the time of day; 0 is never.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

using TDateTime = double;

namespace DateTime {

// The program's clock: the system's, run ahead by QUAYHOST_CLOCK_OFFSET seconds when that
// is set, so that a test can run the program "later" (a new export file time stamp)
// without waiting for the real clock.
TDateTime Now();
TDateTime FromQDateTime(const QDateTime& value);  // taken as local time
QDateTime ToQDateTime(TDateTime value);           // local time, millisecond precision

// Pattern tokens "yyyy", "mmm" (short month name of the user's language), "mm" (month),
// "dd", "hh" (00-23), "nn" (minutes), "ss", "zzz" (milliseconds), any letter case; every
// other character is copied as it stands.
QString Format(const QString& pattern, TDateTime value);

// "2024-03-05T14:07:09.123-05:00": local time with the zone's offset at that moment.
QString ToIso8601(TDateTime value);
// Parses ISO 8601 with an offset ("Z", "+05:30") or without (taken as local time) and
// returns local time; nullopt when the text is not such a date and time.
std::optional<TDateTime> FromIso8601(const QString& text);

// "yyyy-mm-dd hh:nn:ss" in fixed English form, and back (nullopt when it does not parse).
QString ToHistoryText(TDateTime value);
std::optional<TDateTime> FromHistoryText(const QString& text);

}  // namespace DateTime
