/*
 * Reads customers and their addresses from the store's database views through TRPro9Query objects
 * that SetRPro9DB binds to one TdmRPro9DBAccess. OpenCustomerData rebuilds the export statement
 * from FInitialSQL plus filter lines and leaves FCustomerData open for the caller to walk. The
 * lookups (a customer's addresses, one address, a batch of addresses, details by id or by email)
 * each connect if needed, bind their parameters, read and close their query. A failing lookup
 * closes its query and rethrows as ERPro9DBError with a prefix that points to the settings, and
 * filter dates are written as quoted text converted with TO_DATE.
 */
#include "rpro9/udmRPro9DBCustomer.h"

#include "rpro9/udmRPro9DBAccess.h"

#include <QSet>

namespace {

const QString kDataErrorPrefix =
    QStringLiteral("Please check your Retail Pro 9 Database settings--there was a problem connecting: ");
const QString kOracleDatePattern = QStringLiteral("'YYYY-MM-DD HH24:MI:SS'");

// Gives "udf.udf_1, udf.udf_2, …, udf.udf_20", the twenty columns appended to the export select.
QString UdfColumns() {
  QStringList columns;
  for (int i = 1; i <= 20; ++i) columns << QStringLiteral("udf.udf_%1").arg(i);
  return columns.join(QStringLiteral(", "));
}

// A date-time as a single-quoted literal, read by TO_DATE with kOracleDatePattern.
QString QuotedDateTime(TDateTime value) { return QLatin1Char('\'') + RPro9::DateTimeText(value) + QLatin1Char('\''); }

// A lookup that failed: its query is closed and the reason thrown on, never a quiet
// empty answer that would write a record without its data.
[[noreturn]] void lookupFailed(TRPro9Query& query, const std::exception& error) {
  query.Close();
  throw ERPro9DBError(kDataErrorPrefix + ExceptionText(error));
}

}  // namespace

// Cust_SID is converted to text, and the address lookups take it back as a string parameter. The
// LEFT JOIN keeps customers without a UDF row, with their udf columns NULL. Only the subsidiary is
// fixed here; AddFilterLines appends further conditions after this WHERE, so each of them starts
// with AND.
QString TdmRPro9DBCustomer::InitialCustomerSQL() {
  return QStringLiteral(
             "SELECT to_char(c.Cust_SID) as Cust_SID, c.SBS_NO, c.Region_ID, c.Sector_ID, c.Cust_ID, c.Store_NO,\n"
             "       c.Home_SBS_No, c.Home_Store_No, c.Status, c.First_name, c.Last_Name, c.Info1, c.Info2,\n"
             "       c.Price_LVL, c.Credit_Limit, c.Credit_Used, c.Store_Credit, c.Accept_Checks, c.Detax,\n"
             "       c.Active, c.Mark1, c.Mark2, c.UDF1_Date, c.UDF2_Date, c.Created_Date, c.Modified_Date,\n"
             "       c.Notes, c.Email_Addr, c.Household_Code, c.Marketing_Flag, c.Cust_Type, c.Fst_Sale_Date,\n"
             "       c.Lst_Sale_Date, c.Lst_Purch_Date, c.Lst_Return_Date, c.Lst_Sale_Amt,\n"
             "       c.Disc_Perc_Upper_Limit, c.Title, c.Company_Name, c.Tax_Area_Name,\n"
             "       %1\n"
             "  FROM CUSTOMER_V c\n"
             "  LEFT JOIN CUST_UDF_V udf ON udf.cust_sid = c.cust_sid\n"
             " WHERE c.sbs_no = :SbsNo")
      .arg(UdfColumns());
}

// Amazon's marketplace relays mail through addresses of this domain; they reach no customer.
QString TdmRPro9DBCustomer::JunkEmailPattern() { return QStringLiteral("'%@marketplace.amazon.%'"); }

