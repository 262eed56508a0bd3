/*
 * Runs the small reference lookups on the Retail Pro 9 database, each through one long-lived
 * TRPro9Query whose statement is fixed in the constructor and uses named parameters. SetRPro9DB
 * binds every query to the connection module and caches the subsidiary's currency. Each lookup
 * then calls RequireConnection, binds the subsidiary number from the module's settings along with
 * its own parameters, and reads the rows through Walk, which closes the query whether the read
 * succeeds or fails. FirstInteger and FirstText reduce a result to the first row's value. The
 * Setup methods prepare a statement for repeated calls and need a module that already reports
 * itself connected.
 */
#include "rpro9/udmRPro9DBUtils.h"

#include "rpro9/udmRPro9DBAccess.h"

namespace {

// Thrown by RequireConnection when no connection module has been assigned.
const QString kNotConnected = QStringLiteral("Retail Pro 9 Database not connected.");

// Ends with "AND " so that one column condition can be appended. For example, FItemSIDByALU
// becomes "... ACTIVE = 1 AND ALU = :ALU". The parameter is spelled CurrSBSNo here, and the three
// item lookups must bind exactly that name.
const QString kItemSIDSelect = QStringLiteral(
    "SELECT TO_CHAR(ITEM_SID) as ITEM_SID FROM INVENTORY_V WHERE SBS_NO = :CurrSBSNo AND ACTIVE = 1 AND ");

// The INVENTORY_V columns an item can be found by; the caller names one, never writes SQL.
const QStringList kItemKeyColumns = {
    QStringLiteral("ALU"),          QStringLiteral("UPC"),          QStringLiteral("ITEM_NO"),
    QStringLiteral("DESCRIPTION1"), QStringLiteral("DESCRIPTION2"), QStringLiteral("DESCRIPTION3"),
    QStringLiteral("DESCRIPTION4"), QStringLiteral("DCS_CODE"),     QStringLiteral("VEND_CODE"),
    QStringLiteral("SIZ"),          QStringLiteral("ATTR")};

// Read a named column of the query's current row, so they are valid only while the query is
// positioned on a row, as inside a Walk callback.
QString Text(const TRPro9Query& q, const char* name) { return q.FieldByName(QLatin1String(name)).AsString(); }
int Integer(const TRPro9Query& q, const char* name) { return q.FieldByName(QLatin1String(name)).AsInteger(); }

}  // namespace

