// The selection reader on ODBC: a statement of its own on the connection's handle, its
// columns bound to arrays and fetched a block of rows per call, so a row costs no call
// into the driver and no conversion by Qt SQL.
#pragma once

#include "rpro9/uRPro9Cursor.h"

#include <QStringList>
#include <cstdint>
#include <string>

class TRPro9OdbcCursor : public TRPro9Cursor {
public:
  // Connection: the open connection's handle (SQLHDBC), which must outlive the cursor.
  TRPro9OdbcCursor(void* connection, int queryTimeout) : FConnection(connection), FQueryTimeout(queryTimeout) {}
  ~TRPro9OdbcCursor() override;

  bool Execute(const QString& text, const TParams& params) override;
  bool Fetch() override;
  void Close() override;
  QVariant Value(int index) const override;
  bool IsNull(int index) const override;
  bool Text(int index, QString& text) const override;

  // The statement with each ":Name" outside quotes and comments replaced by "?", and the
  // names in order. A name may repeat.
  static QString PositionalText(const QString& text, QStringList& names);

private:
  struct TBinding {
    short CType = 0;            // SQL_C_WCHAR or SQL_C_TYPE_TIMESTAMP
    bool DateOnly = false;      // a date column: delivered as a date, as Qt SQL does
    std::int64_t Width = 0;     // bytes per row
    std::vector<char> Data;     // Width bytes per row of the block
    std::vector<std::int64_t> Lengths;  // length or SQL_NULL_DATA per row
  };
  QVariant Decode(const TBinding& binding, const char* data, std::int64_t length) const;
  bool BindColumns();
  bool Fail(const char* what, short handleType, void* handle);
  bool BindParameters(const TParams& params, const QStringList& names);
  bool DescribeColumns();

  void* FConnection;
  int FQueryTimeout;
  void* FStatement = nullptr;
  std::vector<TBinding> FBindings;
  std::vector<std::u16string> FParamTexts;         // kept while the statement runs
  std::vector<std::vector<char>> FParamValues;     // likewise, for other types
  std::vector<std::int64_t> FParamLengths;
  std::uint64_t FRowsInBlock = 0;  // rows the last block fetch delivered
  std::uint64_t FRow = 0;          // the current row within the block
  std::uint64_t FBlockRows = 1;    // rows asked for per fetch
  bool FEnded = false;
};
