#include "rpro9/uRPro9OdbcCursor.h"

#include "rpro9/udmRPro9DBAccess.h"

#include <sql.h>
#include <sqlext.h>
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <algorithm>

static_assert(sizeof(SQLLEN) == sizeof(std::int64_t) && sizeof(SQLULEN) == sizeof(std::uint64_t),
              "the bindings keep lengths as 64-bit numbers");
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "wide ODBC text is UTF-16");

namespace {
// Bytes of bound buffers for one block: rows per fetch follow from the width of a row.
// Two blocks are kept: the rows being read and the next block, fetched meanwhile.
constexpr std::int64_t kBlockBytes = 8 * 1024 * 1024;
constexpr std::uint64_t kMinBlockRows = 16, kMaxBlockRows = 2000;
// Characters bound for a text column of unknown or very large size where the driver
// cannot read a longer value on its own; a longer value then fails the read rather than
// being cut.
constexpr SQLULEN kLongTextChars = 4000;
// Characters bound for such a column where it can: keys and numbers written as text fit,
// a longer value is read whole (about a microsecond more), and the rows of a block stay
// compact: the narrower a row, the fewer cache lines the driver fills and the reader reads.
constexpr SQLULEN kNarrowTextChars = 32;
// The longest value read whole; a longer one fails the read.
constexpr std::size_t kMaxTextChars = 1 << 20;

bool Succeeded(SQLRETURN result) { return result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO; }

bool IsNumeric(SQLSMALLINT type) {
  switch (type) {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
    case SQL_BIT:
      return true;
    default:
      return false;
  }
}

bool IsDateTime(SQLSMALLINT type) {
  return type == SQL_TYPE_TIMESTAMP || type == SQL_TIMESTAMP || type == SQL_TYPE_DATE || type == SQL_DATE;
}

// Characters bound for a column's text: its declared size, room for a number's sign, point
// and exponent, a limit for the unknown and the huge.
SQLULEN TextChars(SQLSMALLINT type, SQLULEN size, bool canReadWhole) {
  if (IsNumeric(type)) return std::max<SQLULEN>(size + 3, 32);
  if (size == 0 || size > kLongTextChars) return canReadWhole ? kNarrowTextChars : kLongTextChars;
  return size;
}

QString DiagnosticText(short handleType, void* handle, SQLSMALLINT record = 1) {
  SQLWCHAR state[6] = {};
  SQLWCHAR message[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  QString reason;
  if (handle && Succeeded(SQLGetDiagRecW(handleType, handle, record, state, &native, message,
                                         static_cast<SQLSMALLINT>(std::size(message)), &length)))
    reason = QString::fromUtf16(reinterpret_cast<const char16_t*>(message)).simplified();
  return reason.isEmpty() ? QStringLiteral("Problem unknown") : reason;
}

// The statement's diagnostic record about a row of the block (from 1), and the column it
// names (0: none); the first record where none names the row.
std::pair<SQLSMALLINT, SQLINTEGER> DiagnosticOfRow(SQLHSTMT statement, std::uint64_t row) {
  SQLINTEGER records = 0;
  SQLGetDiagField(SQL_HANDLE_STMT, statement, 0, SQL_DIAG_NUMBER, &records, 0, nullptr);
  for (SQLSMALLINT record = 1; record <= std::min<SQLINTEGER>(records, 100); ++record) {
    SQLLEN recordRow = 0;
    SQLINTEGER column = 0;
    if (!Succeeded(SQLGetDiagField(SQL_HANDLE_STMT, statement, record, SQL_DIAG_ROW_NUMBER, &recordRow, 0, nullptr)) ||
        recordRow != static_cast<SQLLEN>(row))
      continue;
    if (!Succeeded(SQLGetDiagField(SQL_HANDLE_STMT, statement, record, SQL_DIAG_COLUMN_NUMBER, &column, 0, nullptr)))
      column = 0;
    return {record, std::max<SQLINTEGER>(column, 0)};
  }
  return {1, 0};
}

// Bytes bound per character of a column bound as text: UTF-8 takes up to three for a
// character of the BMP (one beyond takes four, as its two UTF-16 units do).
std::int64_t BytesPerChar(short cType) {
  return cType == SQL_C_BINARY ? 3 : cType == SQL_C_CHAR ? 1 : static_cast<std::int64_t>(sizeof(SQLWCHAR));
}

// Bytes the driver writes after a value bound as text: a closing null, none after bytes.
std::int64_t Terminator(short cType) {
  return cType == SQL_C_BINARY ? 0 : cType == SQL_C_CHAR ? 1 : static_cast<std::int64_t>(sizeof(SQLWCHAR));
}

// Whether a text value's length (in bytes, or SQL_NO_TOTAL) is more than its buffer held.
bool Cut(std::int64_t length, std::int64_t width, short cType) {
  return length == SQL_NO_TOTAL || length > width - Terminator(cType);
}

bool IsText(short cType) { return cType == SQL_C_WCHAR || cType == SQL_C_BINARY; }

// psqlODBC's Unicode driver speaks UTF-8 with the server and hands text bound as bytes
// over unchanged. Bound as UTF-16, every value is converted on the fetching thread, which
// the whole read waits on; as bytes, the reader decodes them while the next block comes.
bool SendsTextAsUtf8(SQLHDBC connection) {
  char name[256] = {};
  if (!Succeeded(SQLGetInfo(connection, SQL_DRIVER_NAME, name, sizeof name, nullptr))) return false;
  const QString file = QString::fromLatin1(name).toLower();
  const QString base = file.left(file.indexOf(QLatin1Char('.')));  // psqlodbcw.so, psqlodbc35w.dll
  return base.startsWith(QLatin1String("psqlodbc")) && base.endsWith(QLatin1Char('w'));
}

bool NameCharacter(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

}  // namespace

TRPro9OdbcCursor::~TRPro9OdbcCursor() { Close(); }

QString TRPro9OdbcCursor::PositionalText(const QString& text, QStringList& names) {
  QString result;
  result.reserve(text.size());
  names.clear();
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {  // a literal or quoted name, copied whole
      qsizetype end = i + 1;
      while (end < n && text[end] != c) ++end;
      result += text.mid(i, end - i + 1);
      i = end;
    } else if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
      qsizetype end = text.indexOf(QLatin1Char('\n'), i);
      if (end < 0) end = n - 1;
      result += text.mid(i, end - i + 1);
      i = end;
    } else if (c == QLatin1Char(':') && i + 1 < n && NameCharacter(text[i + 1]) && !text[i + 1].isDigit() &&
               (i == 0 || text[i - 1] != QLatin1Char(':'))) {
      qsizetype end = i + 1;
      while (end < n && NameCharacter(text[end])) ++end;
      names << text.mid(i + 1, end - i - 1);
      result += QLatin1Char('?');
      i = end - 1;
    } else {
      result += c;
    }
  }
  return result;
}

