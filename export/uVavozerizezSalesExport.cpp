#include "export/uVavozerizezSalesExport.h"

#include "export/uExportFieldValues.h"
#include "export/uExportTextFile.h"
#include "export/uFileExportSettings.h"
#include "export/uTextFileFormatSettings.h"
#include "export/uVavozerizezExportSettings.h"
#include "framework/uExceptions.h"
#include "rpro9/uRPro9Customer.h"
#include "rpro9/uRPro9DBSettings.h"
#include "rpro9/uRPro9Query.h"
#include "rpro9/udmRPro9DBAccess.h"
#include "rpro9/udmRPro9DBUtils.h"
#include "rpro9/udmRPro9Sales.h"
#include "transfer/uFTPSettings.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QStringBuilder>
#include <map>

namespace {
constexpr int kItemAuxOffset = 6;  // "AUX 1" is item UDF 7
// Addresses kept for reuse in one run: enough for every customer of a busy day while
// the memory of a run stays bounded however large the store is.
constexpr int kAddressCacheSize = 50'000;
// Lines read ahead of their address lookups; far below the cache size, so the addresses of
// one batch stay cached until its lines are written. The more lines, the fuller each
// lookup: 8000 lines take a quarter fewer lookups than 4000.
constexpr std::size_t kLineBatchSize = 8000;
// Characters reserved per line of a batch, so its text seldom grows: a sales line is
// about 250 characters.
constexpr qsizetype kLineChars = 320;
// The receipt address in a sales line: address 1 to 3, city, state, zip.
constexpr int kAddressColumnCount = 6;

// A text field's value: without a copy where the reader holds it as UTF-16, else in
// Scratch, whose memory an ASCII value reuses.
QStringView TextOf(const TRPro9Field& field, QString& scratch) {
  QStringView view;
  if (field.TextView(view)) return view;
  QLatin1StringView ascii;
  if (field.AsciiView(ascii))
    scratch = ascii;
  else
    scratch = field.AsString();
  return scratch;
}

// Item value names and the selection columns they read.
const QHash<QString, QString>& ItemColumns() {
  static const QHash<QString, QString> columns = [] {
    QHash<QString, QString> c;
    const char* pairs[][2] = {
        {"cashier id", "CASHIER_ID"},
        {"cashier username", "CASHIER_USERNAME"},
        {"cashier full name", "CASHIER_FULLNAME"},
        {"associate1 id", "ASSOC_ID"},
        {"associate1 username", "ASSOC_USERNAME"},
        {"associate1 full name", "ASSOC_FULLNAME"},
        {"associate2 id", "ASSOC2_ID"},
        {"associate2 username", "ASSOC2_USERNAME"},
        {"associate2 full name", "ASSOC2_FULLNAME"},
        {"associate3 id", "ASSOC3_ID"},
        {"associate3 username", "ASSOC3_USERNAME"},
        {"associate3 full name", "ASSOC3_FULLNAME"},
        {"item no", "ITEM_NO"},
        {"alu", "ALU"},
        {"upc", "UPC"},
        {"dcs name", "DCS_NAME"},
        {"description 1", "DESCRIPTION1"},
        {"description 2", "DESCRIPTION2"},
        {"description 3", "DESCRIPTION3"},
        {"description 4", "DESCRIPTION4"},
        {"vendor code", "VEND_CODE"},
        {"vendor name", "VEND_NAME"},
    };
    for (const auto& pair : pairs) c.insert(QLatin1String(pair[0]), QLatin1String(pair[1]));
    return c;
  }();
  return columns;
}

// An amount or quantity with the user's decimal separator.
QString Amount(const TRPro9Field& field) {
  static const QString decimalPoint = QLocale().decimalPoint();
  QString text = field.AsString();
  if (decimalPoint != QLatin1String(".")) text.replace(QLatin1Char('.'), decimalPoint);
  return text;
}
}  // namespace

