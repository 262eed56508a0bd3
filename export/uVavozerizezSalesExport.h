// The sales export: the item lines of the receipts created since the day of the last
// export, one delimited line each, in a time-stamped file then uploaded and archived.
#pragma once

#include "export/uCustomFileExportIntegrationThread.h"
#include "export/uExportFieldValues.h"
#include "export/uExportIntegrationCheck.h"

#include "rpro9/uRPro9Query.h"

#include <QCache>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class TFTPSettings;
class TFileExportSettings;
class TRPro9CustAddress;
class TRPro9DBSettings;
class TRPro9Query;
class TTextFileFormatSettings;
class TVavozerizezSalesExportSettings;
class TdmRPro9DBAccess;
class TdmRPro9DBCustomer;
class TdmRPro9DBUtils;
class TdmRPro9Sales;

class TVavozerizezSalesExportPlugin : public TFileExportIntegrationPlugin {
  Q_OBJECT

public:
  TVavozerizezSalesExportPlugin();
  ~TVavozerizezSalesExportPlugin() override;

protected:
  QString ItemName() const override { return QStringLiteral("Sale"); }
  QString ItemsName() const override { return QStringLiteral("Sales"); }
  QString Caption() const override { return QStringLiteral("Sales Export"); }
  std::uint8_t EntityCode() const override { return 1; }
  QString CommandLineName() const override { return QStringLiteral("ExportSales"); }
  QString Description() const override { return QStringLiteral("Sales Export to CSV file and Upload to Vavozerizez"); }
  TIntegrationKind IntegrationKind() const override { return ikExport; }
  QString FileExportSection() const override { return QStringLiteral("SalesFileExport"); }

  void StartIntegration() override;
  void ErrorCountChanged(int) override {}
  void IntegrationThreadTerminated(TCustomIntegrationThread* sender) override;

private:
  std::unique_ptr<TVavozerizezSalesExportSettings> VavozerizezExportSettings;
  std::unique_ptr<TFileExportSettings> SalesFileExportSettings;
  std::unique_ptr<TTextFileFormatSettings> FileFormatSettings;
  std::unique_ptr<TRPro9DBSettings> RPro9DBSettings;
  std::unique_ptr<TFTPSettings> FTPSettings;
};

class TVavozerizezSalesExportThread : public TCustomFileExportIntegrationThread {
  Q_OBJECT

public:
  using TCustomFileExportIntegrationThread::TCustomFileExportIntegrationThread;
  ~TVavozerizezSalesExportThread() override;

  // Owned by the plug-in.
  TRPro9DBSettings* RPro9DBSettings = nullptr;
  TVavozerizezSalesExportSettings* VavozerizezExportSettings = nullptr;
  TTextFileFormatSettings* VavozerizezFormatExportSettings = nullptr;

protected:
  void ExecuteExport() override;

private:
  void ExportSales();
  // Maximum: the progress maximum posted with each line, -1 for none.
  void ExportSalesDataFile(qint64 maximum);
  struct TSalesColumns;
  // A line read from the selection, waiting for its receipt address.
  struct TPendingLine {
    QStringList Values;   // the address columns empty
    QString AddressKey;   // "<customer SID>/<address number>"; empty when the line has none
    int AddressNumber = 0;
    qint64 Invoice = 0;
    QString PostedText;
  };
  TPendingLine ReadLine(const TSalesColumns& columns, TDateTime posted);
  QStringList SalesLine(const TSalesColumns& columns, TDateTime posted);
  void SetAddress(QStringList& values, const TRPro9CustAddress* address) const;
  // Looks up the addresses of the batch's lines that the cache does not hold, a batch of
  // customers per query, and caches them (missing ones too).
  void LookUpAddresses(const std::vector<TPendingLine>& batch);
  // The selection column an item value name reads; empty for a name that reads none.
  QString ItemColumn(const QString& name) const;

  // An address found or known to be missing.
  struct TCachedAddress {
    std::unique_ptr<TRPro9CustAddress> Address;
  };

  // Address 1 to 3, city and state as the settings map them, for the file being written.
  std::vector<ExportFieldValues::TAddressPart> FAddressParts;
  QDate FPostedDay;        // the day of the last line read, and its text
  QString FPostedDayText;
  std::unique_ptr<TdmRPro9DBAccess> FdmRPro9DB;
  std::unique_ptr<TdmRPro9DBUtils> FdmRPro9DBUtils;
  std::unique_ptr<TdmRPro9Sales> FdmRPro9Sales;
  std::unique_ptr<TdmRPro9DBCustomer> FdmRPro9Customers;
  std::optional<QStringList> FUDFNameNumList;
  QCache<QString, TCachedAddress> FAddresses;
};
