// The program's services without any widget: paths and data folder, the host's own
// settings, the logger, the single-instance lock and the module registry. The window and
// the headless host (unattended runs, --help, --check) each build on one instance.
#pragma once

#include "framework/uPluginIntf.h"
#include "host/uAppLogger.h"
#include "host/uModuleRegistry.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TAppSettings;
class TLogSettings;

namespace Platform {
class TFileLock;
}

// How the program was started.
struct TStartOptions {
  // The program file; the data folder, the INI file, the log files and the user guide
  // are named after its base name, and its folder holds "plugins".
  QString ProgramFile;
  // The integration parameters of an unattended run ("-ExportCustomers"), in order.
  QStringList Parameters;
  // Unattended runs write into Exports/Preview only (no upload, archive or watermark).
  bool DryRun = false;
  // Unattended runs export everything since then (invalid: from the watermark).
  QDateTime Since;

  // What every integration of this process is told about dry runs and resends.
  TIntegrationRunOptions RunOptions() const;
};

class TAppServices {
public:
  // Fixes the paths from the program file (empty: the running program) and creates the
  // data folder. Nothing is read or logged yet.
  explicit TAppServices(const QString& programFile);
  // Unloads the modules, logs "Close down" when the logger runs, and writes every queued
  // log line.
  ~TAppServices();
  TAppServices(const TAppServices&) = delete;
  TAppServices& operator=(const TAppServices&) = delete;

  // "1.6.5.65" -> "1.6.5"; fewer than three dots: unchanged.
  static QString ShortVersion(const QString& fileVersion);

  const QString& ProgramFile() const { return FProgramFile; }
  const QString& ProgramBaseName() const { return FProgramBaseName; }
  const QString& AppDataPath() const { return FAppDataPath; }
  const QString& AppConfigFilename() const { return FAppConfigFilename; }
  const QString& PluginPath() const { return FPluginPath; }
  // The user guide beside the program.
  const QString& HelpFile() const { return FHelpFile; }
  const QString& AppVersion() const { return FAppVersion; }
  // "Quayhost 1.0.0"
  QString AppTitle() const;

  // The "Application" section; an unreadable file leaves the defaults (the logger reports
  // problems with the file when it reads its own settings from it).
  void LoadAppSettings();
  TAppSettings& AppSettings() { return *FAppSettings; }
  const TAppSettings& AppSettings() const { return *FAppSettings; }

  // Reads the log settings and starts the logger. Unattended the file lines also go to
  // standard output; listLine (may be empty) receives each list line on the writer thread.
  void StartLogger(bool unattended, std::function<void(const QString&)> listLine);
  // The start-up banner.
  void LogStartup();
  // The one logging entry point. Debug lines only while DebugInfo is on; nothing before
  // the logger runs.
  void LogMessage(const QString& text, TLogLevel level, const QString& tag);
  // Whether debug lines are written now (a caller may skip preparing them).
  bool LogsDebug() const;
  // Waits until every line logged so far has been written.
  void FlushLog();
  // The log folder; the data folder before the logger runs.
  QString LogFolder() const;
  // Reads the log settings again, so a changed debug switch takes effect (folder, size
  // and retention only at the next start). Failures are logged.
  void ReloadLogSettings();

  // Takes the single-instance lock of the data folder. False, with the reason logged,
  // when another instance holds it or the lock file cannot be opened.
  bool AcquireInstanceLock();
  // The window holds the lock only while it runs an integration or edits the
  // configuration, so an idle window never stops a scheduled run. Counted: every
  // successful HoldInstanceLock needs one ReleaseInstanceLock. False (nothing logged)
  // when another process holds the lock or the lock file cannot be opened.
  bool HoldInstanceLock();
  void ReleaseInstanceLock();
  bool HoldsInstanceLock() const { return FAppMutex != nullptr; }
  // Whether another process holds the lock now (runs an integration or saves settings).
  // When nobody does, the lock is held for a moment to find out; that is why a start
  // that finds the lock taken tries again for a short while before it gives up.
  bool InstanceLockTakenElsewhere();
  // The file whose lock marks the running instance of a data folder.
  static QString InstanceLockFileName(const QString& appDataPath, const QString& programBaseName);

  // Writes the metrics file the settings name (MetricsFile under [Monitoring], relative to
  // the data folder) from the run record and the refused runs; nothing without one. A
  // failure is logged.
  void PublishRunMetrics();

  TModuleRegistry& Registry() { return FRegistry; }
  const TModuleRegistry& Registry() const { return FRegistry; }

  // Whether any run failed (aborted, cancelled, could not start, stopped by a
  // termination request) or the start-up was refused.
  void NoteRunFailed() { FRunFailed = true; }
  bool RunFailed() const { return FRunFailed; }

private:
  QString LockFile() const;

  QString FProgramFile;
  QString FProgramBaseName;
  QString FAppDataPath;
  QString FAppConfigFilename;
  QString FPluginPath;
  QString FHelpFile;
  QString FAppVersion;
  bool FRunFailed = false;

  std::unique_ptr<TAppSettings> FAppSettings;
  std::unique_ptr<TLogSettings> FLogSettings;
  std::unique_ptr<TAppLogger> FLogger;
  std::unique_ptr<Platform::TFileLock> FAppMutex;
  int FLockHolds = 0;  // HoldInstanceLock calls not yet released; AcquireInstanceLock holds for good
  TModuleRegistry FRegistry;
};
