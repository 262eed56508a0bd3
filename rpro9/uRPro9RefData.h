// Plain values returned by the reference lookups: stores, users, tax areas, item prices.
#pragma once

#include <QString>

class TRPro9Store {
public:
  int StoreNumber = 0;
  QString StoreName;
  QString StoreCode;
  bool IsActive = false;  // ACTIVE = 1
  QString GlobalStoreCode;
  QString Address1;
  QString Address2;
  QString Address3;
  QString Address4;
  QString Address5;
  QString Address6;
  QString Zip;
  QString Phone1;
  QString Phone2;
  QString RegionName;
};

class TRPro9User {
public:
  int UserID = 0;    // EMPL_ID
  QString Username;  // EMPL_NAME
  QString FullName;  // RPRO_FULL_NAME
};

class TRPro9TaxArea {
public:
  int TaxAreaID = 0;
  QString TaxAreaName;
};

class TRPro9CostAndPrice {
public:
  double Cost = 0;
  double Price = 0;  // 0 when the item has no price at that level
};
