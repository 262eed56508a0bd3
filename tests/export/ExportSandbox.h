// The export tests' program folder: the real quayhost next to plugins/ with the real
// quayexport module, a demo store and its INI settings; and reading exported files back.
#pragma once

#include "tests/support/TestProgramFolder.h"

#include <QString>
#include <QStringList>
#include <vector>

struct TRPro9DemoOptions;

// One exported file read back as records of fields (the delimited format with quotes).
using TRecords = std::vector<QStringList>;
TRecords ReadDelimited(const QByteArray& bytes, QChar separator = QLatin1Char('\t'), QChar quote = QLatin1Char('"'));

// The shared program folder with the real program and the real quayexport module.
class TExportSandbox : public TestSupport::TProgramFolder {
public:
  TExportSandbox();

  QString ExportFolder() const { return DataFolder() + QStringLiteral("/Exports"); }
  QString ArchiveFolder() const { return ExportFolder() + QStringLiteral("/Archive"); }

  // Writes a demo store to data/store.db and points "RetailPro9DB" at it.
  void UseSqliteStore(const TRPro9DemoOptions& options) const;
  QString StoreFile() const { return DataFolder() + QStringLiteral("/store.db"); }

  // Files of a folder matching a name pattern, sorted.
  static QStringList Files(const QString& folder, const QString& pattern);
};