void TRPro9OdbcCursor::Fail(const char* what, short handleType, void* handle) {
  throw ERPro9DBError(QStringLiteral("%1: %2").arg(QLatin1String(what), DiagnosticText(handleType, handle)));
}

void TRPro9OdbcCursor::BindParameters(const TParams& params, const QStringList& names) {
  const auto count = static_cast<size_t>(names.size());
  // Reserved first: the driver keeps the addresses until the statement ends.
  FParamTexts.assign(count, {});
  FParamValues.assign(count, {});
  FParamLengths.assign(count, 0);
  // By name, letter case ignored; of a name given twice the last counts. A lookup binds
  // hundreds of parameters per execution.
  QHash<QString, const QVariant*> given;
  for (const auto& [name, value] : params) given.insert(name.toLower(), &value);
  for (size_t i = 0; i < count; ++i) {
    const QVariant* found = given.value(names[static_cast<qsizetype>(i)].toLower());
    const QVariant value = found ? *found : QVariant();
    const auto number = static_cast<SQLUSMALLINT>(i + 1);
    SQLRETURN result;
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
      FParamValues[i].resize(sizeof(SQLBIGINT));
      *reinterpret_cast<SQLBIGINT*>(FParamValues[i].data()) = value.toLongLong();
      result = SQLBindParameter(FStatement, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                FParamValues[i].data(), 0, nullptr);
    } else if (value.typeId() == QMetaType::QDateTime) {
      const QDateTime moment = value.toDateTime();
      FParamValues[i].resize(sizeof(SQL_TIMESTAMP_STRUCT));
      auto* stamp = reinterpret_cast<SQL_TIMESTAMP_STRUCT*>(FParamValues[i].data());
      *stamp = {static_cast<SQLSMALLINT>(moment.date().year()),
                static_cast<SQLUSMALLINT>(moment.date().month()),
                static_cast<SQLUSMALLINT>(moment.date().day()),
                static_cast<SQLUSMALLINT>(moment.time().hour()),
                static_cast<SQLUSMALLINT>(moment.time().minute()),
                static_cast<SQLUSMALLINT>(moment.time().second()),
                0};
      result = SQLBindParameter(FStatement, number, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0,
                                stamp, 0, nullptr);
    } else {
      FParamTexts[i] = value.toString().toStdU16String();
      FParamLengths[i] = value.isNull() ? SQL_NULL_DATA : static_cast<SQLLEN>(FParamTexts[i].size() * sizeof(char16_t));
      result = SQLBindParameter(FStatement, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                std::max<SQLULEN>(FParamTexts[i].size(), 1), 0, FParamTexts[i].data(), FParamLengths[i],
                                reinterpret_cast<SQLLEN*>(&FParamLengths[i]));
    }
    if (!Succeeded(result)) Fail("bind", SQL_HANDLE_STMT, FStatement);
  }
}

