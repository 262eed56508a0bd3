// What the customer and sales export pages share: the page skeleton (the "Field Mapping"
// and "Record Filter" sheets in one tab control), the five address lists, the UDF names
// read from the database, and the History group over the export's file settings, which
// hold the last-export time.
#pragma once

#include "export/pages/uExportPageControls.h"
#include "export/uFileExportSettings.h"
#include "framework/uIntegrationConfigPage.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QTabWidget;
class QVBoxLayout;
class TExportHistoryGroup;
struct TExportHistoryTexts;

class TExportConfigPage : public TIntegrationConfigPage {
  Q_OBJECT

public:
  ~TExportConfigPage() override;

  // The controls, for the tests.
  QComboBox* cmbAddress1() const { return FcmbAddress1; }
  QComboBox* cmbAddress2() const { return FcmbAddress2; }
  QComboBox* cmbAddress3() const { return FcmbAddress3; }
  QComboBox* cmbCity() const { return FcmbCity; }
  QComboBox* cmbState() const { return FcmbState; }
  TExportHistoryGroup* History() const { return FHistory; }

protected:
  // fileExportSection: the export's file settings ("CustomerFileExport").
  // ledgerBaseName: the export's base name, which names its ledger of records sent.
  TExportConfigPage(const QString& fileExportSection, const QString& ledgerBaseName);

  // Puts the two sheets into a tab control named tabsName that fills the page, the
  // mapping sheet shown.
  QTabWidget* BuildPage(const QString& tabsName, QWidget* mappingSheet, QWidget* filterSheet);
  // Creates the five address lists and adds them as rows of column.
  void AddAddressRows(QGridLayout* column, QWidget* sheet);
  // The "Record Filter" sheet: an "Options" group filled by addOptions, then History.
  // The sheet's layout (a QVBoxLayout) ends after History.
  QWidget* CreateRecordFilterSheet(const std::function<void(QGroupBox*, QVBoxLayout*)>& addOptions,
                                   const TExportHistoryTexts& historyTexts);

  // The UDF names of udfType in the database the INI file names; empty when the database
  // cannot be reached. Throws Exception when it answers but the lookup fails.
  std::optional<QStringList> DatabaseUDFNames(int udfType) const;

  TFileExportSettings& FileExportSettings() { return *FFileExportSettings; }
  // Shows the stored last-export time.
  void LoadHistory();
  // Writes the last-export time only after a real Change or Reset, and the lookback only
  // when changed, key by key into the section as it is now (an export that finished since
  // the page was loaded keeps its time), with what that does to the ledger
  // (ApplyExportHistoryChange).
  void SaveHistory();

  template <typename TSettings>
  void LoadAddressLists(const TSettings& settings) {
    ExportPage::selectTextOrFirst(FcmbAddress1, settings.Address1Field);
    ExportPage::selectTextOrFirst(FcmbAddress2, settings.Address2Field);
    ExportPage::selectTextOrFirst(FcmbAddress3, settings.Address3Field);
    ExportPage::selectTextOrFirst(FcmbCity, settings.CityField);
    ExportPage::selectTextOrFirst(FcmbState, settings.StateField);
  }
  template <typename TSettings>
  void SaveAddressLists(TSettings& settings) const {
    settings.Address1Field = ExportPage::selectedText(FcmbAddress1);
    settings.Address2Field = ExportPage::selectedText(FcmbAddress2);
    settings.Address3Field = ExportPage::selectedText(FcmbAddress3);
    settings.CityField = ExportPage::selectedText(FcmbCity);
    settings.StateField = ExportPage::selectedText(FcmbState);
  }
  // Address 1 to 3, City, State: for the tab order.
  QList<QWidget*> AddressLists() const;

private:
  std::unique_ptr<TFileExportSettings> FFileExportSettings;
  QString FLedgerBaseName;
  QComboBox* FcmbAddress1 = nullptr;
  QComboBox* FcmbAddress2 = nullptr;
  QComboBox* FcmbAddress3 = nullptr;
  QComboBox* FcmbCity = nullptr;
  QComboBox* FcmbState = nullptr;
  TExportHistoryGroup* FHistory = nullptr;
};