// Every statement except FItemSID's is fixed here. FItemSID gets its text on each GetItemSID call
// because the key column varies.
TdmRPro9DBUtils::TdmRPro9DBUtils()
    : FCurrency(
          QStringLiteral("SELECT CURRENCY_NAME, CURRENCY_ID\n"
                         "  FROM CURRENCY_V\n"
                         " WHERE CURRENCY_ID = (SELECT CURRENCY_ID FROM SUBSIDIARY_V WHERE SBS_NO = :CurrSbsNo)")),
      FUDFNames(QStringLiteral("SELECT DISTINCT udf_no, udf_name\n"
                               "  FROM UDF_V\n"
                               " WHERE SBS_No = :SBSNum AND UDF_TYPE = :UdfType\n"
                               " ORDER BY UDF_NO")),
      FStores(QStringLiteral("SELECT store_no, store_code, glob_store_code, store_name, address1, address2, address3,\n"
                             "       address4, address5, address6, zip, phone1, phone2, active, region_name\n"
                             "  FROM store_v\n"
                             " WHERE sbs_no = :CurrSbsNo AND store_no < 250\n"
                             " ORDER BY store_no")),
      FPriceLevels(QStringLiteral("SELECT price_lvl, price_lvl_name\n"
                                  "  FROM price_level_v\n"
                                  " WHERE sbs_no = :CurrSbsNo AND active = 1\n"
                                  " ORDER BY price_lvl")),
      FPriceLevelFromName(
          QStringLiteral("SELECT price_lvl\n"
                         "  FROM price_level_v\n"
                         " WHERE sbs_no = :CurrSbsNo AND active = 1 AND price_lvl_name = :PriceLevelName")),
      FTenderTypes(QStringLiteral("SELECT TENDER_TYPE, TENDER_NAME FROM POS_TENDER_V WHERE SBS_NO = :CurrSbsNo")),
      FTenderTypeFromName(QStringLiteral("SELECT TENDER_TYPE FROM POS_TENDER_V\n"
                                         " WHERE SBS_NO = :CurrSbsNo AND TENDER_NAME = :TenderType")),
      FCreditCards(QStringLiteral("SELECT CRD_NAME, CRD_TYPE, PROC_CRD_NAME\n"
                                  "  FROM CREDIT_CARD_V\n"
                                  " WHERE SBS_NO = :CurrSbsNo AND ACTIVE = 1\n"
                                  " ORDER BY CRD_NAME")),
      FUsers(QStringLiteral("SELECT e.EMPL_ID, e.EMPL_NAME as USER_NAME, e.RPro_FULL_Name\n"
                            "  FROM EMPLOYEE_V e\n"
                            "  JOIN EMP_SUBSIDIARY_V es ON es.EMPL_ID = e.EMPL_ID\n"
                            " WHERE es.SBS_NO = :CurrSbsNo")),
      FTaxAreas(QStringLiteral("SELECT TAX_Area_ID, TAX_Area_Name FROM TAX_AREA_V WHERE SBS_NO = :CurrSbsNo")),
      FTaxAreaIDFromName(QStringLiteral("SELECT TAX_AREA_ID FROM TAX_AREA_V\n"
                                        " WHERE SBS_NO = :CurrSbsNo AND ACTIVE = 1 AND TAX_AREA_NAME = :TaxAreaName")),
      FSysPref(QStringLiteral("SELECT PREF_VALUE FROM SBS_PREF_VAL_V WHERE SBS_NO = :CurrSbsNo AND PREF_ID = 803")),
      // Not narrowed to a field type: field numbers mean the same in every type here.
      FUDFValues(QStringLiteral("SELECT DISTINCT v.UDF_Value\n"
                                "  FROM UDF_VAL_V v\n"
                                "  JOIN UDF_V u ON u.UDF_ID = v.UDF_ID\n"
                                " WHERE u.SBS_NO = :CurrSbsNo AND u.UDF_No = :UDF_ID AND v.ACTIVE = 1\n"
                                " ORDER BY v.UDF_Value")),
      FPOSFlagValues(QStringLiteral("SELECT DISTINCT v.UDF_VAL_ID, v.UDF_Value\n"
                                    "  FROM UDF_VAL_V v\n"
                                    "  JOIN UDF_V u ON u.UDF_ID = v.UDF_ID\n"
                                    " WHERE u.SBS_NO = :CurrSbsNo AND u.UDF_No = :UDF_ID AND u.UDF_TYPE = 4\n"
                                    "   AND v.ACTIVE = 1 AND v.UDF_Value NOT IN ('Last Flag', 'No Flag')\n"
                                    " ORDER BY v.UDF_VAL_ID")),
      FItemSIDByALU(kItemSIDSelect + QStringLiteral("ALU = :ALU")),
      FItemSIDByUPC(kItemSIDSelect + QStringLiteral("UPC = :UPC")),
      FItemCostAndPrice(
          QStringLiteral("SELECT i.cost, p.price\n"
                         "  FROM inventory_v i\n"
                         "  LEFT JOIN invn_sbs_price_v p ON p.item_sid = i.item_sid AND p.sbs_no = i.sbs_no\n"
                         "                              AND p.price_lvl = :PriceLevel\n"
                         " WHERE i.sbs_no = :CurrSbsNo AND i.item_sid = :ItemSID")) {}

TdmRPro9DBUtils::~TdmRPro9DBUtils() = default;

// Dereferences the module and its settings without checks. Every lookup therefore calls
// RequireConnection first, which rejects a missing module and connects.
int TdmRPro9DBUtils::SbsNo() const { return FRPro9DB->RPro9DBSettings()->SBSNum(); }

