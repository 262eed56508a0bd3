// The common worker of the file exports: loads the file and transfer settings, lets the
// subclass write its file, uploads and archives the export files when asked, and moves
// the last-export time only when all of that worked.
#pragma once

#include "framework/uPluginBase.h"

#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <vector>

class TBaseCustomConfigSettings;
class TFileExportSettings;
class TFTPSettings;
class TRPro9DBSettings;
class TdmFTP;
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
  // connection. A database that cannot be reached ends the run aborted and gives false:
  // completing it would move the last-export time past records never exported.
  bool OpenRetailPro9(const TRPro9DBSettings& settings, std::unique_ptr<TdmRPro9DBAccess>& database,
                      std::unique_ptr<TdmRPro9DBUtils>& lookups);
  // Resets the host's progress counts and, when someone can see the bar, sets its maximum
  // to Count() (-1 otherwise): counting runs the whole selection a second time, which an
  // unattended run would only wait for. Count throws as the selection does.
  qint64 StartProgress(const std::function<qint64()>& count);
  // Ends the run as aborted with the reason, which is also sent as an error message; after a
  // stop the run stays canceled.
  void AbortRun(const QString& reason);

  // The run's start time, taken before any data is read.
  TDateTime RunStarted() const { return FRunStarted; }
  // A file with this many records was written (for the run record).
  void NoteFileWritten(qint64 records);

private:
  void RunExportStep(const std::function<void()>& step);
  void ConfigureClient(TdmFTP& client);
  void UploadStep(TdmFTP& client);
  // Deletes this export's archived files older than PurgeAfterDays (none when 0 or less).
  void PurgeArchive();
  bool ConfirmHostKeyOnMainThread(const QString& question);

  void ReportRunFigures();

  TDateTime FRunStarted = 0;
  // Asked from the host when the worker is created (on the main thread).
  TIntegrationRunOptions FRunOptions;
  TIntegrationRunFigures FRunFigures;
  std::vector<std::function<void(TCustomIntegrationPlugin&)>> FPosted;
  QElapsedTimer FSinceFlush;
};
