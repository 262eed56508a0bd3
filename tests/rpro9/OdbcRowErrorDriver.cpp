// A fixture ODBC driver for the tests: PostgreSQL's own driver (psqlODBC, linked in, so
// every call it does not define here reaches psqlODBC unchanged) that reports one row of a
// block fetch in error, as a driver does that cannot convert a value into its bound
// buffer. psqlODBC itself never flags a row. QH_ODBC_ROW_ERROR="COLUMN:ROW" names the
// row: in every statement with a column of that name (letter case ignored), row ROW of
// the selection (from 1, across blocks) gets SQL_ROW_ERROR in the row status array, the
// fetch returns SQL_SUCCESS_WITH_INFO and the diagnostic 22018 names the row in its block
// and the column.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <dlfcn.h>
#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

// Wraps psqlODBC's fetch, statement-attribute, free and diagnostic functions. Each wrapper finds
// psqlODBC's own definition by dlsym and calls it, then adds to the result. SQLSetStmtAttr and
// SQLSetStmtAttrW store the row-status and rows-fetched pointers per statement in a map shared
// under one mutex. SQLFetch uses them to count selection rows across blocks, mark the chosen row
// and set a pending flag. The diagnostic functions answer from that pending state until the next
// fetch, and freeing or dropping a statement erases its entry. A statement without both pointers
// set fetches unchanged.
#define EXPORTED extern "C" __attribute__((visibility("default")))

namespace {

// Both the record and the field diagnostics return this one text.
const char kMessage[] = "[fixture] Invalid character value for cast (22018)";

// SQLFetch copies this state out under the lock, works on the copy, and writes it back under the
// lock.
struct TStatementState {
  SQLUSMALLINT* RowStatus = nullptr;
  SQLULEN* RowsFetched = nullptr;
  SQLULEN RowsBefore = 0;  // rows of the selection delivered by earlier fetches
  int Column = -2;         // the named column's number; -1: none, -2: not looked up yet
  // The diagnostic of the last fetch, when it reported the row in error.
  bool Pending = false;
  // This is the chosen row's 1-based position within the block that reported it.
  SQLLEN RowInBlock = 0;
};

std::mutex gLock;  // guards gStatements: statements may be used on several threads
// Entries are keyed by handle and are created only by Remember, so a statement appears here once
// one of its two pointers has been set.
std::map<SQLHSTMT, TStatementState> gStatements;

// psqlODBC's definition of a function this library replaces.
template <typename TFunction>
TFunction Real(const char* name) {
  // RTLD_NOLOAD only returns a handle if the library is already loaded, as the linked-in psqlODBC
  // is. The static lives once per function type, so the open happens once.
  static void* library = dlopen("psqlodbcw.so", RTLD_NOW | RTLD_NOLOAD);
  return reinterpret_cast<TFunction>(library ? dlsym(library, name) : nullptr);
}

// Reads the rule on every call and splits it at its last colon, so "a:b:7" gives column "a:b" and
// row 7. A missing colon, row 0 or a non-numeric row yields false.
bool Wanted(std::string& column, SQLULEN& row) {
  const char* rule = std::getenv("QH_ODBC_ROW_ERROR");
  const char* colon = rule ? std::strrchr(rule, ':') : nullptr;
  if (!colon) return false;
  column.assign(rule, colon);
  row = std::strtoull(colon + 1, nullptr, 10);
  return row > 0;
}

// The library links no driver manager: psqlODBC's own functions answer on its handles.
int ColumnNumber(SQLHSTMT statement, const std::string& name) {
  // These names are looked up once on first use. Statement handles are psqlODBC's own, so its
  // functions are called directly.
  static const auto numResultCols = Real<decltype(&SQLNumResultCols)>("SQLNumResultCols");
  static const auto colAttribute = Real<decltype(&SQLColAttribute)>("SQLColAttribute");
  SQLSMALLINT count = 0;
  if (!SQL_SUCCEEDED(numResultCols(statement, &count))) return -1;
  // Result columns are numbered from 1. Names longer than 255 bytes are cut short before the
  // case-insensitive compare.
  for (SQLSMALLINT i = 1; i <= count; ++i) {
    char columnName[256] = {};
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(colAttribute(statement, static_cast<SQLUSMALLINT>(i), SQL_DESC_NAME, columnName,
                                   sizeof columnName, &length, nullptr)) &&
        strcasecmp(columnName, name.c_str()) == 0)
      return i;
  }
  // The -1 is stored in the statement's state, so a statement without the column is not searched
  // again.
  return -1;
}

