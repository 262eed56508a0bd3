/*
 * Maps an export's settings to keys of the configuration file through a declaration built once and
 * shared by every instance. Accessors keep the extension with a leading dot and turn the
 * last-export time into ISO 8601 text and back. The two save methods each write one key, so other
 * keys in the file stay as they are. FullFilename joins folder, base name, optional time stamp and
 * extension.
 */
#include "export/uFileExportSettings.h"

#include "framework/uIniFile.h"

#include <QDir>
#include <algorithm>

namespace {
const QString kLastExportKey = QStringLiteral("LastExportDateTime");
const QString kLookbackKey = QStringLiteral("LookbackDays");
}  // namespace

// An empty section name falls back to "FileExport".
TFileExportSettings::TFileExportSettings(const QString& ASection)
    : TIniPersistConfigSettings(ASection.isEmpty() ? QStringLiteral("FileExport") : ASection) {}

void TFileExportSettings::SetExtensionName(const QString& value) {
  // The dot is added only when missing: "csv" and ".csv" both give ".csv", and an empty value
  // gives ".".
  FExtensionName = value.startsWith(QLatin1Char('.')) ? value : QLatin1Char('.') + value;
}

QString TFileExportSettings::LastExportedDTStr() const {
  // Zero or a negative time is stored as empty text. Loading empty text does not give 0 back; see
  // the setter.
  return LastExported <= 0 ? QString() : DateTime::ToIso8601(LastExported);
}

void TFileExportSettings::SetLastExportedDTStr(const QString& value) {
  const std::optional<TDateTime> parsed = DateTime::FromIso8601(value);
  // Empty or unparsable text starts the watermark 60 days before now, so that span is exported
  // rather than everything.
  LastExported = parsed ? *parsed : DateTime::Now() - 60;
}

void TFileExportSettings::SaveLastExported() {
  ValidateConfig(QStringLiteral("SaveLastExported"));
  // A TIniFile is opened just for this write, so only this key of the section changes on disk.
  TIniFile(GetConfigFilename()).WriteString(GetSection(), kLastExportKey, LastExportedDTStr());
}

void TFileExportSettings::SaveLookbackDays() {
  ValidateConfig(QStringLiteral("SaveLookbackDays"));
  TIniFile(GetConfigFilename()).WriteInteger(GetSection(), kLookbackKey, LookbackDays);
}

// A stored 45 acts as 31 and a stored -2 as 0; LookbackDays itself keeps the stored value.
int TFileExportSettings::EffectiveLookbackDays() const { return std::clamp(LookbackDays, 0, kMaxLookbackDays); }

QString TFileExportSettings::FullFilename() const {
  QString name = BaseFilename;
  // Now is read at each call, so two calls made in different seconds can give different names.
  if (AppendTimeStamp) name += QLatin1Char('_') + DateTime::Format(TimeStampFormat, DateTime::Now());
  name += FExtensionName;
  return QDir(ExportPath).filePath(name);
}

const TIniClassDecl& TFileExportSettings::IniDeclaration() const {
  using T = TFileExportSettings;
  // Built on the first call and shared after that. Each entry ties a member to its key and default
  // text. The extension and the last-export time go through accessors. Some keys differ from
  // member names: PurgeAfterDays is stored as PurgeArchiveAfterDays and ShowLastExported as
  // ShowLastExportedDT.
  static const TIniClassDecl decl =
      TIniFields<T>(QStringLiteral("TFileExportSettings"))
          .Value(QStringLiteral("ExportPath"), &T::ExportPath, QStringLiteral("ExportPath"), QString())
          .Value(QStringLiteral("ArchivePath"), &T::ArchivePath, QStringLiteral("ArchivePath"), QString())
          .Value(QStringLiteral("AllowOverwrite"), &T::AllowOverwrite, QStringLiteral("AllowOverwrite"),
                 QStringLiteral("False"))
          .Value(QStringLiteral("UploadAfter"), &T::UploadAfter, QStringLiteral("UploadAfter"), QStringLiteral("False"))
          .Value(QStringLiteral("PurgeAfterDays"), &T::PurgeAfterDays, QStringLiteral("PurgeArchiveAfterDays"),
                 QStringLiteral("30"))
          .Value(QStringLiteral("BaseFilename"), &T::BaseFilename, QStringLiteral("BaseFilename"), QString())
          .Accessor<QString>(QStringLiteral("ExtensionName"), &T::ExtensionName, &T::SetExtensionName)
          .Key(QStringLiteral("Extension"), QString())
          .Value(QStringLiteral("AppendTimeStamp"), &T::AppendTimeStamp, QStringLiteral("AppendTimeStamp"),
                 QStringLiteral("False"))
          .Value(QStringLiteral("TimeStampFormat"), &T::TimeStampFormat, QStringLiteral("TimeStampFormat"),
                 QStringLiteral("yyyy-mm-dd_hhnnss"))
          .Accessor<QString>(QStringLiteral("LastExportedDTStr"), &T::LastExportedDTStr, &T::SetLastExportedDTStr)
          .Key(kLastExportKey, QString())
          .Value(QStringLiteral("ShowLastExported"), &T::ShowLastExported, QStringLiteral("ShowLastExportedDT"),
                 QStringLiteral("True"))
          .Value(QStringLiteral("LookbackDays"), &T::LookbackDays, kLookbackKey, QStringLiteral("3"))
          .Build();
  return decl;
}
