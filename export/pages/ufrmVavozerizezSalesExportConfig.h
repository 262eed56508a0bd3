// The "Sales Export" configuration page: which associate, cashier, item, style, class,
// vendor and address values feed the sales file, the record filter, and the last-export
// time.
#pragma once

#include "export/pages/uExportConfigPage.h"
#include "export/uVavozerizezExportSettings.h"

#include <QList>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QRadioButton;
class QTabWidget;

class TfrmVavozerizezSalesExportConfig : public TExportConfigPage {
  Q_OBJECT

public:
  // Builds the form (HYVisualPluginCreate) with the first tab active.
  TfrmVavozerizezSalesExportConfig();
  ~TfrmVavozerizezSalesExportConfig() override;

  // The design-time items of the lists that also offer the item UDF names.
  static const QStringList& AssocCodeItems();
  static const QStringList& AssocNameItems();
  static const QStringList& DescriptionItems();
  static const QStringList& VendorItems();

  // The controls, for the tests (the address lists and History are the base's).
  QTabWidget* pgcSalesExport() const { return FpgcSalesExport; }
  QComboBox* cmbAssocCodeField() const { return FcmbAssocCodeField; }
  QComboBox* cmbAssocNameField() const { return FcmbAssocNameField; }
  QComboBox* cmbCashierCodeField() const { return FcmbCashierCodeField; }
  QComboBox* cmbCashierNameField() const { return FcmbCashierNameField; }
  QComboBox* cmbSKUField() const { return FcmbSKUField; }
  QComboBox* cmbStyleCodeField() const { return FcmbStyleCodeField; }
  QComboBox* cmbStyleDescField() const { return FcmbStyleDescField; }
  QComboBox* cmbClassDescField() const { return FcmbClassDescField; }
  QComboBox* cmbVendNameField() const { return FcmbVendNameField; }
  QRadioButton* radBillToAddress() const { return FradBillToAddress; }
  QRadioButton* radShipToAddress() const { return FradShipToAddress; }
  QCheckBox* chkExcludeReturns() const { return FchkExcludeReturns; }

protected:
  QString ConfigCaptionText() const override { return QStringLiteral("Sales Export"); }
  void DoLoad() override;
  void DoSave() override;

private:
  QWidget* CreateFieldMappingSheet();
  QWidget* CreateRecordFilterSheet();
  // The seven lists that offer UDF names, each with its design-time items.
  std::vector<std::pair<QComboBox*, QStringList>> UDFCapableLists() const;

  std::unique_ptr<TVavozerizezSalesExportSettings> FVavozerizezSalesExportSettings;

  QTabWidget* FpgcSalesExport = nullptr;
  QComboBox* FcmbAssocCodeField = nullptr;
  QComboBox* FcmbAssocNameField = nullptr;
  QComboBox* FcmbCashierCodeField = nullptr;
  QComboBox* FcmbCashierNameField = nullptr;
  QComboBox* FcmbSKUField = nullptr;
  QComboBox* FcmbStyleCodeField = nullptr;
  QComboBox* FcmbStyleDescField = nullptr;
  QComboBox* FcmbClassDescField = nullptr;
  QComboBox* FcmbVendNameField = nullptr;
  QRadioButton* FradBillToAddress = nullptr;
  QRadioButton* FradShipToAddress = nullptr;
  QCheckBox* FchkExcludeReturns = nullptr;
};