// The selection's columns a sales line reads, looked up once per file rather than by name
// for every line.
struct TVavozerizezSalesExportThread::TSalesColumns {
  // The columns of fixed meaning besides the receipt's key columns.
  static constexpr const char* kSizeAndAttribute[] = {"SIZ", "ATTR"};
  static constexpr const char* kAmounts[] = {"ORIG_PRICE", "PRICE", "QTY"};
  static constexpr const char* kTrailing[] = {"COMMENT1", "COMMENT2", "TENDER_NAME", "ITEM_CLASS"};
  static constexpr const char* kOthers[] = {"DCS_CODE", "ITEM_POS", "FEE_AMT", "POST_DATE", "CREATED_DATE"};

  // The receipt key, customer, store, workstation and receipt number columns, and the
  // address number column, for the address the settings choose.
  static QStringList KeyColumns(const TVavozerizezSalesExportSettings& s) {
    const bool billTo = s.UseBillToAddress;
    return {QStringLiteral("DB_KEY"),   QLatin1String(billTo ? "CUST_SID" : "SHIPTO_CUST_SID"),
            QStringLiteral("STORE_NO"), QStringLiteral("WORKSTATION"),
            QStringLiteral("INVC_NO"),  QLatin1String(billTo ? "ADDR_NO" : "SHIPTO_ADDR_NO")};
  }
  // The columns of the item values the settings map (empty for an unmapped one): associate,
  // cashier and SKU, then the three descriptions.
  static QStringList ItemValueColumns(const TVavozerizezSalesExportThread& thread) {
    const TVavozerizezSalesExportSettings& s = *thread.VavozerizezExportSettings;
    QStringList columns;
    for (const QString* name : {&s.AssocCodeField, &s.AssocNameField, &s.CashierCodeField, &s.CashierNameField,
                                &s.SKUField, &s.StyleDescField, &s.ClassDescField, &s.VendorNameField})
      columns << thread.ItemColumn(*name);
    return columns;
  }
  // Every column a line reads: all the selection needs to deliver.
  static QStringList AllColumns(const TVavozerizezSalesExportThread& thread) {
    QStringList columns = KeyColumns(*thread.VavozerizezExportSettings);
    for (const QString& column : ItemValueColumns(thread))
      if (!column.isEmpty()) columns << column;
    for (const char* column : kSizeAndAttribute) columns << QLatin1String(column);
    for (const char* column : kAmounts) columns << QLatin1String(column);
    for (const char* column : kTrailing) columns << QLatin1String(column);
    for (const char* column : kOthers) columns << QLatin1String(column);
    return columns;
  }

  TSalesColumns(const TRPro9Query& row, const TVavozerizezSalesExportThread& thread) {
    auto field = [&row](const char* name) { return row.FieldByName(QLatin1String(name)); };
    const QStringList keys = KeyColumns(*thread.VavozerizezExportSettings);
    for (int i = 0; i < 5; ++i) Fixed.push_back(row.FieldByName(keys[i]));
    AddressNumber.emplace(row.FieldByName(keys[5]));
    const QStringList items = ItemValueColumns(thread);
    auto item = [&row, &items](int i) -> std::optional<TRPro9Field> {
      if (items[i].isEmpty()) return std::nullopt;
      return row.FieldByName(items[i]);
    };
    People = {item(0), item(1), item(2), item(3), item(4)};
    Descriptions = {item(5), item(6), item(7)};
    DcsCode.emplace(field("DCS_CODE"));
    for (const char* column : kSizeAndAttribute) SizeAndAttribute.push_back(field(column));
    for (const char* column : kAmounts) Amounts.push_back(field(column));
    ItemPosition.emplace(field("ITEM_POS"));
    Created.emplace(field("CREATED_DATE"));
    Fee.emplace(field("FEE_AMT"));
    for (const char* column : kTrailing) Trailing.push_back(field(column));
  }

