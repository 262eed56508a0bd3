// The selection reader on ODBC: a statement of its own on the connection's handle, its
// columns bound to arrays and fetched a block of rows per call, so a row costs no call
// into the driver and no conversion by Qt SQL. The next block is fetched while the
// current one is read, so the server's and the driver's work overlap with the reader's.
// A text column of no declared size is bound narrow, so a block holds many rows; a value
// longer than its buffer is then read whole on its own.
#pragma once

#include "framework/uPlatform.h"
#include "rpro9/uRPro9Cursor.h"
#include "rpro9/uRPro9FetchThread.h"

#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

class TRPro9OdbcCursor : public TRPro9Cursor {
public:
  // Connection: the open connection's handle (SQLHDBC), which must outlive the cursor.
  TRPro9OdbcCursor(void* connection, int queryTimeout) : FConnection(connection), FQueryTimeout(queryTimeout) {}
  ~TRPro9OdbcCursor() override;

  void Execute(const QString& text, const TParams& params) override;
  bool Fetch() override;
  bool NextInMemory() const override { return FStatement && FRow + 1 < FRowsInBlock; }
  void Close() override;
  QVariant Value(int index) const override;
  bool IsNull(int index) const override;
  bool Text(int index, QString& text) const override;
  bool TextView(int index, QStringView& text) const override;
  bool NumberView(int index, QLatin1StringView& text) const override;
  bool Utf8View(int index, QByteArrayView& bytes) const override;

  // The statement with each ":Name" outside quotes and comments replaced by "?", and the
  // names in order. A name may repeat.
  static QString PositionalText(const QString& text, QStringList& names);

private:
  struct TBinding {
    // SQL_C_WCHAR or SQL_C_BINARY (text as UTF-8), SQL_C_CHAR (numbers), SQL_C_TYPE_TIMESTAMP
    short CType = 0;
    bool DateOnly = false;   // a date column: delivered as a date, as Qt SQL does
    std::int64_t Width = 0;  // bytes of the value in a row
    // Where the value starts in a row of the block; its length (or SQL_NULL_DATA) is the
    // 8 bytes before it.
    std::size_t Offset = 0;
    // Per block: the values longer than their buffer, read whole, by row (ascending).
    std::vector<std::pair<std::uint64_t, std::u16string>> Whole[2];
  };
  // A bound column's value and length in a row of a block; an unbound column reads as null.
  const char* ValueAt(const TBinding& binding, int block, std::uint64_t row) const {
    return FBlockBuffers[block].get() + row * FRowBytes + binding.Offset;
  }
  std::int64_t LengthAt(const TBinding& binding, int block, std::uint64_t row) const;
  // The current row's text of a text column that is not null, where it is held as UTF-16:
  // bound so, or longer than its buffer and read whole.
  bool TextAt(const TBinding& binding, QStringView& text) const;
  // The current row's bytes of a column bound as UTF-8 that is not null and fitted.
  QByteArrayView BytesAt(const TBinding& binding) const;
  // The current row's value of a number column that is not null.
  QString Latin1At(const TBinding& binding) const;
  // Runs on the fetching thread: reads the block's values that did not fit their buffers.
  bool RowsInError(int block);
  bool ReadWholeValues(int block);
  bool ReadWholeValue(int block, std::uint64_t row, size_t column, std::u16string& text);
  void BindColumns();
  // Runs on the fetching thread: binds the block's buffers and fetches into them.
  short FetchBlock(int block);
  void StartFetch(int block);
  [[noreturn]] void Fail(const char* what, short handleType, void* handle);
  void BindParameters(const TParams& params, const QStringList& names);
  void DescribeColumns();

  void* FConnection;
  int FQueryTimeout;
  void* FStatement = nullptr;
  std::vector<TBinding> FBindings;
  // Per block: its rows of bound values, FRowBytes each. They stay allocated for
  // the next statement: a lookup run once per batch would otherwise allocate and clear
  // megabytes for every execution.
  Platform::TLargeBuffer FBlockBuffers[2];
  std::size_t FBlockBufferBytes = 0;
  std::size_t FRowBytes = 0;                    // a row of a block: each bound column's length and value
  std::vector<std::u16string> FParamTexts;      // kept while the statement runs
  std::vector<std::vector<char>> FParamValues;  // likewise, for other types
  std::vector<std::int64_t> FParamLengths;
  // The next block is fetched on a thread of its own while the current one is read;
  // only that thread touches the statement while a fetch is pending.
  TRPro9FetchThread FFetcher;
  int FFetchingBlock = 0;
  std::uint64_t FFetched[2] = {0, 0};  // rows each block's fetch delivered (set by the driver)
  int FBlock = 0;                      // the block the current row is in
  std::uint64_t FRowsInBlock = 0;      // rows of the current block
  std::uint64_t FRow = 0;              // the current row within the block
  std::uint64_t FBlockRows = 1;        // rows asked for per fetch
  bool FEnded = false;
  // Whether the driver reads a bound column of a row in a block on its own (SQLGetData
  // with SQLSetPos); without, text columns of no declared size are bound wide.
  int FCanReadWhole = -1;  // unknown yet
  int FTextAsUtf8 = -1;    // whether text is bound as the driver's UTF-8 bytes; unknown yet
  QString FWholeError[2];  // per block: why a long value could not be read (fetching thread)
  // Per block: each row's fetch status (set by the driver); a row in error holds stale
  // bytes of an earlier block and must never be read.
  std::vector<unsigned short> FRowStatus[2];
  // Rows of the selection the driver delivered so far, and before each block: a row in
  // error is named by its number in the selection (fetching thread).
  std::uint64_t FRowsFetched = 0;
  std::uint64_t FRowsBefore[2] = {0, 0};
};
