// The program's command line: the informational and operating options, the texts of the
// unattended help, and the exit codes.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

enum class TCommandLineRequest { clRun, clHelp, clVersion, clCheck, clStatus };

// Exit codes of the program. When several apply, ecRunFailed wins over
// ecUnknownParameter.
enum TExitCode : int {
  ecSuccess = 0,           // every matched integration finished (--check: all passed)
  ecRunFailed = 1,         // a run ended aborted or cancelled, or another instance runs
  ecUnknownParameter = 2,  // a parameter matched no integration, or an option is unusable
};

struct TCommandLine {
  TCommandLineRequest Request = TCommandLineRequest::clRun;
  // What is left for the run: the integration parameters, in order.
  QStringList Parameters;
  bool DryRun = false;
  QDateTime Since;  // invalid: none
  // --status: as JSON (--json); every store under the data folder (--all).
  bool Json = false;
  bool All = false;
  // Why the options cannot be used (nothing may run); empty when they can.
  QString Error;
};

// "--help" or "-?" anywhere asks for help, then "--version", "--status" and "--check" in
// this order; otherwise a run, unattended when any integration parameter remains.
// "--dry-run" and "--since DATE" (also "--since=DATE": an ISO 8601 date, local midnight,
// or date and time) need at least one integration parameter; a date that does not parse
// or lies after now is an Error, as are "--json" and "--all" without "--status".
TCommandLine ParseCommandLine(const QStringList& parameters, const QDateTime& now = QDateTime::currentDateTime());

// An ISO 8601 date or date and time ("2026-12-01", "2026-12-01T06:30", a blank instead of
// the T, an offset or Z); invalid when it does not parse.
QDateTime ParseSinceDate(const QString& text);

namespace CommandLineText {
inline const QString kHelpCaption = QStringLiteral("Unattended Help");
inline const QString kHelpTitle = QStringLiteral("Command-line parameters for running in unattended mode");
inline const QString kHelpFooter = QStringLiteral(
    "Command-line parameters are case-insensitive and are executed in the order listed in the batch "
    "file or scheduled task.");
inline const QString kSchedulerCaption = QStringLiteral("Task Scheduler");
inline const QString kSchedulerText = QStringLiteral(
    "You can use the Windows Task Scheduler to add a Basic Task that runs this program with the "
    "parameters for the integrations selected. Be sure to give it the proper user permissions so it can "
    "run whether the user is logged in or not.");
}  // namespace CommandLineText

// "Quayhost 1.0.0"
QString VersionText(const QString& version);
// What "--help" prints (also the source of the man page): usage, options, the
// integrations' options (from the unattended help lines) and the exit codes.
QString CommandLineHelpText(const QString& programName, const QString& version, const QStringList& helpLines);
