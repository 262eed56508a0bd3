// Where a run's outcome is sent besides the run record: the ping URL (a check on a
// monitoring service that expects a ping after every run) and the metrics file for
// Prometheus's node exporter, from the "Monitoring" section of the settings file.
#pragma once

#include <QString>

struct TMonitoringSettings {
  // The check's URL; "/start" and "/fail" are added for those pings. Empty: no pings. A
  // secret (anyone who knows it can report the check): the service credential
  // "ping-url" wins over the settings file's PingUrl.
  QString PingUrl;
  // How long one ping may take at most, in seconds (PingTimeout, brought into 1..60).
  int PingTimeoutSeconds = 10;
  // The Prometheus text file written after every run (MetricsFile); empty: none.
  QString MetricsFile;

  // Reads the section from iniFile. A file that cannot be read leaves the defaults and
  // puts the reason into *problem.
  static TMonitoringSettings Load(const QString& iniFile, QString* problem);
};

// The credential that holds the ping URL.
inline const QString kPingUrlCredential = QStringLiteral("ping-url");
