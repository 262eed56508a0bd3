#include "export/uCustomFileExportIntegrationThread.h"

#include "export/uDeliveryRecord.h"
#include "export/uExportLedger.h"
#include "export/uExportTextFile.h"
#include "export/uFileExportSettings.h"
#include "export/uIntegrationFileManager.h"
#include "framework/uExceptions.h"
#include "framework/uPlatform.h"
#include "framework/uThreadHandOver.h"
#include "rpro9/uRPro9DBSettings.h"
#include "rpro9/udmRPro9DBAccess.h"
#include "rpro9/udmRPro9DBUtils.h"
#include "transfer/uFTPSettings.h"
#include "transfer/uFileTransportFactory.h"
#include "transfer/uUploadDelivery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <atomic>

namespace {
constexpr std::size_t kMaxPosted = 512;
constexpr qint64 kMaxPostDelayMs = 100;

// What a killed run leaves in the export folder: files still being written (".part"),
// and delivery records whose file was archived already.
void RemoveLeftovers(const QString& exportPath, const QString& baseName) {
  const QDir folder(exportPath);
  for (const QString& name : folder.entryList({baseName + QStringLiteral("*.part")}, QDir::Files | QDir::Hidden))
    QFile::remove(folder.filePath(name));
  const QString& recordSuffix = TDeliveryRecord::Suffix();
  for (const QString& name : folder.entryList({baseName + QLatin1Char('*') + recordSuffix}, QDir::Files | QDir::Hidden))
    if (!folder.exists(name.chopped(recordSuffix.size()))) QFile::remove(folder.filePath(name));
}
}  // namespace

bool HostRunsUnattended(const TCustomIntegrationPlugin& plugin) {
  const TIntf<IHostRunMode> runMode = plugin.Host().Query<IHostRunMode>();
  bool unattended = true;
  if (!runMode || !Succeeded(runMode->GetUnattended(&unattended))) return true;
  return unattended;
}

// Points an export's file settings at the "Exports" folder and its "Archive" folder
// under the data folder, with time-stamped names, and creates both folders.
void ShareRunPaths(const TCustomIntegrationPlugin& plugin, std::initializer_list<TBaseCustomConfigSettings*> settings) {
  for (TBaseCustomConfigSettings* s : settings) {
    s->SetAppDataPath(plugin.AppDataPath());
    s->SetConfigFilename(plugin.AppIniFilename());
  }
}

void TCustomFileExportIntegrationThread::LoadRunSettings(
    std::initializer_list<std::pair<TBaseCustomConfigSettings*, const char*>> settings) {
  for (const auto& [object, name] : settings) {
    if (!object) throw EProgrammingError(QLatin1String(name) + QStringLiteral(" not created"));
    object->Load();
  }
}

void TCustomFileExportIntegrationThread::OpenRetailPro9(const TRPro9DBSettings& settings,
                                                        std::unique_ptr<TdmRPro9DBAccess>& database,
                                                        std::unique_ptr<TdmRPro9DBUtils>& lookups) {
  SendDebugMessage(
      QStringLiteral("Connecting to Retail Pro 9 at %1 for SBS %2").arg(settings.OracleHost()).arg(settings.SBSNum()));
  database = std::make_unique<TdmRPro9DBAccess>();
  database->SetAppDataPath(settings.AppDataPath());
  database->SetAppIniFilename(settings.GetConfigFilename());
  // A stop must not wait for a database that stopped answering.
  database->SetStopRequested([this] { return Terminated(); });
  database->SetOnWarning([this](const QString& text) { SendWarningMessage(text); });
  lookups = std::make_unique<TdmRPro9DBUtils>();
  database->CheckConnection();
  lookups->SetRPro9DB(database.get());
}

