/*
 * The plug-in builds a fresh set of settings for each run, hands the worker raw pointers to them
 * and frees them only when the worker thread has terminated. The worker opens Retail Pro 9 and
 * selects customers modified, created or with a sale since the last export. It writes one
 * delimited line per customer, batch by batch, while a separate thread looks up each batch's main
 * addresses. When a lookback is wanted, a second pass appends late customers that the ledger has
 * never seen sent. If neither pass writes a line, or the run stops or aborts part-way, the file is
 * not committed.
 */
#include "export/uVavozerizezCustomerExport.h"

#include "export/uAddressLookupThread.h"
#include "export/uExportFieldValues.h"
#include "export/uExportTextFile.h"
#include "export/uFileExportSettings.h"
#include "export/uTextFileFormatSettings.h"
#include "export/uVavozerizezExportSettings.h"
#include "framework/uExceptions.h"
#include "rpro9/uRPro9DBSettings.h"
#include "rpro9/uRPro9Query.h"
#include "rpro9/udmRPro9DBAccess.h"
#include "rpro9/udmRPro9DBCustomer.h"
#include "rpro9/udmRPro9DBUtils.h"
#include "transfer/uFTPSettings.h"

#include <QDir>
#include <algorithm>
#include <array>

namespace {
constexpr int kCustomerAuxOffset = 8;  // "AUX 1" is customer UDF 9

// The column a UDF display name stands for.
struct TUdfColumn {
  std::optional<TRPro9Field> Field;  // none: the name stands for no column, the value is empty
  bool IsDate = false;               // UDF1_DATE or UDF2_DATE
};

// The main address (number 1) of each customer of a batch.
template <typename TCustomers>
TAddressLookupThread::TRequest MainAddressRequest(const TCustomers& batch) {
  QStringList sids;
  sids.reserve(static_cast<qsizetype>(batch.size()));
  for (const auto& customer : batch) sids << customer.SID;
  // The request pairs address number 1 with the batch's SIDs, in batch order.
  return {{1, sids}};
}

// Throws ERPro9DBError when the selection lacks the column.
TUdfColumn udfColumn(const std::optional<QStringList>& udfNames, const TRPro9Query& row, const QString& displayName) {
  // When no UDF names were loaded, every display name maps to no column, and its value is written
  // empty.
  if (!udfNames) return {};
  const int number = ExportFieldValues::UdfNumberForName(*udfNames, displayName, kCustomerAuxOffset);
  // For example, a name that resolves to 2 reads UDF2_DATE as a date, and one that resolves to 7
  // reads UDF_7 as text. Any number outside 1 to 20 gives no column.
  if (number == 1 || number == 2) return {row.FieldByName(QStringLiteral("UDF%1_DATE").arg(number)), true};
  if (number >= 3 && number <= 20) return {row.FieldByName(QStringLiteral("UDF_%1").arg(number)), false};
  return {};
}

// Customer names the record in a warning about its date.
QString udfText(const TUdfColumn& udf, TExportDateReader& dates, const std::function<QString()>& customer) {
  if (!udf.Field) return QString();
  // Text UDFs are written as stored, without trimming.
  if (!udf.IsDate) return udf.Field->AsString();
  const TDateTime stored = dates.Read(*udf.Field, customer, TExportDateReader::TUse::Written);
  // A zero from the date reader leaves the value empty instead of writing a zero date.
  if (stored == 0) return QString();
  return ExportFieldValues::StoredDateTimeZ(RPro9::DatePart(stored), RPro9::TimePart(stored));
}
}  // namespace

// --- plug-in -------------------------------------------------------------------------

TVavozerizezCustomerExportPlugin::TVavozerizezCustomerExportPlugin() = default;
TVavozerizezCustomerExportPlugin::~TVavozerizezCustomerExportPlugin() = default;

