// The query and field facility the Retail Pro 9 data modules work with: a statement kept as
// lines, named parameters, forward-only fetching with an end-of-data test, a count of the
// rows fetched so far and of the whole selection, and typed fields with a null test.
#pragma once

#include "framework/uDateTime.h"
#include "rpro9/uRPro9CallWatchdog.h"
#include "rpro9/uRPro9Cursor.h"

#include <QDateTime>
#include <QHash>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

class TdmRPro9DBAccess;

namespace RPro9 {
// Date-time values of the store's database carry no zone: they convert to and from the
// day count without any daylight-saving adjustment.
TDateTime DateTimeFromParts(const QDate& date, const QTime& time);
QDate DatePart(TDateTime value);
QTime TimePart(TDateTime value);
// "yyyy-mm-dd hh:nn:ss", the form the statements and the SQLite store use.
QString DateTimeText(TDateTime value);
// A date-time as the store delivers it in text ("2024-03-05 09:00:00",
// "2024-03-05T09:00:00.000Z", "2024-03-05"); false when the text is none of these.
bool ParseDateTimeText(const QString& text, QDate& date, QTime& time);
}  // namespace RPro9

// One column of the query, read from its current row: valid while the statement stays
// prepared (across rows and re-executions), not after the query is released. Reading
// a value that cannot convert throws ERPro9DBError.
class TRPro9Field {
public:
  TRPro9Field(const QSqlQuery* query, int index, const QString& name, bool numeric)
      : FQuery(query), FIndex(index), FName(&name), FNumeric(numeric) {}
  TRPro9Field(const TRPro9Cursor* cursor, int index, const QString& name, bool numeric)
      : FCursor(cursor), FIndex(index), FName(&name), FNumeric(numeric) {}

  const QString& FieldName() const { return *FName; }
  bool IsNull() const;
  QVariant Value() const;
  // Numbers in their shortest decimal form with a point ("12.5", "-2"), date-times as
  // "yyyy-mm-dd hh:nn:ss", everything else as stored; empty when null.
  QString AsString() const;
  // The text of a column read in bulk, without a copy (valid until the next row): false
  // where only AsString tells the value (a null, a number, a date, a row of Qt SQL).
  bool TextView(QStringView& text) const { return FCursor && !FNumeric && FCursor->TextView(FIndex, text); }
  // Likewise for a number, as AsString gives it, where that is part of what was read
  // ("12.50" gives "12.5"); false where only AsString tells it (".5" gives "0.5").
  bool NumberView(QLatin1StringView& text) const;
  // Likewise for text read in bulk as UTF-8 that is all ASCII; false where TextView or
  // AsString tells it.
  bool AsciiView(QLatin1StringView& text) const;
  // 0 when null; a decimal is rounded to the nearest whole number.
  qint64 AsLargeInt() const;
  int AsInteger() const { return static_cast<int>(AsLargeInt()); }
  // 0 when null.
  double AsFloat() const;
  // 0 (never) when null; the stored date and time, not converted.
  TDateTime AsDateTime() const;
  // The stored date and time when it lies in the years 1900 to 9999, the range an export
  // file can carry; 0 when null. Never throws: for text the reader cannot parse, a date
  // the driver could not give (year 0) or a year out of that range it returns 0 and sets
  // Refused to the value as read (otherwise Refused is left null).
  TDateTime AsDateTimeInRange(QString& refused) const;

private:
  QVariant Read() const;

  const QSqlQuery* FQuery = nullptr;
  const TRPro9Cursor* FCursor = nullptr;  // set instead of FQuery for a bulk read
  int FIndex;
  const QString* FName;
  bool FNumeric;
};

class TRPro9Query {
public:
  TRPro9Query() = default;
  explicit TRPro9Query(const QString& sql);
  ~TRPro9Query();
  TRPro9Query(const TRPro9Query&) = delete;
  TRPro9Query& operator=(const TRPro9Query&) = delete;

  // The connection module whose connection the query runs on (none at first). Binding a
  // new connection closes the query.
  void SetConnection(TdmRPro9DBAccess* value);
  TdmRPro9DBAccess* Connection() const { return FConnection; }

