/*
 * Turns day-count date-times to and from Qt dates and times, reads and shortens decimal and date
 * text, and runs a query's statement either through Qt SQL or through a bulk cursor of the
 * connection. TRPro9Query keeps the SQL text and named parameters, prepares or executes on its
 * connection, steps forward row by row and maps column names to indexes. TRPro9Field reads one
 * column of the current row from whichever source is open, preferring the cursor's views and text
 * so values skip variant conversion. Calls that can block in the driver run while a TCall from
 * Watched() is alive, and failures reach callers as ERPro9DBError through Fail.
 */
#include "rpro9/uRPro9Query.h"

#include "rpro9/uRPro9Cursor.h"
#include "rpro9/udmRPro9DBAccess.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <cmath>

namespace RPro9 {

namespace {
// Milliseconds in a day: the time of day is kept as the fraction of a day after the whole days.
constexpr qint64 kMsPerDay = 86'400'000;
// Day 0 of a TDateTime, so 1900-01-01 12:00 is 2 whole days plus 0.5 of a day, 2.5.
const QDate kEpoch(1899, 12, 30);
}  // namespace

TDateTime DateTimeFromParts(const QDate& date, const QTime& time) {
  const double days = static_cast<double>(kEpoch.daysTo(date));
  // An invalid time counts as midnight, so a date alone gives a whole number of days.
  const double fraction = time.isValid() ? time.msecsSinceStartOfDay() / static_cast<double>(kMsPerDay) : 0.0;
  return days + fraction;
}

// floor keeps the day of negative values right: -0.25 is day -1 at 18:00, not day 0.
QDate DatePart(TDateTime value) { return kEpoch.addDays(static_cast<qint64>(std::floor(value))); }

QTime TimePart(TDateTime value) {
  // The fraction rounded to milliseconds: 2.75 gives 0.75 × 86,400,000 = 64,800,000 ms, 18:00.
  qint64 ms = std::llround((value - std::floor(value)) * kMsPerDay);
  // A fraction a hair below 1 rounds to a full day, which QTime cannot hold; it is held at
  // 23:59:59.999 so the date does not move.
  if (ms >= kMsPerDay) ms = kMsPerDay - 1;
  return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

QString DateTimeText(TDateTime value) {
  return DatePart(value).toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
         TimePart(value).toString(QStringLiteral("HH:mm:ss"));
}

}  // namespace RPro9

namespace {

// A decimal without the zeros after its point that carry no value ("12.5000" -> "12.5",
// "-2.0" -> "-2").
template <typename TView>
TView WithoutTrailingZeros(TView text) {
  // Only a number with a point and no exponent is shortened, so "100" keeps its zeros and
  // "1.50e10" is left as it is.
  if (text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  return text;
}

// "12.5000" -> "12.5", "-2.0000" -> "-2", "0.0" -> "0", ".5" -> "0.5": the text a decimal column delivers,
// in the shortest form that keeps its value.
QString ShortDecimal(QStringView decimal) {
  // Trailing zeros go first: "0.0" becomes "0." and then "0", ".000" becomes the empty string.
  QString text = WithoutTrailingZeros(decimal).toString();
  // Oracle's drivers write fractions without the leading zero (".5").
  if (text.startsWith(QLatin1Char('.')))
    text.prepend(QLatin1Char('0'));
  else if (text.startsWith(QLatin1String("-.")))
    text.insert(1, QLatin1Char('0'));
  // An empty result (from ".000") and "-0" (from "-0.00") both mean zero.
  if (text == QLatin1String("-0") || text.isEmpty()) text = QStringLiteral("0");
  return text;
}

// Only these types count as numeric; any other column, text among them, is not shortened as a
// decimal by AsString.
bool IsNumericType(const QMetaType& type) {
  switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
      return true;
    default:
      return false;
  }
}

// Date-times arrive typed from ODBC and as text from SQLite ("2024-03-05 09:00:00",
// "2024-03-05T09:00:00.000", "2024-03-05").
// The digits at [from, from + count) as a number; -1 when any is not a digit.
int Digits(const QString& text, qsizetype from, qsizetype count) {
  // The caller checks the length first: text[i] is read for every position without a bounds check.
  int value = 0;
  for (qsizetype i = from; i < from + count; ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return -1;
    value = value * 10 + (c - u'0');
  }
  return value;
}

// "yyyy-mm-dd hh:nn:ss", the form SQLite stores, read without the general date parser,
// which costs more than the rest of an export line.
bool ParseStoredForm(const QString& t, QDate& date, QTime& time) {
  // Exactly 19 characters with the separators in place; anything else, fractions or a "Z"
  // included, is left to ParseDateTimeText's general path.
  if (t.size() != 19 || t[4] != u'-' || t[7] != u'-' || (t[10] != u' ' && t[10] != u'T') || t[13] != u':' ||
      t[16] != u':')
    return false;
  const int year = Digits(t, 0, 4), month = Digits(t, 5, 2), day = Digits(t, 8, 2);
  const int hour = Digits(t, 11, 2), minute = Digits(t, 14, 2), second = Digits(t, 17, 2);
  // One non-digit anywhere makes its part -1 and refuses the whole text.
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return false;
  // Digits that form no real date or time, such as month 13 or hour 25, give invalid values and so
  // false.
  date = QDate(year, month, day);
  time = QTime(hour, minute, second);
  return date.isValid() && time.isValid();
}

}  // namespace

namespace RPro9 {
bool ParseDateTimeText(const QString& text, QDate& date, QTime& time) {
  // The fast form first; date and time may already be overwritten when it refuses.
  if (ParseStoredForm(text, date, time)) return true;
  const QString t = text.trimmed();
  if (t.size() < 10) return false;
  // The first ten characters must be a date; a date alone means midnight.
  date = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
  if (!date.isValid()) return false;
  time = QTime(0, 0);
  if (t.size() == 10) return true;
  // Only a space or "T" may separate date and time.
  if (t[10] != QLatin1Char(' ') && t[10] != QLatin1Char('T')) return false;
  QString rest = t.mid(11);
  // A trailing "Z" is dropped without shifting the time; any other text after the seconds that is
  // not a fraction is ignored.
  if (rest.endsWith(QLatin1Char('Z'))) rest.chop(1);
  time = QTime::fromString(rest.left(8), QStringLiteral("HH:mm:ss"));
  // Seconds are optional: "09:00" reads as 09:00:00.
  if (!time.isValid()) time = QTime::fromString(rest.left(5), QStringLiteral("HH:mm"));
  if (!time.isValid()) return false;
  // Up to three fraction digits, padded on the right: ".5" adds 500 ms, ".123456" adds 123 ms.
  if (rest.size() > 9 && rest[8] == QLatin1Char('.')) {
    const QString digits = rest.mid(9, 3).leftJustified(3, QLatin1Char('0'));
    bool ok = false;
    const int ms = digits.toInt(&ok);
    if (ok) time = time.addMSecs(ms);
  }
  return true;
}
}  // namespace RPro9

// ---------------------------------------------------------------------------------------
// TRPro9Field

QVariant TRPro9Field::Read() const { return FCursor ? FCursor->Value(FIndex) : FQuery->value(FIndex); }

// Every read goes to the current row, so a field taken once follows the query as it moves.
QVariant TRPro9Field::Value() const { return Read(); }

bool TRPro9Field::IsNull() const {
  // The cursor answers without building a QVariant.
  if (FCursor) return FCursor->IsNull(FIndex);
  const QVariant v = Read();
  return !v.isValid() || v.isNull();
}

QString TRPro9Field::AsString() const {
  // Text read in bulk goes straight to the string: most values of an export line are text,
  // and an ODBC driver delivers decimals as text too.
  if (FCursor) {
    QString text;
    // When the cursor cannot give the value as text it falls through to Read, which covers the
    // types below.
    if (FCursor->Text(FIndex, text)) return FNumeric ? ShortDecimal(text.trimmed()) : text;
  }
  const QVariant v = Read();
  if (!v.isValid() || v.isNull()) return QString();
  switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
      // The shortest text that reads back as the same double, then shortened: 2.0 gives "2".
      return ShortDecimal(QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest));
    case QMetaType::QDateTime:
    case QMetaType::QDate:
      // Dates and date-times go through a TDateTime, so a date alone prints with " 00:00:00".
      return RPro9::DateTimeText(AsDateTime());
    case QMetaType::QString:
      // Decimal text from Qt SQL is shortened like the cursor's.
      return FNumeric ? ShortDecimal(v.toString().trimmed()) : v.toString();
    default:
      return v.toString();
  }
}

