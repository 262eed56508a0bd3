// The pings of an unattended run to a monitoring service's check, in the manner such
// services expect: "<url>/start" when the run starts, "<url>" when it succeeded,
// "<url>/fail" when it failed, each a POST whose body is a short summary.
#pragma once

#include <QByteArray>
#include <QString>

class TRunPing {
public:
  // url: the check's address (http or https); empty: every ping is skipped.
  // timeoutSeconds: the most one ping may take, connection included.
  TRunPing(QString url, int timeoutSeconds);

  bool Enabled() const { return !FUrl.isEmpty(); }
  // Each returns "" when the receiver took the ping (or none is configured), else the
  // reason, which never contains the URL (it is a secret). Never throws; a receiver that
  // hangs costs at most the timeout.
  QString Start();
  QString Success(const QString& summary);
  // The first line of the body is "exit code <exitCode>".
  QString Fail(int exitCode, const QString& summary);

private:
  QString Send(const QString& suffix, const QByteArray& body);

  QString FUrl;
  int FTimeoutSeconds;
};
