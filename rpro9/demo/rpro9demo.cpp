// rpro9demo: writes the demo Retail Pro 9 store, as an SQLite file or into any database an
// ODBC connection reaches (PostgreSQL with orafce for the tests).
#include "framework/uExceptions.h"
#include "rpro9/demo/uRPro9DemoStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <cstdio>

namespace {

// Leaves value untouched when the option is absent, so the caller's default stands. Otherwise it
// parses the text as a 64-bit integer and rejects non-numbers and negatives, naming the option on
// stderr. It returns false only on rejection, and zero is accepted.
bool PositiveNumber(const QCommandLineParser& parser, const QString& option, qint64& value) {
  if (!parser.isSet(option)) return true;
  bool ok = false;
  value = parser.value(option).toLongLong(&ok);
  if (!ok || value < 0) {
    std::fprintf(stderr, "rpro9demo: --%s needs a whole number of 0 or more\n", qPrintable(option));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("rpro9demo"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Writes a demo Retail Pro 9 store: fixed test cases plus generated customers and receipts, the same for the "
      "same options."));
  parser.addHelpOption();
  parser.addOptions({
      {QStringLiteral("out"), QStringLiteral("SQLite file to write (replaced when complete)."), QStringLiteral("file")},
      {QStringLiteral("odbc"), QStringLiteral("ODBC data source name or connection string to write to instead."),
       QStringLiteral("connection")},
      {QStringLiteral("schema"), QStringLiteral("With --odbc: the PostgreSQL schema to create the tables in."),
       QStringLiteral("name")},
      {QStringLiteral("customers"), QStringLiteral("Generated customers (default 300)."), QStringLiteral("n")},
      {QStringLiteral("receipts"), QStringLiteral("Generated receipts of 1 to 5 items (default 600)."),
       QStringLiteral("n")},
      {QStringLiteral("sales-lines"), QStringLiteral("Generate receipts until they hold this many items instead."),
       QStringLiteral("n")},
      {QStringLiteral("items"), QStringLiteral("Inventory items (default 500)."), QStringLiteral("n")},
      {QStringLiteral("today"), QStringLiteral("The store's today, yyyy-mm-dd (default: the current date)."),
       QStringLiteral("date")},
      {QStringLiteral("seed"), QStringLiteral("Seed of the generated data (default 20240305)."), QStringLiteral("n")},
  });
  parser.process(app);

  // Starts from the defaults held in TRPro9DemoOptions, so options not given keep them. lines
  // starts at 0, which the store reads as counting receipts rather than sales lines.
  TRPro9DemoOptions options;
  qint64 customers = options.Customers, receipts = options.Receipts, items = options.Items, lines = 0,
         seed = static_cast<qint64>(options.Seed);
  // Short-circuits: the first bad option prints its message and main exits with 2. That code is
  // used for every argument error here; build failures exit with 1.
  if (!PositiveNumber(parser, QStringLiteral("customers"), customers) ||
      !PositiveNumber(parser, QStringLiteral("receipts"), receipts) ||
      !PositiveNumber(parser, QStringLiteral("sales-lines"), lines) ||
      !PositiveNumber(parser, QStringLiteral("items"), items) || !PositiveNumber(parser, QStringLiteral("seed"), seed))
    return 2;
  options.Customers = static_cast<int>(customers);
  options.Receipts = static_cast<int>(receipts);
  options.SalesLines = lines;
  options.Items = static_cast<int>(items);
  options.Seed = static_cast<quint64>(seed);
  options.Schema = parser.value(QStringLiteral("schema"));
  // When --today is absent, Today stays as the options default; the store constructor replaces an
  // invalid date with the current one. A given text that is no real day, such as month 02 day 30,
  // yields an invalid QDate and is refused below.
  if (parser.isSet(QStringLiteral("today"))) {
    options.Today = QDate::fromString(parser.value(QStringLiteral("today")), QStringLiteral("yyyy-MM-dd"));
    if (!options.Today.isValid()) {
      std::fprintf(stderr, "rpro9demo: --today needs a date as yyyy-mm-dd\n");
      return 2;
    }
  }
  const QString out = parser.value(QStringLiteral("out"));
  const QString odbc = parser.value(QStringLiteral("odbc"));
  // Exactly one target is allowed: both empty or both given compare equal and fail.
  if (out.isEmpty() == odbc.isEmpty()) {
    std::fprintf(stderr, "rpro9demo: give either --out FILE or --odbc CONNECTION (see --help)\n");
    return 2;
  }

  TRPro9DemoStore store(options);
  // Progress lines arrive from inside the build. Flushing after each keeps them visible at once
  // even when stdout is a file or pipe.
  store.OnProgress = [](const QString& line) {
    std::printf("  %s\n", qPrintable(line));
    std::fflush(stdout);
  };
  QElapsedTimer timer;
  timer.start();
  try {
    if (!out.isEmpty()) {
      store.WriteSqliteFile(out);
    } else {
      // A named connection, so it does not replace Qt's default connection.
      QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("rpro9demo"));
      database.setDatabaseName(odbc);
      // The ODBC login timeout is in seconds, so an unreachable server fails after about 10
      // seconds instead of hanging.
      database.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=10"));
      if (!database.open()) throw Exception(QStringLiteral("cannot connect: ") + database.lastError().databaseText());
      store.Build(database);
      database.close();
    }
  } catch (const Exception& e) {
    std::fprintf(stderr, "rpro9demo: %s\n", qPrintable(e.Message()));
    return 1;
  }
  // The counts include the fixed test cases as well as the generated ones. For example,
  // --customers 300 reports 308 customers, because eight fixed customers are written first.
  const TRPro9DemoCounts& c = store.Counts();
  std::printf(
      "Wrote %s: %lld customers, %lld addresses, %lld receipts, %lld sales lines, %lld items (today %s) in %.1f s\n",
      qPrintable(out.isEmpty() ? QStringLiteral("the ODBC database") : out), c.Customers, c.Addresses, c.Receipts,
      c.SalesLines, c.Items, qPrintable(store.Today().toString(Qt::ISODate)), timer.elapsed() / 1000.0);
  return 0;
}
