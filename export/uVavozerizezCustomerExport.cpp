#include "export/uVavozerizezCustomerExport.h"

#include "export/uDelimitedText.h"
#include "framework/uExceptions.h"
#include "export/uExportFieldValues.h"
#include "transfer/uFTPSettings.h"
#include "export/uFileExportSettings.h"
#include "rpro9/uRPro9DBSettings.h"
#include "rpro9/uRPro9Query.h"
#include "export/uTextFileFormatSettings.h"
#include "export/uVavozerizezExportSettings.h"
#include "rpro9/udmRPro9Customers.h"
#include "rpro9/udmRPro9DBAccess.h"
#include "rpro9/udmRPro9DBUtils.h"

#include <QDir>

namespace {
constexpr int kCustomerAuxOffset = 8;  // "AUX 1" is customer UDF 9
}  // namespace

// --- plug-in -------------------------------------------------------------------------

TVavozerizezCustomerExportPlugin::TVavozerizezCustomerExportPlugin() = default;
TVavozerizezCustomerExportPlugin::~TVavozerizezCustomerExportPlugin() = default;

void TVavozerizezCustomerExportPlugin::StartIntegration() {
  SetProcessName(QStringLiteral("Vavozerizez Customer CSV Export"));
  VavozerizezExportSettings = std::make_unique<TVavozerizezCustomerExportSettings>();
  VavozerizezFileExportSettings = std::make_unique<TFileExportSettings>(QStringLiteral("CustomerFileExport"));
  VavozerizezFileFormatSettings = std::make_unique<TTextFileFormatSettings>();
  RPro9DBSettings = std::make_unique<TRPro9DBSettings>();
  FTPSettings = std::make_unique<TFTPSettings>();
  ShareRunPaths(*this, {VavozerizezExportSettings.get(), VavozerizezFileExportSettings.get(),
                        VavozerizezFileFormatSettings.get(), RPro9DBSettings.get(), FTPSettings.get()});
  auto worker = std::make_unique<TVavozerizezCustomerExportThread>(this);
  worker->FileExportSettings = VavozerizezFileExportSettings.get();
  worker->FTPSettings = FTPSettings.get();
  worker->RPro9DBSettings = RPro9DBSettings.get();
  worker->VavozerizezExportSettings = VavozerizezExportSettings.get();
  worker->VavozerizezFileFormatSettings = VavozerizezFileFormatSettings.get();
  worker->Unattended = HostRunsUnattended(*this);
  StartIntegrationThread(std::move(worker));
}

void TVavozerizezCustomerExportPlugin::IntegrationThreadTerminated(TCustomIntegrationThread* sender) {
  TCustomIntegrationPlugin::IntegrationThreadTerminated(sender);
  VavozerizezExportSettings.reset();
  VavozerizezFileExportSettings.reset();
  VavozerizezFileFormatSettings.reset();
  RPro9DBSettings.reset();
  FTPSettings.reset();
}

// --- worker --------------------------------------------------------------------------

TVavozerizezCustomerExportThread::~TVavozerizezCustomerExportThread() = default;

void TVavozerizezCustomerExportThread::ExecuteExport() {
  LoadRunSettings({{RPro9DBSettings, "RPro9DBSettings"},
                   {VavozerizezExportSettings, "VavozerizezExportSettings"},
                   {VavozerizezFileFormatSettings, "VavozerizezFileFormatSettings"}});
  PrepareExportFileSettings(QStringLiteral("customers"));

  // Freed in reverse order of use, the connection last, whatever happens.
  struct TModules {
    TVavozerizezCustomerExportThread& Thread;
    ~TModules() {
      Thread.FdmRPro9Customers.reset();
      Thread.FdmRPro9DBUtils.reset();
      Thread.FdmRPro9DB.reset();
    }
  } modules{*this};

  if (!OpenRetailPro9(*RPro9DBSettings, FdmRPro9DB, FdmRPro9DBUtils)) return;
  FdmRPro9Customers = std::make_unique<TdmRPro9DBCustomer>();
  FdmRPro9Customers->OnLogMsg = [this](const QString& text) { SendLogMessage(text); };
  FdmRPro9Customers->OnDebugLogMsg = [this](const QString& text) { SendDebugMessage(text); };
  FdmRPro9Customers->SetRPro9DB(FdmRPro9DB.get());

  ExportCustomers();
  FdmRPro9Customers.reset();
  FdmRPro9DBUtils.reset();
  SendDebugMessage(QStringLiteral("Closing Retail Pro 9 database"));
  FdmRPro9DB.reset();
  if (!Terminated() && !Aborted()) SetCompleted(true);
}

