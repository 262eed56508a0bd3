// The command line: which request wins, what is left for the run, and the --since and
// --dry-run rules that keep a wrong resend from running at all.
#include "host/uCommandLine.h"

#include <gtest/gtest.h>

namespace {

// A fixed clock for every case, so the future checks never depend on when the test runs: a date of
// 2026-12-14 is midnight of the next day, and 2026-12-13T10:00:01 is one second after it, so both
// are refused.
const QDateTime kNow(QDate(2026, 12, 13), QTime(10, 0));

// One row of the table: the arguments given, then the request, the arguments left for the run, the
// dry-run flag, the since value and the error text that parsing must produce.
struct TParseCase {
  const char* Name;
  QStringList Parameters;
  TCommandLineRequest Request;
  QStringList Left;
  bool DryRun;
  QDateTime Since;
  const char* Error;  // part of the error text; "" for none
};

}  // namespace

// By the table, --help or -? wins over --version, which wins over --status, which wins over
// --check, and a non-run request leaves no parameters.
TEST(CommandLineTest, ParsesRequestsAndRunOptions) {
  // A null date: the expected since value when none is given or when the given text does not parse
  // as an ISO date.
  const QDateTime noDate;
  const std::vector<TParseCase> cases = {
      {"plain run",
       {"-ExportCustomers", "-x"},
       TCommandLineRequest::clRun,
       {"-ExportCustomers", "-x"},
       false,
       noDate,
       ""},
      {"help wins", {"--status", "-?", "--version"}, TCommandLineRequest::clHelp, {}, false, noDate, ""},
      {"version before status", {"--status", "--version"}, TCommandLineRequest::clVersion, {}, false, noDate, ""},
      {"status before check", {"--check", "--status"}, TCommandLineRequest::clStatus, {}, false, noDate, ""},
      {"check", {"--check"}, TCommandLineRequest::clCheck, {}, false, noDate, ""},
      {"dry run", {"--dry-run", "-ExportSales"}, TCommandLineRequest::clRun, {"-ExportSales"}, true, noDate, ""},
      {"since a date is local midnight",
       {"-ExportSales", "--since", "2026-12-01"},
       TCommandLineRequest::clRun,
       {"-ExportSales"},
       false,
       QDateTime(QDate(2026, 12, 1), QTime(0, 0)),
       ""},
      {"since a date and time",
       {"--since=2026-12-01T06:30", "-ExportSales"},
       TCommandLineRequest::clRun,
       {"-ExportSales"},
       false,
       QDateTime(QDate(2026, 12, 1), QTime(6, 30)),
       ""},
      {"since with a blank",
       {"--since", "2026-12-01 06:30:15", "-a"},
       TCommandLineRequest::clRun,
       {"-a"},
       false,
       QDateTime(QDate(2026, 12, 1), QTime(6, 30, 15)),
       ""},
      {"since in UTC",
       {"--since", "2026-12-01T06:30:00Z", "-a"},
       TCommandLineRequest::clRun,
       {"-a"},
       false,
       QDateTime(QDate(2026, 12, 1), QTime(6, 30), Qt::UTC),
       ""},
      {"since in the future",
       {"--since", "2026-12-14", "-a"},
       TCommandLineRequest::clRun,
       {"-a"},
       false,
       QDateTime(QDate(2026, 12, 14), QTime(0, 0)),
       "lies in the future"},
      {"since later today",
       {"--since", "2026-12-13T10:00:01", "-a"},
       TCommandLineRequest::clRun,
       {"-a"},
       false,
       QDateTime(QDate(2026, 12, 13), QTime(10, 0, 1)),
       "lies in the future"},
      {"since not a date",
       {"--since", "yesterday", "-a"},
       TCommandLineRequest::clRun,
       {"-a"},
       false,
       noDate,
       "is not an ISO date"},
      {"since an impossible date",
       {"--since", "2026-02-30", "-a"},
       TCommandLineRequest::clRun,
       {"-a"},
       false,
       noDate,
       "is not an ISO date"},
      {"since without its value",
       {"-a", "--since"},
       TCommandLineRequest::clRun,
       {"-a"},
       false,
       noDate,
       "--since needs a date"},
      {"since without integrations",
       {"--since", "2026-12-01"},
       TCommandLineRequest::clRun,
       {},
       false,
       QDateTime(QDate(2026, 12, 1), QTime(0, 0)),
       "--since needs the integrations"},
      {"dry run without integrations",
       {"--dry-run"},
       TCommandLineRequest::clRun,
       {},
       true,
       noDate,
       "--dry-run needs the integrations"},
      {"a lone dash stays a parameter", {"-"}, TCommandLineRequest::clRun, {"-"}, false, noDate, ""},
  };
  for (const TParseCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Parsing takes the clock as an argument instead of reading the current time, which is what
    // makes the future cases exact.
    const TCommandLine parsed = ParseCommandLine(c.Parameters, kNow);
    EXPECT_EQ(parsed.Request, c.Request);
    EXPECT_EQ(parsed.Parameters, c.Left);
    EXPECT_EQ(parsed.DryRun, c.DryRun);
    // A date that parses keeps its value even when an error refuses it (future, or no
    // integrations); only unparsable or missing text leaves it null.
    EXPECT_EQ(parsed.Since, c.Since);
    // An empty fragment means no error at all; otherwise the error only has to contain the
    // fragment, so its wording may change around it.
    if (*c.Error == '\0')
      EXPECT_TRUE(parsed.Error.isEmpty()) << parsed.Error.toStdString();
    else
      EXPECT_TRUE(parsed.Error.contains(QLatin1String(c.Error))) << parsed.Error.toStdString();
  }
}

TEST(CommandLineTest, HelpListsTheOptionsAndEachIntegrationOnOneLine) {
  // The lines after the name and version look like an integrations list: an empty entry separates
  // integrations, and a "Description:" entry under a name gives the text for its column.
  const QString help =
      CommandLineHelpText("quayhost", "1.0.0", {"", "-ExportCustomers", "Description: Customer Export", "", "-Bare"});
  EXPECT_TRUE(help.startsWith("Quayhost 1.0.0\n\nUsage: quayhost [OPTION]... [-INTEGRATION]...\n"));
  for (const char* option : {"--check", "--status", "--dry-run", "--since DATE", "--help", "--version"})
    EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
  // A name with a description is padded so the text follows in a column; a name without one, as
  // -Bare, stands alone on its line.
  EXPECT_TRUE(help.contains("\n  -ExportCustomers     Customer Export\n")) << help.toStdString();
  EXPECT_TRUE(help.contains("\n  -Bare\n")) << help.toStdString();
  EXPECT_TRUE(help.contains("\nExit codes:\n"));
}
