// The reader of a large selection: one statement read forward through the database's own
// client interface (SQLite's statements, ODBC's block fetch into bound columns) instead of
// Qt SQL, which converts and caches every column of every row and, through ODBC, asks the
// driver for each value separately.
#pragma once

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <memory>
#include <utility>
#include <vector>

class TRPro9Cursor {
public:
  using TParams = std::vector<std::pair<QString, QVariant>>;  // name without ':' and value

  virtual ~TRPro9Cursor() = default;

  // Runs Text with its ":Name" parameters; no row is fetched yet. A failure throws
  // ERPro9DBError with the step and the driver's words ("open: ...").
  virtual void Execute(const QString& text, const TParams& params) = 0;
  // Moves to the next row: false at the end. A failure throws as Execute does.
  virtual bool Fetch() = 0;
  // Whether the next Fetch takes a row already in memory, without a call that could wait
  // for the database.
  virtual bool NextInMemory() const { return false; }
  // The columns the reader will read (letter case ignored); empty: all. A driver that
  // converts every fetched value (ODBC) then reads only these; the others read as null.
  void SetColumnFilter(const QStringList& names) { FWantedColumns = names; }
  bool Wanted(const QString& name) const {
    return FWantedColumns.isEmpty() || FWantedColumns.contains(name, Qt::CaseInsensitive);
  }
  // Ends the statement; the cursor can execute again. Never fails.
  virtual void Close() = 0;

  int ColumnCount() const { return static_cast<int>(FColumns.size()); }
  const QString& ColumnName(int index) const { return FColumns[static_cast<size_t>(index)].Name; }
  bool ColumnNumeric(int index) const { return FColumns[static_cast<size_t>(index)].Numeric; }
  // The value of the current row, typed as Qt SQL delivers it for the same connection and
  // precision policy (decimals as text through ODBC, doubles from SQLite), so the values
  // read through either path are the same.
  virtual QVariant Value(int index) const = 0;
  // Whether the current row's value is null, without making a QVariant of it.
  virtual bool IsNull(int index) const { return Value(index).isNull(); }
  // The current row's value when the column delivers it as text (not null, no date or
  // bytes; a number as the driver wrote it): true with Text set; false otherwise, and Value
  // then tells the value.
  virtual bool Text(int /*index*/, QString& /*text*/) const { return false; }
  // Likewise without a copy, where the reader holds the text as UTF-16: the view is valid
  // until the next Fetch. False where Text must be used.
  virtual bool TextView(int /*index*/, QStringView& /*text*/) const { return false; }
  // A number column's text as the driver wrote it, without a copy (valid until the next
  // Fetch); false where Value must be used.
  virtual bool NumberView(int /*index*/, QLatin1StringView& /*text*/) const { return false; }
  // Likewise for a text column the reader holds as UTF-8 (valid until the next Fetch);
  // false where TextView or Text must be used.
  virtual bool Utf8View(int /*index*/, QByteArrayView& /*bytes*/) const { return false; }

  // A cursor on the connection's own handle; none for a driver without one (the caller
  // then reads through Qt SQL). QueryTimeout: seconds a statement may run (ODBC).
  static std::unique_ptr<TRPro9Cursor> ForConnection(const QSqlDatabase& database, int queryTimeout);

protected:
  struct TColumn {
    QString Name;
    bool Numeric = false;
  };
  std::vector<TColumn> FColumns;
  QStringList FWantedColumns;
};