  // The statement, as lines joined with line feeds.
  QString SQLText() const { return FSQL.join(QLatin1Char('\n')); }
  const QStringList& SQLLines() const { return FSQL; }
  void SetSQLText(const QString& text);
  void AddLine(const QString& line) { FSQL.append(line); }

  // Named parameters (":SbsNo" in the statement is set as "SbsNo"). A date parameter
  // carries the calendar date only: its time of day is dropped.
  void SetParamInteger(const QString& name, qint64 value);
  void SetParamString(const QString& name, const QString& value);
  void SetParamDate(const QString& name, TDateTime value);

  // A large selection read once from start to end: read through the database's own client
  // interface where the connection has one (SQLite, ODBC), with the same values.
  void SetBulkRead(bool value) { FBulkRead = value; }
  // The only columns a bulk read will be asked for (letter case ignored; empty: all). The
  // driver then converts no others, and FieldByName refuses them where it honours this.
  void SetBulkColumns(const QStringList& names);

  // Prepares the statement for repeated use, connecting first when the connection is
  // closed. Throws ERPro9DBError.
  void Prepare();
  // Executes the statement and fetches the first row, connecting first when needed. The
  // statement is prepared only when its text or the connection changed since the last
  // time, so a lookup run once per record costs one execution. Throws ERPro9DBError.
  void Open();
  void Close();
  bool Active() const { return FActive; }
  bool Eof() const { return FEof; }
  // Moves to the next row. A fetch error (a lost connection) throws ERPro9DBError rather
  // than ending the data quietly.
  void Next();
  // Back to the first row: re-executes unless the query is still on its first row.
  void First();
  // Rows fetched so far (forward-only fetching: not the size of the selection).
  int RecordCount() const { return FRecordCount; }
  // The number of rows of the whole selection, counted by the database with the same
  // statement and parameters; the open cursor is not disturbed. Throws ERPro9DBError.
  qint64 SelectionCount();

  // The column of the current row by name, ignoring letter case. Throws ERPro9DBError for
  // an unknown name or a closed query.
  TRPro9Field FieldByName(const QString& name) const;
  bool HasField(const QString& name) const { return IndexOf(name) >= 0; }

  // Called by the connection module: the prepared statement is dropped (the connection
  // closes) or the connection module is gone.
  void Release();
  void ConnectionDestroyed();

private:
  struct TParam {
    QString Name;
    QVariant Value;
    bool IsDate = false;
  };
  void SetParam(const QString& name, const QVariant& value, bool isDate);
  void EnsurePrepared();
  void PrepareInto(QSqlQuery& query, const QString& text) const;
  QVariant ParamValue(const TParam& param) const;
  void BindParams(QSqlQuery& query) const;
  bool OpenBulk();
  void Fetch();
  void IndexFields();
  void IndexCursorFields();
  int IndexOf(const QString& name) const;
  // Marks a blocking call on the connection while the result lives (nothing without one).
  TRPro9CallWatchdog::TCall Watched() const;
  [[noreturn]] void Fail(const QString& what, const QSqlQuery& query) const;
  [[noreturn]] void Fail(const QString& what, QString reason) const;

  bool FFieldsIndexed = false;
  TdmRPro9DBAccess* FConnection = nullptr;
  QStringList FSQL;
  std::vector<TParam> FParams;
  QHash<QString, std::size_t> FParamIndex;  // exact name -> its entry in FParams
  std::unique_ptr<QSqlQuery> FQuery;
  bool FBulkRead = false;
  QStringList FBulkColumns;
  std::unique_ptr<TRPro9Cursor> FCursor;  // the bulk reader, while its connection lasts
  bool FCursorOpen = false;               // the current rows come from FCursor
  QString FCursorText;                    // the statement FCursor's columns were indexed for
  int FCursorGeneration = -1;
  QString FPreparedText;
  int FPreparedGeneration = -1;
  bool FActive = false;
  bool FEof = true;
  int FRecordCount = 0;
  QStringList FFieldNames;
  std::vector<bool> FFieldNumeric;
  QHash<QString, int> FFieldIndex;  // names as delivered, upper and lower case
};
