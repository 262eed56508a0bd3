// The value classes of the customer data: one address of a customer, a customer, the filter
// of the customer selection, and the rules that take a city or a state from an address line.
#pragma once

#include "framework/uDateTime.h"

#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

// One address of a customer. Plain values: copy and compare freely.
class TRPro9CustAddress {
public:
  TRPro9CustAddress() = default;
  TRPro9CustAddress(const QString& SID, const QString& Addr1, const QString& Addr2, const QString& Addr3,
                    const QString& Addr4, const QString& Addr5, const QString& Addr6, const QString& AZip,
                    const QString& APhone1, const QString& APhone2, const QString& Email, int AddrNo, int IsShip);

  QString CustSID;
  int AddrNum = 0;
  QString Address1;
  QString Address2;
  QString Address3;
  QString Address4;
  QString Address5;
  QString Address6;
  QString Zip;
  QString Phone1;     // single-address lookup only
  QString Phone2;     // single-address lookup only
  QString EmailAddr;  // single-address lookup only
  int IsShipping = 0;

  // Address line 1 to 6; the empty text for any other number.
  QString AddressLine(int number) const;

  // Empties the texts and sets IsShipping to -1; AddrNum stays.
  void Clear();

  // The city of a line such as "Springfield, IL 62701" or "Springfield IL".
  static QString ExtractCityFrom(const QString& FieldVal);
  // The state of a line such as "Springfield, IL" or "Springfield IL".
  static QString ExtractStateFrom(const QString& FieldVal);
};

// A list of addresses; the list owns them.
using TRPro9CustAddressList = std::vector<std::unique_ptr<TRPro9CustAddress>>;
// Addresses by customer SID; the map owns them.
using TRPro9CustAddressMap = std::unordered_map<QString, std::unique_ptr<TRPro9CustAddress>>;

class TRPro9Customer {
public:
  TRPro9Customer() = default;
  TRPro9Customer(const QString& NewCustSID, qint64 NewCustID, const QString& NewFirstName, const QString& NewLastName,
                 const QString& NewCompany);

  QString CustSID;
  qint64 CustID = 0;
  QString FirstName;
  QString LastName;
  QString Company;
  // The customer's address number 1, when known; owned by the customer.
  std::unique_ptr<TRPro9CustAddress> Address;
  // The last sale (e-mail lookup only; 0 otherwise).
  TDateTime LastSaleDate = 0;
};

// What the customer selection picks, besides the subsidiary.
struct TCustDataFilterRec {
  bool IncludeRecentSales = false;  // a sale after EarliestSaleDate
  TDateTime EarliestSaleDate = 0;
  bool RequireEmail = false;          // a non-empty e-mail address
  bool RequireActive = false;         // active customers only
  bool ExcludeJunkEmails = false;     // no marketplace relay addresses
  bool RestrictLastModified = false;  // modified or created after EarliestModifiedDate
  TDateTime EarliestModifiedDate = 0;
  // Instead of the two conditions above: customers with any of their three dates (last
  // sale, modified, created) after WindowStart and at or before WindowEnd.
  bool DatedWithin = false;
  TDateTime WindowStart = 0;
  TDateTime WindowEnd = 0;
};
