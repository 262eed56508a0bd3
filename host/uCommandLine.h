// The program's command line: the two informational options, the texts of the unattended
// help, and the exit codes of an unattended run.
#pragma once

#include <QString>
#include <QStringList>

enum class TCommandLineRequest { clRun, clHelp, clVersion };

// Exit codes of the program. When several apply, ecRunFailed wins over
// ecUnknownParameter.
enum TExitCode : int {
  ecSuccess = 0,           // every matched integration finished
  ecRunFailed = 1,         // a run ended aborted or cancelled, or another instance runs
  ecUnknownParameter = 2,  // a parameter matched no integration
};

// "--help" or "-?" anywhere asks for help, "--version" for the version (help wins);
// everything else is a run, unattended when there is any parameter.
TCommandLineRequest ParseCommandLine(const QStringList& parameters);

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
// What "--help" prints: usage, the integrations' options (the unattended help lines) and
// the exit codes.
QString CommandLineHelpText(const QString& programName, const QString& version, const QStringList& helpLines);
