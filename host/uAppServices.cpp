/*
 * Holds the host's paths, settings, logger, instance lock and module registry. The constructor
 * only derives paths from the program file. StartLogger must run before anything is logged:
 * LogMessage drops every message while no logger exists, including those the registry sends
 * through its callback. The instance lock lives in FAppMutex and is either taken for good by
 * AcquireInstanceLock or counted through HoldInstanceLock and ReleaseInstanceLock; both wait out
 * another process's brief look. PublishRunMetrics turns the run record and the refused runs into
 * the metrics file the settings name.
 */
#include "host/uAppServices.h"

#include "framework/uDateTime.h"
#include "framework/uExceptions.h"
#include "framework/uLogSettings.h"
#include "framework/uPlatform.h"
#include "host/uAppSettings.h"
#include "host/uHostPrivate.h"
#include "host/uMonitoringSettings.h"
#include "host/uRunMetrics.h"
#include "host/uRunRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

TIntegrationRunOptions TStartOptions::RunOptions() const {
  TIntegrationRunOptions options;
  options.DryRun = DryRun;
  // A valid Since is converted to local time before DateTime::FromQDateTime; an invalid one gives
  // 0.
  options.Since = Since.isValid() ? DateTime::FromQDateTime(Since.toLocalTime()) : 0;
  return options;
}

#ifndef QUAYHOST_VERSION
// With this fallback ShortVersion finds only two dots and returns "0.0.0" unchanged.
#define QUAYHOST_VERSION "0.0.0"
#endif

using namespace HostPrivate;

TAppServices::TAppServices(const QString& programFile)
    : FProgramFile(programFile.isEmpty() ? QCoreApplication::applicationFilePath() : programFile),
      FAppSettings(std::make_unique<TAppSettings>()),
      FRegistry([this](const QString& text, TLogLevel level) { LogMessage(text, level, kMain); }) {
  FProgramBaseName = QFileInfo(FProgramFile).completeBaseName();
  // No version resource on this platform: the build stamps the project version in.
  FAppVersion = ShortVersion(QStringLiteral(QUAYHOST_VERSION));
  FAppDataPath = Platform::applicationDataFolder(FProgramBaseName);
  // The INI file sits in the data folder; a program file "quayhost" gives "quayhost.ini" there,
  // while plugins and the user guide sit beside the program.
  FAppConfigFilename = QDir(FAppDataPath).filePath(FProgramBaseName + QStringLiteral(".ini"));
  const QDir programFolder = QFileInfo(FProgramFile).absoluteDir();
  FPluginPath = programFolder.filePath(QStringLiteral("plugins"));
  FHelpFile = programFolder.filePath(FProgramBaseName + QStringLiteral(".pdf"));
}

TAppServices::~TAppServices() {
  // Modules are unloaded while the logger still runs, so their last messages are written. The
  // logger goes before the log settings that LogsDebug reads. Once FLogger is null, LogMessage
  // returns early.
  FRegistry.UnloadModules();
  if (FLogger) {
    LogMessage(QStringLiteral("Close down"), TLogLevel::llInfo, kMain);
    FLogger.reset();  // writes every queued line
  }
  FLogSettings.reset();
  FAppSettings.reset();
  FAppMutex.reset();
}

QString TAppServices::ShortVersion(const QString& fileVersion) {
  int dots = 0;
  // Cuts just before the third dot: "2.0.1.7.3" gives "2.0.1", and "1.2" comes back whole.
  for (qsizetype i = 0; i < fileVersion.size(); ++i)
    if (fileVersion[i] == QLatin1Char('.') && ++dots == 3) return fileVersion.left(i);
  return fileVersion;
}

QString TAppServices::AppTitle() const { return kProgramTitle + QLatin1Char(' ') + FAppVersion; }

void TAppServices::LoadAppSettings() {
  FAppSettings->SetAppDataPath(FAppDataPath);
  FAppSettings->SetConfigFilename(FAppConfigFilename);
  try {
    FAppSettings->Load();
  } catch (const std::exception&) {
    // Defaults stay; see the header.
  }
}

void TAppServices::StartLogger(bool unattended, std::function<void(const QString&)> listLine) {
  FLogSettings = std::make_unique<TLogSettings>();
  FLogSettings->SetAppDataPath(FAppDataPath);
  FLogSettings->SetConfigFilename(FAppConfigFilename);
  // A load failure is kept and logged only after the logger exists, because LogMessage drops
  // everything before then.
  QString loadError;
  try {
    FLogSettings->Load();
  } catch (const std::exception& error) {
    loadError = ExceptionText(error);
  }
  TLogDestinations destinations;
  destinations.LogFolder = FLogSettings->LogFolder();
  destinations.ModuleName = FProgramBaseName;
  destinations.MaxFileSizeKB = FLogSettings->MaxFileSize();
  destinations.OldFilesToKeep = FLogSettings->OldFilesToKeep();
  destinations.ToStdout = unattended;
  destinations.ListLine = std::move(listLine);
  FLogger = std::make_unique<TAppLogger>(destinations);
  if (!loadError.isEmpty())
    LogMessage(QStringLiteral("Could not read the log settings, using the defaults: ") + loadError, TLogLevel::llError,
               kMain);
}

