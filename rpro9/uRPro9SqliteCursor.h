// The selection reader on SQLite: the statement runs on the connection's own sqlite3
// handle and each value is read only when asked for.
#pragma once

#include "rpro9/uRPro9Cursor.h"

struct sqlite3;
struct sqlite3_stmt;

class TRPro9SqliteCursor : public TRPro9Cursor {
public:
  // Database: the open connection's handle, which must outlive the cursor.
  explicit TRPro9SqliteCursor(sqlite3* database) : FDatabase(database) {}
  ~TRPro9SqliteCursor() override;

  bool Execute(const QString& text, const TParams& params) override;
  bool Fetch() override;
  void Close() override;
  QVariant Value(int index) const override;

private:
  bool Fail(const char* what);
  void DescribeColumns();

  sqlite3* FDatabase;
  sqlite3_stmt* FStatement = nullptr;
  bool FDescribed = false;
};
