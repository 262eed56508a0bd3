#include "export/uExportDateReader.h"

void TExportDateReader::Refuse(const QString& recordKey, const QString& column, const QString& asRead, TUse use) {
  const QString reported = recordKey + QLatin1Char('|') + column;
  if (FReported.contains(reported)) return;
  FReported.insert(reported);
  // Named as the store names its columns, in upper case: PostgreSQL folds them to lower.
  FWarn(QStringLiteral("%1, %2: \"%3\" is not a date from 1900 to 9999; %4")
            .arg(recordKey, column.toUpper(), asRead,
                 use == TUse::Written ? QStringLiteral("written as an empty field")
                                      : QStringLiteral("the record is sent as if it had no such date")));
}