  std::vector<TRPro9Field> Fixed;  // receipt key, customer, store, workstation, receipt number
  std::optional<TRPro9Field> AddressNumber;
  std::vector<std::optional<TRPro9Field>> People;  // associate, cashier, SKU: empty when unmapped
  std::optional<TRPro9Field> DcsCode;
  std::vector<std::optional<TRPro9Field>> Descriptions;
  std::vector<TRPro9Field> SizeAndAttribute;
  std::vector<TRPro9Field> Amounts;
  std::optional<TRPro9Field> ItemPosition;
  std::optional<TRPro9Field> Created;  // the receipt's creation: what the lookback goes by
  std::optional<TRPro9Field> Fee;
  std::vector<TRPro9Field> Trailing;
};

// --- plug-in -------------------------------------------------------------------------

TVavozerizezSalesExportPlugin::TVavozerizezSalesExportPlugin() = default;
TVavozerizezSalesExportPlugin::~TVavozerizezSalesExportPlugin() = default;

void TVavozerizezSalesExportPlugin::StartIntegration() {
  SetProcessName(QStringLiteral("Vavozerizez Sales CSV Export"));
  VavozerizezExportSettings = std::make_unique<TVavozerizezSalesExportSettings>();
  VavozerizezFileExportSettings = std::make_unique<TFileExportSettings>(QStringLiteral("SalesFileExport"));
  VavozerizezFileFormatSettings = std::make_unique<TTextFileFormatSettings>();
  RPro9DBSettings = std::make_unique<TRPro9DBSettings>();
  FTPSettings = std::make_unique<TFTPSettings>();
  ShareRunPaths(*this, {VavozerizezExportSettings.get(), VavozerizezFileExportSettings.get(),
                        VavozerizezFileFormatSettings.get(), RPro9DBSettings.get(), FTPSettings.get()});
  auto worker = std::make_unique<TVavozerizezSalesExportThread>(this);
  worker->FileExportSettings = VavozerizezFileExportSettings.get();
  worker->FTPSettings = FTPSettings.get();
  worker->RPro9DBSettings = RPro9DBSettings.get();
  worker->VavozerizezExportSettings = VavozerizezExportSettings.get();
  worker->VavozerizezFileFormatSettings = VavozerizezFileFormatSettings.get();
  worker->Unattended = HostRunsUnattended(*this);
  StartIntegrationThread(std::move(worker));
}

void TVavozerizezSalesExportPlugin::IntegrationThreadTerminated(TCustomIntegrationThread* sender) {
  TCustomIntegrationPlugin::IntegrationThreadTerminated(sender);
  VavozerizezExportSettings.reset();
  VavozerizezFileExportSettings.reset();
  VavozerizezFileFormatSettings.reset();
  RPro9DBSettings.reset();
  FTPSettings.reset();
}

// --- worker --------------------------------------------------------------------------

TVavozerizezSalesExportThread::~TVavozerizezSalesExportThread() = default;

void TVavozerizezSalesExportThread::ExecuteExport() {
  LoadRunSettings({{RPro9DBSettings, "RPro9DBSettings"},
                   {VavozerizezExportSettings, "VavozerizezExportSettings"},
                   {VavozerizezFileFormatSettings, "VavozerizezFileFormatSettings"}});
  PrepareExportFileSettings(QStringLiteral("sales"));
  PrepareLedger(QStringLiteral("sales"));

  // Freed in reverse order of use, the connection last, whatever happens.
  struct TModules {
    TVavozerizezSalesExportThread& Thread;
    ~TModules() {
      Thread.FAddresses.clear();
      Thread.FAddressesAsked.clear();
      Thread.FAddressLookup.reset();
      Thread.FdmRPro9Sales.reset();
      Thread.FdmRPro9DBUtils.reset();
      Thread.FdmRPro9DB.reset();
    }
  } modules{*this};

  OpenRetailPro9(*RPro9DBSettings, FdmRPro9DB, FdmRPro9DBUtils);
  FdmRPro9Sales = std::make_unique<TdmRPro9Sales>();
  FdmRPro9Sales->OnLogMsg = [this](const QString& text) { SendLogMessage(text); };
  FdmRPro9Sales->OnDebugLogMsg = [this](const QString& text) { SendDebugMessage(text); };
  FdmRPro9Sales->SetRPro9DB(FdmRPro9DB.get());
  // Its connection opens while the selection does.
  FAddressLookup = std::make_unique<TAddressLookupThread>(*RPro9DBSettings, [this] { return Terminated(); });

  ExportSales();
  FAddresses.clear();
  FAddressesAsked.clear();
  FAddressLookup.reset();
  FdmRPro9Sales.reset();
  FdmRPro9DBUtils.reset();
  SendDebugMessage(QStringLiteral("Closing Retail Pro 9 database"));
  FdmRPro9DB.reset();
  if (!Terminated() && !Aborted()) SetCompleted(true);
}