// Every statement is built once per module and takes named parameters, so the lookups only rebind
// values between runs.
TdmRPro9DBCustomer::TdmRPro9DBCustomer()
    : FInitialSQL(InitialCustomerSQL()),
      FCustomerData(FInitialSQL),
      FExtraAddresses(
          QStringLiteral("SELECT ADDR_NO, ADDRESS1, ADDRESS2, ADDRESS3, ADDRESS4, ADDRESS5, ADDRESS6, ZIP, SHIPPING\n"
                         "  FROM CUST_ADDRESS_V\n"
                         " WHERE CUST_SID = :CustSID AND ACTIVE = 1\n"
                         " ORDER BY ADDR_NO")),
      FOneAddress(QStringLiteral(
          "SELECT a.ADDR_NO, a.ADDRESS1, a.ADDRESS2, a.ADDRESS3, a.ADDRESS4, a.ADDRESS5, a.ADDRESS6, a.ZIP,\n"
          "       a.PHONE1, a.PHONE1_TYPE, a.PHONE2, a.PHONE2_TYPE, a.EMAIL_ADDR, a.BEGIN_DATE, a.END_DATE,\n"
          "       a.SHIPPING, a.DEFAULT_ADDR, a.ACTIVE, a.CREATED_DATE, a.MODIFIED_DATE\n"
          "  FROM CUST_ADDRESS_V a\n"
          "  LEFT JOIN COUNTRY_V co ON co.COUNTRY_ID = a.COUNTRY_ID\n"
          " WHERE a.CUST_SID = :CustSID AND a.ADDR_NO = :AddrNo")),
      FManyAddresses(ManyAddressesSQL()),
      FCustDetails(QStringLiteral("SELECT CUST_ID, FIRST_NAME, LAST_NAME, COMPANY_NAME\n"
                                  "  FROM CUSTOMER_V\n"
                                  " WHERE SBS_NO = :CurrSbsNo AND CUST_SID = :CustSID")),
      FCustFromEmail(
          QStringLiteral("SELECT TO_CHAR(CUST_SID) as CUST_SID, CUST_ID, FIRST_NAME, LAST_NAME, COMPANY_NAME,\n"
                         "       LST_SALE_DATE\n"
                         "  FROM CUSTOMER_V\n"
                         " WHERE SBS_NO = :CurrSbsNo AND Active = 1 AND UPPER(EMAIL_ADDR) = UPPER(:CustEmail)")) {
  // Built once so GetCustAddresses does not format the names again for every batch; they match the
  // :CustSID0… placeholders of ManyAddressesSQL.
  for (int i = 0; i < kAddressBatchSize; ++i) FBatchParamNames << QStringLiteral("CustSID%1").arg(i);
  FCustomerData.SetBulkRead(true);
  // A batch lookup per hundred customers of a selection: read without Qt SQL's caching.
  FManyAddresses.SetBulkRead(true);
}

TdmRPro9DBCustomer::~TdmRPro9DBCustomer() = default;

void TdmRPro9DBCustomer::SetRPro9DB(TdmRPro9DBAccess* value) {
  // Every query is rebound, including when value is null, so none keeps a connection that is being
  // replaced.
  FRPro9DB = value;
  for (TRPro9Query* query :
       {&FCustomerData, &FExtraAddresses, &FOneAddress, &FManyAddresses, &FCustDetails, &FCustFromEmail})
    query->SetConnection(value);
}

void TdmRPro9DBCustomer::RequireConnection() {
  // Connect does nothing when the connection is already open, so every lookup can call this first.
  if (!FRPro9DB) throw ERPro9DBError(QStringLiteral("Retail Pro 9 Database not connected."));
  FRPro9DB->Connect();
}

