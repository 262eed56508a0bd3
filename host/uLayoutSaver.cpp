/*
 * Writes and reads integers under the "Layout/" group of per-user QSettings, opening a new
 * QSettings object on each call, so nothing is held between calls.
 */
#include "host/uLayoutSaver.h"

#include <QSettings>

TLayoutSaver::TLayoutSaver(const QString& organization, const QString& application)
    : FOrganization(organization), FApplication(application) {}

void TLayoutSaver::WriteInteger(const QString& name, int value) {
  QSettings settings(FOrganization, FApplication);
  settings.setValue(QStringLiteral("Layout/") + name, value);
}

int TLayoutSaver::ReadInteger(const QString& name, int defaultValue) const {
  const QSettings settings(FOrganization, FApplication);
  bool ok = false;
  const int value = settings.value(QStringLiteral("Layout/") + name).toInt(&ok);
  return ok ? value : defaultValue;
}