void TVavozerizezSalesExportThread::ExportSales() {
  struct TCloseSelection {
    TdmRPro9Sales& Sales;
    ~TCloseSelection() { Sales.CloseSales(); }
  } closeSelection{*FdmRPro9Sales};
  FUDFNameNumList = FdmRPro9DBUtils->GetUDFNames(3);
  struct TFreeNames {
    std::optional<QStringList>& Names;
    ~TFreeNames() { Names.reset(); }
  } freeNames{FUDFNameNumList};
  // Only the columns a line reads are converted by the driver.
  FdmRPro9Sales->qrySales().SetBulkColumns(TSalesColumns::AllColumns(*this));
  ReadDatabaseClock(*FdmRPro9DB);
  FdmRPro9Sales->OpenSales(FileExportSettings->LastExported, VavozerizezExportSettings->ExcludeReturns);
  const qint64 maximum = StartProgress([this] { return FdmRPro9Sales->SalesCount(); });
  if (FdmRPro9Sales->qrySales().Eof() && !LookbackWanted()) {
    SendLogMessage(QStringLiteral("No receipts found to export"));
    return;
  }
  if (!FdmRPro9Sales->qrySales().Eof())
    AnnounceFirstRow(QStringLiteral("Exporting sales since %1...")
                         .arg(DateTime::Format(QStringLiteral("mmm dd, yyyy"), FileExportSettings->LastExported)));
  ExportSalesDataFile(maximum);
}

void TVavozerizezSalesExportThread::ExportSalesDataFile(qint64 maximum) {
  const TVavozerizezSalesExportSettings& s = *VavozerizezExportSettings;
  FAddressParts.clear();
  for (const QString* name : {&s.Address1Field, &s.Address2Field, &s.Address3Field, &s.CityField, &s.StateField})
    FAddressParts.push_back(ExportFieldValues::AddressPartFor(*name));
  FAddresses.setMaxCost(kAddressCacheSize);
  FSeparator = VavozerizezFileFormatSettings->SeparatorChar();
  FAmountsAsRead = QLocale().decimalPoint() == QLatin1String(".");
  FLastCustSID.clear();
  FLastAddressKey.clear();
  FQuote = VavozerizezFileFormatSettings->QuoteChar();
  FNoAddressText = AddressText(nullptr);
  TExportTextFile file(NewExportFilename(), VavozerizezFileFormatSettings->IsUtf8() ? TExportTextFile::TEncoding::Utf8
                                                                                    : TExportTextFile::TEncoding::Ansi);
  qint64 written = 0;
  try {
    file.Open();
    if (!WriteSelection(file, maximum, false, written)) return;
    if (LookbackWanted()) {
      // Late receipts: created before the last export but not there when it read (an
      // offline till, replication). The selection above starts at midnight of the last
      // export's day, so the window ends there; only lines never written by a completed
      // run follow today's, in the same file.
      const TDateTime dayStart = RPro9::DateTimeFromParts(RPro9::DatePart(WindowEnd()), QTime(0, 0));
      if (WindowStart() < dayStart) {
        FdmRPro9Sales->OpenSalesWindow(WindowStart(), dayStart, VavozerizezExportSettings->ExcludeReturns);
        if (!WriteSelection(file, -1, true, written)) return;
      }
      ReportLateRecords(QStringLiteral("receipt lines"), dayStart);
    }
    if (written == 0) {
      file.Abandon();
      SendLogMessage(QStringLiteral("No receipts found to export"));
      return;
    }
    file.Commit();
  } catch (const std::exception& error) {
    AbortRun(QStringLiteral("Problem exporting sales: ") + ExceptionText(error));
    return;
  }
  NoteFileWritten(written, file.FileName());
  SendLogMessage(QStringLiteral("Exported %1 receipts to %2").arg(written).arg(file.FileName()));
}

