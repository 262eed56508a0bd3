// The common worker of the file exports: loads the file and transfer settings, lets the
// subclass write its file, uploads and archives the export files when asked, and moves
// the last-export time only when all of that worked.
#pragma once

#include "export/uExportLedger.h"
#include "framework/uPluginBase.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TBaseCustomConfigSettings;
class TIntegrationFileExportManager;
class TFileExportSettings;
class TFTPSettings;
class TRPro9DBSettings;
class IFileTransport;
class TUploadDelivery;
class TdmRPro9DBAccess;
class TdmRPro9DBUtils;

// Asks the host through the framework whether the program runs unattended; true when
// the host does not say (no question may then wait for a person).
bool HostRunsUnattended(const TCustomIntegrationPlugin& plugin);
// Hands each settings object of a run the plug-in's data folder and INI file.
void ShareRunPaths(const TCustomIntegrationPlugin& plugin, std::initializer_list<TBaseCustomConfigSettings*> settings);

class TCustomFileExportIntegrationThread : public TCustomIntegrationThread {
  Q_OBJECT

public:
  explicit TCustomFileExportIntegrationThread(TCustomIntegrationPlugin* plugin);
  ~TCustomFileExportIntegrationThread() override;

  // Owned by the plug-in; set before the thread starts.
  TFileExportSettings* FileExportSettings = nullptr;
  TFTPSettings* FTPSettings = nullptr;
  // No one can answer a question (an unknown server key is then refused).
  bool Unattended = true;

  // Messages to the host, in order with the counters posted below.
  void SendLogMessage(const QString& message) override;
  void SendErrorMessage(const QString& message) override;
  void SendDebugMessage(const QString& message) override;
  void SendWarningMessage(const QString& message);

protected:
  // Opens the data, writes the export file and closes the data. Marks a failed run with
  // SetAborted (and AbortMsg); a stop shows in Terminated.
  virtual void ExecuteExport() = 0;
  void Execute() override;

  // Main-thread work of the run (counters, messages) is queued and handed over in
  // batches, because each hand-over blocks the worker: the host still sees every
  // message in order and every count exactly, at most a fraction of a second late.
  void Post(std::function<void(TCustomIntegrationPlugin&)> work);
  void FlushPosted();
  // WaitWhilePaused, handing over the queue first when the run is paused.
  void PauseCheckpoint();
  // The log line that the first selected row is there, handed over at once with what is
  // queued before it: the log tells when the reading began, not when the next batch of
  // messages left.
  void AnnounceFirstRow(const QString& message);
  // Points the file settings at the "Exports" folder and its "Archive" folder under the
  // data folder, with time-stamped "<baseName>_....csv" names, creates both folders and
  // removes what a killed run of this export left there (".part" files, stale records).
  void PrepareExportFileSettings(const QString& baseName);
  // The path of the export file to write now: a name that neither the export folder nor
  // the archive holds. Two runs within one second get the same time stamp, and a name
  // already archived was delivered under it, so the upload folder may still hold it.
  QString NewExportFilename() const;
  // Loads each settings object in order; a missing one raises EProgrammingError
  // "<name> not created".
  static void LoadRunSettings(std::initializer_list<std::pair<TBaseCustomConfigSettings*, const char*>> settings);
  // Creates the connection module and the lookups module for a run and tests the
  // connection. A database that cannot be reached throws ERPro9DBError, which ends the run
  // aborted (see RunExportStep): completing it would move the last-export time past
  // records never exported.
  void OpenRetailPro9(const TRPro9DBSettings& settings, std::unique_ptr<TdmRPro9DBAccess>& database,
                      std::unique_ptr<TdmRPro9DBUtils>& lookups);
  // Resets the host's progress counts and, when someone can see the bar, sets its maximum
  // to Count() (-1 otherwise): counting runs the whole selection a second time, which an
  // unattended run would only wait for. Count throws as the selection does.
  qint64 StartProgress(const std::function<qint64()>& count);
  // Ends the run as aborted with the reason, which is also sent as an error message; after a
  // stop the run stays canceled.
  void AbortRun(const QString& reason);

