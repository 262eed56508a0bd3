// Small reference lookups on the Retail Pro 9 database: the display names of user-defined
// fields (which the export pages offer and the export runs match), stores, users, tax
// areas, price levels, tenders, credit cards, inventory ids and prices.
#pragma once

#include "rpro9/uRPro9Query.h"
#include "rpro9/uRPro9RefData.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class TdmRPro9DBAccess;

class TdmRPro9DBUtils {
public:
  TdmRPro9DBUtils();
  ~TdmRPro9DBUtils();
  TdmRPro9DBUtils(const TdmRPro9DBUtils&) = delete;
  TdmRPro9DBUtils& operator=(const TdmRPro9DBUtils&) = delete;

  // Binds every lookup to the connection module (not owned; it must outlive this module),
  // then loads the subsidiary's currency when the database can be reached. An error of
  // that query is thrown (ERPro9DBError) to the code that assigned the module.
  TdmRPro9DBAccess* RPro9DB() const { return FRPro9DB; }
  void SetRPro9DB(TdmRPro9DBAccess* value);

  int CurrentCurrencyID() const { return FCurrentCurrencyID; }
  const QString& CurrentCurrencyName() const { return FCurrentCurrencyName; }

  // How every lookup reports: a database that cannot be reached, a missing connection
  // module or a failing query throws ERPro9DBError with the reason, so a run never goes
  // on with data it could not read. A lookup that finds nothing gives its empty value: an
  // empty optional for a single value, an empty list or map for a list.

  // The display names of the user-defined fields of a type in UDF number order: for type 1
  // (customers) "UDF 1" to "UDF 8" then "AUX 1" on, for type 3 (items) "UDF 1" to "UDF 6"
  // then "AUX 1" on, each followed by " (name)" when the field has a name; for other types
  // the name alone.
  QStringList GetUDFNames(int UdfType);

  // The remaining lookups, all for the subsidiary of the settings.
  std::vector<TRPro9Store> GetStoreList();
  QMap<QString, int> GetStoreNumsByCode();
  QMap<int, QString> GetPriceLevels();
  QMap<QString, int> GetPriceLevelNames();
  QMap<QString, int> GetTenderTypes();
  QMap<QString, int> GetCreditCardTypes();
  QMap<QString, QString> GetCreditCardNames();
  std::optional<int> GetPriceLevelFromName(const QString& ALevel);
  std::optional<int> GetTenderTypeFromName(const QString& ATenderType);
  std::vector<TRPro9User> GetUsers();
  std::vector<TRPro9TaxArea> GetTaxAreas();
  std::optional<int> GetTaxAreaIDFromName(const QString& TaxAreaNameLookup);
  std::optional<int> GetSysPrefTaxMethodID();
  // The distinct active values of field UDFNum (1 to 6), or of AUX field AuxNum (1 to 8,
  // field number AuxNum + 6); empty for any other number.
  QStringList GetValuesForUDF(int UDFNum);
  QStringList GetValuesForAUX(int AuxNum);
  // POSFlagNum outside 1 to 3 throws EProgrammingError.
  QStringList GetPOSFlagValues(int POSFlagNum);
  // The id of the active item whose ColumnName (one of ALU, UPC, ITEM_NO, DESCRIPTION1 to
  // DESCRIPTION4, DCS_CODE, VEND_CODE, SIZ, ATTR) equals Value. The value is bound as a
  // parameter; any other column throws EProgrammingError.
  std::optional<QString> GetItemSID(const QString& ColumnName, const QString& Value);
  std::optional<QString> GetItemSIDByALU(const QString& ALU);
  std::optional<QString> GetItemSIDByUPC(const QString& UPC);
  // None when the item has no row (or no item id is given).
  std::optional<TRPro9CostAndPrice> GetItemCostAndPrice(const QString& ItemSID, int PriceLevel);
  // Prepare a lookup for repeated use; throw ERPro9DBError "<operation>: Did not setup
  // RPro9DB" without a usable connection.
  void SetupItemSIDByALU();
  void SetupItemSIDByUPC();
  void SetupItemCostAndPrice();
  void SetupPriceLevelFromName();

private:
  // Connects when needed; throws ERPro9DBError with the reason when that fails.
  void RequireConnection();
  // Opens the query with its parameters and calls row for each row; a failure closes the
  // query and is thrown on.
  void Walk(TRPro9Query& query, const std::function<void(const TRPro9Query&)>& row);
  std::optional<int> FirstInteger(TRPro9Query& query, const char* column);
  std::optional<QString> FirstText(TRPro9Query& query, const char* column);
  void Setup(TRPro9Query& query, const QString& operation);
  QStringList UdfValues(int udfNo);
  int SbsNo() const;

  TdmRPro9DBAccess* FRPro9DB = nullptr;
  int FCurrentCurrencyID = 0;
  QString FCurrentCurrencyName;

  TRPro9Query FCurrency;
  TRPro9Query FUDFNames;
  TRPro9Query FStores;
  TRPro9Query FPriceLevels;
  TRPro9Query FPriceLevelFromName;
  TRPro9Query FTenderTypes;
  TRPro9Query FTenderTypeFromName;
  TRPro9Query FCreditCards;
  TRPro9Query FUsers;
  TRPro9Query FTaxAreas;
  TRPro9Query FTaxAreaIDFromName;
  TRPro9Query FSysPref;
  TRPro9Query FUDFValues;
  TRPro9Query FPOSFlagValues;
  TRPro9Query FItemSID;
  TRPro9Query FItemSIDByALU;
  TRPro9Query FItemSIDByUPC;
  TRPro9Query FItemCostAndPrice;
};