void TCustomFileExportIntegrationThread::PrepareExportFileSettings(const QString& baseName) {
  TFileExportSettings& settings = *FileExportSettings;
  settings.ExportPath = QDir(settings.AppDataPath()).filePath(QStringLiteral("Exports"));
  settings.ArchivePath = QDir(settings.ExportPath).filePath(QStringLiteral("Archive"));
  settings.BaseFilename = baseName;
  settings.SetExtensionName(QStringLiteral(".csv"));
  settings.AppendTimeStamp = true;
  settings.AllowOverwrite = false;
  // Both folders hold customers' personal data: readable by the owner only.
  if (!Platform::makePrivateFolder(settings.ArchivePath))
    throw Exception(QStringLiteral("Could not create the folder %1").arg(settings.ArchivePath));
  if (!FRunOptions.DryRun) {
    RemoveLeftovers(settings.ExportPath, baseName);
    return;
  }
  // A preview replaces this export's previous preview and never mixes with the files
  // waiting for delivery.
  settings.ExportPath = QDir(settings.ExportPath).filePath(QStringLiteral("Preview"));
  QDir preview(settings.ExportPath);
  if (!Platform::makePrivateFolder(settings.ExportPath))
    throw Exception(QStringLiteral("Could not create the folder %1").arg(settings.ExportPath));
  for (const QString& old :
       preview.entryList({baseName + QStringLiteral("_*") + settings.ExtensionName()}, QDir::Files))
    if (!preview.remove(old))
      throw Exception(QStringLiteral("Could not remove the old preview %1").arg(preview.filePath(old)));
}

QString TCustomFileExportIntegrationThread::NewExportFilename() const {
  return TExportTextFile::FreeName(FileExportSettings->FullFilename(), {FileExportSettings->ArchivePath});
}

void TCustomFileExportIntegrationThread::NoteFileWritten(qint64 records, const QString& fileName) {
  FWrittenFile = fileName;
  FRunFigures.RecordsExported += static_cast<std::int32_t>(records);
  FRunFigures.FilesWritten += 1;
}

void TCustomFileExportIntegrationThread::ReadDatabaseClock(TdmRPro9DBAccess& database) {
  FRunStarted = database.DatabaseNow();
  FClockRead = true;
  SendDebugMessage(QStringLiteral("Database clock: %1 (this machine: %2)")
                       .arg(DateTime::Format(QStringLiteral("yyyy-mm-dd hh:nn:ss"), FRunStarted),
                            DateTime::Format(QStringLiteral("yyyy-mm-dd hh:nn:ss"), DateTime::Now())));
}

void TCustomFileExportIntegrationThread::PrepareLedger(const QString& baseName) {
  FLedger = std::make_unique<TExportLedger>(FileExportSettings->AppDataPath(), baseName);
  FWrittenKeys.clear();
  FLateFound = FLateKnown = 0;
  FLedgerPending = false;
  const int days = FileExportSettings->EffectiveLookbackDays();
  const TDateTime watermark = FRunFigures.WatermarkBefore;
  FKnownFrom = watermark;
  if (days == 0) return;
  // Without a last export everything is sent: the ledger starts anew.
  if (watermark <= 0 && FRunOptions.Since == 0) {
    FKnownFrom = 0;
    return;
  }
  if (!FRunOptions.DryRun) {
    try {
      FLedger->Settle(watermark);
    } catch (const std::exception& error) {
      // Load still reads the pending ledger; the next run tries again.
      SendDebugMessage(ExceptionText(error));
    }
  }
  switch (FLedger->Load(watermark, days)) {
    case TExportLedger::TState::lsLoaded:
      FKnownFrom = FLedger->Coverage().From;
      break;
    case TExportLedger::TState::lsMissing:
      // No record of what was sent yet (an upgrade, a lookback just switched on): the
      // records of the window are read and taken as sent, so the past is not sent a second
      // time, and the new ledger lists them, so one that arrives later is still sent.
      FKnownFrom = watermark - days;
      break;
    case TExportLedger::TState::lsDamaged:
      FKnownFrom = watermark - days;
      if (LookbackWanted())
        SendErrorMessage(
            QStringLiteral("The record of sent %1 (%2) cannot be read (%3): the records of the last %4 days "
                           "are sent again")
                .arg(baseName, FLedger->FileName(), FLedger->Problem())
                .arg(days));
      break;
  }
}

bool TCustomFileExportIntegrationThread::LookbackWanted() const {
  return FLedger && FileExportSettings->EffectiveLookbackDays() > 0 && FRunFigures.WatermarkBefore > 0 &&
         FRunOptions.Since == 0;
}

TDateTime TCustomFileExportIntegrationThread::WindowStart() const {
  return std::min(WindowEnd(),
                  std::max(FRunFigures.WatermarkBefore - FileExportSettings->EffectiveLookbackDays(), FKnownFrom));
}

TDateTime TCustomFileExportIntegrationThread::WindowEnd() const { return FRunFigures.WatermarkBefore; }

