/*
 * Guards the load and save of hand-written settings: both check that a file name and section are
 * set before running the subclass hook, so a hook never runs on an object that lacks either.
 */
#include "framework/uConfigBaseIni.h"

#include "framework/uExceptions.h"

void TBaseCustomConfigSettings::ValidateConfig(const QString& Operation) const {
  if (FConfigfilename.isEmpty())
    throw EProgrammingError(Operation + QStringLiteral(": Did not set configuration filename: ") + ClassName());
  if (FSection.isEmpty())
    throw EProgrammingError(Operation + QStringLiteral(": Did not set configuration Section name: ") + ClassName());
}

void TCustomConfigSettings::Save() {
  ValidateConfig(QStringLiteral("Save"));
  SaveSettings();
}

void TCustomConfigSettings::Load() {
  ValidateConfig(QStringLiteral("Load"));
  LoadSettings();
}
