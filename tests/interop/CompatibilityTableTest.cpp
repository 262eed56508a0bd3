// The README's compatibility table is the matrix these tests run: every server row with
// what its cases verify, and the ODBC drivers with what their tests verify. A change to
// either side fails here with the table to paste.
#include "tests/interop/InteropServers.h"

#include <QStringList>

namespace {

// Both markers bound the table in README.md. indexOf finds the first occurrence of each, so each
// marker may appear only once there, and only the lines between them are compared.
const char* const kBegin = "<!-- compatibility table: checked by interop_tests (CompatibilityTableTest) -->";
const char* const kEnd = "<!-- end of compatibility table -->";

// Builds the "Verified" cell from the row's flags. Every row gets the four base cases. SFTP rows
// add the host-key case and TLS rows add the certificate-pin case. Rows behind a proxy add the
// proxy refusal. For example, tinyproxy_SFTP (Sftp true, Tls false, ProxyType "HTTP") gets the
// wording with parallel upload, then "wrong host key refused", then the HTTP sentence that also
// names the denied port.
QString Verified(const TInteropServer& row) {
  QStringList cases{row.Sftp
                        ? QStringLiteral("10 MB through the temporary folder and the move, parallel upload offered")
                        : QStringLiteral("10 MB through the temporary folder and the move"),
                    QStringLiteral("interrupted upload healed by the next run"), QStringLiteral("namesake kept"),
                    QStringLiteral("refused login")};
  if (row.Sftp) cases << QStringLiteral("wrong host key refused");
  if (row.Tls) cases << QStringLiteral("wrong certificate pin refused");
  // A null ProxyType means the row goes straight to the server. The type is compared as text
  // because it is a char pointer.
  if (row.ProxyType)
    cases << (QLatin1String(row.ProxyType) == QLatin1String("HTTP")
                  ? QStringLiteral("wrong proxy password and a port the proxy denies reported as the proxy's refusal")
                  : QStringLiteral("wrong proxy password reported as the proxy's refusal"));
  return cases.join(QStringLiteral(", "));
}

// The header and separator come first, then one line per row in the order interopServers() gives,
// then three fixed ODBC lines that no row describes.
QStringList ExpectedTable() {
  QStringList lines{QStringLiteral("| Server or driver | Protocol | Verified | Notes |"),
                    QStringLiteral("|---|---|---|---|")};
  // The Notes cell keeps one space on each side. Empty notes become a single space, so the cell
  // reads "| |", as the SQLite ODBC line does.
  for (const TInteropServer& row : interopServers())
    lines << QStringLiteral("| %1 | %2 | %3 |%4|")
                 .arg(row.Product, row.Protocol, Verified(row),
                      row.Notes.isEmpty() ? QStringLiteral(" ") : QLatin1Char(' ') + row.Notes + QLatin1Char(' '));
  lines << QStringLiteral(
               "| psqlODBC 13 (odbc-postgresql) with PostgreSQL 15 and orafce | ODBC | "
               "both exports end to end, byte for byte against the golden files | stands in for Oracle |")
        << QStringLiteral(
               "| SQLite ODBC 0.9998 (libsqliteodbc), unixODBC 2.3.11 | ODBC | "
               "`--check` against a data source in odbc.ini | |")
        << QStringLiteral(
               "| Oracle Instant Client ODBC | ODBC | every statement kept within Oracle's dialect "
               "(OracleDialectTest) | no Oracle server here: set up as in \"Oracle\" above |");
  return lines;
}

TEST(CompatibilityTableTest, ReadmeTableIsTheMatrixTheTestsRun) {
  const QString readme =
      QString::fromUtf8(TestSupport::readFile(TestSupport::sourceDir() + QStringLiteral("/README.md")));
  // indexOf returns -1 when a marker is absent. Requiring end > begin also rejects an end marker
  // placed before the begin marker.
  const qsizetype begin = readme.indexOf(QLatin1String(kBegin));
  const qsizetype end = readme.indexOf(QLatin1String(kEnd));
  const QStringList expected = ExpectedTable();
  ASSERT_TRUE(begin >= 0 && end > begin) << "README.md has no compatibility table between\n"
                                         << kBegin << "\nand\n"
                                         << kEnd << "\nIt should read:\n"
                                         << expected.join('\n').toStdString();
  // The begin marker is skipped. trimmed() drops the newlines next to both markers, so the first
  // compared line is the table header. Comparing line lists lets the failure print the whole
  // expected table.
  const qsizetype from = begin + qstrlen(kBegin);
  const QStringList actual = readme.mid(from, end - from).trimmed().split(QLatin1Char('\n'));
  EXPECT_EQ(actual, expected) << "Replace the README's table with:\n" << expected.join('\n').toStdString();
}

}  // namespace
