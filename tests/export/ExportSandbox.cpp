#include "tests/export/ExportSandbox.h"

#include "tests/support/TestSupport.h"
#include "rpro9/demo/uRPro9DemoStore.h"

#include <QDir>
#include <gtest/gtest.h>

TRecords ReadDelimited(const QByteArray& bytes, QChar separator, QChar quote) {
  const QString text = QString::fromUtf8(bytes);
  TRecords records;
  QStringList fields;
  QString field;
  bool quoted = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (quoted) {
      if (c == quote && i + 1 < text.size() && text[i + 1] == quote) {
        field += quote;
        ++i;
      } else if (c == quote) {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == quote && field.isEmpty()) {
      quoted = true;
    } else if (c == separator) {
      fields << field;
      field.clear();
    } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
      fields << field;
      records.push_back(fields);
      fields.clear();
      field.clear();
      ++i;
    } else {
      field += c;
    }
  }
  if (!field.isEmpty() || !fields.isEmpty()) records.push_back(fields << field);
  return records;
}

TExportSandbox::TExportSandbox() {
  CopyProgram();
  AddModules(TestSupport::pluginDir(), {QStringLiteral("quayexport")});
}

void TExportSandbox::UseSqliteStore(const TRPro9DemoOptions& options) const {
  TRPro9DemoStore store(options);
  store.WriteSqliteFile(StoreFile());
  SetIni(QStringLiteral("RetailPro9DB"), QStringLiteral("Driver"), QStringLiteral("SQLite"));
  SetIni(QStringLiteral("RetailPro9DB"), QStringLiteral("Database"), StoreFile());
  SetIni(QStringLiteral("RetailPro9DB"), QStringLiteral("SBSNum"), QStringLiteral("1"));
}

QStringList TExportSandbox::Files(const QString& folder, const QString& pattern) {
  QStringList files;
  for (const QString& name : QDir(folder).entryList({pattern}, QDir::Files, QDir::Name))
    files << QDir(folder).filePath(name);
  return files;
}