void TRPro9OdbcCursor::DescribeColumns() {
  SQLSMALLINT count = 0;
  if (!Succeeded(SQLNumResultCols(FStatement, &count))) Fail("describe", SQL_HANDLE_STMT, FStatement);
  FColumns.assign(static_cast<size_t>(count), {});
  // The buffers of the last statement stay allocated: a lookup run once per batch would
  // otherwise allocate and clear megabytes for every execution.
  FBindings.resize(static_cast<size_t>(count));
  for (SQLSMALLINT i = 0; i < count; ++i) {
    SQLWCHAR name[256] = {};
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!Succeeded(SQLDescribeColW(FStatement, static_cast<SQLUSMALLINT>(i + 1), name,
                                   static_cast<SQLSMALLINT>(std::size(name)), &nameLength, &type, &size, &digits,
                                   &nullable)))
      Fail("describe", SQL_HANDLE_STMT, FStatement);
    TColumn& column = FColumns[static_cast<size_t>(i)];
    column.Name = QString::fromUtf16(reinterpret_cast<const char16_t*>(name));
    column.Numeric = IsNumeric(type);
    TBinding& binding = FBindings[static_cast<size_t>(i)];
    binding.DateOnly = type == SQL_TYPE_DATE || type == SQL_DATE;
    if (!Wanted(column.Name)) {
      binding.CType = 0;  // not bound: the driver skips its conversion
      binding.Width = 0;
    } else if (IsDateTime(type)) {
      binding.CType = SQL_C_TYPE_TIMESTAMP;
      binding.Width = sizeof(SQL_TIMESTAMP_STRUCT);
    } else {
      // Digits, sign, point and exponent: single bytes spare the driver a wide conversion.
      binding.CType = column.Numeric ? SQL_C_CHAR : FTextAsUtf8 == 1 ? SQL_C_BINARY : SQL_C_WCHAR;
      binding.Width =
          static_cast<std::int64_t>(TextChars(type, size, FCanReadWhole == 1)) * BytesPerChar(binding.CType) +
          Terminator(binding.CType);
    }
  }
}