  // The run's new watermark: the database's clock read on the run's connection just before
  // the selection is opened (the machine's may differ, and the records carry the
  // database's). A clock that cannot be read throws ERPro9DBError, which ends the run aborted.
  void ReadDatabaseClock(TdmRPro9DBAccess& database);
  // The run's start time, taken before any data is read; the database's clock once read.
  TDateTime RunStarted() const { return FRunStarted; }

  // --- the lookback: records dated before the last export that arrived after it ---
  // Settles what an interrupted run left of the export's ledger of records sent and reads
  // it (read only for a dry run). A run without a last export sends everything and starts
  // a new ledger.
  void PrepareLedger(const QString& baseName);
  // Whether this run reads the window (W - LookbackDays, W] after today's selection:
  // a lookback is set, there was a last export, and no --since was given.
  bool LookbackWanted() const;
  // The span the window reads: from the later of W - LookbackDays and the start of what
  // the ledger knows (records dated before it count as sent), up to W.
  TDateTime WindowStart() const;
  TDateTime WindowEnd() const;
  // Whether the key of a record of today's selection dated so is needed: the ledger keeps
  // it, or the ledger lists records sent ahead of their date.
  bool TodayNeedsKey(TDateTime dated) const;
  // A record of today's selection: false when a completed run wrote it already while it
  // was dated ahead of that run's clock (a record dated ahead is sent once); otherwise it
  // is to be written, and noted for the ledger when the ledger keeps it.
  bool TakeToday(const QString& key, TDateTime dated);
  // A record of the window: true when it is to be written (no completed run wrote it and
  // the ledger does not take its date as sent); it is then noted as written.
  bool TakeLate(const QString& key, TDateTime dated);
  // The one log line on the window: how many late records the run found in which span
  // (read up to readEnd).
  void ReportLateRecords(const QString& noun, TDateTime readEnd);
  // The export file this run wrote, with this many records (for the run record).
  void NoteFileWritten(qint64 records, const QString& fileName);

private:
  void RunExportStep(const std::function<void()>& step);
  std::unique_ptr<IFileTransport> CreateTransport();
  void UploadStep(IFileTransport& transport);
  QString DeliverFiles(IFileTransport& transport, TUploadDelivery& delivery, const QStringList& files,
                       QSet<QString>& delivered);
  bool DeliverFile(IFileTransport& transport, TUploadDelivery& delivery, const QString& file);
  bool DeliveredByEarlierRun(TUploadDelivery& delivery, const QString& file);
  void MarkDelivered(const QString& file, const QString& remotePath);
  void ArchiveDelivered(TIntegrationFileExportManager& manager, const QSet<QString>& delivered);
  // Deletes this export's archived files older than PurgeAfterDays (none when 0 or less).
  void PurgeArchive();
  bool ConfirmHostKeyOnMainThread(const QString& question);

  void ReportRunFigures();
  // Whether a record of this date stays in the ledger after this run: a lookback is set
  // and the date lies within it from this run's clock.
  bool LedgerKeeps(TDateTime dated) const;
  // Writes the ledger this run leaves as the pending one, before anything is delivered:
  // its run's last-export time names it, so the next run adopts it once that time is
  // saved and drops it otherwise. A ledger that cannot be written fails the run, and the
  // run's file goes (nothing was delivered; the next run reads the same records again).
  void WritePendingLedger();
  // After the last-export time was saved: the pending ledger becomes the ledger (a
  // lookback of 0 removes it). A failure leaves the pending one for the next run.
  void AdoptLedger();

  TDateTime FRunStarted = 0;
  bool FClockRead = false;
  std::unique_ptr<TExportLedger> FLedger;
  TExportLedger::TEntries FWrittenKeys;  // this run's, for the ledger
  TDateTime FKnownFrom = 0;              // records dated at or before count as sent (the ledger's span)
  bool FLedgerPending = false;
  qint64 FLateFound = 0;  // window records never sent
  qint64 FLateKnown = 0;  // window records taken as sent without a ledger
  QString FWrittenFile;   // this run's export file
  // Asked from the host when the worker is created (on the main thread).
  TIntegrationRunOptions FRunOptions;
  TIntegrationRunFigures FRunFigures;
  std::vector<std::function<void(TCustomIntegrationPlugin&)>> FPosted;
  QElapsedTimer FSinceFlush;
};
