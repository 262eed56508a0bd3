// The customer export: customers changed, created or with a sale since the last export,
// one delimited line each, in a time-stamped file that is then uploaded and archived.
#pragma once

#include "export/uCustomFileExportIntegrationThread.h"
#include "export/uExportDateReader.h"
#include "export/uExportFieldValues.h"
#include "export/uFileExportIntegrationPlugin.h"

#include <QHash>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class TFTPSettings;
class TFileExportSettings;
class TRPro9DBSettings;
class TTextFileFormatSettings;
class TVavozerizezCustomerExportSettings;
class TdmRPro9DBAccess;
class TdmRPro9DBCustomer;
class TdmRPro9DBUtils;
class TRPro9Query;
class TRPro9CustAddress;
class TExportTextFile;
struct TCustDataFilterRec;

class TVavozerizezCustomerExportPlugin : public TFileExportIntegrationPlugin {
  Q_OBJECT

public:
  TVavozerizezCustomerExportPlugin();
  ~TVavozerizezCustomerExportPlugin() override;

protected:
  QString ItemName() const override { return QStringLiteral("Customer"); }
  QString ItemsName() const override { return QStringLiteral("Customers"); }
  QString Caption() const override { return QStringLiteral("Customer Export"); }
  std::uint8_t EntityCode() const override { return 2; }
  QString CommandLineName() const override { return QStringLiteral("ExportCustomers"); }
  QString Description() const override {
    return QStringLiteral("Customer Export to CSV file and Upload to Vavozerizez");
  }
  TIntegrationKind IntegrationKind() const override { return ikExport; }
  QString FileExportSection() const override { return QStringLiteral("CustomerFileExport"); }

  void StartIntegration() override;
  void ErrorCountChanged(int) override {}
  void IntegrationThreadTerminated(TCustomIntegrationThread* sender) override;

private:
  std::unique_ptr<TVavozerizezCustomerExportSettings> VavozerizezExportSettings;
  std::unique_ptr<TFileExportSettings> VavozerizezFileExportSettings;
  std::unique_ptr<TTextFileFormatSettings> VavozerizezFileFormatSettings;
  std::unique_ptr<TRPro9DBSettings> RPro9DBSettings;
  std::unique_ptr<TFTPSettings> FTPSettings;
};

class TVavozerizezCustomerExportThread : public TCustomFileExportIntegrationThread {
  Q_OBJECT

public:
  using TCustomFileExportIntegrationThread::TCustomFileExportIntegrationThread;
  ~TVavozerizezCustomerExportThread() override;

  // Owned by the plug-in.
  TRPro9DBSettings* RPro9DBSettings = nullptr;
  TVavozerizezCustomerExportSettings* VavozerizezExportSettings = nullptr;
  TTextFileFormatSettings* VavozerizezFileFormatSettings = nullptr;

protected:
  void ExecuteExport() override;

private:
  struct TPendingCustomer;
  struct TCustomerColumns;
  void ExportCustomers();
  void ExportCustomerDataFile();
  // Writes the open selection's customers to File (those of the lookback window only
  // when never sent); false when the run was stopped or aborted meanwhile.
  bool WriteSelection(TExportTextFile& file, bool window, qint64& written);
  TPendingCustomer ReadCustomer(const TCustomerColumns& columns);
  // Up to a lookup's worth of customers from the selection's current row on.
  // Window: only the late customers never sent. Every customer returned is noted for the ledger.
  std::vector<TPendingCustomer> ReadCustomers(TRPro9Query& row, const TCustomerColumns& columns, bool window);
  TCustDataFilterRec SelectionFilter() const;
  QStringList CustomerLine(const TPendingCustomer& customer, const TRPro9CustAddress* address,
                           const std::vector<ExportFieldValues::TAddressPart>& addressParts);
  QString VelquistBirthday(const QString& month, const QString& day, const QString& firstName, const QString& lastName);
  QString VelquistAnniversary(const QString& month, const QString& day, const QString& year, const QString& firstName,
                              const QString& lastName);
  QString OtherAddresses(const QString& custSID, int mainAddressNumber);

  std::unique_ptr<TdmRPro9DBAccess> FdmRPro9DB;
  std::unique_ptr<TdmRPro9DBUtils> FdmRPro9DBUtils;
  std::unique_ptr<TdmRPro9DBCustomer> FdmRPro9Customers;
  TExportDateReader FDates{[this](const QString& message) { SendWarningMessage(message); }};
  std::optional<QStringList> FUDFNameNumList;
};
