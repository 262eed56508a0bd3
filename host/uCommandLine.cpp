#include "host/uCommandLine.h"

TCommandLineRequest ParseCommandLine(const QStringList& parameters) {
  TCommandLineRequest request = TCommandLineRequest::clRun;
  for (const QString& parameter : parameters) {
    if (parameter == QLatin1String("--help") || parameter == QLatin1String("-?")) return TCommandLineRequest::clHelp;
    if (parameter == QLatin1String("--version")) request = TCommandLineRequest::clVersion;
  }
  return request;
}

QString VersionText(const QString& version) { return QStringLiteral("Quayhost ") + version; }

QString CommandLineHelpText(const QString& programName, const QString& version, const QStringList& helpLines) {
  QStringList lines;
  lines << VersionText(version) << QString()
        << QStringLiteral("Usage: %1                 opens the window").arg(programName)
        << QStringLiteral("       %1 -<Option> ...   runs the integrations unattended, in the order given")
               .arg(programName)
        << QStringLiteral("       %1 --help | -?     shows this text").arg(programName)
        << QStringLiteral("       %1 --version       shows the version").arg(programName) << QString()
        << CommandLineText::kHelpTitle;
  if (helpLines.isEmpty())
    lines << QString() << QStringLiteral("(no integration module offers a command-line option)");
  else
    lines << helpLines;
  lines << QString() << CommandLineText::kHelpFooter << QString() << QStringLiteral("Exit codes:")
        << QStringLiteral("  0  every integration named on the command line finished")
        << QStringLiteral("  1  a run ended aborted or cancelled, or another instance was already running")
        << QStringLiteral("  2  a parameter matched no integration (and no run failed)");
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