void TVavozerizezCustomerExportThread::ExportCustomers() {
  TCustDataFilterRec filter;
  filter.RequireEmail = VavozerizezExportSettings->RequireEmail;
  filter.RequireActive = VavozerizezExportSettings->RequireActive;
  filter.ExcludeJunkEmails = false;
  filter.IncludeRecentSales = true;
  filter.RestrictLastModified = true;
  filter.EarliestSaleDate = FileExportSettings->LastExported;
  filter.EarliestModifiedDate = FileExportSettings->LastExported;

  struct TCloseSelection {
    TdmRPro9DBCustomer& Customers;
    ~TCloseSelection() { Customers.CloseCustomerData(); }
  } closeSelection{*FdmRPro9Customers};
  FdmRPro9Customers->OpenCustomerData(filter);
  StartProgress([this] { return FdmRPro9Customers->CustomerDataCount(); });
  if (FdmRPro9Customers->qryCustomerData().Eof()) {
    SendLogMessage(QStringLiteral("No customers found to export"));
    return;
  }
  SendLogMessage(QStringLiteral("Exporting customers modified or created since %1...")
                     .arg(DateTime::Format(QStringLiteral("mmm dd, yyyy"), FileExportSettings->LastExported)));
  ExportCustomerDataFile();
}

// A customer read from the selection, waiting for its main address: addresses are looked
// up for a batch of customers at a time.
struct TVavozerizezCustomerExportThread::TPendingCustomer {
  QString SID;
  QString CustomerNumber;
  QString FirstName;
  QString LastName;
  QString Email;
  QStringList Udfs;           // columns 16 to 21 (16 and 17 only without Velquist dates)
  QStringList VelquistParts;  // UDF_3, UDF_4, UDF_13, UDF_14, UDF_15 with Velquist dates
};

void TVavozerizezCustomerExportThread::ExportCustomerDataFile() {
  FUDFNameNumList = FdmRPro9DBUtils->GetUDFNames(1);
  struct TFreeNames {
    std::optional<QStringList>& Names;
    QHash<QString, int>& Numbers;
    ~TFreeNames() {
      Names.reset();
      Numbers.clear();
    }
  } freeNames{FUDFNameNumList, FUdfNumbers};

  const QChar separator = VavozerizezFileFormatSettings->SeparatorChar();
  const QChar quote = VavozerizezFileFormatSettings->QuoteChar();
  TExportTextFile file(NewExportFilename(), VavozerizezFileFormatSettings->IsUtf8()
                                                               ? TExportTextFile::TEncoding::Utf8
                                                               : TExportTextFile::TEncoding::Ansi);
  qint64 written = 0;
  try {
    file.Open();
    TRPro9Query& row = FdmRPro9Customers->qryCustomerData();
    row.First();
    std::vector<TPendingCustomer> batch;
    QStringList sids;
    bool stopped = false;
    while (!row.Eof() && !stopped) {
      batch.clear();
      sids.clear();
      while (!row.Eof() && batch.size() < static_cast<std::size_t>(TdmRPro9DBCustomer::kAddressBatchSize)) {
        batch.push_back(ReadCustomer(row));
        sids << batch.back().SID;
        row.Next();
      }
      const TRPro9CustAddressMap mainAddresses = FdmRPro9Customers->GetCustAddresses(sids, 1);
      for (const TPendingCustomer& customer : batch) {
        Post([first = customer.FirstName, last = customer.LastName](TCustomIntegrationPlugin& plugin) {
          plugin.IncProcessCount(1);
          plugin.SendDebugMessage(QStringLiteral("  Exporting %1 %2").arg(first, last));
        });
        const auto found = mainAddresses.find(customer.SID);
        file.WriteLine(DelimitedLine(CustomerLine(customer, found == mainAddresses.end() ? nullptr : found->second.get()),
                                     separator, quote));
        ++written;
        if (!Aborted()) PauseCheckpoint();
        stopped = Terminated() || Aborted();
        if (stopped) break;
      }
    }
    // A stopped run leaves no file: its customers are taken again by the next run, and a
    // partial file must never be uploaded as if it were complete.
    if (Terminated() || Aborted()) return;
    file.Commit();
  } catch (const std::exception& error) {
    const auto* known = dynamic_cast<const Exception*>(&error);
    AbortRun(QStringLiteral("Problem exporting customers: ") + (known ? known->Message() : QString::fromUtf8(error.what())));
    return;
  }
  NoteFileWritten(written);
  SendLogMessage(QStringLiteral("Exported %1 customers to %2").arg(written).arg(file.FileName()));
}

