// Applies a change of an export's history as the export page saves it, for the fault
// campaign: quayhost_history_change INI SECTION LEDGER ACTION [AMOUNT]
//   ACTION same (Change, then Save without altering the time), back SECONDS, forward
//   SECONDS, reset, lookback DAYS. Prints the time before and after (database clock text).
#include "export/uExportHistoryChange.h"
#include "export/uFileExportSettings.h"
#include "framework/uExceptions.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 5) {
    std::fprintf(stderr, "usage: %s INI SECTION LEDGER same|back S|forward S|reset|lookback D\n", argv[0]);
    return 2;
  }
  const QString action = args[4];
  const double amount = args.size() > 5 ? args[5].toDouble() : 0;
  TFileExportSettings settings(args[2]);
  settings.SetAppDataPath(QFileInfo(args[1]).absolutePath());
  settings.SetConfigFilename(args[1]);
  try {
    settings.Load();
    const TDateTime shown = settings.LastExported;
    std::optional<TDateTime> picked;
    std::optional<int> lookback;
    if (action == QLatin1String("same")) picked = shown;
    if (action == QLatin1String("back")) picked = shown - amount / 86400;
    if (action == QLatin1String("forward")) picked = shown + amount / 86400;
    if (action == QLatin1String("reset")) picked = 0.0;
    if (action == QLatin1String("lookback")) lookback = static_cast<int>(amount);
    ApplyExportHistoryChange(settings, args[3], shown, picked, lookback);
    const QString pattern = QStringLiteral("yyyy-mm-dd hh:nn:ss");
    std::printf("%s\t%s\n", qPrintable(DateTime::Format(pattern, shown)),
                qPrintable(DateTime::Format(pattern, settings.LastExported)));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", qPrintable(ExceptionText(error)));
    return 1;
  }
  return 0;
}