bool TVavozerizezSalesExportThread::WriteSelection(TExportTextFile& file, qint64 maximum, bool window,
                                                   qint64& written) {
  TRPro9Query& row = FdmRPro9Sales->qrySales();
  row.First();
  std::optional<TSalesColumns> columns;
  if (!row.Eof()) columns.emplace(row, *this);
  const std::optional<TRPro9Field> postDate =
      row.Eof() ? std::nullopt : std::optional<TRPro9Field>(row.FieldByName(QStringLiteral("POST_DATE")));
  // While one batch's addresses are looked up on the second connection, the next batch
  // is read; a batch is written once its own addresses have come back.
  TLineBatch batch;
  if (columns) batch = ReadBatch(row, *columns, *postDate, window);
  LookUpAddresses(batch);
  bool stopped = false;
  while (!batch.Lines.empty() && !stopped) {
    TLineBatch next = ReadBatch(row, *columns, *postDate, window);
    LookUpAddresses(next);
    // An earlier batch's request may hold some of this batch's addresses: its answer was
    // taken before that batch was written.
    if (batch.Lookup) CacheAddresses(FAddressLookup->Take(*batch.Lookup));
    std::vector<std::pair<qint64, QString>> exported;  // receipt number and day of the lines written
    exported.reserve(batch.Lines.size());
    const QStringView text(batch.Text);
    const QChar* lastKey = nullptr;  // a receipt's lines share one key
    const TCachedAddress* cached = nullptr;
    for (const TPendingLine& line : batch.Lines) {
      exported.emplace_back(line.Invoice, line.PostedText);
      if (line.AddressKey.constData() != lastKey) {
        lastKey = line.AddressKey.constData();
        cached = line.AddressKey.isEmpty() ? nullptr : FAddresses.object(line.AddressKey);
      }
      file.WriteLine({text.sliced(line.Start, line.AddressAt - line.Start), cached ? cached->Text : FNoAddressText,
                      text.sliced(line.AddressAt, line.End - line.AddressAt)});
      ++written;
      if (!Aborted()) PauseCheckpoint();
      stopped = Terminated() || Aborted();
      if (stopped) break;
    }
    // One hand-over per batch (the host's work per line used to hold up the writing).
    Post([maximum, exported = std::move(exported)](TCustomIntegrationPlugin& plugin) {
      for (const auto& [invoice, postedText] : exported)
        plugin.SendDebugMessage(QLatin1StringView("  Exporting Invoice #") % QString::number(invoice) %
                                QLatin1StringView(" (") % postedText % QLatin1Char(')'));
      if (maximum >= 0) {
        plugin.ResetMaxProcessCount();
        plugin.AddMaxProcessCount(static_cast<int>(maximum));
      }
      plugin.IncProcessCount(static_cast<int>(exported.size()));
    });
    batch = std::move(next);
  }
  return !Terminated() && !Aborted();
}

