/*
 * Creates the host's settings object and a static declaration that maps the window style name and
 * the developer-section switch to INI keys, with their defaults.
 */
#include "host/uAppSettings.h"

// An empty section falls back to Application, the same section the declaration names.
TAppSettings::TAppSettings(const QString& ASection)
    : TIniPersistConfigSettings(ASection.isEmpty() ? QStringLiteral("Application") : ASection) {}

const TIniClassDecl& TAppSettings::IniDeclaration() const {
  // Built once, on the first call, and shared by every instance; ShowDev defaults to the text True
  // and StyleName to an empty string.
  static const TIniClassDecl decl = TIniFields<TAppSettings>(QStringLiteral("TAppSettings"))
                                        .ClassSection(QStringLiteral("Application"))
                                        .Property(QStringLiteral("StyleName"), &TAppSettings::FStyleName)
                                        .Default(QString())
                                        .Property(QStringLiteral("ShowDev"), &TAppSettings::FShowDev)
                                        .Default(QStringLiteral("True"))
                                        .Build();
  return decl;
}
