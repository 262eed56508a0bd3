/*
 * Works on one folder of export files and its archive folder. ReadFiles lists the files matching
 * the base name and extension into FFiles. ArchiveFiles and ArchiveFile move files to a free name
 * in the archive, relisting before and after, so Files shows what is left. PurgeArchive deletes
 * archived copies older than the kept days. Messages go through optional callbacks; errors fall
 * back to the debug callback with a prefix.
 */
#include "export/uIntegrationFileManager.h"

#include "export/uExportTextFile.h"
#include "export/uFileExportSettings.h"
#include "framework/uDateTime.h"
#include "framework/uExceptions.h"
#include "framework/uPlatform.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

TIntegrationFileManager::TIntegrationFileManager(const QString& APath, const QString& AArchivePath,
                                                 const QString& ABaseFilename, const QString& AFileExt, int ADaysToKeep)
    : Path(APath),
      ArchivePath(AArchivePath),
      BaseFilename(ABaseFilename),
      FileExtension(AFileExt),
      DaysToKeepInArchive(ADaysToKeep) {}

// Each log callback may be unset, and the message is then dropped.
void TIntegrationFileManager::LogMessage(const QString& text) const {
  if (OnLogMessage) OnLogMessage(text);
}

void TIntegrationFileManager::LogDebugMessage(const QString& text) const {
  if (OnLogDebugMessage) OnLogDebugMessage(text);
}

// An error is dropped only when both the error and the debug callbacks are unset.
void TIntegrationFileManager::LogErrorMessage(const QString& text) const {
  if (OnLogErrorMessage)
    OnLogErrorMessage(text);
  else
    LogDebugMessage(QStringLiteral("ERROR: ") + text);
}

void TIntegrationFileManager::LogException(const QString& message, const QString& context) const {
  if (OnLogErrorMessage)
    OnLogErrorMessage(QStringLiteral("%1 - %2").arg(message, context));
  else
    LogDebugMessage(QStringLiteral("EXCEPTION raised: %1 - %2").arg(message, context));
}

void TIntegrationFileManager::ReadFiles(bool LogSearch) {
  // Cleared first, so a blank path or a failed listing leaves Files empty rather than stale.
  FFiles.clear();
  const QString pattern = BaseFilename + QLatin1Char('*') + FileExtension;
  if (LogSearch) {
    LogDebugMessage(QStringLiteral("Search Path: %1").arg(Path));
    LogDebugMessage(QStringLiteral("Search Pattern: %1").arg(pattern));
  }
  try {
    // A blank path is logged as an error and returns without throwing.
    if (Path.trimmed().isEmpty()) {
      LogErrorMessage(QStringLiteral("Search Path is empty. Please check settings."));
      return;
    }
    QDir folder(Path);
    if (!folder.exists()) throw Exception(QStringLiteral("The folder %1 does not exist").arg(Path));
    // Files only, no sub-folders, names matched without regard to letter case. A
    // ".part" file still being written never matches.
    const QFileInfoList entries = folder.entryInfoList({pattern}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries) {
      // When the predicate is set, it gets the folder and the entry, and a false result leaves the
      // file out.
      if (FilterPredicate && !FilterPredicate(Path, entry)) continue;
      FFiles.append(entry.absoluteFilePath());
    }
  } catch (const std::exception& error) {
    // Any exception from the listing is logged with the context "ReadFiles" and not raised
    // further.
    LogException(ExceptionText(error), QStringLiteral("ReadFiles"));
  }
}

QString TIntegrationFileManager::GetArchiveFilename(const QString& AFile) const {
  const QFileInfo info(AFile);
  QString name = info.fileName();
  // With time stamps, "out.csv" becomes "out_<date>_<time>.csv". Only the last suffix counts as
  // the extension, so "a.b.csv" keeps "a.b" as its base.
  if (TimeStampArchives) {
    const QString extension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    name = info.completeBaseName() + DateTime::Format(QStringLiteral("_yyyymmdd_hhnnss"), DateTime::Now()) + extension;
  }
  return QDir(ArchivePath).filePath(name);
}

QString TIntegrationFileManager::MoveToArchive(const QString& file) {
  // A file already archived under that name is kept: the newcomer gets a suffix.
  const QString target = TExportTextFile::FreeName(GetArchiveFilename(file));
  // FreeName has already picked a name no file holds. A failed rename throws, naming both paths.
  if (!QFile::rename(file, target)) throw Exception(QStringLiteral("Could not move %1 to %2").arg(file, target));
  return target;
}

