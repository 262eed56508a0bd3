// The Oracle functions the Retail Pro 9 statements use, registered on an SQLite
// connection so the same statements run against the demo store.
#pragma once

#include <QSqlDatabase>
#include <QString>

namespace RPro9Sqlite {

// Registers to_char(value [, format]) and to_date(text, format) on the open SQLite
// connection. Date-times are "YYYY-MM-DD HH24:MI:SS" text in the store, so to_date returns
// that text and comparisons between dates work as text comparisons. Returns an empty text,
// or the reason it could not register.
QString RegisterOracleFunctions(const QSqlDatabase& database);

// The conversions behind the two functions. Formats are Oracle's YYYY, MM, DD, HH24, HH,
// MI, SS; other characters are separators that match any punctuation or blank.
// OracleToDate returns "YYYY-MM-DD HH:MM:SS", or sets ok to false.
QString OracleToDate(const QString& text, const QString& format, bool& ok);
// Formats "YYYY-MM-DD HH:MM:SS" text with an Oracle format; ok false when the text is no
// date-time.
QString OracleDateToChar(const QString& dateText, const QString& format, bool& ok);

}  // namespace RPro9Sqlite