void TdmRPro9DBCustomer::AddFilterLines(const TCustDataFilterRec& filter) {
  TRPro9Query& q = FCustomerData;
  if (filter.RequireEmail) q.AddLine(QStringLiteral(" AND LENGTH(c.email_addr) > 0"));
  if (filter.ExcludeJunkEmails) q.AddLine(QStringLiteral(" AND c.email_addr NOT LIKE ") + JunkEmailPattern());
  if (filter.RequireActive) q.AddLine(QStringLiteral(" AND c.Active = 1"));
  // DatedWithin replaces the other date filters and returns early: a customer matches when its
  // last sale, modification or creation lies after WindowStart and no later than WindowEnd. A date
  // equal to WindowStart is left out, while one equal to WindowEnd is taken.
  if (filter.DatedWithin) {
    const QString from = QStringLiteral("TO_DATE(%1, %2)").arg(QuotedDateTime(filter.WindowStart), kOracleDatePattern);
    const QString to = QStringLiteral("TO_DATE(%1, %2)").arg(QuotedDateTime(filter.WindowEnd), kOracleDatePattern);
    QStringList within;
    for (const char* column : {"c.LST_SALE_DATE", "c.MODIFIED_DATE", "c.CREATED_DATE"})
      within << QStringLiteral("(%1 > %2 AND %1 <= %3)").arg(QLatin1String(column), from, to);
    q.AddLine(QStringLiteral(" AND (") + within.join(QStringLiteral(" OR ")) + QStringLiteral(")"));
    return;
  }
  // With both flags the lines form " AND ( sale OR modified/created )", so the OR cannot escape
  // the conditions before it; with one flag only " AND" and that single condition are added.
  const bool both = filter.IncludeRecentSales && filter.RestrictLastModified;
  if (both)
    q.AddLine(QStringLiteral(" AND ("));
  else if (filter.IncludeRecentSales || filter.RestrictLastModified)
    // A single date condition still needs its AND to make a valid statement.
    q.AddLine(QStringLiteral(" AND"));
  if (filter.IncludeRecentSales) {
    const QString s = QuotedDateTime(filter.EarliestSaleDate);
    q.AddLine(
        QStringLiteral(" (LST_SALE_DATE IS NOT NULL AND LST_SALE_DATE > TO_DATE(%1, %2))").arg(s, kOracleDatePattern));
  }
  if (both) q.AddLine(QStringLiteral(" OR "));
  if (filter.RestrictLastModified) {
    const QString m = QuotedDateTime(filter.EarliestModifiedDate);
    q.AddLine(QStringLiteral("     (MODIFIED_DATE > TO_DATE(%1, %2) ").arg(m, kOracleDatePattern) +
              QStringLiteral("  OR  CREATED_DATE  > TO_DATE(%1, %2)) ").arg(m, kOracleDatePattern));
  }
  if (both) q.AddLine(QStringLiteral(" )"));
}

void TdmRPro9DBCustomer::OpenCustomerData(const TCustDataFilterRec& CustFilterParams) {
  RequireConnection();
  // Closed before the text changes, because every call rebuilds the statement from FInitialSQL
  // plus the new filter lines.
  FCustomerData.Close();
  FCustomerData.SetSQLText(FInitialSQL);
  AddFilterLines(CustFilterParams);
  // Logged before binding, so the logged text still shows :SbsNo rather than its value.
  if (OnDebugLogMsg) OnDebugLogMsg(QStringLiteral("Customer Export Query: ") + FCustomerData.SQLText());
  FCustomerData.SetConnection(FRPro9DB);
  FCustomerData.SetParamInteger(QStringLiteral("SbsNo"), FRPro9DB->RPro9DBSettings()->SBSNum());
  FCustomerData.Open();
}

void TdmRPro9DBCustomer::CloseCustomerData() { FCustomerData.Close(); }

// A closed export counts 0 rather than asking the query.
qint64 TdmRPro9DBCustomer::CustomerDataCount() { return FCustomerData.Active() ? FCustomerData.SelectionCount() : 0; }

TRPro9CustAddressList TdmRPro9DBCustomer::GetAllCustAddresses(const QString& ACustSID) {
  TRPro9CustAddressList result;
  // An empty id returns an empty list without connecting. The rows are active addresses in ADDR_NO
  // order; phone and email stay empty because this statement does not read them, and SHIPPING
  // becomes the shipping flag.
  if (ACustSID.isEmpty()) return result;
  RequireConnection();
  try {
    FExtraAddresses.SetParamString(QStringLiteral("CustSID"), ACustSID);
    FExtraAddresses.Open();
    while (!FExtraAddresses.Eof()) {
      const TRPro9Query& q = FExtraAddresses;
      result.push_back(std::make_unique<TRPro9CustAddress>(
          ACustSID, q.FieldByName(QStringLiteral("ADDRESS1")).AsString(),
          q.FieldByName(QStringLiteral("ADDRESS2")).AsString(), q.FieldByName(QStringLiteral("ADDRESS3")).AsString(),
          q.FieldByName(QStringLiteral("ADDRESS4")).AsString(), q.FieldByName(QStringLiteral("ADDRESS5")).AsString(),
          q.FieldByName(QStringLiteral("ADDRESS6")).AsString(), q.FieldByName(QStringLiteral("ZIP")).AsString(),
          QString(), QString(), QString(), q.FieldByName(QStringLiteral("ADDR_NO")).AsInteger(),
          q.FieldByName(QStringLiteral("SHIPPING")).AsInteger()));
      FExtraAddresses.Next();
    }
    FExtraAddresses.Close();
  } catch (const std::exception& e) {
    lookupFailed(FExtraAddresses, e);
  }
  return result;
}

