/*
 * Builds and resets the customer and address values, and splits an address line into a city and a
 * state; both splitters return the line itself when no rule applies.
 */
#include "rpro9/uRPro9Customer.h"

TRPro9CustAddress::TRPro9CustAddress(const QString& SID, const QString& Addr1, const QString& Addr2,
                                     const QString& Addr3, const QString& Addr4, const QString& Addr5,
                                     const QString& Addr6, const QString& AZip, const QString& APhone1,
                                     const QString& APhone2, const QString& Email, int AddrNo, int IsShip)
    : CustSID(SID),
      AddrNum(AddrNo),
      Address1(Addr1),
      Address2(Addr2),
      Address3(Addr3),
      Address4(Addr4),
      Address5(Addr5),
      Address6(Addr6),
      Zip(AZip),
      Phone1(APhone1),
      Phone2(APhone2),
      EmailAddr(Email),
      IsShipping(IsShip) {}

QString TRPro9CustAddress::AddressLine(int number) const {
  switch (number) {
    case 1:
      return Address1;
    case 2:
      return Address2;
    case 3:
      return Address3;
    case 4:
      return Address4;
    case 5:
      return Address5;
    case 6:
      return Address6;
    default:
      return QString();
  }
}

void TRPro9CustAddress::Clear() {
  CustSID.clear();
  EmailAddr.clear();
  Phone1.clear();
  Phone2.clear();
  Address1.clear();
  Address2.clear();
  Address3.clear();
  Address4.clear();
  Address5.clear();
  Address6.clear();
  Zip.clear();
  // -1 tells a cleared address from a new one, whose IsShipping defaults to 0.
  IsShipping = -1;
}

// Both rules read a line as "city, state" or, without a comma, as "city ST" where the state
// is the last two characters after a blank.
QString TRPro9CustAddress::ExtractCityFrom(const QString& FieldVal) {
  const qsizetype comma = FieldVal.indexOf(QLatin1Char(','));
  // "Springfield, IL 62701" has its comma at 11, which gives "Springfield"; a comma at position 0
  // falls through to the blank rule.
  if (comma > 0) return FieldVal.left(comma).trimmed();
  const QString t = FieldVal.trimmed();
  // With three characters or fewer, the line comes back untrimmed.
  if (t.size() <= 3) return FieldVal;
  // "Springfield IL" (14 characters) has a blank at 11, so its first 11 characters give
  // "Springfield".
  if (t.at(t.size() - 3) == QLatin1Char(' ')) return t.left(t.size() - 3).trimmed();
  return FieldVal;
}

QString TRPro9CustAddress::ExtractStateFrom(const QString& FieldVal) {
  const qsizetype comma = FieldVal.indexOf(QLatin1Char(','));
  if (comma >= 0) {
    // The text after the comma less the one character that follows it (normally a blank).
    const qsizetype count = FieldVal.size() - (comma + 1) - 1;
    return count > 0 ? FieldVal.right(count).trimmed() : QString();
  }
  const QString t = FieldVal.trimmed();
  if (t.size() <= 3) return FieldVal;
  // "Springfield IL" gives "IL".
  if (t.at(t.size() - 3) == QLatin1Char(' ')) return t.right(2);
  return FieldVal;
}

TRPro9Customer::TRPro9Customer(const QString& NewCustSID, qint64 NewCustID, const QString& NewFirstName,
                               const QString& NewLastName, const QString& NewCompany)
    : CustSID(NewCustSID), CustID(NewCustID), FirstName(NewFirstName), LastName(NewLastName), Company(NewCompany) {}
