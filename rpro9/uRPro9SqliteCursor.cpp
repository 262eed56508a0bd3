#include "rpro9/uRPro9SqliteCursor.h"

#include "rpro9/udmRPro9DBAccess.h"

#include <sqlite3.h>
#include <QDate>

namespace {

// Numeric as Qt SQL's SQLite driver types a column: by its declared type, else by the
// storage class of its first value.
bool NumericColumn(sqlite3_stmt* statement, int index) {
  const char* declared = sqlite3_column_decltype(statement, index);
  if (declared && *declared) {
    const QString type = QString::fromUtf8(declared).toLower();
    return type == QLatin1String("integer") || type == QLatin1String("int") || type == QLatin1String("double") ||
           type == QLatin1String("float") || type == QLatin1String("real") || type.startsWith(QLatin1String("numeric"));
  }
  const int storage = sqlite3_column_type(statement, index);
  return storage == SQLITE_INTEGER || storage == SQLITE_FLOAT;
}

}  // namespace

TRPro9SqliteCursor::~TRPro9SqliteCursor() {
  if (FStatement) sqlite3_finalize(FStatement);
}

void TRPro9SqliteCursor::Fail(const char* what) {
  throw ERPro9DBError(QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(FDatabase))));
}

void TRPro9SqliteCursor::PrepareText(const QString& text) {
  // A lookup runs the same text once per batch: it is compiled once and its parameters'
  // positions are looked up once (SQLite finds a name by a linear search).
  FRunning = false;
  if (FStatement && text == FText) {
    sqlite3_reset(FStatement);
    sqlite3_clear_bindings(FStatement);
    return;
  }
  if (FStatement) sqlite3_finalize(FStatement);
  FStatement = nullptr;
  FText.clear();
  FPositions.clear();
  FColumns.clear();
  FDescribed = false;
  const QByteArray sql = text.toUtf8();
  if (sqlite3_prepare_v2(FDatabase, sql.constData(), static_cast<int>(sql.size()), &FStatement, nullptr) != SQLITE_OK)
    Fail("prepare");
  FText = text;
}

int TRPro9SqliteCursor::Position(const QString& name) {
  auto known = FPositions.constFind(name);
  if (known == FPositions.constEnd()) {
    const QByteArray key = ':' + name.toUtf8();
    known = FPositions.insert(name, sqlite3_bind_parameter_index(FStatement, key.constData()));
  }
  return known.value();
}

void TRPro9SqliteCursor::Execute(const QString& text, const TParams& params) {
  PrepareText(text);
  for (const auto& [name, value] : params) {
    const int position = Position(name);
    if (position == 0) continue;  // not used by this statement
    int result = SQLITE_OK;
    if (value.isNull()) {
      result = sqlite3_bind_null(FStatement, position);
    } else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
      result = sqlite3_bind_int64(FStatement, position, value.toLongLong());
    } else {
      const QByteArray bytes = value.toString().toUtf8();
      result =
          sqlite3_bind_text(FStatement, position, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    }
    if (result != SQLITE_OK) Fail("bind");
  }
  FRunning = true;
}

void TRPro9SqliteCursor::DescribeColumns() {
  const int count = sqlite3_column_count(FStatement);
  FColumns.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    FColumns[static_cast<size_t>(i)].Name = QString::fromUtf8(sqlite3_column_name(FStatement, i));
    FColumns[static_cast<size_t>(i)].Numeric = NumericColumn(FStatement, i);
  }
  FDescribed = true;
}

bool TRPro9SqliteCursor::Fetch() {
  if (!FStatement || !FRunning) return false;
  const int result = sqlite3_step(FStatement);
  if (!FDescribed) DescribeColumns();
  if (result == SQLITE_ROW) return true;
  FRunning = false;  // a further step would start the statement over
  if (result == SQLITE_DONE) return false;
  Fail("read");
}

void TRPro9SqliteCursor::Close() {
  // Reset, not finalized: the read ends (and its lock is released) while the compiled
  // statement stays for the next execution.
  if (FStatement) sqlite3_reset(FStatement);
  FRunning = false;
}

QVariant TRPro9SqliteCursor::Value(int index) const {
  switch (sqlite3_column_type(FStatement, index)) {
    case SQLITE_INTEGER:
      return QVariant(static_cast<qint64>(sqlite3_column_int64(FStatement, index)));
    case SQLITE_FLOAT:
      return QVariant(sqlite3_column_double(FStatement, index));
    case SQLITE_NULL:
      return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB:
      return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(FStatement, index)),
                                 sqlite3_column_bytes(FStatement, index)));
    default:
      // As stored (UTF-8): Qt's conversion is faster than SQLite's to UTF-16.
      return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(FStatement, index)),
                                        sqlite3_column_bytes(FStatement, index)));
  }
}

bool TRPro9SqliteCursor::IsNull(int index) const { return sqlite3_column_type(FStatement, index) == SQLITE_NULL; }

bool TRPro9SqliteCursor::Text(int index, QString& text) const {
  if (sqlite3_column_type(FStatement, index) != SQLITE_TEXT) return false;
  text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(FStatement, index)),
                           sqlite3_column_bytes(FStatement, index));
  return true;
}