bool TCustomFileExportIntegrationThread::LedgerKeeps(TDateTime dated) const {
  const int days = FileExportSettings->EffectiveLookbackDays();
  return FLedger && days > 0 && dated > FRunStarted - days;
}

bool TCustomFileExportIntegrationThread::TodayNeedsKey(TDateTime dated) const {
  return LedgerKeeps(dated) || (FLedger && FLedger->HasAhead());
}

bool TCustomFileExportIntegrationThread::TakeToday(const QString& key, TDateTime dated) {
  if (FLedger && FLedger->SentAhead(key)) return false;
  if (LedgerKeeps(dated)) FWrittenKeys.insert(key, {dated, dated > FRunStarted});
  return true;
}

bool TCustomFileExportIntegrationThread::TakeLate(const QString& key, TDateTime dated) {
  if (FWrittenKeys.contains(key)) return false;
  if (dated <= WindowStart()) return false;
  if (FLedger->State() == TExportLedger::TState::lsLoaded && FLedger->CountsAsSent(key, dated)) return false;
  FWrittenKeys.insert(key, {dated, dated > FRunStarted});
  if (FLedger->State() == TExportLedger::TState::lsMissing) {
    ++FLateKnown;
    return false;
  }
  ++FLateFound;
  return true;
}

void TCustomFileExportIntegrationThread::ReportLateRecords(const QString& noun, TDateTime readEnd) {
  const QString pattern = QStringLiteral("yyyy-mm-dd hh:nn:ss");
  const int days = FileExportSettings->EffectiveLookbackDays();
  const QString end = DateTime::Format(pattern, WindowEnd());
  if (FLedger && FLedger->State() == TExportLedger::TState::lsMissing) {
    SendLogMessage(QStringLiteral("Late %1: none sent; no record of sent %1 yet, so the %2 dated in the %3 days "
                                  "before the last export (%4) are taken as sent")
                       .arg(noun)
                       .arg(FLateKnown)
                       .arg(days)
                       .arg(end));
    return;
  }
  const TDateTime start = WindowStart();
  const QString span = start < readEnd ? QStringLiteral("read those dated after %1 and up to %2")
                                             .arg(DateTime::Format(pattern, start), DateTime::Format(pattern, readEnd))
                                       : QStringLiteral("nothing to read");
  SendLogMessage(QStringLiteral("Late %1: %2 found (never sent); %3 of the %4 days before the last export at %5, "
                                "earlier ones count as sent; written after today's")
                     .arg(noun)
                     .arg(FLateFound)
                     .arg(span)
                     .arg(days)
                     .arg(end));
}

void TCustomFileExportIntegrationThread::WritePendingLedger() {
  const int days = FileExportSettings->EffectiveLookbackDays();
  if (!FLedger || days == 0) return;
  TExportLedger::TCoverage coverage;
  if (FLedger->State() == TExportLedger::TState::lsLoaded) coverage = FLedger->Coverage();
  coverage.From = FKnownFrom;
  coverage.Watermark = FRunStarted;
  try {
    FLedger->WritePending(FWrittenKeys, FRunStarted - days, coverage);
  } catch (const std::exception& error) {
    // Nothing was delivered: the run fails as a whole and its file goes, so the next run
    // reads the same records again and counts nothing as sent that this run wrote.
    if (!FWrittenFile.isEmpty()) QFile::remove(FWrittenFile);
    throw Exception(QStringLiteral("Could not save the record of sent records: ") + ExceptionText(error));
  }
  FLedgerPending = true;
}

void TCustomFileExportIntegrationThread::AdoptLedger() {
  if (!FLedger || FRunOptions.DryRun) return;
  try {
    if (FileExportSettings->EffectiveLookbackDays() == 0) {
      FLedger->Remove();
      return;
    }
    if (FLedgerPending) FLedger->AdoptPending();
  } catch (const std::exception& error) {
    SendWarningMessage(QStringLiteral("Could not update the record of sent records: ") + ExceptionText(error) +
                       QStringLiteral("; the next run completes it"));
  }
}

void TCustomFileExportIntegrationThread::ReportRunFigures() {
  const TIntegrationRunFigures figures = FRunFigures;
  Post([figures](TCustomIntegrationPlugin& plugin) {
    if (const TIntf<IHostRunOptions> host = plugin.Host().Query<IHostRunOptions>())
      host->SetRunFigures(&plugin, &figures);
  });
}