TVavozerizezSalesExportThread::TPendingLine TVavozerizezSalesExportThread::ReadLine(const TSalesColumns& c,
                                                                                    TDateTime posted, QString& text) {
  TPendingLine line;
  const QStringView invoiceView = TextOf(c.Fixed[4], FInvoiceText);
  bool whole = false;
  line.Invoice = invoiceView.toLongLong(&whole);
  if (!whole)
    throw Exception(QStringLiteral("The receipt number \"%1\" is not a whole number").arg(invoiceView.toString()));
  // The lines of a receipt, and often of a day, follow each other: the day's text is made once.
  const QDate day = RPro9::DatePart(posted);
  if (day != FPostedDay || FPostedDayText.isNull()) {
    FPostedDay = day;
    FPostedDayText = ExportFieldValues::DayMonthYear(day);
  }
  line.PostedText = FPostedDayText;
  // Likewise the receipt's customer and address key.
  const QStringView sid = TextOf(c.Fixed[1], FCustSIDText);
  if (FLastCustSID.isNull() || sid != FLastCustSID) {
    FLastCustSID = sid.toString();
    FLastAddressKey.clear();
  }
  line.CustSID = FLastCustSID;
  AppendSalesLine(c, posted, text, line);
  if (!line.CustSID.isEmpty() && !c.AddressNumber->IsNull()) {
    QLatin1StringView number;
    bool whole = false;
    line.AddressNumber = c.AddressNumber->NumberView(number) ? number.toInt(&whole) : 0;
    if (!whole) line.AddressNumber = c.AddressNumber->AsInteger();
    if (FLastAddressKey.isNull() || line.AddressNumber != FLastAddressNumber) {
      FLastAddressNumber = line.AddressNumber;
      FLastAddressKey = line.CustSID + QLatin1Char('/') + QString::number(line.AddressNumber);
    }
    line.AddressKey = FLastAddressKey;
  }
  return line;
}

void TVavozerizezSalesExportThread::AppendSalesLine(const TSalesColumns& c, TDateTime posted, QString& text,
                                                    TPendingLine& line) {
  using namespace ExportFieldValues;
  bool first = true;
  auto append = [this, &text, &first](auto value) {  // a QStringView or a QLatin1StringView
    if (!first) text += FSeparator;
    first = false;
    AppendDelimitedValue(text, value, FSeparator, FQuote);
  };
  // Text and numbers read in bulk are copied once, into the line.
  auto field = [&append](const TRPro9Field& field) {
    QStringView view;
    QLatin1StringView bytes;
    if (field.TextView(view))
      append(view);
    else if (field.NumberView(bytes) || field.AsciiView(bytes))
      append(bytes);
    else
      append(QStringView(field.AsString()));
  };
  // An amount is a number with the user's decimal point.
  auto amount = [this, &field, &append](const TRPro9Field& value) {
    if (FAmountsAsRead)
      field(value);
    else
      append(Amount(value));
  };
  auto optional = [&append, &field](const std::optional<TRPro9Field>& value) {
    if (value)
      field(*value);
    else
      append(QStringView());
  };
  if (posted != FPostedMoment || FPostedMomentText.isNull()) {
    FPostedMoment = posted;
    FPostedMomentText = posted == 0 ? QString() : StoredDateTimeZ(RPro9::DatePart(posted), RPro9::TimePart(posted));
  }
  line.Start = text.size();
  field(c.Fixed[0]);
  append(line.CustSID);
  for (int i = 2; i < 5; ++i) field(c.Fixed[i]);
  append(FPostedMomentText);
  for (const auto& person : c.People) optional(person);
  field(*c.DcsCode);
  for (const auto& description : c.Descriptions) optional(description);
  for (const TRPro9Field& value : c.SizeAndAttribute) field(value);
  for (const TRPro9Field& value : c.Amounts) amount(value);
  field(*c.ItemPosition);
  text += FSeparator;
  line.AddressAt = text.size();  // the address values go here; the fee's separator follows them
  amount(*c.Fee);
  for (const TRPro9Field& value : c.Trailing) field(value);
  line.End = text.size();
}