bool TRPro9Field::NumberView(QLatin1StringView& text) const {
  QLatin1StringView read;
  // False asks the caller to use AsString: without a cursor, for a column that is not numeric, or
  // when the cursor has no number text.
  if (!FCursor || !FNumeric || !FCursor->NumberView(FIndex, read)) return false;
  // ShortDecimal, where it only drops characters.
  const QLatin1StringView shortest = WithoutTrailingZeros(read.trimmed());
  // Where ShortDecimal would add or replace characters (".5", "-.5", "-0", empty) a view cannot do
  // it, so the caller takes AsString.
  if (shortest.isEmpty() || shortest.startsWith(QLatin1Char('.')) || shortest.startsWith(QLatin1String("-.")) ||
      shortest == QLatin1String("-0"))
    return false;
  text = shortest;
  return true;
}

bool TRPro9Field::AsciiView(QLatin1StringView& text) const {
  QByteArrayView bytes;
  // Only columns the cursor delivers as UTF-8 bytes; the view is not copied and lasts as long as
  // the cursor's bytes do.
  if (!FCursor || FNumeric || !FCursor->Utf8View(FIndex, bytes)) return false;
  const QLatin1StringView ascii(bytes.data(), bytes.size());
  if (!QtPrivate::isAscii(ascii)) return false;  // UTF-8 of other characters: AsString decodes it
  text = ascii;
  return true;
}