void TRPro9OdbcCursor::BindColumns() {
  // Row-wise: a row's values lie together, each after its length, so the driver fills a
  // block and the reader reads it in one sweep through memory rather than in one stream
  // per column.
  std::size_t rowBytes = 0;
  for (TBinding& binding : FBindings) {
    if (binding.CType == 0) continue;
    rowBytes += sizeof(SQLLEN);
    binding.Offset = rowBytes;
    rowBytes += (static_cast<std::size_t>(binding.Width) + sizeof(SQLLEN) - 1) / sizeof(SQLLEN) * sizeof(SQLLEN);
  }
  FRowBytes = std::max<std::size_t>(rowBytes, sizeof(SQLLEN));
  FBlockRows =
      std::clamp<std::uint64_t>(static_cast<std::uint64_t>(kBlockBytes) / FRowBytes, kMinBlockRows, kMaxBlockRows);
  if (!Succeeded(SQLSetStmtAttr(FStatement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(FBlockRows), 0)) ||
      !Succeeded(SQLSetStmtAttr(FStatement, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(FRowBytes), 0)))
    Fail("prepare the block fetch of", SQL_HANDLE_STMT, FStatement);
  for (auto& status : FRowStatus) status.assign(FBlockRows, SQL_ROW_NOROW);
  const std::size_t bytes = FRowBytes * FBlockRows;
  if (bytes > FBlockBufferBytes) {
    FBlockBufferBytes = 0;
    for (auto& buffer : FBlockBuffers) {
      buffer.reset();
      buffer = Platform::allocateLargeBuffer(bytes);
      if (!buffer) throw ERPro9DBError(QStringLiteral("prepare the block fetch: out of memory"));
    }
    FBlockBufferBytes = bytes;
  }
}

std::int64_t TRPro9OdbcCursor::LengthAt(const TBinding& binding, int block, std::uint64_t row) const {
  if (binding.CType == 0) return SQL_NULL_DATA;
  return *reinterpret_cast<const SQLLEN*>(ValueAt(binding, block, row) - sizeof(SQLLEN));
}

short TRPro9OdbcCursor::FetchBlock(int block) {
  for (size_t i = 0; i < FBindings.size(); ++i) {
    TBinding& binding = FBindings[i];
    if (binding.CType == 0) continue;
    char* value = FBlockBuffers[block].get() + binding.Offset;
    const SQLRETURN result = SQLBindCol(FStatement, static_cast<SQLUSMALLINT>(i + 1), binding.CType, value,
                                        binding.Width, reinterpret_cast<SQLLEN*>(value - sizeof(SQLLEN)));
    if (!Succeeded(result)) return result;
  }
  FFetched[block] = 0;
  FWholeError[block].clear();
  for (TBinding& binding : FBindings) binding.Whole[block].clear();
  SQLRETURN result = SQLSetStmtAttr(FStatement, SQL_ATTR_ROWS_FETCHED_PTR, &FFetched[block], 0);
  if (!Succeeded(result)) return result;
  result = SQLSetStmtAttr(FStatement, SQL_ATTR_ROW_STATUS_PTR, FRowStatus[block].data(), 0);
  if (!Succeeded(result)) return result;
  const SQLRETURN fetched = SQLFetch(FStatement);
  FRowsBefore[block] = FRowsFetched;
  if (Succeeded(fetched)) FRowsFetched += FFetched[block];
  if (fetched == SQL_SUCCESS_WITH_INFO && RowsInError(block)) return fetched;
  if (fetched == SQL_SUCCESS_WITH_INFO && FCanReadWhole == 1) ReadWholeValues(block);
  return fetched;
}

