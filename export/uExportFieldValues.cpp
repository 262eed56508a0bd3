/*
 * Turns stored customer and date values into export field text. An address field name is parsed
 * once by AddressPartFor into a TAddressPart, which AddressValue then resolves against each
 * customer's address; the name overload does both on every call. UDF display names become column
 * numbers through the entry text itself. Dates are formatted by hand with snprintf, and the
 * Velquist helpers read loose text parts with fixed fallbacks before VelquistDate joins them with
 * the local UTC offset.
 */
#include "export/uExportFieldValues.h"

#include "rpro9/uRPro9Customer.h"

#include <QLocale>
#include <QRegularExpression>
#include <cstdio>

namespace ExportFieldValues {

QString AddressValue(const TRPro9CustAddress* address, const QString& name) {
  if (!address) return QString();
  return AddressValue(address, AddressPartFor(name));
}

TAddressPart AddressPartFor(const QString& name) {
  using TKind = TAddressPart::TKind;
  const QString trimmedName = name.trimmed();
  // The shortest usable name is a word, a space and a digit, for example "Address 1".
  if (trimmedName.size() < 3) return {};
  // digitValue gives -1 for a non-digit, so the range check below also rejects it. "Address 10"
  // ends in '0' and is rejected the same way.
  const int number = trimmedName.back().digitValue();
  if (number < 1 || number > 6 || trimmedName[trimmedName.size() - 2] != QLatin1Char(' ')) return {};
  const QStringView kind = QStringView(trimmedName).left(trimmedName.size() - 2);
  auto is = [&kind](const char* word) { return kind.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; };
  if (is("Address")) return {TKind::Line, number};
  if (is("Phone")) return number <= 2 ? TAddressPart{TKind::Phone, number} : TAddressPart{};
  if (number < 2) return {};
  if (is("City from Address")) return {TKind::City, number};
  if (is("State from Address")) return {TKind::State, number};
  return {};
}

QString AddressValue(const TRPro9CustAddress* address, const TAddressPart& part) {
  if (!address) return QString();
  switch (part.Kind) {
    case TAddressPart::TKind::Line:
      return address->AddressLine(part.Number);
    case TAddressPart::TKind::Phone:
      return part.Number == 1 ? address->Phone1 : address->Phone2;
    case TAddressPart::TKind::City:
      return TRPro9CustAddress::ExtractCityFrom(address->AddressLine(part.Number));
    case TAddressPart::TKind::State:
      return TRPro9CustAddress::ExtractStateFrom(address->AddressLine(part.Number));
    case TAddressPart::TKind::None:
      break;
  }
  return QString();
}

int UdfNumberForName(const QStringList& names, const QString& displayName, int auxOffset) {
  static const QRegularExpression entryForm(QStringLiteral("^(UDF|AUX)\\s+(\\d+)"),
                                            QRegularExpression::CaseInsensitiveOption);
  for (const QString& entry : names) {
    // The whole entry must equal the display name. The first equal entry decides, and a later one
    // is never tried even if this one fails the pattern.
    if (entry.compare(displayName, Qt::CaseInsensitive) != 0) continue;
    const QRegularExpressionMatch match = entryForm.match(entry.trimmed());
    if (!match.hasMatch()) return 0;
    const int number = match.captured(2).toInt();
    // For example, names {"UDF 3", "AUX 2"}, display name "aux 2" and auxOffset 10 give 12. The
    // pattern is anchored only at the start, so "UDF 3 Color" still gives 3.
    return match.captured(1).compare(QLatin1String("AUX"), Qt::CaseInsensitive) == 0 ? number + auxOffset : number;
  }
  return 0;
}

QString StoredDateTimeZ(const QDateTime& value) {
  if (!value.isValid()) return QString();
  return StoredDateTimeZ(value.date(), value.time());
}

// Written by hand: this runs for every line of an export, and Qt's date formatting
// consults the time zone each time.
QString StoredDateTimeZ(const QDate& date, const QTime& time) {
  if (!date.isValid() || date.year() < 1900) return QString();
  char text[32];
  // The largest accepted year is 9999 (QDate::isValid and the year check allow four digits here),
  // so the text stays within 24 characters plus the terminator.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", date.year(), date.month(), date.day(),
                time.hour(), time.minute(), time.second(), time.msec());
  return QString::fromLatin1(text);
}

QString DayMonthYear(const QDate& date) {
  // Built once, on the first call, from the default locale at that moment; a later change of
  // locale is not seen.
  static const QStringList months = [] {
    QStringList names;
    const QLocale locale;
    for (int month = 1; month <= 12; ++month) names << locale.monthName(month, QLocale::ShortFormat);
    return names;
  }();
  if (!date.isValid()) return QString();
  // day holds "05-" plus its terminator, and year holds "-2024". 5 March 2024 becomes
  // "05-Mar-2024" with English month names.
  char day[4], year[8];
  std::snprintf(day, sizeof day, "%02d-", date.day());
  std::snprintf(year, sizeof year, "-%04d", date.year());
  return QLatin1String(day) + months[date.month() - 1] + QLatin1String(year);
}

namespace {
// Empty or non-numeric text gives nullopt, so each caller can pick its own default.
std::optional<int> wholeNumber(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}
}  // namespace

int VelquistMonth(const QString& text) {
  static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
  const QString trimmed = text.trimmed();
  for (int i = 0; i < 12; ++i)
    if (trimmed.startsWith(QLatin1String(months[i]), Qt::CaseInsensitive)) return i + 1;
  // "13", "0" or "x" all fall back to 1.
  const int month = wholeNumber(trimmed).value_or(1);
  return month >= 1 && month <= 12 ? month : 1;
}

// The day is not range-checked here; VelquistDate rejects an impossible date.
int VelquistDay(const QString& text) { return wholeNumber(text.trimmed()).value_or(1); }

int VelquistYear(const QString& text, int currentYear) {
  const std::optional<int> year = wholeNumber(text.trimmed().left(4));
  if (!year) return 1980;
  // With currentYear 2024, "05" gives 2005 and "85" gives 1985. A four-digit text such as
  // "1985-06" reads as 1985.
  if (*year >= 0 && *year < 100) return *year < currentYear - 2000 ? 2000 + *year : 1900 + *year;
  return *year;
}

std::optional<QString> VelquistDate(int year, int month, int day) {
  const QDate date(year, month, day);
  if (!date.isValid()) return std::nullopt;
  const QDateTime midnight(date, QTime(0, 0), Qt::LocalTime);
  // offsetFromUtc is in seconds, so this is minutes. For example, -18000 s becomes -300 and is
  // written "-05:00".
  const int offset = midnight.offsetFromUtc() / 60;
  QString zone = QStringLiteral("Z");
  if (offset != 0)
    zone = QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
               .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
  return date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00.000") + zone;
}

}  // namespace ExportFieldValues