// Null reads as 0, not as an error.
qint64 TRPro9Field::AsLargeInt() const {
  const QVariant v = Read();
  if (!v.isValid() || v.isNull()) return 0;
  switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
      return v.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
      // Rounded to nearest, halves away from zero: 2.5 gives 3.
      return std::llround(v.toDouble());
    default: {
      // Other types, unsigned 64-bit ones included, go through their text: "42" gives 42, "12.6"
      // gives 13, "abc" throws.
      const QString text = v.toString().trimmed();
      bool ok = false;
      const qint64 whole = text.toLongLong(&ok);
      if (ok) return whole;
      const double number = text.toDouble(&ok);
      if (ok && std::isfinite(number)) return std::llround(number);
      throw ERPro9DBError(
          QStringLiteral("\"%1\" is not a valid integer value for the field %2").arg(text, FieldName()));
    }
  }
}

double TRPro9Field::AsFloat() const {
  const QVariant v = Read();
  if (!v.isValid() || v.isNull()) return 0.0;
  bool ok = false;
  // Text is trimmed before parsing so padded decimal columns parse; other types convert directly.
  const double number = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
  if (!ok)
    throw ERPro9DBError(QStringLiteral("\"%1\" is not a valid number for the field %2").arg(v.toString(), FieldName()));
  return number;
}

TDateTime TRPro9Field::AsDateTime() const {
  const QVariant v = Read();
  // Null and blank text give 0.0, which is day 0, not an error.
  if (!v.isValid() || v.isNull()) return 0.0;
  if (v.typeId() == QMetaType::QDateTime) {
    const QDateTime moment = v.toDateTime();
    return RPro9::DateTimeFromParts(moment.date(), moment.time());
  }
  if (v.typeId() == QMetaType::QDate) return RPro9::DateTimeFromParts(v.toDate(), QTime(0, 0));
  QDate date;
  QTime time;
  const QString text = v.toString();
  if (text.trimmed().isEmpty()) return 0.0;
  // Text that names no date throws; AsDateTimeInRange reports it instead.
  if (!RPro9::ParseDateTimeText(text, date, time))
    throw ERPro9DBError(QStringLiteral("\"%1\" is not a valid date and time for the field %2").arg(text, FieldName()));
  return RPro9::DateTimeFromParts(date, time);
}

