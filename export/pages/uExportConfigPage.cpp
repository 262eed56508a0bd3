/*
 * Holds what every export page built on it shares: a TFileExportSettings for the export's section,
 * created in the constructor and owned for the page's life, the tab skeleton, the five address
 * lists and the History group. A derived page builds its sheets with AddAddressRows and
 * CreateRecordFilterSheet, then calls BuildPage. LoadAddressLists, SaveAddressLists, LoadHistory
 * and SaveHistory use controls that stay null until those calls have run. On load, LoadHistory
 * copies the stored time and lookback into History; on save, SaveHistory hands only what the user
 * touched to ApplyExportHistoryChange.
 */
#include "export/pages/uExportConfigPage.h"

#include "export/pages/uExportHistoryGroup.h"
#include "export/uExportHistoryChange.h"
#include "rpro9/udmRPro9DBAccess.h"
#include "rpro9/udmRPro9DBUtils.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace ExportPage;

TExportConfigPage::TExportConfigPage(const QString& fileExportSection, const QString& ledgerBaseName)
    : FFileExportSettings(std::make_unique<TFileExportSettings>(fileExportSection)), FLedgerBaseName(ledgerBaseName) {
  ForwardPathsTo(FFileExportSettings.get());
  ApplyPageFont(this);
}

TExportConfigPage::~TExportConfigPage() = default;

// The page gets its one layout here, so call this once, after both sheets exist; addTab makes the
// tab control the sheets' parent, and the mapping sheet is shown first.
QTabWidget* TExportConfigPage::BuildPage(const QString& tabsName, QWidget* mappingSheet, QWidget* filterSheet) {
  auto* tabs = new QTabWidget(this);
  tabs->setObjectName(tabsName);
  tabs->addTab(mappingSheet, QStringLiteral("Field Mapping"));
  tabs->addTab(filterSheet, QStringLiteral("Record Filter"));
  tabs->setCurrentIndex(0);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);  // the host frames every page
  layout->addWidget(tabs);
  return tabs;
}

// Rows go below whatever the column already holds, so add the headings first; these five lists are
// the ones LoadAddressLists, SaveAddressLists and AddressLists use.
void TExportConfigPage::AddAddressRows(QGridLayout* column, QWidget* sheet) {
  FcmbAddress1 = mappingList(QStringLiteral("cmbAddress1"), addressListItems(), sheet);
  FcmbAddress2 = mappingList(QStringLiteral("cmbAddress2"), addressListItems(), sheet);
  FcmbAddress3 = mappingList(QStringLiteral("cmbAddress3"), address3ListItems(), sheet);
  FcmbCity = mappingList(QStringLiteral("cmbCity"), cityListItems(), sheet);
  FcmbState = mappingList(QStringLiteral("cmbState"), stateListItems(), sheet);
  addMappingRow(column, QStringLiteral("Address 1:"), FcmbAddress1, sheet);
  addMappingRow(column, QStringLiteral("Address 2:"), FcmbAddress2, sheet);
  addMappingRow(column, QStringLiteral("Address 3:"), FcmbAddress3, sheet);
  addMappingRow(column, QStringLiteral("City:"), FcmbCity, sheet);
  addMappingRow(column, QStringLiteral("State:"), FcmbState, sheet);
}

QWidget* TExportConfigPage::CreateRecordFilterSheet(const std::function<void(QGroupBox*, QVBoxLayout*)>& addOptions,
                                                    const TExportHistoryTexts& historyTexts) {
  auto* sheet = new QWidget(this);
  sheet->setObjectName(QStringLiteral("shtRecordFilter"));
  auto* options = new QGroupBox(QStringLiteral("Options"), sheet);
  options->setObjectName(QStringLiteral("grpOptions"));
  auto* optionsLayout = new QVBoxLayout(options);
  // addOptions runs here, before History is created, so any controls it makes exist when this
  // method returns.
  addOptions(options, optionsLayout);
  FHistory = new TExportHistoryGroup(historyTexts, sheet);
  auto* layout = new QVBoxLayout(sheet);
  layout->addWidget(options);
  layout->addWidget(FHistory);
  return sheet;
}

std::optional<QStringList> TExportConfigPage::DatabaseUDFNames(int udfType) const {
  // A new access object per call, pointed at the page's data path and INI file; when it is not
  // connected the result is nullopt, not an error.
  TdmRPro9DBAccess access;
  access.SetAppDataPath(AppDataPath());
  access.SetAppIniFilename(AppIniFilename());
  if (!access.TestConnected()) return std::nullopt;
  TdmRPro9DBUtils lookups;
  lookups.SetRPro9DB(&access);
  // The lists only offer names to pick from: a database that cannot answer leaves them
  // empty, as an unreachable one does, and never takes the page down.
  try {
    return lookups.GetUDFNames(udfType);
  } catch (const ERPro9DBError&) {
    // Only ERPro9DBError is caught; anything else the access object or the lookups throw reaches
    // the caller.
    return std::nullopt;
  }
}

QList<QWidget*> TExportConfigPage::AddressLists() const {
  return {FcmbAddress1, FcmbAddress2, FcmbAddress3, FcmbCity, FcmbState};
}

void TExportConfigPage::LoadHistory() {
  FHistory->SetLastExported(FFileExportSettings->LastExported);
  FHistory->SetLookbackDays(FFileExportSettings->EffectiveLookbackDays());
}

void TExportConfigPage::SaveHistory() {
  if (!FHistory->Touched() && !FHistory->LookbackTouched()) return;
  // Each untouched part goes as nullopt, passed along with the time the page showed. Example: a
  // user who only moved the lookback to 7 passes nullopt for the time and 7 for the lookback.
  ApplyExportHistoryChange(*FFileExportSettings, FLedgerBaseName, FHistory->ShownLastExported(),
                           FHistory->Touched() ? std::optional<TDateTime>(FHistory->LastExported()) : std::nullopt,
                           FHistory->LookbackTouched() ? std::optional<int>(FHistory->LookbackDays()) : std::nullopt);
}
