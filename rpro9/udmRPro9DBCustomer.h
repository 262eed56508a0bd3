// The customer data of Retail Pro 9: the customer selection of an export run, built from a
// filter, and the address and customer lookups for single customers.
#pragma once

#include "rpro9/uRPro9Customer.h"
#include "rpro9/uRPro9Query.h"

#include <QString>
#include <functional>
#include <memory>

class TdmRPro9DBAccess;

class TdmRPro9DBCustomer {
public:
  TdmRPro9DBCustomer();
  ~TdmRPro9DBCustomer();
  TdmRPro9DBCustomer(const TdmRPro9DBCustomer&) = delete;
  TdmRPro9DBCustomer& operator=(const TdmRPro9DBCustomer&) = delete;

  // The connection module the queries run on; not owned, must outlive this module.
  TdmRPro9DBAccess* RPro9DB() const { return FRPro9DB; }
  void SetRPro9DB(TdmRPro9DBAccess* value);

  // Every operation below throws ERPro9DBError with the reason when the database cannot
  // be reached or a statement fails (lookups: "Please check your Retail Pro 9 Database
  // settings--there was a problem connecting: " and the reason), so a run never writes a
  // record without the data it could not read. Not found is an empty answer.

  // Optional events, called on the thread that uses the module.
  std::function<void(const QString& Msg)> OnLogMsg;
  std::function<void(const QString& Msg)> OnDebugLogMsg;

  // Builds and opens the customer selection.
  void OpenCustomerData(const TCustDataFilterRec& CustFilterParams);
  void CloseCustomerData();
  // The customer selection: walk it with Eof/Next and read its columns by name.
  TRPro9Query& qryCustomerData() { return FCustomerData; }
  // The number of customers the open selection holds in all (counted by the database);
  // 0 when it is closed. Throws ERPro9DBError.
  qint64 CustomerDataCount();

  // The customer's active addresses in address-number order, without phones and e-mail;
  // empty for an empty id.
  TRPro9CustAddressList GetAllCustAddresses(const QString& ACustSID);
  // The customer's address with that number (active or not), with phones and e-mail; none
  // when there is no such address or no id is given. The statement is
  // prepared once and re-executed for each call.
  std::unique_ptr<TRPro9CustAddress> GetCustAddress(const QString& CustSID, int AddrNo);
  // How many customers one GetCustAddresses query asks for.
  static constexpr int kAddressBatchSize = 250;
  // Address number AddrNo of each customer, with phones and e-mail, by customer SID: one
  // query per kAddressBatchSize customers instead of one per customer. Customers without
  // that address are absent.
  TRPro9CustAddressMap GetCustAddresses(const QStringList& CustSIDs, int AddrNo);
  // The first entry whose IsShipping equals AddrType, else the first entry; none for an
  // absent or empty list.
  static TRPro9CustAddress* GetFirstAddressType(const TRPro9CustAddressList* CustAddrList, int AddrType);
  // The customer with its address number 1 attached; none when not found.
  std::unique_ptr<TRPro9Customer> GetCustDetails(const QString& CustSID);
  // The first active customer whose e-mail matches without regard to case; none when not found.
  std::unique_ptr<TRPro9Customer> GetCustFromEmail(const QString& EmailLookup);

  // The statement the customer selection starts from before the filter's lines are added.
  static QString InitialCustomerSQL();
  // The LIKE pattern that ExcludeJunkEmails leaves out.
  static QString JunkEmailPattern();
  // The statement of GetCustAddresses.
  static QString ManyAddressesSQL();

private:
  void AddFilterLines(const TCustDataFilterRec& filter);
  void RequireConnection();

  TdmRPro9DBAccess* FRPro9DB = nullptr;
  QString FInitialSQL;
  TRPro9Query FCustomerData;
  TRPro9Query FExtraAddresses;
  TRPro9Query FOneAddress;
  TRPro9Query FManyAddresses;
  QStringList FBatchParamNames;  // "CustSID0".. of FManyAddresses
  TRPro9Query FCustDetails;
  TRPro9Query FCustFromEmail;
};
