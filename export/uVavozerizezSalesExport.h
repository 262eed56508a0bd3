// The sales export: the item lines of the receipts created since the day of the last
// export, one delimited line each, in a time-stamped file then uploaded and archived.
#pragma once

#include "export/uAddressLookupThread.h"
#include "export/uCustomFileExportIntegrationThread.h"
#include "export/uExportDateReader.h"
#include "export/uExportFieldValues.h"
#include "export/uFileExportIntegrationPlugin.h"

#include "rpro9/uRPro9Query.h"

#include <QCache>
#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class TFTPSettings;
class TFileExportSettings;
class TRPro9CustAddress;
class TRPro9DBSettings;
class TRPro9Query;
class TExportTextFile;
class TTextFileFormatSettings;
class TVavozerizezSalesExportSettings;
class TdmRPro9DBAccess;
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
  std::unique_ptr<TFileExportSettings> VavozerizezFileExportSettings;
  std::unique_ptr<TTextFileFormatSettings> VavozerizezFileFormatSettings;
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
  TTextFileFormatSettings* VavozerizezFileFormatSettings = nullptr;

protected:
  void ExecuteExport() override;

private:
  void ExportSales();
  // Maximum: the progress maximum posted with each line, -1 for none.
  void ExportSalesDataFile(qint64 maximum);
  // Writes the open selection's lines to File (those of the lookback window only when
  // never sent); false when the run was stopped or aborted meanwhile.
  bool WriteSelection(TExportTextFile& file, qint64 maximum, bool window, qint64& written);
  struct TSalesColumns;
  // A line read from the selection, waiting for its receipt address: its text, in the
  // batch's text, is the whole delimited line but the address values.
  struct TPendingLine {
    qsizetype Start = 0;      // the line in the batch's text
    qsizetype AddressAt = 0;  // where the address values go
    qsizetype End = 0;
    QString CustSID;     // the customer whose address the line shows; empty for none
    QString AddressKey;  // "<customer SID>/<address number>"; empty when the line has none
    int AddressNumber = 0;
    qint64 Invoice = 0;
    QString PostedText;
  };
  // Lines read ahead of their addresses. One text holds them all: a line costs no
  // allocation of its own.
  struct TLineBatch {
    QString Text;
    std::vector<TPendingLine> Lines;
    // The lookup of the addresses this batch asked for; none when it asked for none.
    std::optional<TAddressLookupThread::TTicket> Lookup;
  };
  TPendingLine ReadLine(const TSalesColumns& columns, TDateTime posted, QString& text);
  // Appends the line's values but the address to text, the address's place at AddressAt.
  void AppendSalesLine(const TSalesColumns& columns, TDateTime posted, QString& text, TPendingLine& line);
  // The address values of a line as written: address 1 to 3, city, state and zip.
  QString AddressText(const TRPro9CustAddress* address) const;
  // Up to a batch of lines from the selection's current row on.
  // Window: only the late lines never sent. Every line read is noted for the ledger.
  TLineBatch ReadBatch(TRPro9Query& row, const TSalesColumns& columns, const TRPro9Field& postDate, bool window);
  // Asks the lookup thread for the addresses of the batch's lines that are neither cached
  // nor asked for already, and notes the request in the batch; its answer is taken
  // (CacheAddresses) before the batch is written.
  void LookUpAddresses(TLineBatch& batch);
  // Caches the addresses of one answer, missing ones too.
  void CacheAddresses(std::vector<TAddressLookupThread::TFound> found);
  // The selection column an item value name reads; empty for a name that reads none.
  QString ItemColumn(const QString& name) const;

  // An address found or known to be missing, as its values are written.
  struct TCachedAddress {
    QString Text;
  };

  // Address 1 to 3, city and state as the settings map them, for the file being written.
  std::vector<ExportFieldValues::TAddressPart> FAddressParts;
  QDate FPostedDay;  // the day of the last line read, and its text
  QString FPostedDayText;
  TDateTime FPostedMoment = 0;  // the time of the last line read, and its text
  QString FPostedMomentText;
  QChar FSeparator;  // the file's format
  QChar FQuote;
  bool FAmountsAsRead = true;  // the user's decimal point is the database's
  QString FInvoiceText;        // the receipt number and customer of the line being read, where
  QString FCustSIDText;        // the reader gives them as bytes
  QString FLastCustSID;        // the customer and address key of the last line read
  QString FLastAddressKey;
  int FLastAddressNumber = 0;
  QString FNoAddressText;  // the address values of a line without an address
  std::unique_ptr<TdmRPro9DBAccess> FdmRPro9DB;
  std::unique_ptr<TdmRPro9DBUtils> FdmRPro9DBUtils;
  std::unique_ptr<TdmRPro9Sales> FdmRPro9Sales;
  std::optional<QStringList> FUDFNameNumList;
  QCache<QString, TCachedAddress> FAddresses;
  QSet<QString> FAddressesAsked;  // asked for, answer not cached yet
  std::unique_ptr<TAddressLookupThread> FAddressLookup;
  TExportDateReader FDates{[this](const QString& message) { SendWarningMessage(message); }};
};