// A null value is also passed to all eighteen queries, which unbinds them. The currency step below
// is then skipped.
void TdmRPro9DBUtils::SetRPro9DB(TdmRPro9DBAccess* value) {
  FRPro9DB = value;
  for (TRPro9Query* query :
       {&FCurrency, &FUDFNames, &FStores, &FPriceLevels, &FPriceLevelFromName, &FTenderTypes, &FTenderTypeFromName,
        &FCreditCards, &FUsers, &FTaxAreas, &FTaxAreaIDFromName, &FSysPref, &FUDFValues, &FPOSFlagValues, &FItemSID,
        &FItemSIDByALU, &FItemSIDByUPC, &FItemCostAndPrice})
    query->SetConnection(value);
  // Does not connect by itself. With an unconnected module, the currency ID and name keep their
  // previous values (0 and empty on a fresh module) until the module is assigned again while
  // connected.
  if (!FRPro9DB || !FRPro9DB->TestConnected()) return;
  FCurrency.Close();
  FCurrency.SetParamInteger(QStringLiteral("CurrSbsNo"), SbsNo());
  FCurrency.Open();
  // With no currency row, the cached values are left as they were.
  if (!FCurrency.Eof()) {
    FCurrentCurrencyID = Integer(FCurrency, "CURRENCY_ID");
    FCurrentCurrencyName = Text(FCurrency, "CURRENCY_NAME");
  }
  FCurrency.Close();
}

// Runs before each lookup. Whether Connect opens a new connection or keeps the existing one is up
// to the module.
void TdmRPro9DBUtils::RequireConnection() {
  if (!FRPro9DB) throw ERPro9DBError(kNotConnected);
  FRPro9DB->Connect();
}

// Closing on both paths lets the next call reopen the same shared query. The bare rethrow keeps
// the original exception type, such as ERPro9DBError.
void TdmRPro9DBUtils::Walk(TRPro9Query& query, const std::function<void(const TRPro9Query&)>& row) {
  try {
    query.Open();
    while (!query.Eof()) {
      row(query);
      query.Next();
    }
    query.Close();
  } catch (...) {
    query.Close();
    throw;
  }
}

// Walks every row but keeps only the first value, so when two rows match, the first row returned
// wins. No rows gives an empty optional.
std::optional<int> TdmRPro9DBUtils::FirstInteger(TRPro9Query& query, const char* column) {
  std::optional<int> value;
  Walk(query, [&](const TRPro9Query& q) {
    if (!value) value = Integer(q, column);
  });
  return value;
}

std::optional<QString> TdmRPro9DBUtils::FirstText(TRPro9Query& query, const char* column) {
  std::optional<QString> value;
  Walk(query, [&](const TRPro9Query& q) {
    if (!value) value = Text(q, column);
  });
  return value;
}

// Worked example: for type 1, UDF_NO 9 named Loyalty gives "AUX 1 (Loyalty)" and an unnamed UDF_NO
// 3 gives "UDF 3". For type 3, UDF_NO 7 gives "AUX 1".
QStringList TdmRPro9DBUtils::GetUDFNames(int UdfType) {
  RequireConnection();
  QStringList names;
  FUDFNames.SetParamInteger(QStringLiteral("SBSNum"), SbsNo());
  FUDFNames.SetParamInteger(QStringLiteral("UdfType"), UdfType);
  Walk(FUDFNames, [&](const TRPro9Query& q) {
    const int number = Integer(q, "UDF_NO");
    const TRPro9Field name = q.FieldByName(QStringLiteral("UDF_NAME"));
    // Types other than 1 and 3 take the name exactly as stored, even when it is empty.
    if (UdfType != 1 && UdfType != 3) {
      names << name.AsString();
      return;
    }
    const int udfCount = UdfType == 1 ? 8 : 6;  // customers have 8 UDF fields, items 6; AUX follow
    QString entry =
        number <= udfCount ? QStringLiteral("UDF %1").arg(number) : QStringLiteral("AUX %1").arg(number - udfCount);
    // An empty name counts as none, as Oracle stores it.
    if (!name.IsNull() && !name.AsString().isEmpty())
      entry += QStringLiteral(" (") + name.AsString() + QLatin1Char(')');
    // One entry per row, so the list follows the query's UDF_NO order.
    names << entry;
  });
  return names;
}

// Rows come in store number order. IsActive is true only when ACTIVE is exactly 1.
std::vector<TRPro9Store> TdmRPro9DBUtils::GetStoreList() {
  RequireConnection();
  std::vector<TRPro9Store> stores;
  FStores.SetParamInteger(QStringLiteral("CurrSbsNo"), SbsNo());
  Walk(FStores, [&](const TRPro9Query& q) {
    TRPro9Store store;
    store.StoreNumber = Integer(q, "STORE_NO");
    store.StoreName = Text(q, "STORE_NAME");
    store.StoreCode = Text(q, "STORE_CODE");
    store.IsActive = Integer(q, "ACTIVE") == 1;
    store.GlobalStoreCode = Text(q, "GLOB_STORE_CODE");
    store.Address1 = Text(q, "ADDRESS1");
    store.Address2 = Text(q, "ADDRESS2");
    store.Address3 = Text(q, "ADDRESS3");
    store.Address4 = Text(q, "ADDRESS4");
    store.Address5 = Text(q, "ADDRESS5");
    store.Address6 = Text(q, "ADDRESS6");
    store.Zip = Text(q, "ZIP");
    store.Phone1 = Text(q, "PHONE1");
    store.Phone2 = Text(q, "PHONE2");
    store.RegionName = Text(q, "REGION_NAME");
    stores.push_back(store);
  });
  return stores;
}