// The pending diagnostic of a statement; false where psqlODBC answers.
bool Pending(SQLSMALLINT handleType, SQLHANDLE handle, TStatementState& state) {
  // Connection and environment handles always go to psqlODBC.
  if (handleType != SQL_HANDLE_STMT) return false;
  const std::lock_guard<std::mutex> lock(gLock);
  const auto found = gStatements.find(handle);
  if (found == gStatements.end() || !found->second.Pending) return false;
  // The state is copied out so that the lock is released before any caller buffer is written.
  state = found->second;
  return true;
}

// Copies narrow text into a narrow or wide buffer, one character per element. It keeps at most
// capacity-1 characters plus a terminator, and reports the full length even when it truncates. For
// example, "22018" with capacity 6 fills five characters and the terminator.
template <typename TChar>
void CopyText(const char* text, TChar* buffer, SQLSMALLINT capacity, SQLSMALLINT* length) {
  const auto size = static_cast<SQLSMALLINT>(std::strlen(text));
  if (length) *length = size;
  if (!buffer || capacity <= 0) return;
  SQLSMALLINT i = 0;
  for (; i < size && i + 1 < capacity; ++i) buffer[i] = static_cast<TChar>(text[i]);
  buffer[i] = 0;
}

// Only record 1 exists; later records answer SQL_NO_DATA, as the end of a diagnostic list does.
// The state buffer is filled as six characters, five for SQLSTATE plus a terminator.
template <typename TChar>
SQLRETURN DiagRecord(const TStatementState&, SQLSMALLINT record, TChar* state, SQLINTEGER* native, TChar* message,
                     SQLSMALLINT capacity, SQLSMALLINT* length) {
  if (record != 1) return SQL_NO_DATA;
  if (state) CopyText("22018", state, 6, nullptr);
  if (native) *native = 0;
  CopyText(kMessage, message, capacity, length);
  return SQL_SUCCESS;
}

// Fields of the pending diagnostic; lengths of texts in characters (bytes for UTF-16:
// bytesPerChar 2).
template <typename TChar>
SQLRETURN DiagField(const TStatementState& state, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                    SQLSMALLINT capacity, SQLSMALLINT* length) {
  // capacity is in bytes. For SQLWCHAR, a capacity of 100 allows 50 characters, and the length is
  // reported back in bytes.
  const SQLSMALLINT bytesPerChar = sizeof(TChar);
  auto text = [&](const char* t) {
    SQLSMALLINT chars = 0;
    CopyText(t, static_cast<TChar*>(value), static_cast<SQLSMALLINT>(capacity / bytesPerChar), &chars);
    if (length) *length = static_cast<SQLSMALLINT>(chars * bytesPerChar);
    return SQL_SUCCESS;
  };
  // These header fields are answered for any record number, so they come before the record check.
  switch (field) {
    case SQL_DIAG_NUMBER:
      *static_cast<SQLINTEGER*>(value) = 1;
      return SQL_SUCCESS;
    case SQL_DIAG_RETURNCODE:
      *static_cast<SQLRETURN*>(value) = SQL_SUCCESS_WITH_INFO;
      return SQL_SUCCESS;
    case SQL_DIAG_CURSOR_ROW_COUNT:
    case SQL_DIAG_ROW_COUNT:
      *static_cast<SQLLEN*>(value) = 0;
      return SQL_SUCCESS;
    case SQL_DIAG_DYNAMIC_FUNCTION:
      return text("");
    case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
      *static_cast<SQLINTEGER*>(value) = SQL_DIAG_UNKNOWN_STATEMENT;
      return SQL_SUCCESS;
    default:
      break;
  }
  // Record fields exist only for record 1.
  if (record != 1) return SQL_NO_DATA;
  switch (field) {
    case SQL_DIAG_SQLSTATE:
      return text("22018");
    case SQL_DIAG_MESSAGE_TEXT:
      return text(kMessage);
    case SQL_DIAG_CLASS_ORIGIN:
    case SQL_DIAG_SUBCLASS_ORIGIN:
      return text("ISO 9075");
    case SQL_DIAG_CONNECTION_NAME:
    case SQL_DIAG_SERVER_NAME:
      return text("");
    case SQL_DIAG_NATIVE:
      *static_cast<SQLINTEGER*>(value) = 0;
      return SQL_SUCCESS;
    case SQL_DIAG_ROW_NUMBER:
      *static_cast<SQLLEN*>(value) = state.RowInBlock;
      return SQL_SUCCESS;
    case SQL_DIAG_COLUMN_NUMBER:
      *static_cast<SQLINTEGER*>(value) = state.Column;
      return SQL_SUCCESS;
    default:
      // Any field not listed here is refused.
      return SQL_ERROR;
  }
}