std::unique_ptr<TRPro9CustAddress> TdmRPro9DBCustomer::GetCustAddress(const QString& CustSID, int AddrNo) {
  // Without a customer there is no address (and no query: an empty id is no number).
  if (CustSID.isEmpty()) return nullptr;
  RequireConnection();
  std::unique_ptr<TRPro9CustAddress> result;
  try {
    FOneAddress.SetParamString(QStringLiteral("CustSID"), CustSID);
    FOneAddress.SetParamInteger(QStringLiteral("AddrNo"), AddrNo);
    FOneAddress.Open();
    // Only the first row is used and a missing address leaves result null; the shipping flag is
    // always 0 here.
    if (!FOneAddress.Eof()) {
      const TRPro9Query& q = FOneAddress;
      result = std::make_unique<TRPro9CustAddress>(
          CustSID, q.FieldByName(QStringLiteral("ADDRESS1")).AsString(),
          q.FieldByName(QStringLiteral("ADDRESS2")).AsString(), q.FieldByName(QStringLiteral("ADDRESS3")).AsString(),
          q.FieldByName(QStringLiteral("ADDRESS4")).AsString(), q.FieldByName(QStringLiteral("ADDRESS5")).AsString(),
          q.FieldByName(QStringLiteral("ADDRESS6")).AsString(), q.FieldByName(QStringLiteral("ZIP")).AsString(),
          q.FieldByName(QStringLiteral("PHONE1")).AsString(), q.FieldByName(QStringLiteral("PHONE2")).AsString(),
          q.FieldByName(QStringLiteral("EMAIL_ADDR")).AsString(), q.FieldByName(QStringLiteral("ADDR_NO")).AsInteger(),
          0);
    }
    FOneAddress.Close();
  } catch (const std::exception& e) {
    lookupFailed(FOneAddress, e);
  }
  return result;
}

QString TdmRPro9DBCustomer::ManyAddressesSQL() {
  QStringList placeholders;
  // The IN list always holds kAddressBatchSize placeholders, so the statement text stays the same
  // for every batch and is prepared once.
  for (int i = 0; i < kAddressBatchSize; ++i) placeholders << QStringLiteral(":CustSID%1").arg(i);
  return QStringLiteral(
             "SELECT to_char(a.CUST_SID) as CUST_SID, a.ADDR_NO, a.ADDRESS1, a.ADDRESS2, a.ADDRESS3, a.ADDRESS4,\n"
             "       a.ADDRESS5, a.ADDRESS6, a.ZIP, a.PHONE1, a.PHONE2, a.EMAIL_ADDR\n"
             "  FROM CUST_ADDRESS_V a\n"
             " WHERE a.ADDR_NO = :AddrNo AND a.CUST_SID IN (%1)")
      .arg(placeholders.join(QStringLiteral(", ")));
}

TRPro9CustAddressMap TdmRPro9DBCustomer::GetCustAddresses(const QStringList& CustSIDs, int AddrNo) {
  TRPro9CustAddressMap result;
  QStringList wanted;
  QSet<QString> seen;
  // Empty ids are dropped and duplicates kept once, in first-seen order, so no id takes two slots
  // of a batch.
  for (const QString& sid : CustSIDs)
    if (!sid.isEmpty() && !seen.contains(sid)) {
      seen.insert(sid);
      wanted << sid;
    }
  if (wanted.isEmpty()) return result;
  RequireConnection();
  try {
    for (qsizetype from = 0; from < wanted.size(); from += kAddressBatchSize) {
      // With a batch size of 100, 250 ids give three opens; the last binds its 50 ids and fills
      // the other 50 slots with its first id. batch.first() is safe because a batch is never
      // empty.
      const QStringList batch = wanted.mid(from, kAddressBatchSize);
      // Unused slots repeat a customer of the batch: one prepared statement serves all.
      for (int i = 0; i < kAddressBatchSize; ++i)
        FManyAddresses.SetParamString(FBatchParamNames[i], batch.value(i, batch.first()));
      FManyAddresses.SetParamInteger(QStringLiteral("AddrNo"), AddrNo);
      FManyAddresses.Open();
      // A batch without rows is closed and skipped; its customers are then simply absent from the
      // map.
      if (FManyAddresses.Eof()) {
        FManyAddresses.Close();
        continue;
      }
      // The columns are found by name once per batch, not for every value.
      const TRPro9Query& q = FManyAddresses;
      std::vector<TRPro9Field> columns;
      for (const char* name : {"CUST_SID", "ADDRESS1", "ADDRESS2", "ADDRESS3", "ADDRESS4", "ADDRESS5", "ADDRESS6",
                               "ZIP", "PHONE1", "PHONE2", "EMAIL_ADDR", "ADDR_NO"})
        columns.push_back(q.FieldByName(QLatin1String(name)));
      for (; !FManyAddresses.Eof(); FManyAddresses.Next()) {
        const QString sid = columns[0].AsString();
        // When a customer has several rows for this AddrNo, the first one read is kept.
        if (result.count(sid)) continue;
        result.emplace(
            sid, std::make_unique<TRPro9CustAddress>(
                     sid, columns[1].AsString(), columns[2].AsString(), columns[3].AsString(), columns[4].AsString(),
                     columns[5].AsString(), columns[6].AsString(), columns[7].AsString(), columns[8].AsString(),
                     columns[9].AsString(), columns[10].AsString(), columns[11].AsInteger(), 0));
      }
      FManyAddresses.Close();
    }
  } catch (const std::exception& e) {
    lookupFailed(FManyAddresses, e);
  }
  return result;
}

