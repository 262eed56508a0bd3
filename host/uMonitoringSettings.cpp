/*
 * Reads the "Monitoring" section into a TMonitoringSettings that starts from its defaults. A
 * failed read only fills *problem. Afterwards a stored "ping-url" credential, when there is one,
 * replaces the file's PingUrl, even if the read failed.
 */
#include "host/uMonitoringSettings.h"

#include "framework/uExceptions.h"
#include "framework/uIniFile.h"
#include "framework/uPlatform.h"

#include <algorithm>

namespace {
const QString kSection = QStringLiteral("Monitoring");
}

TMonitoringSettings TMonitoringSettings::Load(const QString& iniFile, QString* problem) {
  TMonitoringSettings settings;
  try {
    const TIniFile ini(iniFile);
    settings.PingUrl = ini.ReadString(kSection, QStringLiteral("PingUrl"), QString()).trimmed();
    // A value outside 1..60 is pulled to the nearest end: 0 becomes 1 and 300 becomes 60.
    settings.PingTimeoutSeconds = std::clamp(ini.ReadInteger(kSection, QStringLiteral("PingTimeout"), 10), 1, 60);
    settings.MetricsFile = ini.ReadString(kSection, QStringLiteral("MetricsFile"), QString()).trimmed();
  } catch (const std::exception& error) {
    if (problem) *problem = QStringLiteral("Could not read the monitoring settings: ") + ExceptionText(error);
  }
  if (const auto credential = Platform::serviceCredential(kPingUrlCredential)) settings.PingUrl = credential->trimmed();
  return settings;
}