// QMap::insert replaces an existing key. A store code that appears twice therefore maps to the
// last row, which is the higher store number because FStores is sorted by store_no.
QMap<QString, int> TdmRPro9DBUtils::GetStoreNumsByCode() {
  RequireConnection();
  QMap<QString, int> result;
  FStores.SetParamInteger(QStringLiteral("CurrSbsNo"), SbsNo());
  Walk(FStores, [&](const TRPro9Query& q) { result.insert(Text(q, "STORE_CODE"), Integer(q, "STORE_NO")); });
  return result;
}

// Shares FPriceLevels with GetPriceLevelNames. Keyed by level number, the map holds the active
// levels in ascending order.
QMap<int, QString> TdmRPro9DBUtils::GetPriceLevels() {
  RequireConnection();
  QMap<int, QString> result;
  FPriceLevels.SetParamInteger(QStringLiteral("CurrSbsNo"), SbsNo());
  Walk(FPriceLevels, [&](const TRPro9Query& q) { result.insert(Integer(q, "PRICE_LVL"), Text(q, "PRICE_LVL_NAME")); });
  return result;
}

// A name shared by two active levels maps to the higher level number, because rows arrive sorted
// by price_lvl and a later insert replaces an earlier one.
QMap<QString, int> TdmRPro9DBUtils::GetPriceLevelNames() {
  RequireConnection();
  QMap<QString, int> result;
  FPriceLevels.SetParamInteger(QStringLiteral("CurrSbsNo"), SbsNo());
  Walk(FPriceLevels, [&](const TRPro9Query& q) { result.insert(Text(q, "PRICE_LVL_NAME"), Integer(q, "PRICE_LVL")); });
  return result;
}

// The tender query has no ORDER BY. If two tenders share a name, which type wins depends on the
// order in which the database returns the rows.
QMap<QString, int> TdmRPro9DBUtils::GetTenderTypes() {
  RequireConnection();
  QMap<QString, int> result;
  FTenderTypes.SetParamInteger(QStringLiteral("CurrSbsNo"), SbsNo());
  Walk(FTenderTypes, [&](const TRPro9Query& q) { result.insert(Text(q, "TENDER_NAME"), Integer(q, "TENDER_TYPE")); });
  return result;
}

// Only active cards are included, sorted by name. A duplicated card name keeps the type of its
// last row.
QMap<QString, int> TdmRPro9DBUtils::GetCreditCardTypes() {
  RequireConnection();
  QMap<QString, int> result;
  FCreditCards.SetParamInteger(QStringLiteral("CurrSbsNo"), SbsNo());
  Walk(FCreditCards, [&](const TRPro9Query& q) { result.insert(Text(q, "CRD_NAME"), Integer(q, "CRD_TYPE")); });
  return result;
}

// Maps each active card name to PROC_CRD_NAME from the same FCreditCards rows.
QMap<QString, QString> TdmRPro9DBUtils::GetCreditCardNames() {
  RequireConnection();
  QMap<QString, QString> result;
  FCreditCards.SetParamInteger(QStringLiteral("CurrSbsNo"), SbsNo());
  Walk(FCreditCards, [&](const TRPro9Query& q) { result.insert(Text(q, "CRD_NAME"), Text(q, "PROC_CRD_NAME")); });
  return result;
}

// The name must match exactly, and only active levels of the subsidiary are searched.
std::optional<int> TdmRPro9DBUtils::GetPriceLevelFromName(const QString& ALevel) {
  RequireConnection();
  FPriceLevelFromName.SetParamInteger(QStringLiteral("CurrSbsNo"), SbsNo());
  FPriceLevelFromName.SetParamString(QStringLiteral("PriceLevelName"), ALevel);
  return FirstInteger(FPriceLevelFromName, "PRICE_LVL");
}