TCustomFileExportIntegrationThread::TCustomFileExportIntegrationThread(TCustomIntegrationPlugin* plugin)
    : TCustomIntegrationThread(plugin) {
  if (const TIntf<IHostRunOptions> host = plugin->Host().Query<IHostRunOptions>()) host->GetRunOptions(&FRunOptions);
}

TCustomFileExportIntegrationThread::~TCustomFileExportIntegrationThread() = default;

void TCustomFileExportIntegrationThread::Post(std::function<void(TCustomIntegrationPlugin&)> work) {
  if (!FSinceFlush.isValid()) FSinceFlush.start();
  FPosted.push_back(std::move(work));
  if (FPosted.size() >= kMaxPosted || FSinceFlush.elapsed() >= kMaxPostDelayMs) FlushPosted();
}

void TCustomFileExportIntegrationThread::FlushPosted() {
  FSinceFlush.restart();
  if (FPosted.empty()) return;
  std::vector<std::function<void(TCustomIntegrationPlugin&)>> batch;
  batch.swap(FPosted);
  TCustomIntegrationPlugin* plugin = IntegrationPlugin();
  Synchronize([&batch, plugin] {
    for (const auto& work : batch) work(*plugin);
  });
}

void TCustomFileExportIntegrationThread::PauseCheckpoint() {
  if (Suspended()) FlushPosted();
  WaitWhilePaused();
}

void TCustomFileExportIntegrationThread::AnnounceFirstRow(const QString& message) {
  SendLogMessage(message);
  FlushPosted();
}

void TCustomFileExportIntegrationThread::SendLogMessage(const QString& message) {
  Post([message](TCustomIntegrationPlugin& plugin) { plugin.SendLogMessage(message); });
}

void TCustomFileExportIntegrationThread::SendWarningMessage(const QString& message) {
  Post([message](TCustomIntegrationPlugin& plugin) { plugin.SendWarningMessage(message); });
}

void TCustomFileExportIntegrationThread::SendErrorMessage(const QString& message) {
  Post([message](TCustomIntegrationPlugin& plugin) { plugin.SendErrorMessage(message); });
}

void TCustomFileExportIntegrationThread::SendDebugMessage(const QString& message) {
  Post([message](TCustomIntegrationPlugin& plugin) { plugin.SendDebugMessage(message); });
}

qint64 TCustomFileExportIntegrationThread::StartProgress(const std::function<qint64()>& count) {
  const qint64 maximum = Unattended ? -1 : count();
  Post([maximum](TCustomIntegrationPlugin& plugin) {
    plugin.ResetProcessCount();
    plugin.ResetMaxProcessCount();
    if (maximum >= 0) plugin.AddMaxProcessCount(static_cast<int>(maximum));
  });
  return maximum;
}

void TCustomFileExportIntegrationThread::AbortRun(const QString& reason) {
  SendErrorMessage(reason);
  // After a stop, a failure is the stop's doing (a database call cut short): the run ends
  // canceled, as stopped runs do.
  if (Terminated()) return;
  SetAborted(true);
  SetCompleted(false);
  SetAbortMsg(reason);
}

