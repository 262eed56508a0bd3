// The mapping and filter options of the two exports, each kept in its own class section
// ("CustomerExportOptions", "SalesExportOptions") under the property names.
#pragma once

#include "framework/uConfigIniPersist.h"

class TVavozerizezCustomerExportSettings : public TIniPersistConfigSettings {
public:
  // The section only satisfies the load and save check; the keys live in the class section.
  explicit TVavozerizezCustomerExportSettings(const QString& ASection = QString())
      : TIniPersistConfigSettings(ASection.isEmpty() ? QStringLiteral("dummy") : ASection) {}

  bool RequireActive = true;
  bool RequireEmail = false;
  QString Address1Field;
  QString Address2Field;
  QString Address3Field;
  QString CityField;
  QString StateField;
  QString MainPhoneField;
  QString CellPhoneField;
  QString BirthdayField;
  QString AnniversaryField;
  QString PreferredAssocCodeField;
  QString PreferredAssocNameField;
  QString SecondaryAssocCodeField;
  QString SecondaryAssocNameField;
  bool ExportAllAddresses = false;
  bool VelquistDates = false;

  const TIniClassDecl& IniDeclaration() const override;
};

class TVavozerizezSalesExportSettings : public TIniPersistConfigSettings {
public:
  explicit TVavozerizezSalesExportSettings(const QString& ASection = QString())
      : TIniPersistConfigSettings(ASection.isEmpty() ? QStringLiteral("dummy") : ASection) {}

  QString SKUField;
  QString AssocCodeField;
  QString AssocNameField;
  QString CashierCodeField;
  QString CashierNameField;
  QString StyleDescField;
  QString ClassDescField;
  QString VendorNameField;
  bool ExcludeReturns = false;
  bool UseBillToAddress = true;
  QString Address1Field;
  QString Address2Field;
  QString Address3Field;
  QString CityField;
  QString StateField;

  const TIniClassDecl& IniDeclaration() const override;
};