std::optional<int> TdmRPro9DBUtils::GetTenderTypeFromName(const QString& ATenderType) {
  RequireConnection();
  FTenderTypeFromName.SetParamInteger(QStringLiteral("CurrSbsNo"), SbsNo());
  FTenderTypeFromName.SetParamString(QStringLiteral("TenderType"), ATenderType);
  return FirstInteger(FTenderTypeFromName, "TENDER_TYPE");
}

// Only employees linked to the subsidiary through EMP_SUBSIDIARY_V are returned. The login name
// comes through the USER_NAME alias.
std::vector<TRPro9User> TdmRPro9DBUtils::GetUsers() {
  RequireConnection();
  std::vector<TRPro9User> users;
  FUsers.SetParamInteger(QStringLiteral("CurrSbsNo"), SbsNo());
  Walk(FUsers, [&](const TRPro9Query& q) {
    users.push_back({Integer(q, "EMPL_ID"), Text(q, "USER_NAME"), Text(q, "RPRO_FULL_NAME")});
  });
  return users;
}

std::vector<TRPro9TaxArea> TdmRPro9DBUtils::GetTaxAreas() {
  RequireConnection();
  std::vector<TRPro9TaxArea> areas;
  FTaxAreas.SetParamInteger(QStringLiteral("CurrSbsNo"), SbsNo());
  Walk(FTaxAreas, [&](const TRPro9Query& q) {
    areas.push_back({Integer(q, "TAX_AREA_ID"), Text(q, "TAX_AREA_NAME")});
  });
  return areas;
}

// Matches only active tax areas by their exact name.
std::optional<int> TdmRPro9DBUtils::GetTaxAreaIDFromName(const QString& TaxAreaNameLookup) {
  RequireConnection();
  FTaxAreaIDFromName.SetParamInteger(QStringLiteral("CurrSbsNo"), SbsNo());
  FTaxAreaIDFromName.SetParamString(QStringLiteral("TaxAreaName"), TaxAreaNameLookup);
  return FirstInteger(FTaxAreaIDFromName, "TAX_AREA_ID");
}

// Returns the subsidiary's value of preference 803, or nothing when no such row exists.
std::optional<int> TdmRPro9DBUtils::GetSysPrefTaxMethodID() {
  RequireConnection();
  FSysPref.SetParamInteger(QStringLiteral("CurrSbsNo"), SbsNo());
  return FirstInteger(FSysPref, "PREF_VALUE");
}

// udfNo is bound to the UDF_ID parameter, but the statement compares it with UDF_No, the field
// number. The values come back distinct, active only and sorted.
QStringList TdmRPro9DBUtils::UdfValues(int udfNo) {
  RequireConnection();
  QStringList values;
  FUDFValues.SetParamInteger(QStringLiteral("CurrSbsNo"), SbsNo());
  FUDFValues.SetParamInteger(QStringLiteral("UDF_ID"), udfNo);
  Walk(FUDFValues, [&](const TRPro9Query& q) { values << Text(q, "UDF_VALUE"); });
  return values;
}

// An out-of-range number returns an empty list without connecting. For example, GetValuesForUDF(0)
// touches no database.
QStringList TdmRPro9DBUtils::GetValuesForUDF(int UDFNum) {
  return UDFNum >= 1 && UDFNum <= 6 ? UdfValues(UDFNum) : QStringList();
}

// AUX fields follow the six UDF fields. GetValuesForAUX(2) reads field 8, while AuxNum 9 gives an
// empty list.
QStringList TdmRPro9DBUtils::GetValuesForAUX(int AuxNum) {
  return AuxNum >= 1 && AuxNum <= 8 ? UdfValues(AuxNum + 6) : QStringList();
}

// The range is checked before connecting, so a bad number throws EProgrammingError even without a
// database. The flag number is read as a field number of type 4.
QStringList TdmRPro9DBUtils::GetPOSFlagValues(int POSFlagNum) {
  if (POSFlagNum < 1 || POSFlagNum > 3)
    throw EProgrammingError(QStringLiteral("dmRPro9DBUtils.GetPOSFlagValues: POSFlagNum parameter should in [1..3]"));
  RequireConnection();
  QStringList values;
  FPOSFlagValues.SetParamInteger(QStringLiteral("CurrSbsNo"), SbsNo());
  FPOSFlagValues.SetParamInteger(QStringLiteral("UDF_ID"), POSFlagNum);
  Walk(FPOSFlagValues, [&](const TRPro9Query& q) { values << Text(q, "UDF_VALUE"); });
  return values;
}