void TCustomFileExportIntegrationThread::Execute() {
  FRunStarted = DateTime::Now();
  try {
    if (!FileExportSettings) throw EProgrammingError(QStringLiteral("FileExportSettings not created"));
    if (!FTPSettings) throw EProgrammingError(QStringLiteral("FTPSettings not created."));
    {
      std::unique_ptr<IFileTransport> transport;
      RunExportStep([&] {
        FileExportSettings->Load();
        FTPSettings->Load();
        FRunFigures.WatermarkBefore = FRunFigures.WatermarkAfter = FileExportSettings->LastExported;
        if (FRunOptions.DryRun)
          SendLogMessage(
              QStringLiteral("DRY RUN: the files go to Exports/Preview; nothing is uploaded or archived and "
                             "the last-export time stays"));
        if (FRunOptions.Since != 0) {
          // A one-off resend: the selection starts there; the saved time moves as usual.
          FileExportSettings->LastExported = FRunOptions.Since;
          SendLogMessage(QStringLiteral("Exporting everything since %1 (--since)")
                             .arg(DateTime::Format(QStringLiteral("yyyy-mm-dd hh:nn:ss"), FRunOptions.Since)));
        }
        transport = CreateTransport();
        ExecuteExport();
        // The ledger this run leaves is on disk before anything is delivered.
        if (!Aborted() && !Terminated() && !FRunOptions.DryRun && FClockRead) WritePendingLedger();
      });
      if (transport && !Aborted() && !Terminated() && FileExportSettings->UploadAfter && !FRunOptions.DryRun)
        UploadStep(*transport);
    }
    if (Terminated() || Aborted()) {
      SetCompleted(false);
    } else if (FRunOptions.DryRun) {
      SetCompleted(true);
    } else if (!FClockRead) {
      // The watermark must come from the database's clock: without it the run cannot say
      // up to where it read.
      AbortRun(QStringLiteral("Retail Pro 9 Database error: the database's clock was not read"));
    } else {
      FileExportSettings->LastExported = FRunStarted;
      try {
        FileExportSettings->SaveLastExported();
        FRunFigures.WatermarkAfter = FRunStarted;
        SetCompleted(true);
        AdoptLedger();
        PurgeArchive();
      } catch (const EIniFileException& error) {
        // The files went out but the next run would not know: say so and fail the run,
        // so the administrator repairs the settings file before records are sent twice.
        AbortRun(QStringLiteral("Could not save the last export time: ") + error.Message());
      }
    }
    if (FRunOptions.DryRun)
      SendLogMessage(
          QStringLiteral("DRY RUN ended: nothing was uploaded or archived and the last-export time did not move"));
    ReportRunFigures();
    FlushPosted();
  } catch (...) {
    // Hand over what the host has not seen yet, then let the base end the run.
    try {
      ReportRunFigures();
      FlushPosted();
    } catch (...) {
    }
    throw;
  }
}

// Any failure while reading the settings or the data or writing the file ends the run
// aborted with its reason: the last-export time must stay where it is, so the next run
// reads these records again.
void TCustomFileExportIntegrationThread::RunExportStep(const std::function<void()>& step) {
  try {
    step();
  } catch (const ERPro9DBError& error) {
    AbortRun(QStringLiteral("Retail Pro 9 Database error: ") + error.Message());
  } catch (const EProgrammingError&) {
    throw;
  } catch (const std::exception& error) {
    AbortRun(ExceptionText(error));
  }
}

std::unique_ptr<IFileTransport> TCustomFileExportIntegrationThread::CreateTransport() {
  TFileTransportOptions options = FileTransportOptions(*FTPSettings, FileExportSettings->AppDataPath());
  options.Unattended = Unattended;
  if (!Unattended)
    options.ConfirmHostKey = [this](const THostKeyQuestion& question) {
      return ConfirmHostKeyOnMainThread(question.Text());
    };
  std::unique_ptr<IFileTransport> transport = CreateFileTransport(options);

  const QString protocol = transport->Protocol();
  const QString hostName = FTPSettings->HostName();
  TFileTransportEvents& events = transport->Events();
  events.OnBeforeConnect = [this, protocol] { SendDebugMessage(QStringLiteral("Connecting to %1 ...").arg(protocol)); };
  events.OnAfterConnect = [this, protocol, hostName] {
    SendLogMessage(QStringLiteral("Connected to the %1 site: %2").arg(protocol, hostName));
  };
  events.OnBeforeDisconnect = [this, protocol] {
    SendDebugMessage(QStringLiteral("Disconnecting from %1 ...").arg(protocol));
  };
  events.OnAfterDisconnect = [this, protocol] {
    SendDebugMessage(QStringLiteral("Disconnected from the %1 site").arg(protocol));
  };
  events.OnStatus = [this, protocol](const QString& text) {
    SendDebugMessage(protocol + QStringLiteral(" Status: ") + text);
  };
  events.OnLog = [this, protocol](const QString& text) { SendLogMessage(protocol + QStringLiteral(": ") + text); };
  events.OnWarning = [this](const QString& text) { SendWarningMessage(text); };
  return transport;
}