// A driver that cannot convert one row's value into its bound buffer marks that row in
// error and goes on with the block; the row's slot then still holds an earlier block's
// bytes. The diagnostic is taken here, before any other call on the statement replaces it.
bool TRPro9OdbcCursor::RowsInError(int block) {
  const std::uint64_t rows = std::min<std::uint64_t>(FFetched[block], FRowStatus[block].size());
  for (std::uint64_t row = 0; row < rows; ++row) {
    if (FRowStatus[block][row] != SQL_ROW_ERROR) continue;
    const auto [record, column] = DiagnosticOfRow(FStatement, row + 1);
    const QString where = column > 0 && static_cast<size_t>(column) <= FColumns.size()
                              ? QStringLiteral(" (column %1)").arg(FColumns[static_cast<size_t>(column - 1)].Name)
                              : QString();
    FWholeError[block] = QStringLiteral("read: row %1 of the selection could not be converted%2: %3")
                             .arg(FRowsBefore[block] + row + 1)
                             .arg(where, DiagnosticText(SQL_HANDLE_STMT, FStatement, record));
    return true;
  }
  return false;
}

bool TRPro9OdbcCursor::ReadWholeValues(int block) {
  for (size_t i = 0; i < FBindings.size(); ++i) {
    TBinding& binding = FBindings[i];
    if (!IsText(binding.CType)) continue;
    for (std::uint64_t row = 0; row < FFetched[block]; ++row) {
      if (!Cut(LengthAt(binding, block, row), binding.Width, binding.CType)) continue;
      std::u16string text;
      if (!ReadWholeValue(block, row, i, text)) return false;
      binding.Whole[block].emplace_back(row, std::move(text));
    }
  }
  return true;
}

bool TRPro9OdbcCursor::ReadWholeValue(int block, std::uint64_t row, size_t column, std::u16string& text) {
  QString& error = FWholeError[block];
  if (!Succeeded(SQLSetPos(FStatement, static_cast<SQLSETPOSIROW>(row + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE))) {
    error = QStringLiteral("read a long value: ") + DiagnosticText(SQL_HANDLE_STMT, FStatement);
    return false;
  }
  SQLWCHAR piece[4096];
  constexpr std::size_t kPieceChars = std::size(piece) - 1;  // and the closing null
  for (;;) {
    SQLLEN length = 0;
    const SQLRETURN result =
        SQLGetData(FStatement, static_cast<SQLUSMALLINT>(column + 1), SQL_C_WCHAR, piece, sizeof piece, &length);
    if (result == SQL_NO_DATA || length == SQL_NULL_DATA) return true;
    if (!Succeeded(result)) {
      error = QStringLiteral("read a long value: ") + DiagnosticText(SQL_HANDLE_STMT, FStatement);
      return false;
    }
    const bool more = result == SQL_SUCCESS_WITH_INFO;  // the piece filled the buffer
    const std::size_t chars =
        more ? kPieceChars : std::min<std::size_t>(static_cast<std::size_t>(length) / sizeof(SQLWCHAR), kPieceChars);
    text.append(reinterpret_cast<const char16_t*>(piece), chars);
    if (text.size() > kMaxTextChars) {
      error = QStringLiteral("read: a value of the column %1 is longer than %2 characters")
                  .arg(FColumns[column].Name)
                  .arg(kMaxTextChars);
      return false;
    }
    if (!more) return true;
  }
}

void TRPro9OdbcCursor::StartFetch(int block) {
  FFetchingBlock = block;
  // The driver and the server produce the next block while the caller reads this one.
  FFetcher.Start([this, block] { return FetchBlock(block); });
}

void TRPro9OdbcCursor::Execute(const QString& text, const TParams& params) {
  Close();
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, FConnection, &FStatement))) {
    FStatement = nullptr;
    Fail("open", SQL_HANDLE_DBC, FConnection);
  }
  SQLSetStmtAttr(FStatement, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
  // A driver that cannot time out statements refuses the attribute; the statement then
  // runs without one, as it would anyway.
  SQLSetStmtAttr(FStatement, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(FQueryTimeout)),
                 0);
  QStringList names;
  const std::u16string statement = PositionalText(text, names).toStdU16String();
  BindParameters(params, names);
  const SQLRETURN result =
      SQLExecDirectW(FStatement, reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(statement.data())),
                     static_cast<SQLINTEGER>(statement.size()));
  if (!Succeeded(result) && result != SQL_NO_DATA) Fail("open", SQL_HANDLE_STMT, FStatement);
  if (FCanReadWhole < 0) {
    SQLUINTEGER extensions = 0;
    FCanReadWhole =
        Succeeded(SQLGetInfo(FConnection, SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions, nullptr)) &&
        (extensions & SQL_GD_BLOCK) && (extensions & SQL_GD_BOUND);
  }
  // A value longer than its bytes' buffer is read whole as UTF-16.
  if (FTextAsUtf8 < 0) FTextAsUtf8 = FCanReadWhole == 1 && SendsTextAsUtf8(FConnection);
  DescribeColumns();
  BindColumns();
  FRowsFetched = 0;
  StartFetch(0);
}