TVavozerizezCustomerExportThread::TPendingCustomer TVavozerizezCustomerExportThread::ReadCustomer(const TRPro9Query& row) const {
  const TVavozerizezCustomerExportSettings& s = *VavozerizezExportSettings;
  auto text = [&row](const char* column) { return row.FieldByName(QLatin1String(column)).AsString(); };
  TPendingCustomer customer;
  customer.SID = text("CUST_SID");
  const TRPro9Field custId = row.FieldByName(QStringLiteral("CUST_ID"));
  customer.CustomerNumber = custId.IsNull() ? QString() : QString::number(custId.AsLargeInt());
  customer.FirstName = text("FIRST_NAME");
  customer.LastName = text("LAST_NAME");
  customer.Email = text("EMAIL_ADDR");
  if (s.VelquistDates)
    customer.VelquistParts << text("UDF_3").trimmed() << text("UDF_4").trimmed() << text("UDF_13").trimmed()
                           << text("UDF_14").trimmed() << text("UDF_15").trimmed();
  else
    customer.Udfs << UdfValue(row, s.BirthdayField) << UdfValue(row, s.AnniversaryField);
  customer.Udfs << UdfValue(row, s.PreferredAssocCodeField) << UdfValue(row, s.PreferredAssocNameField)
                << UdfValue(row, s.SecondaryAssocCodeField) << UdfValue(row, s.SecondaryAssocNameField);
  return customer;
}

QStringList TVavozerizezCustomerExportThread::CustomerLine(const TPendingCustomer& customer,
                                                           const TRPro9CustAddress* address) {
  using namespace ExportFieldValues;
  const TVavozerizezCustomerExportSettings& s = *VavozerizezExportSettings;
  QStringList values{customer.SID, customer.CustomerNumber, customer.LastName, QString(), customer.FirstName, QString()};
  values << AddressValue(address, s.Address1Field) << AddressValue(address, s.Address2Field)
         << AddressValue(address, s.Address3Field) << AddressValue(address, s.CityField)
         << AddressValue(address, s.StateField) << (address ? address->Zip : QString()) << customer.Email
         << AddressValue(address, s.MainPhoneField) << AddressValue(address, s.CellPhoneField);
  if (s.VelquistDates) {
    const QStringList& p = customer.VelquistParts;
    values << VelquistBirthday(p[0], p[1], customer.FirstName, customer.LastName)
           << VelquistAnniversary(p[2], p[3], p[4], customer.FirstName, customer.LastName);
  }
  values << customer.Udfs;
  if (s.ExportAllAddresses) values << OtherAddresses(customer.SID, address ? address->AddrNum : 0);
  return values;
}

QString TVavozerizezCustomerExportThread::UdfValue(const TRPro9Query& row, const QString& displayName) const {
  if (!FUDFNameNumList) return QString();
  // The same few names are asked for on every line: look each up in the list once.
  auto known = FUdfNumbers.constFind(displayName);
  if (known == FUdfNumbers.constEnd())
    known = FUdfNumbers.insert(displayName,
                               ExportFieldValues::UdfNumberForName(*FUDFNameNumList, displayName, kCustomerAuxOffset));
  const int number = known.value();
  if (number == 1 || number == 2) {
    const TRPro9Field field = row.FieldByName(QStringLiteral("UDF%1_DATE").arg(number));
    if (field.IsNull()) return QString();
    const TDateTime stored = field.AsDateTime();
    return ExportFieldValues::StoredDateTimeZ(RPro9::DatePart(stored), RPro9::TimePart(stored));
  }
  if (number >= 3 && number <= 20) return row.FieldByName(QStringLiteral("UDF_%1").arg(number)).AsString();
  return QString();
}

QString TVavozerizezCustomerExportThread::VelquistBirthday(const QString& month, const QString& day,
                                                           const QString& firstName, const QString& lastName) {
  using namespace ExportFieldValues;
  if (auto date = VelquistDate(1980, VelquistMonth(month), VelquistDay(day))) return *date;
  SendErrorMessage(QStringLiteral("Could not convert \"%1/%2\" to birthdate for %3 %4").arg(month, day, firstName, lastName));
  return *VelquistDate(1980, 1, 1);
}

QString TVavozerizezCustomerExportThread::VelquistAnniversary(const QString& month, const QString& day,
                                                              const QString& year, const QString& firstName,
                                                              const QString& lastName) {
  using namespace ExportFieldValues;
  const int currentYear = QDate::currentDate().year();
  if (auto date = VelquistDate(VelquistYear(year, currentYear), VelquistMonth(month), VelquistDay(day))) return *date;
  SendErrorMessage(QStringLiteral("Could not convert \"%1/%2/%3\" to anniversary date for %4 %5")
                       .arg(month, day, year, firstName, lastName));
  return *VelquistDate(1980, 1, 1);
}

QString TVavozerizezCustomerExportThread::OtherAddresses(const QString& custSID, int mainAddressNumber) {
  QString text;
  for (const auto& address : FdmRPro9Customers->GetAllCustAddresses(custSID)) {
    if (address->AddrNum == mainAddressNumber) continue;
    for (int line = 1; line <= 6; ++line) text += address->AddressLine(line) + QLatin1Char('~');
    text += address->Zip + QLatin1Char('~');
  }
  if (!text.isEmpty()) text.chop(1);
  return text;
}