TRPro9CustAddress* TdmRPro9DBCustomer::GetFirstAddressType(const TRPro9CustAddressList* CustAddrList, int AddrType) {
  // Returns the first address whose IsShipping equals AddrType, otherwise the first address of the
  // list; null comes only from a null or empty list.
  if (!CustAddrList || CustAddrList->empty()) return nullptr;
  for (const auto& address : *CustAddrList)
    if (address->IsShipping == AddrType) return address.get();
  return CustAddrList->front().get();
}

std::unique_ptr<TRPro9Customer> TdmRPro9DBCustomer::GetCustDetails(const QString& CustSID) {
  if (CustSID.isEmpty()) return nullptr;
  RequireConnection();
  std::unique_ptr<TRPro9Customer> customer;
  try {
    // Closed first so the parameters are rebound on a query that is not left open from an earlier
    // call.
    FCustDetails.Close();
    FCustDetails.SetParamInteger(QStringLiteral("CurrSbsNo"), FRPro9DB->RPro9DBSettings()->SBSNum());
    FCustDetails.SetParamString(QStringLiteral("CustSID"), CustSID);
    FCustDetails.Open();
    if (!FCustDetails.Eof()) {
      const TRPro9Query& q = FCustDetails;
      customer = std::make_unique<TRPro9Customer>(CustSID, q.FieldByName(QStringLiteral("CUST_ID")).AsLargeInt(),
                                                  q.FieldByName(QStringLiteral("FIRST_NAME")).AsString(),
                                                  q.FieldByName(QStringLiteral("LAST_NAME")).AsString(),
                                                  q.FieldByName(QStringLiteral("COMPANY_NAME")).AsString());
    }
    FCustDetails.Close();
  } catch (const std::exception& e) {
    lookupFailed(FCustDetails, e);
  }
  // The address is read only after the details query has been closed, and only when a customer was
  // found; a missing address leaves it null.
  if (customer) customer->Address = GetCustAddress(CustSID, 1);
  return customer;
}

std::unique_ptr<TRPro9Customer> TdmRPro9DBCustomer::GetCustFromEmail(const QString& EmailLookup) {
  // UPPER on both sides matches the email without case, among active customers of the current
  // subsidiary only; when several share the email, only the first row returned is used.
  RequireConnection();
  std::unique_ptr<TRPro9Customer> customer;
  try {
    FCustFromEmail.Close();
    FCustFromEmail.SetParamInteger(QStringLiteral("CurrSbsNo"), FRPro9DB->RPro9DBSettings()->SBSNum());
    FCustFromEmail.SetParamString(QStringLiteral("CustEmail"), EmailLookup);
    FCustFromEmail.Open();
    if (!FCustFromEmail.Eof()) {
      const TRPro9Query& q = FCustFromEmail;
      customer = std::make_unique<TRPro9Customer>(
          q.FieldByName(QStringLiteral("CUST_SID")).AsString(), q.FieldByName(QStringLiteral("CUST_ID")).AsLargeInt(),
          q.FieldByName(QStringLiteral("FIRST_NAME")).AsString(), q.FieldByName(QStringLiteral("LAST_NAME")).AsString(),
          q.FieldByName(QStringLiteral("COMPANY_NAME")).AsString());
      customer->LastSaleDate = q.FieldByName(QStringLiteral("LST_SALE_DATE")).AsDateTime();
    }
    FCustFromEmail.Close();
  } catch (const std::exception& e) {
    lookupFailed(FCustFromEmail, e);
  }
  return customer;
}