void TAppServices::LogStartup() {
  LogMessage(QStringLiteral("------------ Startup ------------"), TLogLevel::llInfo, kMain);
  LogMessage(QStringLiteral("Application: ") + kProgramTitle, TLogLevel::llInfo, kMain);
  LogMessage(QStringLiteral("Version: ") + FAppVersion, TLogLevel::llInfo, kMain);
  // The settings hold passwords; an editor or an old installation may have left them
  // readable by everyone. Said once: the next start finds nothing to change.
  if (const auto change = Platform::removeOthersAccess(FAppConfigFilename))
    LogMessage(
        QStringLiteral("The settings file %1 was open to other users (mode %2); their access is removed (mode %3).")
            .arg(FAppConfigFilename)
            .arg(change->OldMode, 4, 8, QLatin1Char('0'))
            .arg(change->NewMode, 4, 8, QLatin1Char('0')),
        TLogLevel::llWarning, kMain);
}

void TAppServices::LogMessage(const QString& text, TLogLevel level, const QString& tag) {
  if (!FLogger) return;
  // Debug lines are dropped before their text is escaped or queued.
  if (level == TLogLevel::llDebug && !LogsDebug()) return;
  FLogger->Log(text, level, tag);
}

bool TAppServices::LogsDebug() const { return FLogger && FLogSettings && FLogSettings->DebugInfo(); }

void TAppServices::FlushLog() {
  if (FLogger) FLogger->Flush();
}

QString TAppServices::LogFolder() const { return FLogSettings ? FLogSettings->LogFolder() : FAppDataPath; }

void TAppServices::ReloadLogSettings() {
  if (!FLogSettings) return;
  try {
    FLogSettings->Load();
  } catch (const std::exception& error) {
    LogMessage(ExceptionText(error), TLogLevel::llError, kMain);
  }
}

namespace {

// A window that looks whether a run is going on holds a free lock for a moment; a start
// that meets such a look tries again rather than giving up at once.
constexpr int kLockGraceMs = 1500;
constexpr int kLockRetryMs = 50;

// Retries every 50 ms until the lock is taken or 1500 ms have passed since the first try. A lock
// briefly held by another process therefore delays a start instead of refusing it.
std::unique_ptr<Platform::TFileLock> tryLockWithGrace(const QString& lockFile) {
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    std::unique_ptr<Platform::TFileLock> lock = Platform::TFileLock::tryAcquire(lockFile);
    if (lock || waited.elapsed() >= kLockGraceMs) return lock;
    QThread::msleep(kLockRetryMs);
  }
}

}  // namespace

QString TAppServices::LockFile() const { return InstanceLockFileName(FAppDataPath, FProgramBaseName); }

bool TAppServices::HoldInstanceLock() {
  // Only the first hold takes the lock, with the grace wait; later holds just add to the count.
  if (!FAppMutex) FAppMutex = tryLockWithGrace(LockFile());
  if (!FAppMutex) return false;
  ++FLockHolds;
  return true;
}

void TAppServices::ReleaseInstanceLock() {
  // The lock drops when the count returns to zero, and a release without a hold does nothing. Two
  // holds and then two releases free it on the second release, unless AcquireInstanceLock's own
  // count of one keeps it held.
  if (FLockHolds > 0 && --FLockHolds == 0) FAppMutex.reset();
}

bool TAppServices::InstanceLockTakenElsewhere() {
  // Holding the lock ourselves means nobody else does. Otherwise a trial lock is taken and the
  // temporary frees it at once, which is the brief hold that tryLockWithGrace waits out.
  if (FAppMutex) return false;
  return Platform::TFileLock::tryAcquire(LockFile()) == nullptr;
}

QString TAppServices::InstanceLockFileName(const QString& appDataPath, const QString& programBaseName) {
  return QDir(appDataPath).filePath(programBaseName + QStringLiteral(".lock"));
}

bool TAppServices::AcquireInstanceLock() {
  // One advisory lock per data folder; the system drops it when the process dies.
  const QString lockFile = LockFile();
  FAppMutex = tryLockWithGrace(lockFile);
  if (FAppMutex) {
    ++FLockHolds;  // never released: the unattended process holds it to the end
    return true;
  }
  // Opening the file read-write tells an unusable lock file apart from a lock held by a running
  // instance, so the logged reason fits.
  QFile probe(lockFile);
  if (!probe.open(QIODevice::ReadWrite))
    LogMessage(QStringLiteral("Could not open the single-instance lock file %1: %2").arg(lockFile, probe.errorString()),
               TLogLevel::llError, kMain);
  else
    LogMessage(kProgramTitle + QStringLiteral(" is already running--aborting second instance."), TLogLevel::llError,
               kMain);
  return false;
}

void TAppServices::PublishRunMetrics() {
  QString problem;
  const TMonitoringSettings settings = TMonitoringSettings::Load(FAppConfigFilename, &problem);
  if (settings.MetricsFile.isEmpty()) return;
  // A relative MetricsFile resolves against the data folder; an absolute one stays as it is.
  const QString fileName = QDir(FAppDataPath).absoluteFilePath(settings.MetricsFile);
  try {
    // Called by the process that holds the lock or by one refused because another does:
    // either way a RUNNING entry whose process lives is a run in progress.
    const std::vector<TRunRecordEntry> entries =
        RunRecord::AsSeenNow(RunRecord::Load(RunRecord::FileName(FAppDataPath)), true);
    const std::vector<TRunRecordEntry> refused = RunRecord::Load(RunRecord::RefusedFileName(FAppDataPath));
    RunMetrics::Write(fileName, RunMetrics::Text(entries, refused, FAppDataPath));
  } catch (const Exception& error) {
    // An Exception from reading or writing is logged instead of reaching the caller.
    LogMessage(error.Message(), TLogLevel::llError, kMain);
  }
}
