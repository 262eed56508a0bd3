// The "Customer Export" configuration page: which Retail Pro address lines, phones and
// customer UDFs feed the customer file, the record filter, and the last-export time.
#pragma once

#include "export/pages/uExportConfigPage.h"
#include "export/uVavozerizezExportSettings.h"

#include <QList>
#include <memory>

class QCheckBox;
class QComboBox;
class QTabWidget;

class TfrmVavozerizezCustomerExportConfig : public TExportConfigPage {
  Q_OBJECT

public:
  // Builds the form (HYVisualPluginCreate): the settings objects and the controls.
  TfrmVavozerizezCustomerExportConfig();
  ~TfrmVavozerizezCustomerExportConfig() override;

  // The controls, for the tests (the address lists and History are the base's).
  QTabWidget* pgcCustomerExport() const { return FpgcCustomerExport; }
  QComboBox* cmbMainPhone() const { return FcmbMainPhone; }
  QComboBox* cmbCellPhone() const { return FcmbCellPhone; }
  QComboBox* cmbBirthday() const { return FcmbBirthday; }
  QComboBox* cmbAnniversary() const { return FcmbAnniversary; }
  QComboBox* cmbPrefAssocCode() const { return FcmbPrefAssocCode; }
  QComboBox* cmbPrefAssocName() const { return FcmbPrefAssocName; }
  QComboBox* cmbSecondAssocCode() const { return FcmbSecondAssocCode; }
  QComboBox* cmbSecondAssocName() const { return FcmbSecondAssocName; }
  QCheckBox* chkAllAddresses() const { return FchkAllAddresses; }
  QCheckBox* chkRequireActive() const { return FchkRequireActive; }
  QCheckBox* chkRequireEmail() const { return FchkRequireEmail; }

protected:
  QString ConfigCaptionText() const override { return QStringLiteral("Customer Export"); }
  void DoLoad() override;
  void DoSave() override;

private:
  QWidget* CreateFieldMappingSheet();
  QWidget* CreateRecordFilterSheet();
  QList<QComboBox*> UDFLists() const;
  // Offers the database's customer UDF names in the six UDF lists, keeping the shown
  // choice where it is still offered. Does nothing when the database cannot be reached.
  void FillUDFListsFromDatabase();

  std::unique_ptr<TVavozerizezCustomerExportSettings> FVavozerizezCustomerExportSettings;

  QTabWidget* FpgcCustomerExport = nullptr;
  QComboBox* FcmbMainPhone = nullptr;
  QComboBox* FcmbCellPhone = nullptr;
  QComboBox* FcmbBirthday = nullptr;
  QComboBox* FcmbAnniversary = nullptr;
  QComboBox* FcmbPrefAssocCode = nullptr;
  QComboBox* FcmbPrefAssocName = nullptr;
  QComboBox* FcmbSecondAssocCode = nullptr;
  QComboBox* FcmbSecondAssocName = nullptr;
  QCheckBox* FchkAllAddresses = nullptr;
  QCheckBox* FchkRequireActive = nullptr;
  QCheckBox* FchkRequireEmail = nullptr;
};