// The settings objects must outlive the worker, because the worker holds only raw pointers to
// them; IntegrationThreadTerminated is where they are freed.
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
  // The unattended flag is taken from the host once, when the run starts.
  worker->Unattended = HostRunsUnattended(*this);
  StartIntegrationThread(std::move(worker));
}

void TVavozerizezCustomerExportPlugin::IntegrationThreadTerminated(TCustomIntegrationThread* sender) {
  // The base handler runs first. The settings are freed only after that, once the worker has ended
  // and no longer uses the pointers.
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
  PrepareLedger(QStringLiteral("customers"));

  // Freed in reverse order of use, the connection last, whatever happens.
  struct TModules {
    TVavozerizezCustomerExportThread& Thread;
    ~TModules() {
      // The customer module goes first because SetRPro9DB gave it a raw pointer to FdmRPro9DB,
      // which must still exist while the module is destroyed.
      Thread.FdmRPro9Customers.reset();
      Thread.FdmRPro9DBUtils.reset();
      Thread.FdmRPro9DB.reset();
    }
  } modules{*this};

  // If opening throws, the TModules guard still frees whichever of the two modules was already
  // made.
  OpenRetailPro9(*RPro9DBSettings, FdmRPro9DB, FdmRPro9DBUtils);
  FdmRPro9Customers = std::make_unique<TdmRPro9DBCustomer>();
  FdmRPro9Customers->OnLogMsg = [this](const QString& text) { SendLogMessage(text); };
  FdmRPro9Customers->OnDebugLogMsg = [this](const QString& text) { SendDebugMessage(text); };
  FdmRPro9Customers->SetRPro9DB(FdmRPro9DB.get());

  ExportCustomers();
  // The normal path frees the modules in the guard's order itself, so the "Closing" debug line
  // comes just before the connection closes. The guard then resets null pointers, which does
  // nothing.
  FdmRPro9Customers.reset();
  FdmRPro9DBUtils.reset();
  SendDebugMessage(QStringLiteral("Closing Retail Pro 9 database"));
  FdmRPro9DB.reset();
  // Failures inside the export are reported through AbortRun rather than thrown. Reaching this
  // line is therefore not success in itself, and the run counts as completed only when it was
  // neither stopped nor aborted.
  if (!Terminated() && !Aborted()) SetCompleted(true);
}

TCustDataFilterRec TVavozerizezCustomerExportThread::SelectionFilter() const {
  TCustDataFilterRec filter;
  // Both cut-off dates are the last export's time, so a customer qualifies by a sale since then or
  // by a change since then.
  filter.RequireEmail = VavozerizezExportSettings->RequireEmail;
  filter.RequireActive = VavozerizezExportSettings->RequireActive;
  filter.ExcludeJunkEmails = false;
  filter.IncludeRecentSales = true;
  filter.RestrictLastModified = true;
  filter.EarliestSaleDate = FileExportSettings->LastExported;
  filter.EarliestModifiedDate = FileExportSettings->LastExported;
  return filter;
}