QString TVavozerizezSalesExportThread::AddressText(const TRPro9CustAddress* address) const {
  using namespace ExportFieldValues;
  const std::vector<TAddressPart>& p = FAddressParts;
  const QString values[kAddressColumnCount] = {AddressValue(address, p[0]), AddressValue(address, p[1]),
                                               AddressValue(address, p[2]), AddressValue(address, p[3]),
                                               AddressValue(address, p[4]), address ? address->Zip : QString()};
  QString text;
  for (int i = 0; i < kAddressColumnCount; ++i) {
    if (i > 0) text += FSeparator;
    AppendDelimitedValue(text, values[i], FSeparator, FQuote);
  }
  return text;
}

TVavozerizezSalesExportThread::TLineBatch TVavozerizezSalesExportThread::ReadBatch(TRPro9Query& row,
                                                                                   const TSalesColumns& columns,
                                                                                   const TRPro9Field& postDate,
                                                                                   bool window) {
  // A batch of lines is read first, so their addresses come in a few queries.
  TLineBatch batch;
  batch.Lines.reserve(kLineBatchSize);
  batch.Text.reserve(static_cast<qsizetype>(kLineBatchSize) * kLineChars);
  while (!row.Eof() && batch.Lines.size() < kLineBatchSize) {
    // A receipt line is known to the ledger by its receipt and its position.
    auto receipt = [&columns] { return QStringLiteral("Receipt ") + columns.Fixed[0].AsString(); };
    const TDateTime created = FDates.Read(*columns.Created, receipt, TExportDateReader::TUse::RecordDate);
    auto key = [&columns] { return columns.Fixed[0].AsString() + QLatin1Char('|') + columns.ItemPosition->AsString(); };
    // Lines older than the lookback would only be dropped again: a first run of a large
    // store keeps no key for them.
    const bool take = window ? TakeLate(key(), created) : !TodayNeedsKey(created) || TakeToday(key(), created);
    if (!take) {
      row.Next();
      continue;
    }
    batch.Lines.push_back(
        ReadLine(columns, FDates.Read(postDate, receipt, TExportDateReader::TUse::Written), batch.Text));
    row.Next();
  }
  return batch;
}

void TVavozerizezSalesExportThread::LookUpAddresses(TLineBatch& batch) {
  // The customers whose address is neither cached nor already asked for, by address number.
  TAddressLookupThread::TRequest wanted;
  const QChar* lastKey = nullptr;  // a receipt's lines share one key: it is asked for once
  for (const TPendingLine& line : batch.Lines) {
    if (line.AddressKey.constData() == lastKey) continue;
    lastKey = line.AddressKey.constData();
    // object() marks a cached address as recently used, so the inserts before this batch
    // is written cannot push it out.
    if (line.AddressKey.isEmpty() || FAddresses.object(line.AddressKey) || FAddressesAsked.contains(line.AddressKey))
      continue;
    FAddressesAsked.insert(line.AddressKey);
    wanted[line.AddressNumber] << line.CustSID;
  }
  if (!wanted.empty()) batch.Lookup = FAddressLookup->Submit(std::move(wanted));
}

void TVavozerizezSalesExportThread::CacheAddresses(std::vector<TAddressLookupThread::TFound> found) {
  std::vector<std::unique_ptr<TRPro9CustAddress>> used;
  used.reserve(found.size());
  for (TAddressLookupThread::TFound& address : found) {
    const QString key = address.CustSID + QLatin1Char('/') + QString::number(address.AddressNumber);
    FAddressesAsked.remove(key);
    // A missing address is cached too, so it is not asked for again.
    FAddresses.insert(key, new TCachedAddress{AddressText(address.Address.get())});
    used.push_back(std::move(address.Address));
  }
  FAddressLookup->Recycle(std::move(used));
}

QString TVavozerizezSalesExportThread::ItemColumn(const QString& name) const {
  if (name.startsWith(QLatin1String("UDF")) || name.startsWith(QLatin1String("AUX"))) {
    if (!FUDFNameNumList) return QString();
    const int number = ExportFieldValues::UdfNumberForName(*FUDFNameNumList, name, kItemAuxOffset);
    if (number < 1 || number > 14) return QString();
    return QStringLiteral("UDF_%1").arg(number);
  }
  return ItemColumns().value(name.toLower());
}
