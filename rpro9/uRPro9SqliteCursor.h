// The selection reader on SQLite: the statement runs on the connection's own sqlite3
// handle and each value is read only when asked for.
#pragma once

#include "rpro9/uRPro9Cursor.h"

#include <QHash>

struct sqlite3;
struct sqlite3_stmt;

class TRPro9SqliteCursor : public TRPro9Cursor {
public:
  // Database: the open connection's handle, which must outlive the cursor.
  explicit TRPro9SqliteCursor(sqlite3* database) : FDatabase(database) {}
  ~TRPro9SqliteCursor() override;

  void Execute(const QString& text, const TParams& params) override;
  bool Fetch() override;
  void Close() override;
  QVariant Value(int index) const override;
  bool IsNull(int index) const override;
  bool Text(int index, QString& text) const override;

private:
  [[noreturn]] void Fail(const char* what);
  void PrepareText(const QString& text);
  int Position(const QString& name);
  void DescribeColumns();

  sqlite3* FDatabase;
  sqlite3_stmt* FStatement = nullptr;
  QString FText;                   // the text FStatement was compiled from
  QHash<QString, int> FPositions;  // parameter name -> position (0: not in the text)
  bool FDescribed = false;
  bool FRunning = false;  // executed and not yet at its end
};