void TVavozerizezCustomerExportThread::ExportCustomers() {
  // The guard closes the selection on every exit, including the early return and any exception.
  struct TCloseSelection {
    TdmRPro9DBCustomer& Customers;
    ~TCloseSelection() { Customers.CloseCustomerData(); }
  } closeSelection{*FdmRPro9Customers};
  ReadDatabaseClock(*FdmRPro9DB);
  FdmRPro9Customers->OpenCustomerData(SelectionFilter());
  StartProgress([this] { return FdmRPro9Customers->CustomerDataCount(); });
  // An empty selection for today still goes on when a lookback is wanted, because the window may
  // hold late customers.
  if (FdmRPro9Customers->qryCustomerData().Eof() && !LookbackWanted()) {
    SendLogMessage(QStringLiteral("No customers found to export"));
    return;
  }
  // The first-row announcement is made only when today's selection has rows.
  if (!FdmRPro9Customers->qryCustomerData().Eof())
    AnnounceFirstRow(QStringLiteral("Exporting customers modified or created since %1...")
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

// The columns of the selection a line is made of, found by name once per file rather
// than for every value of every row.
struct TVavozerizezCustomerExportThread::TCustomerColumns {
  // With Velquist dates on, the five raw columns are read, and Udfs holds only the four associate
  // columns. With them off, Udfs holds birthday and anniversary first, then the same four, making
  // six.
  TCustomerColumns(const TRPro9Query& row, const TVavozerizezCustomerExportThread& thread)
      : SID(row.FieldByName(QStringLiteral("CUST_SID"))),
        CustId(row.FieldByName(QStringLiteral("CUST_ID"))),
        FirstName(row.FieldByName(QStringLiteral("FIRST_NAME"))),
        LastName(row.FieldByName(QStringLiteral("LAST_NAME"))),
        Email(row.FieldByName(QStringLiteral("EMAIL_ADDR"))),
        Dates{row.FieldByName(QStringLiteral("CREATED_DATE")), row.FieldByName(QStringLiteral("MODIFIED_DATE")),
              row.FieldByName(QStringLiteral("LST_SALE_DATE"))} {
    const TVavozerizezCustomerExportSettings& s = *thread.VavozerizezExportSettings;
    // This list is loaded by ExportCustomerDataFile, so the columns must be built after that load
    // and before the freeNames guard clears it.
    const std::optional<QStringList>& names = thread.FUDFNameNumList;
    if (s.VelquistDates)
      for (const char* name : {"UDF_3", "UDF_4", "UDF_13", "UDF_14", "UDF_15"})
        Velquist.push_back(row.FieldByName(QLatin1String(name)));
    else
      Udfs = {udfColumn(names, row, s.BirthdayField), udfColumn(names, row, s.AnniversaryField)};
    for (const QString* name : {&s.PreferredAssocCodeField, &s.PreferredAssocNameField, &s.SecondaryAssocCodeField,
                                &s.SecondaryAssocNameField})
      Udfs.push_back(udfColumn(names, row, *name));
    // The seven address parts are indexed 0 to 6 in CustomerLine, in exactly this order.
    for (const QString* name : {&s.Address1Field, &s.Address2Field, &s.Address3Field, &s.CityField, &s.StateField,
                                &s.MainPhoneField, &s.CellPhoneField})
      AddressParts.push_back(ExportFieldValues::AddressPartFor(*name));
  }
  TRPro9Field SID, CustId, FirstName, LastName, Email;
  std::array<TRPro9Field, 3> Dates;  // created, modified, last sale: the record's identity in the ledger
  std::vector<TRPro9Field> Velquist;
  std::vector<TUdfColumn> Udfs;
  // Address 1 to 3, city, state, main and cell phone, as the settings map them.
  std::vector<ExportFieldValues::TAddressPart> AddressParts;
};

void TVavozerizezCustomerExportThread::ExportCustomerDataFile() {
  // The UDF names are loaded once per file; the freeNames guard clears them on every exit from
  // this method.
  FUDFNameNumList = FdmRPro9DBUtils->GetUDFNames(1);
  struct TFreeNames {
    std::optional<QStringList>& Names;
    ~TFreeNames() { Names.reset(); }
  } freeNames{FUDFNameNumList};

  TExportTextFile file(NewExportFilename(), VavozerizezFileFormatSettings->IsUtf8() ? TExportTextFile::TEncoding::Utf8
                                                                                    : TExportTextFile::TEncoding::Ansi);
  // The count covers lines from both today's selection and the lookback window.
  qint64 written = 0;
  try {
    file.Open();
    // A stopped run leaves no file: its customers are taken again by the next run, and a
    // partial file must never be uploaded as if it were complete.
    if (!WriteSelection(file, false, written)) return;
    if (LookbackWanted()) {
      // Late customers: dated before the last export but not there when it read. Only
      // those never written by a completed run follow today's, in the same file.
      TCustDataFilterRec window = SelectionFilter();
      // The window pass drops the recent-sale and last-modified conditions and selects by the date
      // range instead.
      window.IncludeRecentSales = window.RestrictLastModified = false;
      window.DatedWithin = true;
      window.WindowStart = WindowStart();
      window.WindowEnd = WindowEnd();
      // Nothing to read when the ledger takes the whole lookback as sent.
      if (window.WindowStart < window.WindowEnd) {
        // Opening the window replaces today's selection on the same module; WriteSelection starts
        // again from the first row.
        FdmRPro9Customers->OpenCustomerData(window);
        if (!WriteSelection(file, true, written)) return;
      }
      // Late records are reported even when the window was empty and nothing was read.
      ReportLateRecords(QStringLiteral("customers"), WindowEnd());
    }
    // If neither pass wrote a line, the file is abandoned instead of committed.
    if (written == 0) {
      file.Abandon();
      SendLogMessage(QStringLiteral("No customers found to export"));
      return;
    }
    file.Commit();
  } catch (const std::exception& error) {
    AbortRun(QStringLiteral("Problem exporting customers: ") + ExceptionText(error));
    return;
  }
  // The written file is noted only after a successful commit.
  NoteFileWritten(written, file.FileName());
  SendLogMessage(QStringLiteral("Exported %1 customers to %2").arg(written).arg(file.FileName()));
}

// The loop runs as a pipeline: batch N+1 is read and its lookup submitted before batch N's
// addresses are taken. This lets the address lookups overlap the reading of the selection.
bool TVavozerizezCustomerExportThread::WriteSelection(TExportTextFile& file, bool window, qint64& written) {
  const QChar separator = VavozerizezFileFormatSettings->SeparatorChar();
  const QChar quote = VavozerizezFileFormatSettings->QuoteChar();
  TRPro9Query& row = FdmRPro9Customers->qryCustomerData();
  row.First();
  std::optional<TCustomerColumns> columns;
  // Main addresses come on a connection and a thread of their own: one batch's are looked
  // up while the next batch is read.
  std::optional<TAddressLookupThread> lookups;
  std::vector<TPendingCustomer> batch;
  TAddressLookupThread::TTicket batchLookup = 0;
  // With an empty selection, no columns or lookup thread are made, the loop is skipped, and only
  // the stop flags decide the result.
  if (!row.Eof()) {
    columns.emplace(row, *this);
    lookups.emplace(*RPro9DBSettings, [this] { return Terminated(); });
    batch = ReadCustomers(row, *columns, window);
    // A batch can be empty only when the ledger skipped every remaining row; the ticket then stays
    // 0 and the loop never runs.
    if (!batch.empty()) batchLookup = lookups->Submit(MainAddressRequest(batch));
  }
  QStringList exported;  // "first last" of the batch's written lines, for the host
  bool stopped = false;
  while (!batch.empty() && !stopped) {
    std::vector<TPendingCustomer> next = ReadCustomers(row, *columns, window);
    // An empty next batch gets no lookup. The loop ends after this batch, because batch then
    // becomes empty.
    const TAddressLookupThread::TTicket nextLookup = next.empty() ? 0 : lookups->Submit(MainAddressRequest(next));
    TRPro9CustAddressMap mainAddresses;
    for (TAddressLookupThread::TFound& found : lookups->Take(batchLookup))
      if (found.Address) mainAddresses.emplace(found.CustSID, std::move(found.Address));
    exported.clear();
    for (const TPendingCustomer& customer : batch) {
      const auto found = mainAddresses.find(customer.SID);
      file.WriteLine(DelimitedLine(
          CustomerLine(customer, found == mainAddresses.end() ? nullptr : found->second.get(), columns->AddressParts),
          separator, quote));
      ++written;
      exported << customer.FirstName + QLatin1Char(' ') + customer.LastName;
      // PauseCheckpoint is skipped once the run has aborted.
      if (!Aborted()) PauseCheckpoint();
      stopped = Terminated() || Aborted();
      // A stop in mid-batch leaves the rest of that batch unwritten. The counts of the lines
      // already written are still posted below.
      if (stopped) break;
    }
    // One hand-over per batch: the count and the debug lines of the lines written.
    Post([exported](TCustomIntegrationPlugin& plugin) {
      for (const QString& name : exported) plugin.SendDebugMessage(QStringLiteral("  Exporting ") + name);
      plugin.IncProcessCount(static_cast<int>(exported.size()));
    });
    // The addresses are handed back to the lookup thread once their lines are written; the map's
    // pointers are left null.
    std::vector<std::unique_ptr<TRPro9CustAddress>> used;
    used.reserve(mainAddresses.size());
    for (auto& [sid, address] : mainAddresses) used.push_back(std::move(address));
    lookups->Recycle(std::move(used));
    batch = std::move(next);
    batchLookup = nextLookup;
  }
  // This re-checks the flags themselves, so a stop that arrives after the last line still returns
  // false.
  return !Terminated() && !Aborted();
}

std::vector<TVavozerizezCustomerExportThread::TPendingCustomer> TVavozerizezCustomerExportThread::ReadCustomers(
    TRPro9Query& row, const TCustomerColumns& columns, bool window) {
  std::vector<TPendingCustomer> batch;
  batch.reserve(static_cast<std::size_t>(TdmRPro9DBCustomer::kAddressBatchSize));
  // Rows the ledger skips do not count toward the batch size, so filling one batch may read many
  // more rows.
  while (!row.Eof() && batch.size() < static_cast<std::size_t>(TdmRPro9DBCustomer::kAddressBatchSize)) {
    // A customer is known to the ledger by its number and its three dates: one whose dates
    // changed is a new record.
    // The key is made only where the ledger needs it: most of today's selection of a large
    // store is never kept, and the dates' texts cost more than the rest of the row.
    TDateTime dated = 0;
    std::array<TDateTime, std::tuple_size_v<decltype(columns.Dates)>> dates{};
    auto customer = [&columns] { return QStringLiteral("Customer ") + columns.SID.AsString(); };
    for (std::size_t i = 0; i < columns.Dates.size(); ++i) {
      dates[i] = FDates.Read(columns.Dates[i], customer, TExportDateReader::TUse::RecordDate);
      // Zero dates never raise the latest date. For example, created 0, modified d1 and last sale
      // d2 later than d1 give d2.
      dated = std::max(dated, dates[i]);
    }
    auto key = [&columns, &dates] {
      QString text = columns.SID.AsString();
      for (std::size_t i = 0; i < columns.Dates.size(); ++i)
        text += QLatin1Char('|') + (dates[i] > 0 ? RPro9::DateTimeText(dates[i]) : QString());
      return text;
    };
    // The window pass asks TakeLate. Today's pass builds the key only when TodayNeedsKey holds for
    // the latest date, and otherwise takes the row outright.
    const bool take = window ? TakeLate(key(), dated) : !TodayNeedsKey(dated) || TakeToday(key(), dated);
    if (!take) {
      // A skipped row still advances the cursor, or the loop would read it again.
      row.Next();
      continue;
    }
    batch.push_back(ReadCustomer(columns));
    row.Next();
  }
  return batch;
}

TVavozerizezCustomerExportThread::TPendingCustomer TVavozerizezCustomerExportThread::ReadCustomer(
    const TCustomerColumns& c) {
  TPendingCustomer customer;
  customer.SID = c.SID.AsString();
  // The warning names the customer by SID. The lambda captures customer by reference, so it is
  // valid only within this call.
  const std::function<QString()> named = [&customer] { return QStringLiteral("Customer ") + customer.SID; };
  // A null customer number is written as empty text; any other is written as a decimal integer.
  customer.CustomerNumber = c.CustId.IsNull() ? QString() : QString::number(c.CustId.AsLargeInt());
  customer.FirstName = c.FirstName.AsString();
  customer.LastName = c.LastName.AsString();
  customer.Email = c.Email.AsString();
  // Velquist parts are trimmed before conversion, unlike the plain UDF values.
  for (const TRPro9Field& field : c.Velquist) customer.VelquistParts << field.AsString().trimmed();
  customer.Udfs.reserve(static_cast<qsizetype>(c.Udfs.size()));
  for (const TUdfColumn& udf : c.Udfs) customer.Udfs << udfText(udf, FDates, named);
  return customer;
}

QStringList TVavozerizezCustomerExportThread::CustomerLine(const TPendingCustomer& customer,
                                                           const TRPro9CustAddress* address,
                                                           const std::vector<ExportFieldValues::TAddressPart>& parts) {
  using namespace ExportFieldValues;
  const TVavozerizezCustomerExportSettings& s = *VavozerizezExportSettings;
  QStringList values{customer.SID, customer.CustomerNumber, customer.LastName,
                     QString(),    customer.FirstName,      QString()};
  values.reserve(24);
  values << AddressValue(address, parts[0]) << AddressValue(address, parts[1]) << AddressValue(address, parts[2])
         << AddressValue(address, parts[3]) << AddressValue(address, parts[4]) << (address ? address->Zip : QString())
         << customer.Email << AddressValue(address, parts[5]) << AddressValue(address, parts[6]);
  if (s.VelquistDates) {
    const QStringList& p = customer.VelquistParts;
    values << VelquistBirthday(p[0], p[1], customer.FirstName, customer.LastName)
           << VelquistAnniversary(p[2], p[3], p[4], customer.FirstName, customer.LastName);
  }
  values << customer.Udfs;
  // With no main address, 0 is passed, so only an address numbered 0 would be left out.
  if (s.ExportAllAddresses) values << OtherAddresses(customer.SID, address ? address->AddrNum : 0);
  return values;
}

QString TVavozerizezCustomerExportThread::VelquistBirthday(const QString& month, const QString& day,
                                                           const QString& firstName, const QString& lastName) {
  using namespace ExportFieldValues;
  // Birthdays always take the year 1980, and only the month and day come from the record.
  if (auto date = VelquistDate(1980, VelquistMonth(month), VelquistDay(day))) return *date;
  SendErrorMessage(
      QStringLiteral("Could not convert \"%1/%2\" to birthdate for %3 %4").arg(month, day, firstName, lastName));
  // A value that cannot be converted is reported as an error, and the line gets the fallback date
  // of 1980, month 1, day 1.
  return *VelquistDate(1980, 1, 1);
}

QString TVavozerizezCustomerExportThread::VelquistAnniversary(const QString& month, const QString& day,
                                                              const QString& year, const QString& firstName,
                                                              const QString& lastName) {
  using namespace ExportFieldValues;
  const int currentYear = QDate::currentDate().year();
  // The current year goes to VelquistYear together with the stored year text.
  if (auto date = VelquistDate(VelquistYear(year, currentYear), VelquistMonth(month), VelquistDay(day))) return *date;
  SendErrorMessage(QStringLiteral("Could not convert \"%1/%2/%3\" to anniversary date for %4 %5")
                       .arg(month, day, year, firstName, lastName));
  return *VelquistDate(1980, 1, 1);
}

QString TVavozerizezCustomerExportThread::OtherAddresses(const QString& custSID, int mainAddressNumber) {
  QString text;
  for (const auto& address : FdmRPro9Customers->GetAllCustAddresses(custSID)) {
    if (address->AddrNum == mainAddressNumber) continue;
    // Each other address adds its six lines and zip, each followed by '~', even when empty, so
    // every field keeps its position; two addresses give 14 fields.
    for (int line = 1; line <= 6; ++line) text += address->AddressLine(line) + QLatin1Char('~');
    text += address->Zip + QLatin1Char('~');
  }
  // Only the final '~' is removed; with no other addresses, the result is empty.
  if (!text.isEmpty()) text.chop(1);
  return text;
}