bool TRPro9OdbcCursor::Fetch() {
  if (!FStatement) return false;
  if (FRow + 1 < FRowsInBlock) {
    ++FRow;
    return true;
  }
  if (FEnded || !FFetcher.Pending()) return false;
  const SQLRETURN result = FFetcher.Take();
  FBlock = FFetchingBlock;
  FRow = 0;
  FRowsInBlock = 0;
  FEnded = true;  // until this block proves good
  if (result == SQL_NO_DATA) return false;
  if (!Succeeded(result)) Fail("read", SQL_HANDLE_STMT, FStatement);
  FRowsInBlock = FFetched[FBlock];
  if (!FWholeError[FBlock].isEmpty()) {
    FRowsInBlock = 0;
    throw ERPro9DBError(FWholeError[FBlock]);
  }
  if (result == SQL_SUCCESS_WITH_INFO) {
    // A text longer than its buffer that was not read whole: fail rather than write a
    // shortened value.
    for (size_t i = 0; i < FBindings.size(); ++i) {
      const TBinding& binding = FBindings[i];
      if (!IsText(binding.CType) && binding.CType != SQL_C_CHAR) continue;
      for (std::uint64_t row = 0; row < FRowsInBlock; ++row) {
        const auto& whole = binding.Whole[FBlock];
        if (Cut(LengthAt(binding, FBlock, row), binding.Width, binding.CType) &&
            std::none_of(whole.begin(), whole.end(), [row](const auto& value) { return value.first == row; })) {
          FRowsInBlock = 0;
          throw ERPro9DBError(QStringLiteral("read: a value of the column %1 is longer than %2 characters")
                                  .arg(FColumns[i].Name)
                                  .arg((binding.Width - Terminator(binding.CType)) / BytesPerChar(binding.CType)));
        }
      }
    }
  }
  if (FRowsInBlock == 0) return false;
  // A block short of the rows asked for is the selection's last (a lookup's only one):
  // no fetch is sent to learn that.
  FEnded = FRowsInBlock < FBlockRows;
  if (!FEnded) StartFetch(1 - FBlock);
  return true;
}

void TRPro9OdbcCursor::Close() {
  FFetcher.Drop();  // the statement is the fetching thread's until its block is in
  if (FStatement) SQLFreeHandle(SQL_HANDLE_STMT, FStatement);
  FStatement = nullptr;
  FRowsInBlock = 0;
  FRow = 0;
  FEnded = false;
}

bool TRPro9OdbcCursor::TextAt(const TBinding& binding, QStringView& text) const {
  const std::int64_t length = LengthAt(binding, FBlock, FRow);
  if (Cut(length, binding.Width, binding.CType)) {
    // Fetch made sure the value was read whole.
    const auto& whole = binding.Whole[FBlock];
    const auto value = std::lower_bound(whole.begin(), whole.end(), FRow,
                                        [](const auto& entry, std::uint64_t row) { return entry.first < row; });
    text = QStringView(value->second.data(), static_cast<qsizetype>(value->second.size()));
    return true;
  }
  if (binding.CType != SQL_C_WCHAR) return false;
  text = QStringView(reinterpret_cast<const QChar*>(ValueAt(binding, FBlock, FRow)),
                     static_cast<qsizetype>(length / static_cast<std::int64_t>(sizeof(SQLWCHAR))));
  return true;
}

