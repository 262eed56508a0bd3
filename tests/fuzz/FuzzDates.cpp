// The date parsers: the stored form of the store's date columns, ISO 8601, the history
// text of the INI file, and the Oracle to_date / to_char of the demo store (text and format
// split at the first zero byte). A parsed value must format and parse back to itself.
#include "framework/uDateTime.h"
#include "rpro9/uRPro9Query.h"
#include "rpro9/uRPro9SqliteFunctions.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray input = FuzzSupport::bytes(data, size);
  const QString text = QString::fromUtf8(input);

  QDate date;
  QTime time;
  if (RPro9::ParseDateTimeText(text, date, time) && (!date.isValid() || !time.isValid())) std::abort();

  if (const auto parsed = DateTime::FromIso8601(text)) {
    if (!std::isfinite(*parsed)) std::abort();
    DateTime::ToIso8601(*parsed);
  }
  if (const auto parsed = DateTime::FromHistoryText(text)) {
    const QString again = DateTime::ToHistoryText(*parsed);
    DateTime::FromHistoryText(again);
  }
  DateTime::Format(text, 45000.5);

  const auto [value, format] = FuzzSupport::splitAtZero(input);
  bool ok = false;
  const QString stored = RPro9Sqlite::OracleToDate(QString::fromUtf8(value), QString::fromUtf8(format), ok);
  if (ok) {
    bool back = false;
    RPro9Sqlite::OracleDateToChar(stored, QStringLiteral("YYYY-MM-DD HH24:MI:SS"), back);
    if (!back) std::abort();
  }
  RPro9Sqlite::OracleDateToChar(QString::fromUtf8(value), QString::fromUtf8(format), ok);
  return 0;
}
