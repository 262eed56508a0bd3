// Where an export writes its file and under which name, where delivered files are
// archived, and when the last successful export started (the incremental watermark).
#pragma once

#include "framework/uConfigIniPersist.h"
#include "framework/uDateTime.h"

class TFileExportSettings : public TIniPersistConfigSettings {
public:
  explicit TFileExportSettings(const QString& ASection = QString());

  QString ExportPath;
  QString ArchivePath;
  bool AllowOverwrite = false;
  bool UploadAfter = false;
  int PurgeAfterDays = 30;
  QString BaseFilename;
  bool AppendTimeStamp = false;
  QString TimeStampFormat = QStringLiteral("yyyy-mm-dd_hhnnss");
  bool ShowLastExported = true;
  // The database's clock when the last successful export read its selection; 0 means never.
  TDateTime LastExported = 0;
  // Days before the last export in which late records (dated before it, arriving after
  // it) are still looked for; 0 looks for none.
  int LookbackDays = 3;
  static constexpr int kMaxLookbackDays = 31;
  // LookbackDays held within 0 to kMaxLookbackDays.
  int EffectiveLookbackDays() const;

  const QString& ExtensionName() const { return FExtensionName; }
  // Always held with a leading dot; an empty value stores a single dot.
  void SetExtensionName(const QString& value);

  // "" for never, else ISO 8601 with the local offset at that moment.
  QString LastExportedDTStr() const;
  // Text that is empty or not an ISO 8601 date and time gives now less 60 days.
  void SetLastExportedDTStr(const QString& value);

  // Writes the last-export key alone, so settings saved elsewhere meanwhile (a Change or
  // Reset from the configuration page during a run) stay as they are. Throws
  // EIniFileException when the file cannot be written.
  void SaveLastExported();
  // Writes the lookback key alone, likewise. Throws EIniFileException.
  void SaveLookbackDays();

  // The path of the export file to write now (the time stamp is taken at each call).
  QString FullFilename() const;

  const TIniClassDecl& IniDeclaration() const override;

private:
  QString FExtensionName;
};
