/*
 * Provides SQLite with Oracle's to_char and to_date, so Oracle-style statements can run on the
 * SQLite store. A format such as "YYYY-MM-DD HH24:MI:SS" is split into tokens by MatchElement and
 * ParseFormat. OracleToDate reads text against those tokens and gives the canonical "yyyy-MM-dd
 * HH:mm:ss" form, and OracleDateToChar formats that form back through a format. The SQLite
 * callbacks wrap these two, and RegisterOracleFunctions installs them on the connection's own
 * sqlite3 handle.
 */
#include "rpro9/uRPro9SqliteFunctions.h"

#include <sqlite3.h>
#include <QDateTime>
#include <QSqlDriver>
#include <QVariant>
#include <cstdio>

namespace RPro9Sqlite {

namespace {

// tkHour stands for both HH and HH12.
enum class TToken { tkYear, tkMonth, tkDay, tkHour24, tkHour, tkMinute, tkSecond, tkSeparator };

struct TFormatItem {
  TToken Token;
  // The most digits the element reads or writes; 0 for a separator.
  int Width;
};

// The format element at position i (length in length); false when none is there.
bool MatchElement(const QString& format, qsizetype i, TFormatItem& item, int& length) {
  static const struct {
    const char* Text;
    TToken Token;
    int Width;
  } elements[] = {{"YYYY", TToken::tkYear, 4}, {"HH24", TToken::tkHour24, 2}, {"HH12", TToken::tkHour, 2},
                  {"MM", TToken::tkMonth, 2},  {"DD", TToken::tkDay, 2},      {"HH", TToken::tkHour, 2},
                  {"MI", TToken::tkMinute, 2}, {"SS", TToken::tkSecond, 2}};
  // Order matters: HH24 and HH12 are tried before HH, so "HH24" is not taken as HH followed by a
  // literal "24".
  for (const auto& element : elements) {
    const QLatin1String text(element.Text);
    if (format.mid(i, text.size()).compare(text, Qt::CaseInsensitive) == 0) {
      item = {element.Token, element.Width};
      length = static_cast<int>(text.size());
      return true;
    }
  }
  return false;
}

// Splits an Oracle date format into its elements; false for an element it does not know.
bool ParseFormat(const QString& format, QList<TFormatItem>& items) {
  items.clear();
  for (qsizetype i = 0; i < format.size();) {
    // A run of non-alphanumeric characters becomes a single separator token, so "YYYY - MM" and
    // "YYYY-MM" give the same items.
    if (!format[i].isLetterOrNumber()) {
      if (items.isEmpty() || items.last().Token != TToken::tkSeparator) items.append({TToken::tkSeparator, 0});
      ++i;
      continue;
    }
    TFormatItem item{};
    int length = 0;
    // An unknown element fails the whole format: "MON" in "DD-MON-YYYY" returns false.
    if (!MatchElement(format, i, item, length)) return false;
    items.append(item);
    i += length;
  }
  return true;
}

bool DateTimeFromText(const QString& text, QDateTime& result) {
  const QString t = text.trimmed();
  // The first ten characters must be a date, and the time is read from characters 11 to 18. The
  // character between them is not checked, so "2024-03-05T09:00:00.000Z" reads as 09:00:00 and its
  // fraction and zone are ignored.
  const QDate date = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
  if (!date.isValid()) return false;
  QTime time(0, 0);
  if (t.size() > 10) {
    time = QTime::fromString(t.mid(11, 8), QStringLiteral("HH:mm:ss"));
    if (!time.isValid()) return false;
  }
  result = QDateTime(date, time, Qt::UTC);  // a zone-free value: UTC never shifts it
  return true;
}

QString TextArg(sqlite3_value* value) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  // A null pointer means no text could be read; it gives a null QString rather than a crash.
  return text ? QString::fromUtf8(text, sqlite3_value_bytes(value)) : QString();
}

void ResultText(sqlite3_context* context, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  // SQLITE_TRANSIENT makes SQLite copy the bytes, because the local array is freed on return.
  sqlite3_result_text(context, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

void ToCharFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
  sqlite3_value* value = argv[0];
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
      sqlite3_result_null(context);
      return;
    case SQLITE_INTEGER: {
      // Once per row of a selection by id: no detour through QString.
      char digits[24];
      const int length =
          std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(sqlite3_value_int64(value)));
      sqlite3_result_text(context, digits, length, SQLITE_TRANSIENT);
      return;
    }
    case SQLITE_FLOAT:
      // A float gives its shortest round-trip form, e.g. 12.5 gives "12.5".
      ResultText(context, QString::number(sqlite3_value_double(value), 'g', QLocale::FloatingPointShortest));
      return;
    default:
      break;
  }
  const QString text = TextArg(value);
  // Without a format, or with a null one, text and blob values are returned as read.
  if (argc < 2 || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    ResultText(context, text);
    return;
  }
  bool ok = false;
  const QString formatted = OracleDateToChar(text, TextArg(argv[1]), ok);
  if (!ok) {
    sqlite3_result_error(context, "to_char: value is not a date in the form YYYY-MM-DD HH24:MI:SS", -1);
    return;
  }
  ResultText(context, formatted);
}

void ToDateFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  // With one argument, the format is the canonical one the store writes.
  const QString format = argc > 1 ? TextArg(argv[1]) : QStringLiteral("YYYY-MM-DD HH24:MI:SS");
  bool ok = false;
  const QString result = OracleToDate(TextArg(argv[0]), format, ok);
  if (!ok) {
    sqlite3_result_error(context, "to_date: literal does not match format string", -1);
    return;
  }
  ResultText(context, result);
}

}  // namespace

QString OracleToDate(const QString& text, const QString& format, bool& ok) {
  ok = false;
  QList<TFormatItem> items;
  if (!ParseFormat(format, items)) return QString();
  // Elements missing from the format keep these defaults: "YYYY" alone with "2024" gives
  // "2024-01-01 00:00:00".
  int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  qsizetype pos = 0;
  const QString t = text.trimmed();
  for (const TFormatItem& item : items) {
    if (item.Token == TToken::tkSeparator) {
      while (pos < t.size() && !t[pos].isLetterOrNumber()) ++pos;
      continue;
    }
    qsizetype end = pos;
    while (end < t.size() && end - pos < item.Width && t[end].isDigit()) ++end;
    if (end == pos) return QString();
    const int number = t.mid(pos, end - pos).toInt();
    pos = end;
    switch (item.Token) {
      case TToken::tkYear:
        year = number;
        break;
      case TToken::tkMonth:
        month = number;
        break;
      case TToken::tkDay:
        day = number;
        break;
      case TToken::tkHour24:
      case TToken::tkHour:
        // HH and HH12 are read as 24-hour: there is no AM/PM element, and 13 is accepted for
        // either.
        hour = number;
        break;
      case TToken::tkMinute:
        minute = number;
        break;
      case TToken::tkSecond:
        second = number;
        break;
      case TToken::tkSeparator:
        break;
    }
  }
  // Trailing text fails: "2024-03-05 10" against "YYYY-MM-DD" is refused.
  if (pos != t.size()) return QString();
  const QDate date(year, month, day);
  const QTime time(hour, minute, second);
  // QDate and QTime reject out-of-range parts such as month 13 or day 31 in April.
  if (!date.isValid() || !time.isValid()) return QString();
  ok = true;
  return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

QString OracleDateToChar(const QString& dateText, const QString& format, bool& ok) {
  ok = false;
  QDateTime moment;
  if (!DateTimeFromText(dateText, moment)) return QString();
  QString result;
  for (qsizetype i = 0; i < format.size();) {
    if (!format[i].isLetterOrNumber()) {
      // Separators are copied one by one, unlike in ParseFormat, so "YYYY//MM" keeps both slashes.
      result += format[i++];
      continue;
    }
    TFormatItem item{};
    int length = 0;
    if (!MatchElement(format, i, item, length)) return QString();
    i += length;
    switch (item.Token) {
      case TToken::tkYear:
        result += moment.toString(QStringLiteral("yyyy"));
        break;
      case TToken::tkMonth:
        result += moment.toString(QStringLiteral("MM"));
        break;
      case TToken::tkDay:
        result += moment.toString(QStringLiteral("dd"));
        break;
      case TToken::tkHour24:
        result += moment.toString(QStringLiteral("HH"));
        break;
      case TToken::tkHour:
        // "hh" together with "ap" makes Qt give the 12-hour clock, and left(2) keeps only the
        // digits: 13:00 gives "01".
        result += moment.toString(QStringLiteral("hh ap")).left(2);
        break;
      case TToken::tkMinute:
        result += moment.toString(QStringLiteral("mm"));
        break;
      case TToken::tkSecond:
        result += moment.toString(QStringLiteral("ss"));
        break;
      case TToken::tkSeparator:
        break;
    }
  }
  ok = true;
  return result;
}

QString RegisterOracleFunctions(const QSqlDatabase& database) {
  const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
  // Only the Qt SQLite driver exposes a handle of this type; any other connection gets an error
  // text.
  if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return QStringLiteral("no SQLite handle");
  sqlite3* db = *static_cast<sqlite3* const*>(handle.constData());
  if (!db) return QStringLiteral("no SQLite handle");
  // SQLITE_DETERMINISTIC tells SQLite that equal arguments give equal results, so it may evaluate
  // a call with constant arguments once.
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  struct {
    const char* Name;
    int Arguments;
    void (*Function)(sqlite3_context*, int, sqlite3_value**);
  } const functions[] = {{"to_char", 1, ToCharFunction},
                         {"to_char", 2, ToCharFunction},
                         {"to_date", 1, ToDateFunction},
                         {"to_date", 2, ToDateFunction}};
  // The first failure is returned at once; functions registered before it remain installed.
  for (const auto& f : functions)
    if (sqlite3_create_function_v2(db, f.Name, f.Arguments, flags, nullptr, f.Function, nullptr, nullptr, nullptr) !=
        SQLITE_OK)
      return QStringLiteral("could not register %1: %2")
          .arg(QLatin1String(f.Name), QString::fromUtf8(sqlite3_errmsg(db)));
  // An empty string means every function was registered.
  return QString();
}

}  // namespace RPro9Sqlite