void TIntegrationFileManager::ArchiveFiles() {
  // Without an archive folder nothing moves, and Files is left as the last listing made it.
  if (ArchivePath.trimmed().isEmpty()) {
    LogMessage(QStringLiteral("No Archive Path Found"));
    return;
  }
  ReadFiles(true);
  if (FFiles.isEmpty()) {
    LogMessage(QStringLiteral("No files found for Archival"));
  } else {
    try {
      // The archive folder is created when missing so that a first run can archive.
      if (!Platform::makePrivateFolder(ArchivePath))
        throw Exception(QStringLiteral("Could not create the folder %1").arg(ArchivePath));
      // The first file that cannot be moved ends the pass. Files moved before it stay archived and
      // the rest stay in the folder.
      for (const QString& file : FFiles) {
        const QString target = MoveToArchive(file);
        LogMessage(QStringLiteral("File %1 was archived to %2").arg(QFileInfo(file).fileName(), target));
      }
    } catch (const std::exception& error) {
      LogException(ExceptionText(error), QStringLiteral("Tryied to archive files to \"%1\"").arg(ArchivePath));
    }
  }
  // Relisted without logging, so Files shows only what still waits after the moves.
  ReadFiles(false);
}

// Unlike ArchiveFiles, a failing move throws to the caller. An archive folder that cannot be
// created shows up as that move's exception. The log names the archive folder, not the file's
// final name.
void TIntegrationFileManager::ArchiveFile(const QString& AFile) {
  if (!QFile::exists(AFile)) {
    LogMessage(QStringLiteral("Could not find file for archival: ") + AFile);
    return;
  }
  ReadFiles(true);
  Platform::makePrivateFolder(ArchivePath);
  MoveToArchive(AFile);
  LogMessage(QStringLiteral("File %1 was archived to %2").arg(QFileInfo(AFile).fileName(), ArchivePath));
  ReadFiles(false);
}

int TIntegrationFileManager::PurgeArchive() {
  // TDateTime counts days, so the cut-off is that many whole days before now: 30 from noon today
  // gives noon 30 days earlier.
  const TDateTime cutOff = DateTime::Now() - DaysToKeepInArchive;
  const QLocale locale;
  LogMessage(QStringLiteral("Purging Files Older than %1")
                 .arg(locale.toString(DateTime::ToQDateTime(cutOff).date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                      locale.toString(DateTime::ToQDateTime(cutOff).time(), QLocale::LongFormat)));
  // The cut-off is logged even without an archive folder; then nothing is deleted and 0 is
  // returned.
  if (ArchivePath.trimmed().isEmpty()) {
    LogErrorMessage(QStringLiteral("No Archive Path Found"));
    return 0;
  }
  // Only names of this integration match, so other files in a shared archive folder are left
  // alone.
  const QFileInfoList entries =
      QDir(ArchivePath)
          .entryInfoList({BaseFilename + QLatin1Char('*') + FileExtension}, QDir::Files | QDir::Hidden, QDir::Name);
  if (entries.isEmpty()) {
    LogDebugMessage(QStringLiteral("No files found in archive folder: %1").arg(ArchivePath));
    return 0;
  }
  int purged = 0;
  const QDateTime cutOffMoment = DateTime::ToQDateTime(cutOff);
  for (const QFileInfo& entry : entries) {
    // The time the file was written: moving into the archive keeps it, and unlike a
    // birth time, which not every file system records, it exists everywhere.
    if (entry.lastModified() >= cutOffMoment) continue;
    // A file that cannot be deleted throws. Earlier deletions stay done, and their count is not
    // returned.
    if (!QFile::remove(entry.absoluteFilePath()))
      throw Exception(QStringLiteral("Could not delete %1").arg(entry.absoluteFilePath()));
    LogMessage(QStringLiteral("  Purged: %1").arg(entry.absoluteFilePath()));
    ++purged;
  }
  return purged;
}

// The settings' values are copied into the manager here; later changes to the settings do not
// reach it.
TIntegrationFileExportManager::TIntegrationFileExportManager(const TFileExportSettings& ASettings)
    : TIntegrationFileManager(ASettings.ExportPath, ASettings.ArchivePath, ASettings.BaseFilename,
                              ASettings.ExtensionName(), ASettings.PurgeAfterDays) {}
