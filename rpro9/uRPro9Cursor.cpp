/*
 * Chooses a reader over a Qt SQL connection's native handle. A QSQLITE connection gets the SQLite
 * cursor, and a QODBC one gets the ODBC cursor with the query timeout. Any other driver, a closed
 * connection or a handle of another type yields null.
 */
#include "rpro9/uRPro9Cursor.h"

#include "rpro9/uRPro9OdbcCursor.h"
#include "rpro9/uRPro9SqliteCursor.h"

#include <QSqlDriver>

namespace {
// The driver's handle of an open connection when its type is the one named.
void* DriverHandle(const QSqlDatabase& database, const char* typeName) {
  if (!database.isOpen() || !database.driver()) return nullptr;
  const QVariant handle = database.driver()->handle();
  // The type name is checked before the variant's bytes are read as a pointer.
  if (!handle.isValid() || qstrcmp(handle.typeName(), typeName) != 0) return nullptr;
  return *static_cast<void* const*>(handle.constData());
}
}  // namespace

std::unique_ptr<TRPro9Cursor> TRPro9Cursor::ForConnection(const QSqlDatabase& database, int queryTimeout) {
  if (database.driverName() == QLatin1String("QSQLITE")) {
    if (void* handle = DriverHandle(database, "sqlite3*"))
      return std::make_unique<TRPro9SqliteCursor>(static_cast<sqlite3*>(handle));
  } else if (database.driverName() == QLatin1String("QODBC")) {
    if (void* handle = DriverHandle(database, "void*")) return std::make_unique<TRPro9OdbcCursor>(handle, queryTimeout);
  }
  return nullptr;
}
