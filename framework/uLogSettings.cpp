/*
 * Declares how each log setting maps to an INI key with its default, and derives the effective log
 * folder from the stored folder and the host's data path.
 */
#include "framework/uLogSettings.h"

#include <QDir>

TLogSettings::TLogSettings(const QString& ASection)
    : TIniPersistConfigSettings(ASection.isEmpty() ? QStringLiteral("Logging") : ASection) {}

const TIniClassDecl& TLogSettings::IniDeclaration() const {
  // Built once on the first call and then shared by every TLogSettings instance.
  static const TIniClassDecl decl =
      TIniFields<TLogSettings>(QStringLiteral("TLogSettings"))
          .ClassSection(QStringLiteral("Logging"))
          .Property(QStringLiteral("CustomLogFolder"), &TLogSettings::FCustomLogFolder)
          .Default(QString())
          .Property(QStringLiteral("DebugInfo"), &TLogSettings::FDebugInfo)
          .Default(QStringLiteral("False"))
          .Property(QStringLiteral("CodeSiteDebugging"), &TLogSettings::FCodeSiteDebugging)
          .Default(QStringLiteral("False"))
          .Property(QStringLiteral("OldFilesToKeep"), &TLogSettings::FOldFilesToKeep)
          .Default(QStringLiteral("10"))
          .Property(QStringLiteral("MaxFileSize"), &TLogSettings::FMaxFileSize)
          .Default(QStringLiteral("1000"))
          .Build();
  return decl;
}

QString TLogSettings::LogFolder() const {
  if (!FCustomLogFolder.isEmpty()) return FCustomLogFolder;
  // With no custom folder and AppDataPath "/var/lib/app", this gives "/var/lib/app/log"; an empty
  // AppDataPath gives the relative path "log".
  return QDir(AppDataPath()).filePath(QStringLiteral("log"));
}