// The question is put to the main thread without blocking this worker on it: a
// termination request stops the run while the question is open, and the main thread,
// waiting for this worker inside the question's own event loop, must not wait on a
// worker that waits on it. A stop closes the question as answered no.
bool TCustomFileExportIntegrationThread::ConfirmHostKeyOnMainThread(const QString& question) {
  FlushPosted();
  // Shared with the question, which may outlive this call (and this worker) by a moment.
  struct TAnswer {
    std::atomic<int> Value{-1};  // -1 unanswered, 0 no, 1 yes
    std::atomic<bool> Withdrawn{false};
  };
  auto answer = std::make_shared<TAnswer>();
  invokeOrdered(
      IntegrationPlugin(),
      [answer, question] {
        if (answer->Withdrawn.load()) return;
        QMessageBox box(QMessageBox::Question, QStringLiteral("Unknown SFTP server key"), question,
                        QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Cancel);
        QTimer withdrawn;
        QObject::connect(&withdrawn, &QTimer::timeout, &box, [&box, answer] {
          if (answer->Withdrawn.load()) box.reject();
        });
        withdrawn.start(100);
        answer->Value.store(box.exec() == QMessageBox::Ok ? 1 : 0);
      },
      Qt::QueuedConnection);
  while (answer->Value.load() < 0 && !Terminated()) QThread::msleep(50);
  answer->Withdrawn.store(true);
  return answer->Value.load() == 1 && !Terminated();
}

void TCustomFileExportIntegrationThread::UploadStep(IFileTransport& transport) {
  TIntegrationFileExportManager manager(*FileExportSettings);
  manager.OnLogMessage = [this](const QString& text) { SendLogMessage(text); };
  manager.OnLogDebugMessage = [this](const QString& text) { SendDebugMessage(text); };
  manager.OnLogErrorMessage = [this](const QString& text) { SendErrorMessage(text); };
  manager.RefreshFileList();
  const QStringList files = manager.Files();
  if (files.isEmpty()) return;

  TUploadDelivery delivery(transport, TUploadFolders(FTPSettings->UploadPath(), FTPSettings->TempUploadPath()),
                           FTPSettings->OverwriteUploads());
  const QString kept = delivery.Folders().KeptInTemporaryFolderNote();
  if (!kept.isEmpty()) SendWarningMessage(kept);
  // Only files that reached their final place on the server are archived; the others
  // stay in the export folder for the next run. A file an earlier run moved there is
  // archived without asking the server.
  QSet<QString> delivered;
  QStringList toSend;
  for (const QString& file : files) {
    if (TDeliveryRecord(file).Read() != TDeliveryRecord::TState::drDelivered) {
      toSend << file;
      continue;
    }
    SendLogMessage(QStringLiteral("%1 was delivered by an earlier run; it is archived now without sending it again")
                       .arg(QFileInfo(file).fileName()));
    delivered.insert(file);
  }
  const QString problem = transport.Protocol() + QStringLiteral(" Problem: ");
  const QString failure = toSend.isEmpty() ? QString() : DeliverFiles(transport, delivery, toSend, delivered);
  FRunFigures.FilesDelivered = static_cast<std::int32_t>(delivered.size());
  // What went out is archived also when the batch was cut short.
  ArchiveDelivered(manager, delivered);
  // A stop (a termination request, the host-key question withdrawn) ends the run as
  // canceled, not as a failure of the server.
  if (Terminated()) return;
  if (!failure.isEmpty()) {
    AbortRun(problem + failure);
    return;
  }
  const int missing = static_cast<int>(files.size() - delivered.size());
  if (missing > 0)
    AbortRun(problem + QStringLiteral("%1 of %2 files could not be uploaded; they stay in %3 for the next run")
                           .arg(missing)
                           .arg(files.size())
                           .arg(FileExportSettings->ExportPath));
}

// Delivers the files in order over one connection, adding each that reached its final
// place to Delivered. Returns why the batch ended early (a connection that failed, a
// server whose folders cannot be read), empty when every file was tried.
QString TCustomFileExportIntegrationThread::DeliverFiles(IFileTransport& transport, TUploadDelivery& delivery,
                                                         const QStringList& files, QSet<QString>& delivered) {
  try {
    transport.Connect();
    if (!transport.Connected()) throw Exception(QStringLiteral("Not connected to %1").arg(FTPSettings->HostName()));
    for (const QString& file : files) {
      const TDeliveryRecord record(file);
      if (record.Read() != TDeliveryRecord::TState::drNone && DeliveredByEarlierRun(delivery, file)) {
        delivered.insert(file);
        continue;
      }
      const qint64 size = QFileInfo(file).size();
      if (DeliverFile(transport, delivery, file)) {
        delivered.insert(file);
        FRunFigures.BytesDelivered += size;
      } else {
        record.Remove();  // the record vouches only for a move that happened
      }
    }
    transport.Disconnect();
    return {};
  } catch (const std::exception& error) {
    transport.Disconnect();
    return ExceptionText(error);
  }
}

