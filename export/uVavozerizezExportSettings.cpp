/*
 * Declares the INI layout of the two export option classes, each in its own class section,
 * "CustomerExportOptions" and "SalesExportOptions". Each declaration is built once, as a
 * function-local static, and returned by reference to every instance. A Property binds a key to a
 * member, and Default gives the text used when the key is absent. The address and phone entries
 * hold names that the exports resolve to address parts, and the UDF-based entries hold display
 * names looked up among the customer UDFs.
 */
#include "export/uVavozerizezExportSettings.h"

const TIniClassDecl& TVavozerizezCustomerExportSettings::IniDeclaration() const {
  using T = TVavozerizezCustomerExportSettings;
  // The address and phone fields default to names such as "Address 1" and "Phone 1".
  // BirthdayField, AnniversaryField, the four associate fields and ExportAllAddresses declare no
  // default.
  static const TIniClassDecl decl =
      TIniFields<T>(QStringLiteral("TVavozerizezCustomerExportSettings"))
          .ClassSection(QStringLiteral("CustomerExportOptions"))
          .Property(QStringLiteral("RequireActive"), &T::RequireActive).Default(QStringLiteral("True"))
          .Property(QStringLiteral("RequireEmail"), &T::RequireEmail).Default(QStringLiteral("False"))
          .Property(QStringLiteral("Address1Field"), &T::Address1Field).Default(QStringLiteral("Address 1"))
          .Property(QStringLiteral("Address2Field"), &T::Address2Field).Default(QStringLiteral("Address 2"))
          .Property(QStringLiteral("Address3Field"), &T::Address3Field).Default(QStringLiteral("Address 3"))
          .Property(QStringLiteral("CityField"), &T::CityField).Default(QStringLiteral("City from Address 4"))
          .Property(QStringLiteral("StateField"), &T::StateField).Default(QStringLiteral("State from Address 4"))
          .Property(QStringLiteral("MainPhoneField"), &T::MainPhoneField).Default(QStringLiteral("Phone 1"))
          .Property(QStringLiteral("CellPhoneField"), &T::CellPhoneField).Default(QStringLiteral("Phone 2"))
          .Property(QStringLiteral("BirthdayField"), &T::BirthdayField)
          .Property(QStringLiteral("AnniversaryField"), &T::AnniversaryField)
          .Property(QStringLiteral("PreferredAssocCodeField"), &T::PreferredAssocCodeField)
          .Property(QStringLiteral("PreferredAssocNameField"), &T::PreferredAssocNameField)
          .Property(QStringLiteral("SecondaryAssocCodeField"), &T::SecondaryAssocCodeField)
          .Property(QStringLiteral("SecondaryAssocNameField"), &T::SecondaryAssocNameField)
          .Property(QStringLiteral("ExportAllAddresses"), &T::ExportAllAddresses)
          .Property(QStringLiteral("VelquistDates"), &T::VelquistDates).Default(QStringLiteral("False"))
          .Build();
  return decl;
}

const TIniClassDecl& TVavozerizezSalesExportSettings::IniDeclaration() const {
  using T = TVavozerizezSalesExportSettings;
  // Every sales key declares a default: the item, associate, cashier, style, class and vendor
  // names, ExcludeReturns False, UseBillToAddress True, and the same five address defaults as the
  // customer options.
  static const TIniClassDecl decl =
      TIniFields<T>(QStringLiteral("TVavozerizezSalesExportSettings"))
          .ClassSection(QStringLiteral("SalesExportOptions"))
          .Property(QStringLiteral("SKUField"), &T::SKUField).Default(QStringLiteral("ALU"))
          .Property(QStringLiteral("AssocCodeField"), &T::AssocCodeField).Default(QStringLiteral("Associate1 Username"))
          .Property(QStringLiteral("AssocNameField"), &T::AssocNameField).Default(QStringLiteral("Associate1 Full Name"))
          .Property(QStringLiteral("CashierCodeField"), &T::CashierCodeField).Default(QStringLiteral("Cashier Username"))
          .Property(QStringLiteral("CashierNameField"), &T::CashierNameField).Default(QStringLiteral("Cashier Full Name"))
          .Property(QStringLiteral("StyleDescField"), &T::StyleDescField).Default(QStringLiteral("Description 1"))
          .Property(QStringLiteral("ClassDescField"), &T::ClassDescField).Default(QStringLiteral("DCS Name"))
          .Property(QStringLiteral("VendorNameField"), &T::VendorNameField).Default(QStringLiteral("Vendor Code"))
          .Property(QStringLiteral("ExcludeReturns"), &T::ExcludeReturns).Default(QStringLiteral("False"))
          .Property(QStringLiteral("UseBillToAddress"), &T::UseBillToAddress).Default(QStringLiteral("True"))
          .Property(QStringLiteral("Address1Field"), &T::Address1Field).Default(QStringLiteral("Address 1"))
          .Property(QStringLiteral("Address2Field"), &T::Address2Field).Default(QStringLiteral("Address 2"))
          .Property(QStringLiteral("Address3Field"), &T::Address3Field).Default(QStringLiteral("Address 3"))
          .Property(QStringLiteral("CityField"), &T::CityField).Default(QStringLiteral("City from Address 4"))
          .Property(QStringLiteral("StateField"), &T::StateField).Default(QStringLiteral("State from Address 4"))
          .Build();
  return decl;
}
