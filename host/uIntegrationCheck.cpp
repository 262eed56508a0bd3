/*
 * Builds the text of the check command: a line for the settings file, an OK line for each known
 * password that a service credential replaces, then the lines each integration's own check
 * reports. Each integration is queried for the check interface, handed the data folder and INI
 * path, and asked for a newline-separated report of tab-separated fields. An exception becomes a
 * single FAIL line. Report lines are kept once per outcome and name, and the outcome passes only
 * when every kept line is OK or WARN.
 */
#include "host/uIntegrationCheck.h"

#include "framework/uExceptions.h"
#include "framework/uPlatform.h"
#include "framework/uSafeText.h"

#include <QFileInfo>
#include <QSet>

namespace {

// One printed check; Ok is also true for a warning, so a WARN line never fails the outcome.
struct TCheckLine {
  bool Ok = false;
  QString Name;
  QString Detail;
  bool Warning = false;  // passed, with something the administrator should look at
};

// Splits on tabs into status, name and the rest joined with spaces: "WARN\tFolder\tfree\tspace
// low" gives Ok and Warning true, name Folder, detail "free space low". A missing field reads
// empty, and any status other than OK or WARN counts as a failure.
TCheckLine ParseLine(const QString& line) {
  const QStringList parts = line.split(QLatin1Char('\t'));
  const bool warning = parts.value(0) == QLatin1String("WARN");
  return {parts.value(0) == QLatin1String("OK") || warning, parts.value(1), parts.mid(2).join(QLatin1Char(' ')),
          warning};
}

TCheckLine SettingsFileLine(const QString& iniFilename) {
  const QFileInfo info(iniFilename);
  if (!info.exists())
    return {false, QStringLiteral("Settings file"), QStringLiteral("%1 does not exist").arg(iniFilename)};
  if (!info.isReadable())
    return {false, QStringLiteral("Settings file"), QStringLiteral("%1 cannot be read").arg(iniFilename)};
  return {true, QStringLiteral("Settings file"), iniFilename};
}

// The checks run outside the service: where the service is handed a password of its own
// (LoadCredential=), the one checked here from the settings file is not the one it uses.
std::vector<TCheckLine> CredentialLines() {
  // The unit's declared credential names, plus each of the three known names for which
  // Platform::serviceCredential returns true, each added once.
  const QString unit = QStringLiteral("quayhost-export.service");
  QStringList names = Platform::unitCredentialNames(unit);
  for (const QString& name :
       {Platform::kFtpPasswordCredential, Platform::kDatabasePasswordCredential, Platform::kProxyPasswordCredential})
    if (Platform::serviceCredential(name) && !names.contains(name)) names.append(name);
  std::vector<TCheckLine> lines;
  const struct {
    const QString& Name;
    const char* Password;
  } known[] = {{Platform::kFtpPasswordCredential, "the FTP password"},
               {Platform::kDatabasePasswordCredential, "the database password (OraclePassword)"},
               {Platform::kProxyPasswordCredential, "the proxy password (ProxyPassword)"}};
  // Only the three known names produce a line, in this fixed order; any other credential name of
  // the unit is left out.
  for (const auto& credential : known)
    if (names.contains(credential.Name))
      lines.push_back({true, QStringLiteral("Service credential %1").arg(credential.Name),
                       QStringLiteral("%1 uses this credential instead of %2 in the settings file")
                           .arg(unit, QLatin1String(credential.Password))});
  return lines;
}

QStringList IntegrationReport(const TIntegrationPluginRef& integration, const QString& appDataPath,
                              const QString& iniFilename) {
  const TIntf<IIntegrationCheck> check =
      TIntf<INonVisualIntegrationPlugin>(integration.Get()).Query<IIntegrationCheck>();
  // An integration without the check interface gives an empty report, which does not count as
  // checked.
  if (!check) return {};
  integration.setAppDataPath(appDataPath);
  integration.setAppIniFilename(iniFilename);
  TWideStringHolder report;
  // A failed call gives one FAIL line named after the integration, so it still counts as checked.
  if (!Succeeded(check->CheckIntegration(report.Out())))
    return {QStringLiteral("FAIL\t%1\tthe check itself failed").arg(integration.displayName())};
  // Empty lines, such as one after a trailing newline, are dropped.
  return report.Text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

TCheckOutcome RunIntegrationChecks(const std::vector<TIntegrationPluginRef>& integrations, const QString& appDataPath,
                                   const QString& iniFilename) {
  std::vector<TCheckLine> lines{SettingsFileLine(iniFilename)};
  for (TCheckLine& line : CredentialLines()) lines.push_back(std::move(line));
  QSet<QString> seen;
  bool anyChecked = false;
  for (const TIntegrationPluginRef& integration : integrations) {
    QStringList report;
    try {
      report = IntegrationReport(integration, appDataPath, iniFilename);
    } catch (const std::exception& error) {
      report = QStringList{QStringLiteral("FAIL\tIntegration\t") + ExceptionText(error)};
    }
    // True once any integration returned at least one line, including a FAIL line from an
    // exception.
    anyChecked = anyChecked || !report.isEmpty();
    for (const QString& text : report) {
      // The same check of the same settings (the shared database and server) is shown
      // once; its details may differ in passing (a time in an error text).
      const TCheckLine line = ParseLine(text);
      // The key leaves out the detail and treats WARN as OK, so an OK and a WARN of the same name
      // count as one and the first one kept wins.
      const QString key = (line.Ok ? QStringLiteral("OK\t") : QStringLiteral("FAIL\t")) + line.Name;
      if (seen.contains(key)) continue;
      seen.insert(key);
      lines.push_back(line);
    }
  }
  // With no lines from any integration the outcome fails, even when the settings file and
  // credentials are fine.
  if (!anyChecked)
    lines.push_back({false, QStringLiteral("Integrations"), QStringLiteral("no loaded module offers checks")});
  TCheckOutcome outcome;
  outcome.Passed = true;
  for (const TCheckLine& line : lines) {
    outcome.Passed = outcome.Passed && line.Ok;
    // Details carry server replies, database errors and file names: printed escaped.
    const QString status = line.Warning ? QStringLiteral("WARN")
                           : line.Ok    ? QStringLiteral("OK  ")
                                        : QStringLiteral("FAIL");
    // The status is padded to four characters, so names line up after it.
    outcome.Text +=
        QStringLiteral("%1  %2: %3\n")
            .arg(status, SafeText::EscapeControlCharacters(line.Name), SafeText::EscapeControlCharacters(line.Detail));
  }
  return outcome;
}