// Like AsDateTime, but an unreadable text or a year outside 1900 to 9999 returns 0.0 and puts its
// text in refused instead of throwing; refused is left as it was otherwise.
TDateTime TRPro9Field::AsDateTimeInRange(QString& refused) const {
  const QVariant v = Read();
  if (!v.isValid() || v.isNull()) return 0.0;
  QDate date;
  QTime time(0, 0);
  if (v.typeId() == QMetaType::QDateTime) {
    const QDateTime moment = v.toDateTime();
    date = moment.date();
    time = moment.time();
  } else if (v.typeId() == QMetaType::QDate) {
    date = v.toDate();
  } else {
    const QString text = v.toString();
    if (text.trimmed().isEmpty()) return 0.0;
    if (!RPro9::ParseDateTimeText(text, date, time)) {
      refused = text;
      return 0.0;
    }
  }
  if (date.isValid() && date.year() >= 1900 && date.year() <= 9999) return RPro9::DateTimeFromParts(date, time);
  // A driver hands over a date it cannot represent (year 0) as no valid date at all.
  refused = date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
                                 time.toString(QStringLiteral("HH:mm:ss"))
                           : QStringLiteral("a date the database driver cannot give");
  return 0.0;
}

// ---------------------------------------------------------------------------------------
// TRPro9Query

TRPro9Query::TRPro9Query(const QString& sql) { SetSQLText(sql); }

// The statements are freed inside a watched call, before the query leaves its connection.
TRPro9Query::~TRPro9Query() {
  {
    // Freeing a statement may wait for the server (psqlODBC closes it there).
    const auto call = Watched();
    FQuery.reset();
    FCursor.reset();
  }
  if (FConnection) FConnection->DetachQuery(this);
}

void TRPro9Query::SetConnection(TdmRPro9DBAccess* value) {
  if (value == FConnection) return;
  // Statement and cursor belong to the old connection, so both go before the switch.
  Release();
  if (FConnection) FConnection->DetachQuery(this);
  FConnection = value;
  if (FConnection) FConnection->AttachQuery(this);
}

void TRPro9Query::SetSQLText(const QString& text) {
  // Split keeps one empty line for an empty text, so that case is cleared to no lines.
  FSQL = text.split(QLatin1Char('\n'));
  if (text.isEmpty()) FSQL.clear();
}

void TRPro9Query::SetBulkColumns(const QStringList& names) {
  if (names == FBulkColumns) return;
  // A changed column list needs a new execution, and clearing the text makes the next bulk open
  // index its columns again.
  Close();
  FBulkColumns = names;
  FCursorText.clear();  // the columns are indexed anew at the next open
}

void TRPro9Query::SetParam(const QString& name, const QVariant& value, bool isDate) {
  // Lookups set their many parameters for every execution: the exact name first.
  if (const auto known = FParamIndex.constFind(name); known != FParamIndex.constEnd()) {
    // Each call replaces the value and the date flag; the statement reads them at the next open.
    TParam& param = FParams[known.value()];
    param.Value = value;
    param.IsDate = isDate;
    return;
  }
  // A name differing only in case finds the parameter set earlier, so "Id" and then "ID" set one
  // parameter; the new spelling is never added to the index.
  for (TParam& param : FParams)
    if (param.Name.compare(name, Qt::CaseInsensitive) == 0) {
      param.Value = value;
      param.IsDate = isDate;
      return;
    }
  FParamIndex.insert(name, FParams.size());
  FParams.push_back({name, value, isDate});
}

void TRPro9Query::SetParamInteger(const QString& name, qint64 value) { SetParam(name, QVariant(value), false); }

void TRPro9Query::SetParamString(const QString& name, const QString& value) { SetParam(name, QVariant(value), false); }

void TRPro9Query::SetParamDate(const QString& name, TDateTime value) {
  SetParam(name, QVariant(RPro9::DatePart(value)), true);
}

