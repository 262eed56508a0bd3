/*
 * Turns the program's arguments into a TCommandLine in two passes. The first pass scans the
 * arguments, sets flags and keeps every unrecognised argument as an integration parameter. The
 * second pass picks the request and checks the options that only a run accepts. ParseSinceDate
 * reads a bare date as the start of that day in local time, or an ISO date and time, and allows a
 * blank in place of the T. CommandLineHelpText builds the --help text from fixed option lines and
 * from the integrations' help lines, which it reads as pairs of a word and a description.
 */
#include "host/uCommandLine.h"

#include <utility>
#include <vector>

namespace {

// The comparison is exact and case-sensitive, so an option must be spelled exactly as listed.
bool Is(const QString& parameter, const char* option) { return parameter == QLatin1String(option); }

}  // namespace

QDateTime ParseSinceDate(const QString& text) {
  QString value = text.trimmed();
  // Exactly ten characters is taken as a date alone, in the form YYYY-MM-DD, and becomes midnight
  // local time. An invalid date gives an invalid QDateTime.
  if (value.size() == 10) {
    const QDate date = QDate::fromString(value, Qt::ISODate);
    return date.isValid() ? date.startOfDay() : QDateTime();
  }
  // Index 10 is where ISO puts the T between date and time, so a blank there is replaced before
  // parsing. Any other text goes to Qt's ISO parser unchanged.
  if (value.size() > 10 && value[10] == QLatin1Char(' ')) value[10] = QLatin1Char('T');
  return QDateTime::fromString(value, Qt::ISODate);
}

TCommandLine ParseCommandLine(const QStringList& parameters, const QDateTime& now) {
  TCommandLine result;
  bool help = false, version = false, check = false, status = false;
  QString sinceText;
  bool sinceGiven = false;
  // The scan only records flags; priority between requests is decided afterwards, so the order of
  // the arguments does not matter.
  for (qsizetype i = 0; i < parameters.size(); ++i) {
    const QString& parameter = parameters[i];
    if (Is(parameter, "--help") || Is(parameter, "-?")) {
      help = true;
    } else if (Is(parameter, "--version")) {
      version = true;
    } else if (Is(parameter, "--check")) {
      check = true;
    } else if (Is(parameter, "--status")) {
      status = true;
    } else if (Is(parameter, "--json")) {
      result.Json = true;
    } else if (Is(parameter, "--all")) {
      result.All = true;
    } else if (Is(parameter, "--dry-run")) {
      result.DryRun = true;
    } else if (Is(parameter, "--since")) {
      sinceGiven = true;
      // When --since is the last argument, sinceText stays empty, and the checks below report a
      // missing date.
      if (i + 1 < parameters.size()) sinceText = parameters[++i];
    } else if (parameter.startsWith(QLatin1String("--since="))) {
      sinceGiven = true;
      // 8 is the length of the --since= prefix, so the rest is the date text, which may be empty.
      sinceText = parameter.mid(8);
    } else {
      // Anything unrecognised, including unknown dashed options, is kept in order for matching
      // against the integrations.
      result.Parameters << parameter;
    }
  }
  // Help beats version, version beats status and status beats check; for example, --check
  // --version gives clVersion.
  if (help)
    result.Request = TCommandLineRequest::clHelp;
  else if (version)
    result.Request = TCommandLineRequest::clVersion;
  else if (status)
    result.Request = TCommandLineRequest::clStatus;
  else if (check)
    result.Request = TCommandLineRequest::clCheck;
  // These requests ignore the run options, so --dry-run or --since alongside them is not an error.
  if (result.Request == TCommandLineRequest::clStatus || result.Request == TCommandLineRequest::clHelp ||
      result.Request == TCommandLineRequest::clVersion)
    return result;
  // Reached only for clCheck or clRun. Here --json or --all is an error even alongside --check,
  // and --json is named when both are given.
  if (result.Json || result.All) {
    result.Error = QStringLiteral("%1 goes with --status").arg(result.Json ? "--json" : "--all");
    return result;
  }
  // --check stops here, so --since and --dry-run are never validated for it.
  if (result.Request != TCommandLineRequest::clRun) return result;

  if (sinceGiven) {
    // The text is parsed even when empty, so Since stays invalid. The first condition that matches
    // sets the only Error.
    result.Since = ParseSinceDate(sinceText);
    if (sinceText.isEmpty())
      result.Error = QStringLiteral("--since needs a date or date and time, for example --since 2026-12-01");
    else if (!result.Since.isValid())
      result.Error = QStringLiteral(
                         "--since: \"%1\" is not an ISO date or date and time (2026-12-01 or "
                         "2026-12-01T06:30)")
                         .arg(sinceText);
    else if (result.Since > now)
      result.Error = QStringLiteral("--since: %1 lies in the future").arg(sinceText);
  }
  // Checked only when no earlier error was set. Without integration parameters the program would
  // open the window instead of running, so --since or --dry-run alone is refused, with --since
  // named when both are given.
  if (result.Error.isEmpty() && (sinceGiven || result.DryRun) && result.Parameters.isEmpty())
    result.Error = QStringLiteral("%1 needs the integrations to run, for example -ExportCustomers")
                       .arg(sinceGiven ? QStringLiteral("--since") : QStringLiteral("--dry-run"));
  return result;
}