// A record goes once its file is archived; one whose archive move failed stays, marked
// delivered, so the next run archives that file without sending it again.
void TCustomFileExportIntegrationThread::ArchiveDelivered(TIntegrationFileExportManager& manager,
                                                          const QSet<QString>& delivered) {
  if (delivered.isEmpty()) return;
  manager.FilterPredicate = [&delivered](const QString&, const QFileInfo& entry) {
    return delivered.contains(entry.absoluteFilePath());
  };
  manager.ArchiveFiles();
  for (const QString& file : delivered)
    if (!QFileInfo::exists(file)) TDeliveryRecord(file).Remove();
}

// Marks the record of a file that reached the upload folder. A mark that cannot be
// written leaves the record as it was: a later run then asks the server, as for a run
// killed right after the move.
void TCustomFileExportIntegrationThread::MarkDelivered(const QString& file, const QString& remotePath) {
  try {
    TDeliveryRecord(file).MarkDelivered(remotePath);
  } catch (const std::exception& error) {
    SendErrorMessage(ExceptionText(error));
  }
}

// One file onto the server; true when it reached its final place. A connection the server
// closed is made again for this file and closed after it (a failed connect throws). The
// record is on disk before the file shows in the upload folder, so a run killed after the
// move knows the file may have gone out, and it is marked once the move is done.
bool TCustomFileExportIntegrationThread::DeliverFile(IFileTransport& transport, TUploadDelivery& delivery,
                                                     const QString& file) {
  const bool wasConnected = transport.Connected();
  if (!wasConnected) transport.Connect();
  struct TRestore {
    IFileTransport& Transport;
    bool WasConnected;
    ~TRestore() {
      if (!WasConnected) Transport.Disconnect();
    }
  } restore{transport, wasConnected};
  SendDebugMessage(QStringLiteral("Uploading ") + file);
  try {
    delivery.Deliver(file, [&file] { TDeliveryRecord(file).WriteMoving(); });
  } catch (const std::exception& error) {
    SendLogMessage(transport.Protocol() + QStringLiteral(": ") + ExceptionText(error));
    return false;
  }
  MarkDelivered(file, delivery.Folders().FinalPath(QFileInfo(file).fileName()));
  SendLogMessage(QStringLiteral("Uploaded ") + file);
  return true;
}

// A record of a move under way says an earlier run was about to move the file into the
// upload folder and stopped before it knew the move was done. The file counts as
// delivered only when the staged upload is gone and the upload folder holds it; otherwise
// the record goes and the file is uploaded again. A server whose folders cannot be read
// fails the run (throws).
bool TCustomFileExportIntegrationThread::DeliveredByEarlierRun(TUploadDelivery& delivery, const QString& file) {
  const QString name = QFileInfo(file).fileName();
  if (!delivery.Staged(file) && delivery.Delivered(file)) {
    SendLogMessage(
        QStringLiteral("%1 was delivered by an earlier run that did not finish; it is archived now").arg(name));
    MarkDelivered(file, delivery.Folders().FinalPath(name));
    return true;
  }
  SendLogMessage(
      QStringLiteral("%1 was not delivered by an earlier run that did not finish; it is uploaded again").arg(name));
  TDeliveryRecord(file).Remove();
  return false;
}

void TCustomFileExportIntegrationThread::PurgeArchive() {
  const int days = FileExportSettings->PurgeAfterDays;
  if (days <= 0) return;
  TIntegrationFileExportManager manager(*FileExportSettings);
  manager.OnLogMessage = [this](const QString& text) { SendLogMessage(text); };
  manager.OnLogDebugMessage = [this](const QString& text) { SendDebugMessage(text); };
  manager.OnLogErrorMessage = [this](const QString& text) { SendErrorMessage(text); };
  try {
    const int purged = manager.PurgeArchive();
    if (purged > 0)
      SendLogMessage(QStringLiteral("Purged %1 archived files older than %2 days from %3")
                         .arg(purged)
                         .arg(days)
                         .arg(manager.ArchivePath));
  } catch (const std::exception& error) {
    // The export itself is done; an archive that cannot be purged is told, not fatal.
    SendErrorMessage(QStringLiteral("Could not purge the archive: ") + ExceptionText(error));
  }
}