void TRPro9Query::PrepareInto(QSqlQuery& query, const QString& text) const {
  // Forward-only: rows are read once, which is why First re-executes.
  query.setForwardOnly(true);
  // Decimal columns as text through ODBC, so 18-digit numbers and amounts keep every digit;
  // SQLite delivers whole numbers as integers either way.
  query.setNumericalPrecisionPolicy(FConnection->Driver() == TRPro9Driver::rdSQLite ? QSql::LowPrecisionDouble
                                                                                    : QSql::HighPrecision);
  // Only prepare itself is watched; a failure throws through Fail.
  bool prepared;
  {
    const auto call = Watched();
    prepared = query.prepare(text);
  }
  if (!prepared) Fail(QStringLiteral("prepare"), query);
  FConnection->ApplyQueryTimeout(query);
}

void TRPro9Query::EnsurePrepared() {
  if (!FConnection) throw ERPro9DBError(QStringLiteral("The query has no database connection"));
  FConnection->Connect();
  const QString text = SQLText();
  // Reused while the text and the connection's Generation() are unchanged; otherwise a new
  // statement is made.
  if (FQuery && FPreparedText == text && FPreparedGeneration == FConnection->Generation()) return;
  {
    const auto call = Watched();  // the statement replaced is freed
    FQuery = std::make_unique<QSqlQuery>(FConnection->Connection());
  }
  FFieldsIndexed = false;
  // Cleared before preparing, so a prepare that throws leaves nothing that looks prepared and the
  // next call tries again.
  FPreparedText.clear();
  PrepareInto(*FQuery, text);
  FPreparedText = text;
  FPreparedGeneration = FConnection->Generation();
}

void TRPro9Query::Prepare() {
  Close();
  EnsurePrepared();
}