QString VersionText(const QString& version) { return QStringLiteral("Quayhost ") + version; }

QString CommandLineHelpText(const QString& programName, const QString& version, const QStringList& helpLines) {
  // The unattended help lines come in groups: an empty line, "-<word>", and
  // "Description: <text>" when there is one.
  std::vector<std::pair<QString, QString>> integrations;
  // Lines are paired by position: a dash line starts an entry and a later Description line fills
  // it. Description lines before any dash line are dropped, and other lines are skipped.
  for (const QString& line : helpLines) {
    if (line.startsWith(QLatin1Char('-')))
      integrations.emplace_back(line, QString());
    else if (line.startsWith(QLatin1String("Description: ")) && !integrations.empty())
      integrations.back().second = line.mid(13);
  }
  QStringList lines;
  lines << VersionText(version) << QString()
        << QStringLiteral("Usage: %1 [OPTION]... [-INTEGRATION]...").arg(programName)
        << QStringLiteral("Without parameters, opens the window. With integration parameters, runs those")
        << QStringLiteral("integrations unattended, one after the other, logs to files and standard output,")
        << QStringLiteral("and exits.") << QString() << QStringLiteral("Options:")
        << QStringLiteral("      --check          checks the settings, the database and the FTP/SFTP server")
        << QStringLiteral("                       of every integration; exports, uploads and moves nothing")
        << QStringLiteral("      --status         prints the run record (last-run.json) and the refused runs")
        << QStringLiteral("                       as a table")
        << QStringLiteral("      --status --json  the same as JSON, for machines")
        << QStringLiteral("      --status --all   one line per store: the data folder and every folder in")
        << QStringLiteral("                       its stores/ (the instances of quayhost-export@.service)")
        << QStringLiteral("      --dry-run        runs the integrations into Exports/Preview: no upload, no")
        << QStringLiteral("                       archive, no new last-export time")
        << QStringLiteral("      --since DATE     exports everything since DATE (ISO date or date and time)")
        << QStringLiteral("                       this once; then the last-export time moves as usual")
        << QStringLiteral("  -?, --help           shows this text")
        << QStringLiteral("      --version        shows the version") << QString() << QStringLiteral("Integrations:");
  if (integrations.empty()) lines << QStringLiteral("  (no integration module offers a command-line option)");
  for (const auto& [word, description] : integrations)
    lines << (description.isEmpty() ? QStringLiteral("  ") + word
                                    : QStringLiteral("  %1  %2").arg(word.leftJustified(19), description));
  lines << QString() << CommandLineText::kHelpFooter << QString() << QStringLiteral("Exit codes:")
        << QStringLiteral("  0  every integration named on the command line finished; --check: every check")
        << QStringLiteral("     passed; --status: the last run of every integration finished and its last")
        << QStringLiteral("     success is at most 36 hours old (--all: in every store)")
        << QStringLiteral("  1  a run ended aborted or cancelled, another instance was already running, a")
        << QStringLiteral("     check failed, the last run of an integration did not finish or was refused,")
        << QStringLiteral("     or its last success is older than 36 hours")
        << QStringLiteral("  2  a parameter matched no integration (and no run failed), or --since or")
        << QStringLiteral("     --dry-run could not be used (nothing ran)");
  // The trailing newline makes the last line end like every other line.
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