// Trims and uppercases the name before checking it against the allowed list, so " upc " becomes
// "UPC = :KeyValue". Only this checked name enters the SQL text, and the value is always bound.
// The error message quotes the caller's original spelling.
std::optional<QString> TdmRPro9DBUtils::GetItemSID(const QString& ColumnName, const QString& Value) {
  const QString column = ColumnName.trimmed().toUpper();
  if (!kItemKeyColumns.contains(column))
    throw EProgrammingError(QStringLiteral("dmRPro9DBUtils.GetItemSID: items cannot be found by %1").arg(ColumnName));
  RequireConnection();
  FItemSID.SetSQLText(kItemSIDSelect + column + QStringLiteral(" = :KeyValue"));
  FItemSID.SetParamInteger(QStringLiteral("CurrSBSNo"), SbsNo());
  FItemSID.SetParamString(QStringLiteral("KeyValue"), Value);
  return FirstText(FItemSID, "ITEM_SID");
}

// Uses a fixed statement, so SetupItemSIDByALU can prepare it once for many calls. GetItemSIDByUPC
// works the same way.
std::optional<QString> TdmRPro9DBUtils::GetItemSIDByALU(const QString& ALU) {
  RequireConnection();
  FItemSIDByALU.SetParamInteger(QStringLiteral("CurrSBSNo"), SbsNo());
  FItemSIDByALU.SetParamString(QStringLiteral("ALU"), ALU);
  return FirstText(FItemSIDByALU, "ITEM_SID");
}

std::optional<QString> TdmRPro9DBUtils::GetItemSIDByUPC(const QString& UPC) {
  RequireConnection();
  FItemSIDByUPC.SetParamInteger(QStringLiteral("CurrSBSNo"), SbsNo());
  FItemSIDByUPC.SetParamString(QStringLiteral("UPC"), UPC);
  return FirstText(FItemSIDByUPC, "ITEM_SID");
}

// An empty id returns before connecting. The LEFT JOIN still gives a row for an item with no price
// at that level; PRICE then comes from a null column. Only the first row is kept.
std::optional<TRPro9CostAndPrice> TdmRPro9DBUtils::GetItemCostAndPrice(const QString& ItemSID, int PriceLevel) {
  if (ItemSID.isEmpty()) return std::nullopt;
  RequireConnection();
  FItemCostAndPrice.SetParamInteger(QStringLiteral("PriceLevel"), PriceLevel);
  FItemCostAndPrice.SetParamInteger(QStringLiteral("CurrSbsNo"), SbsNo());
  FItemCostAndPrice.SetParamString(QStringLiteral("ItemSID"), ItemSID);
  std::optional<TRPro9CostAndPrice> result;
  Walk(FItemCostAndPrice, [&](const TRPro9Query& q) {
    if (result) return;
    result = TRPro9CostAndPrice{q.FieldByName(QStringLiteral("COST")).AsFloat(),
                                q.FieldByName(QStringLiteral("PRICE")).AsFloat()};
  });
  return result;
}

// Checks TestConnected instead of calling RequireConnection, so it never connects by itself. The
// caller must connect first. Parameters are bound later by each lookup.
void TdmRPro9DBUtils::Setup(TRPro9Query& query, const QString& operation) {
  if (!FRPro9DB || !FRPro9DB->TestConnected())
    throw ERPro9DBError(operation + QStringLiteral(": Did not setup RPro9DB"));
  query.Prepare();
}

void TdmRPro9DBUtils::SetupItemSIDByALU() { Setup(FItemSIDByALU, QStringLiteral("SetupItemSIDByALU")); }
void TdmRPro9DBUtils::SetupItemSIDByUPC() { Setup(FItemSIDByUPC, QStringLiteral("SetupItemSIDByUPC")); }
void TdmRPro9DBUtils::SetupItemCostAndPrice() { Setup(FItemCostAndPrice, QStringLiteral("SetupItemCostAndPrice")); }
void TdmRPro9DBUtils::SetupPriceLevelFromName() {
  Setup(FPriceLevelFromName, QStringLiteral("SetupPriceLevelFromName"));
}