QVariant TRPro9Query::ParamValue(const TParam& param) const {
  // Date parameters hold a QDate from SetParamDate; others pass as set.
  if (!param.IsDate) return param.Value;
  const QDate date = param.Value.toDate();
  // SQLite keeps date-times as "yyyy-mm-dd hh:nn:ss" text and compares them as text.
  return FConnection->Driver() == TRPro9Driver::rdSQLite
             ? QVariant(date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"))
             : QVariant(QDateTime(date, QTime(0, 0)));
}

void TRPro9Query::BindParams(QSqlQuery& query) const {
  // Bound by ":Name", so every parameter set must appear in the statement under that name.
  for (const TParam& param : FParams) query.bindValue(QLatin1Char(':') + param.Name, ParamValue(param));
}

void TRPro9Query::Open() {
  Close();
  // OpenBulk returns false when the connection gives no cursor; the query then reads through Qt
  // SQL.
  if (FBulkRead && OpenBulk()) return;
  EnsurePrepared();
  BindParams(*FQuery);
  bool executed;
  {
    const auto call = Watched();
    executed = FQuery->exec();
  }
  if (!executed) Fail(QStringLiteral("open"), *FQuery);
  FActive = true;
  // Fetch moves onto the first row, so the count is 1 and Eof already tells an empty selection.
  FRecordCount = 0;
  // A re-executed statement keeps its columns: index them once per preparation.
  if (!FFieldsIndexed) {
    IndexFields();
    FFieldsIndexed = true;
  }
  Fetch();
}

bool TRPro9Query::OpenBulk() {
  if (!FConnection) throw ERPro9DBError(QStringLiteral("The query has no database connection"));
  FConnection->Connect();
  // A new cursor each time the connection's generation changes; its columns are then indexed anew.
  if (FCursorGeneration != FConnection->Generation()) {
    const auto call = Watched();  // the cursor replaced is freed
    FCursor = TRPro9Cursor::ForConnection(FConnection->Connection(), FConnection->QueryTimeout());
    FCursorGeneration = FConnection->Generation();
    FCursorText.clear();
  }
  // ForConnection may give no cursor for this connection.
  if (!FCursor) return false;
  TRPro9Cursor::TParams params;
  for (const TParam& param : FParams) params.emplace_back(param.Name, ParamValue(param));
  FCursor->SetColumnFilter(FBulkColumns);
  const QString text = SQLText();
  try {
    const auto call = Watched();
    FCursor->Execute(text, params);
  } catch (const ERPro9DBError& error) {
    // Fail rethrows with "Could not open the query" and the masked reason.
    Fail(QStringLiteral("open"), error.Message());
  }
  FCursorOpen = true;
  FActive = true;
  FRecordCount = 0;
  // The first row is fetched before the fields are indexed.
  Fetch();
  // Columns are indexed once per statement text, so fields taken earlier stay valid.
  if (FCursorText != text) {
    IndexCursorFields();
    FCursorText = text;
  }
  return true;
}

void TRPro9Query::Fetch() {
  bool fetched = false;
  try {
    // A row already in the cursor's block needs no driver call, so no watched call is opened.
    if (FCursorOpen && FCursor->NextInMemory()) {
      fetched = FCursor->Fetch();  // nothing for the watchdog to watch
    } else {
      const auto call = Watched();
      fetched = FCursorOpen ? FCursor->Fetch() : FQuery->next();
    }
  } catch (const ERPro9DBError& error) {  // only the cursor throws
    // The query is left at its end and inactive before Fail throws, so Next does nothing
    // afterwards.
    FEof = true;
    FActive = false;
    Fail(QStringLiteral("read"), error.Message());
  }
  FEof = !fetched;
  if (fetched) {
    ++FRecordCount;
  } else if (!FCursorOpen && FQuery->lastError().isValid()) {
    FActive = false;
    Fail(QStringLiteral("read"), *FQuery);
  }
}

void TRPro9Query::Next() {
  // Past the end or after Close, Next does nothing.
  if (!FActive || FEof) return;
  Fetch();
}

void TRPro9Query::First() {
  // Rows cannot be read again, so going back re-executes; at most one row read means the current
  // row is already the first.
  if (FActive && FRecordCount <= 1) return;
  Open();
}

void TRPro9Query::Close() {
  const auto call = Watched();
  if (FCursorOpen) FCursor->Close();
  FCursorOpen = false;
  // finish only on an active statement; the prepared statement itself stays for the next open.
  if (FQuery && FActive) FQuery->finish();
  FActive = false;
  FEof = true;
  FRecordCount = 0;
}

qint64 TRPro9Query::SelectionCount() {
  if (!FConnection) throw ERPro9DBError(QStringLiteral("The query has no database connection"));
  FConnection->Connect();
  // Also covers the end of the statement, freed when it goes out of scope.
  const auto call = Watched();
  QSqlQuery count(FConnection->Connection());
  // The statement goes into a subquery on lines of its own, so a line comment at its end cannot
  // swallow the closing parenthesis.
  PrepareInto(count, QStringLiteral("SELECT COUNT(*) FROM (\n%1\n) selection_rows").arg(SQLText()));
  BindParams(count);
  if (!count.exec() || !count.next()) Fail(QStringLiteral("count"), count);
  bool isNumber = false;
  // Read as text and parsed, so a driver that delivers the count as decimal text gives the same
  // result; anything not a whole number throws below.
  const QString text = count.value(0).toString().trimmed();
  const qint64 rows = text.toLongLong(&isNumber);
  count.finish();
  // A count that is no number must never read as "nothing to export".
  if (!isNumber || rows < 0)
    throw ERPro9DBError(
        QStringLiteral("The database returned \"%1\" as the number of rows of the selection").arg(text));
  return rows;
}

void TRPro9Query::IndexFields() {
  // Cleared so a later bulk open indexes its own columns.
  FCursorText.clear();  // a later bulk read indexes its own columns
  FFieldNames.clear();
  FFieldNumeric.clear();
  FFieldIndex.clear();
  const QSqlRecord record = FQuery->record();
  for (int i = 0; i < record.count(); ++i) {
    const QString name = record.fieldName(i);
    FFieldNames.append(name);
    FFieldNumeric.push_back(IsNumericType(record.field(i).metaType()));
    // The first of equal names wins, as with a dataset's FieldByName.
    for (const QString& key : {name, name.toUpper(), name.toLower()})
      if (!FFieldIndex.contains(key)) FFieldIndex.insert(key, i);
  }
}

void TRPro9Query::IndexCursorFields() {
  FFieldNames.clear();
  FFieldNumeric.clear();
  FFieldIndex.clear();
  // FFieldsIndexed false makes the next Qt SQL open index its columns.
  FFieldsIndexed = false;  // a later read through Qt SQL indexes its own columns
  for (int i = 0; i < FCursor->ColumnCount(); ++i) {
    const QString& name = FCursor->ColumnName(i);
    FFieldNames.append(name);
    FFieldNumeric.push_back(FCursor->ColumnNumeric(i));
    // A column left out of the bulk read is unknown, never silently empty.
    if (!FCursor->Wanted(name)) continue;
    for (const QString& key : {name, name.toUpper(), name.toLower()})
      if (!FFieldIndex.contains(key)) FFieldIndex.insert(key, i);
  }
}

int TRPro9Query::IndexOf(const QString& name) const {
  // The exact name first, then upper case, which also finds mixed-case spellings of an upper-case
  // or lower-case column.
  auto it = FFieldIndex.constFind(name);
  if (it != FFieldIndex.constEnd()) return it.value();
  it = FFieldIndex.constFind(name.toUpper());
  return it != FFieldIndex.constEnd() ? it.value() : -1;
}

TRPro9Field TRPro9Query::FieldByName(const QString& name) const {
  // Only an open query has columns.
  if (!FActive || (!FQuery && !FCursorOpen))
    throw ERPro9DBError(QStringLiteral("Cannot read the field %1: the query is not open").arg(name));
  const int index = IndexOf(name);
  if (index < 0) throw ERPro9DBError(QStringLiteral("Field '%1' not found").arg(name));
  // The field holds the cursor or statement pointer; Release and the destructor free both, so a
  // field must not be read after them.
  if (FCursorOpen)
    return TRPro9Field(FCursor.get(), index, FFieldNames.at(index), FFieldNumeric[static_cast<size_t>(index)]);
  return TRPro9Field(FQuery.get(), index, FFieldNames.at(index), FFieldNumeric[static_cast<size_t>(index)]);
}

void TRPro9Query::Release() {
  const auto call = Watched();
  FCursorOpen = false;
  FCursor.reset();
  // -1 makes the next open create a cursor and a statement whatever the connection's generation.
  FCursorGeneration = -1;
  FCursorText.clear();
  FActive = false;
  FEof = true;
  FRecordCount = 0;
  FQuery.reset();
  FPreparedText.clear();
  FPreparedGeneration = -1;
}

void TRPro9Query::ConnectionDestroyed() {
  // No DetachQuery: the connection is going away itself.
  Release();
  FConnection = nullptr;
}

void TRPro9Query::Fail(const QString& what, const QSqlQuery& query) const {
  const QSqlError error = query.lastError();
  // The database's text when there is one, else the driver's.
  Fail(what, error.databaseText().isEmpty() ? error.driverText() : error.databaseText());
}

TRPro9CallWatchdog::TCall TRPro9Query::Watched() const {
  // Without a connection there is nothing to watch; the call is empty.
  if (!FConnection) return TRPro9CallWatchdog::TCall(nullptr, 0);
  return FConnection->MarkCall();
}

// Always throws, naming the step that failed and the reason.
void TRPro9Query::Fail(const QString& what, QString reason) const {
  // The driver's own text for a cut connection ("could not receive data") hides the cause.
  if (FConnection && !FConnection->InterruptReason().isEmpty()) reason = FConnection->InterruptReason();
  // Line breaks and runs of spaces are flattened so the message stays on one line.
  reason = reason.replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified();
  if (reason.isEmpty()) reason = QStringLiteral("Problem unknown");
  const QString text = QStringLiteral("Could not %1 the query: %2").arg(what, reason);
  // Secrets in the text are masked by the connection before the error leaves.
  throw ERPro9DBError(FConnection ? FConnection->MaskSecrets(text) : text);
}
