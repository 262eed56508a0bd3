// The local files of one integration: lists those named <base>*<extension> in a folder,
// moves delivered ones into an archive folder and purges old archived files.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <functional>

class TFileExportSettings;

class TIntegrationFileManager {
public:
  using TMessageEvent = std::function<void(const QString&)>;
  using TFilterPredicate = std::function<bool(const QString& folder, const QFileInfo& entry)>;

  TIntegrationFileManager() = default;
  TIntegrationFileManager(const QString& APath, const QString& AArchivePath, const QString& ABaseFilename,
                          const QString& AFileExt, int ADaysToKeep);
  virtual ~TIntegrationFileManager() = default;

  QString Path;
  QString ArchivePath;
  QString BaseFilename;
  QString FileExtension;
  int DaysToKeepInArchive = 0;
  TFilterPredicate FilterPredicate;
  bool TimeStampArchives = false;
  TMessageEvent OnLogMessage;
  TMessageEvent OnLogDebugMessage;
  // Errors (a file that cannot be archived or purged); without it they go to the debug
  // messages with "ERROR: " or "EXCEPTION raised: " in front.
  TMessageEvent OnLogErrorMessage;

  // Full paths found by the last listing, in listing order.
  const QStringList& Files() const { return FFiles; }

  // Refills Files; errors are reported as debug messages, never raised.
  virtual void ReadFiles(bool LogSearch);
  void RefreshFileList() { ReadFiles(true); }
  // Moves every managed file into the archive folder; a file of the same name there is
  // kept and the newcomer gets a "_1", "_2", ... suffix. Errors stop the pass and are
  // reported (OnLogErrorMessage), never raised.
  void ArchiveFiles();
  // Moves one file into the archive folder; file errors are raised as Exception.
  void ArchiveFile(const QString& AFile);
  // Deletes the archived files of this integration (<base>*<extension>) written before
  // now less DaysToKeepInArchive, logging each; returns how many.
  int PurgeArchive();
  virtual QString GetArchiveFilename(const QString& AFile) const;

protected:
  void LogMessage(const QString& text) const;
  void LogDebugMessage(const QString& text) const;
  void LogErrorMessage(const QString& text) const;
  void LogException(const QString& message, const QString& context) const;

private:
  QString MoveToArchive(const QString& file);

  QStringList FFiles;
};

// A file manager set up from an export's file settings.
class TIntegrationFileExportManager : public TIntegrationFileManager {
public:
  explicit TIntegrationFileExportManager(const TFileExportSettings& ASettings);
};