// The statement's entry is erased, so a later handle with the same value starts with fresh state.
void Forget(SQLHSTMT statement) {
  const std::lock_guard<std::mutex> lock(gLock);
  gStatements.erase(statement);
}

// Only the two pointers are kept; every other attribute passes through untouched. The first call
// for a statement creates its entry, with Column -2 for "not looked up".
void Remember(SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value) {
  if (attribute != SQL_ATTR_ROW_STATUS_PTR && attribute != SQL_ATTR_ROWS_FETCHED_PTR) return;
  const std::lock_guard<std::mutex> lock(gLock);
  TStatementState& state = gStatements[statement];
  if (attribute == SQL_ATTR_ROW_STATUS_PTR)
    state.RowStatus = static_cast<SQLUSMALLINT*>(value);
  else
    state.RowsFetched = static_cast<SQLULEN*>(value);
}

}  // namespace

// Clears the pending flag, fetches through psqlODBC, then checks whether the wanted row is in this
// block. A statement not in the map gets default state with null pointers and returns psqlODBC's
// answer.
EXPORTED SQLRETURN SQL_API SQLFetch(SQLHSTMT statement) {
  static const auto real = Real<SQLRETURN(SQL_API*)(SQLHSTMT)>("SQLFetch");
  TStatementState state;
  {
    const std::lock_guard<std::mutex> lock(gLock);
    const auto found = gStatements.find(statement);
    if (found != gStatements.end()) {
      // A fresh fetch must not return the previous block's diagnostic, so the flag is cleared
      // before the real fetch.
      found->second.Pending = false;
      state = found->second;
    }
  }
  // The real fetch runs outside the lock, so other statements are not held up while it runs.
  SQLRETURN result = real(statement);
  std::string column;
  SQLULEN row = 0;
  // A failed or no-data fetch returns at once without advancing RowsBefore. Without a rule,
  // nothing is changed.
  if (!SQL_SUCCEEDED(result) || !state.RowStatus || !state.RowsFetched || !Wanted(column, row)) return result;
  // The column is looked up at the first successful fetch, when the result columns are known.
  if (state.Column == -2) state.Column = ColumnNumber(statement, column);
  const SQLULEN fetched = *state.RowsFetched;
  // For example, with rule "email:7" and blocks of 5: the first fetch covers rows 1 to 5, so
  // nothing is marked. The second covers rows 6 to 10, so RowInBlock is 2 and RowStatus[1] is set
  // to SQL_ROW_ERROR.
  if (state.Column > 0 && row > state.RowsBefore && row <= state.RowsBefore + fetched) {
    state.RowInBlock = static_cast<SQLLEN>(row - state.RowsBefore);
    state.RowStatus[state.RowInBlock - 1] = SQL_ROW_ERROR;
    state.Pending = true;
    result = SQL_SUCCESS_WITH_INFO;
  }
  // RowsBefore counts every delivered row, whether or not one was marked, so later blocks keep
  // their numbering.
  state.RowsBefore += fetched;
  const std::lock_guard<std::mutex> lock(gLock);
  // The updated copy replaces the entry, making Pending and RowsBefore visible to the diagnostic
  // calls.
  gStatements[statement] = state;
  return result;
}

