// A program folder for the export tests: a copy of the real quayhost next to plugins/
// with the real quayexport module, a data folder, a demo store and its INI settings.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct TRPro9DemoOptions;

// One exported file read back as records of fields (the delimited format with quotes).
using TRecords = std::vector<QStringList>;
TRecords ReadDelimited(const QByteArray& bytes, QChar separator = QLatin1Char('\t'), QChar quote = QLatin1Char('"'));

class TExportSandbox {
public:
  TExportSandbox();

  QString Folder() const { return FDir.path(); }
  QString DataFolder() const { return FDir.filePath(QStringLiteral("data")); }
  QString IniFile() const { return DataFolder() + QStringLiteral("/quayhost.ini"); }
  QString ExportFolder() const { return DataFolder() + QStringLiteral("/Exports"); }
  QString ArchiveFolder() const { return ExportFolder() + QStringLiteral("/Archive"); }

  void SetIni(const QString& section, const QString& key, const QString& value) const;
  QString Ini(const QString& section, const QString& key) const;

  // Writes a demo store to data/store.db and points "RetailPro9DB" at it.
  void UseSqliteStore(const TRPro9DemoOptions& options) const;
  QString StoreFile() const { return DataFolder() + QStringLiteral("/store.db"); }

  // Runs the copied program unattended without a display; returns its exit code.
  int Run(const QStringList& arguments, QString* output = nullptr, int timeoutMs = 120000) const;

  // Files of a folder matching a name pattern, sorted.
  static QStringList Files(const QString& folder, const QString& pattern);

private:
  QTemporaryDir FDir;
};