QByteArrayView TRPro9OdbcCursor::BytesAt(const TBinding& binding) const {
  return QByteArrayView(ValueAt(binding, FBlock, FRow), static_cast<qsizetype>(LengthAt(binding, FBlock, FRow)));
}

QVariant TRPro9OdbcCursor::Value(int index) const {
  const TBinding& binding = FBindings[static_cast<size_t>(index)];
  if (LengthAt(binding, FBlock, FRow) == SQL_NULL_DATA) return QVariant(QMetaType::fromType<QString>());
  if (IsText(binding.CType) || binding.CType == SQL_C_CHAR) {
    QString text;
    Text(index, text);
    return QVariant(text);
  }
  const auto* stamp = reinterpret_cast<const SQL_TIMESTAMP_STRUCT*>(ValueAt(binding, FBlock, FRow));
  const QDate date(stamp->year, stamp->month, stamp->day);
  if (binding.DateOnly) return QVariant(date);
  // The store's times carry no zone; as UTC they are kept as read, without a time-zone
  // lookup for every value.
  return QVariant(QDateTime(
      date, QTime(stamp->hour, stamp->minute, stamp->second, static_cast<int>(stamp->fraction / 1'000'000)), Qt::UTC));
}

bool TRPro9OdbcCursor::IsNull(int index) const {
  return LengthAt(FBindings[static_cast<size_t>(index)], FBlock, FRow) == SQL_NULL_DATA;
}

bool TRPro9OdbcCursor::Text(int index, QString& text) const {
  const TBinding& binding = FBindings[static_cast<size_t>(index)];
  if (LengthAt(binding, FBlock, FRow) == SQL_NULL_DATA) return false;
  if (binding.CType == SQL_C_CHAR) {
    text = Latin1At(binding);
    return true;
  }
  QStringView view;
  if (TextView(index, view)) {
    text = view.toString();
    return true;
  }
  QByteArrayView bytes;
  if (!Utf8View(index, bytes)) return false;
  text = QString::fromUtf8(bytes);
  return true;
}

bool TRPro9OdbcCursor::NumberView(int index, QLatin1StringView& text) const {
  const TBinding& binding = FBindings[static_cast<size_t>(index)];
  const std::int64_t length = LengthAt(binding, FBlock, FRow);
  if (binding.CType != SQL_C_CHAR || length == SQL_NULL_DATA) return false;
  text = QLatin1StringView(ValueAt(binding, FBlock, FRow), static_cast<qsizetype>(length));
  return true;
}

QString TRPro9OdbcCursor::Latin1At(const TBinding& binding) const {
  return QString::fromLatin1(ValueAt(binding, FBlock, FRow), static_cast<qsizetype>(LengthAt(binding, FBlock, FRow)));
}

bool TRPro9OdbcCursor::TextView(int index, QStringView& text) const {
  const TBinding& binding = FBindings[static_cast<size_t>(index)];
  if (!IsText(binding.CType) || LengthAt(binding, FBlock, FRow) == SQL_NULL_DATA) return false;
  return TextAt(binding, text);
}

bool TRPro9OdbcCursor::Utf8View(int index, QByteArrayView& bytes) const {
  const TBinding& binding = FBindings[static_cast<size_t>(index)];
  const std::int64_t length = LengthAt(binding, FBlock, FRow);
  if (binding.CType != SQL_C_BINARY || length == SQL_NULL_DATA || Cut(length, binding.Width, binding.CType))
    return false;
  bytes = BytesAt(binding);
  return true;
}
