// The host's own settings, kept in the "Application" section of the application's INI file.
#pragma once

#include "framework/uConfigIniPersist.h"

class TAppSettings : public TIniPersistConfigSettings {
public:
  // An empty section means "Application".
  explicit TAppSettings(const QString& ASection = QString());

  const TIniClassDecl& IniDeclaration() const override;

  // The visual style of the window; empty for the platform default.
  const QString& StyleName() const { return FStyleName; }
  void SetStyleName(const QString& value) { FStyleName = value; }
  // When false the About dialog's developer section is emptied.
  bool ShowDev() const { return FShowDev; }
  void SetShowDev(bool value) { FShowDev = value; }

private:
  QString FStyleName;
  bool FShowDev = true;
};