EXPORTED SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value,
                                          SQLINTEGER length) {
  static const auto real = Real<SQLRETURN(SQL_API*)(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER)>("SQLSetStmtAttr");
  const SQLRETURN result = real(statement, attribute, value, length);
  // The pointer is kept only once psqlODBC has accepted the attribute.
  if (SQL_SUCCEEDED(result)) Remember(statement, attribute, value);
  return result;
}

EXPORTED SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value,
                                           SQLINTEGER length) {
  static const auto real = Real<SQLRETURN(SQL_API*)(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER)>("SQLSetStmtAttrW");
  const SQLRETURN result = real(statement, attribute, value, length);
  if (SQL_SUCCEEDED(result)) Remember(statement, attribute, value);
  return result;
}

EXPORTED SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT handleType, SQLHANDLE handle) {
  static const auto real = Real<SQLRETURN(SQL_API*)(SQLSMALLINT, SQLHANDLE)>("SQLFreeHandle");
  // The entry is forgotten before the real free, so the handle value never carries stale state.
  if (handleType == SQL_HANDLE_STMT) Forget(handle);
  return real(handleType, handle);
}

EXPORTED SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT statement, SQLUSMALLINT option) {
  static const auto real = Real<SQLRETURN(SQL_API*)(SQLHSTMT, SQLUSMALLINT)>("SQLFreeStmt");
  // Only SQL_DROP ends the statement; other options keep its entry and its row count.
  if (option == SQL_DROP) Forget(statement);
  return real(statement, option);
}

EXPORTED SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state,
                                         SQLINTEGER* native, SQLCHAR* message, SQLSMALLINT capacity,
                                         SQLSMALLINT* length) {
  static const auto real = Real<decltype(&SQLGetDiagRec)>("SQLGetDiagRec");
  TStatementState pending;
  // A pending row error is answered here; otherwise psqlODBC's own record is returned.
  if (Pending(handleType, handle, pending))
    return DiagRecord(pending, record, state, native, message, capacity, length);
  return real(handleType, handle, record, state, native, message, capacity, length);
}

EXPORTED SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT record, SQLWCHAR* state,
                                          SQLINTEGER* native, SQLWCHAR* message, SQLSMALLINT capacity,
                                          SQLSMALLINT* length) {
  static const auto real = Real<decltype(&SQLGetDiagRecW)>("SQLGetDiagRecW");
  TStatementState pending;
  // The wide form uses the same record, widened character by character.
  if (Pending(handleType, handle, pending))
    return DiagRecord(pending, record, state, native, message, capacity, length);
  return real(handleType, handle, record, state, native, message, capacity, length);
}

EXPORTED SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT record,
                                           SQLSMALLINT field, SQLPOINTER value, SQLSMALLINT capacity,
                                           SQLSMALLINT* length) {
  static const auto real = Real<decltype(&SQLGetDiagField)>("SQLGetDiagField");
  TStatementState pending;
  // Pending fields are answered in narrow characters, with byte lengths equal to character counts.
  if (Pending(handleType, handle, pending)) return DiagField<SQLCHAR>(pending, record, field, value, capacity, length);
  return real(handleType, handle, record, field, value, capacity, length);
}

EXPORTED SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT record,
                                            SQLSMALLINT field, SQLPOINTER value, SQLSMALLINT capacity,
                                            SQLSMALLINT* length) {
  static const auto real = Real<decltype(&SQLGetDiagFieldW)>("SQLGetDiagFieldW");
  TStatementState pending;
  // Pending fields are answered in SQLWCHAR characters, with lengths doubled to bytes.
  if (Pending(handleType, handle, pending)) return DiagField<SQLWCHAR>(pending, record, field, value, capacity, length);
  return real(handleType, handle, record, field, value, capacity, length);
}
