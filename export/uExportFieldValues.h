// Value rules shared by the export lines: UDF display names to UDF numbers, stored date
// columns, and the Velquist birthday and anniversary read from text UDFs.
#pragma once

#include <QDateTime>
#include <QStringList>
#include <optional>

class TRPro9CustAddress;

namespace ExportFieldValues {

// The address value a name stands for ("Address 1".."Address 6", "City from Address 2"..
// "City from Address 6", "State from Address 2".."State from Address 6", "Phone 1",
// "Phone 2"; letter case ignored); empty for any other name or without an address.
QString AddressValue(const TRPro9CustAddress* address, const QString& name);

// What such a name stands for, worked out once for the lines of a whole file.
struct TAddressPart {
  enum class TKind { None, Line, Phone, City, State };
  TKind Kind = TKind::None;
  int Number = 0;  // the address line or phone number
};
TAddressPart AddressPartFor(const QString& name);
QString AddressValue(const TRPro9CustAddress* address, const TAddressPart& part);

// The UDF number a display name stands for: the first entry of the name list equal to it
// (letter case ignored), read as "UDF n" (n) or "AUX n" (n + auxOffset). 0 when the name
// is not in the list or the entry is not of that form. Taking the number from the entry
// rather than from its position keeps the right column when some UDF numbers are unused.
int UdfNumberForName(const QStringList& names, const QString& displayName, int auxOffset);

// A stored date-time as "2024-03-05T14:07:09.123Z", unconverted; empty for a null value
// or a year before 1900.
QString StoredDateTimeZ(const QDateTime& value);
QString StoredDateTimeZ(const QDate& date, const QTime& time);
// "05-Mar-2024" with the month's short name in the user's language.
QString DayMonthYear(const QDate& date);

// Month from "jan".."dec" (prefix, any case) or a whole number; 1 when neither or out of range.
int VelquistMonth(const QString& text);
// A whole number, else 1.
int VelquistDay(const QString& text);
// The first four characters as a number; below 100 it is taken in this century when
// smaller than currentYear - 2000, else in the last; no number gives 1980.
int VelquistYear(const QString& text, int currentYear);

// "1980-03-15T00:00:00.000-05:00" with the local offset at that date ("Z" when it is
// zero); nullopt when the parts make no valid date.
std::optional<QString> VelquistDate(int year, int month, int day);

}  // namespace ExportFieldValues
