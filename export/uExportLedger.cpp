#include "export/uExportLedger.h"

#include "framework/uExceptions.h"
#include "framework/uPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <cstdio>

namespace {

// Qt SQL connections are named per process; each use takes a name of its own.
QString NextConnectionName() {
  static std::atomic<quint64> counter{0};
  return QStringLiteral("quayhost-ledger-%1").arg(++counter);
}

// One Qt SQL connection for the life of the object, removed afterwards.
class TLedgerConnection {
public:
  TLedgerConnection(const QString& file, bool readOnly) : FName(NextConnectionName()) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
    db.setDatabaseName(file);
    if (readOnly) db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
  }
  ~TLedgerConnection() {
    { QSqlDatabase::database(FName, false).close(); }
    QSqlDatabase::removeDatabase(FName);
  }
  QSqlDatabase Database() const { return QSqlDatabase::database(FName, false); }

private:
  QString FName;
};

}  // namespace

TExportLedger::TExportLedger(const QString& dataFolder, const QString& baseName)
    : FFileName(QDir(dataFolder).filePath(baseName + QStringLiteral("-sent.db"))) {}

TExportLedger::TState TExportLedger::Load() {
  FEntries.clear();
  FProblem.clear();
  if (!QFileInfo::exists(FFileName)) return FState = TState::lsMissing;
  auto damaged = [this](const QString& why) {
    FEntries.clear();
    FProblem = why;
    return FState = TState::lsDamaged;
  };
  if (!QFileInfo(FFileName).isFile()) return damaged(QStringLiteral("it is not a file"));
  TLedgerConnection connection(FFileName, true);
  QSqlDatabase db = connection.Database();
  if (!db.open()) return damaged(db.lastError().text());
  QSqlQuery query(db);
  query.setForwardOnly(true);
  if (!query.exec(QStringLiteral("SELECT record_key, dated FROM sent"))) return damaged(query.lastError().text());
  while (query.next()) {
    bool ok = false;
    const double dated = query.value(1).toDouble(&ok);
    if (!ok) return damaged(QStringLiteral("an entry has no date"));
    FEntries.insert(query.value(0).toString(), dated);
  }
  if (query.lastError().isValid()) return damaged(query.lastError().text());
  return FState = TState::lsLoaded;
}

void TExportLedger::Save(const QHash<QString, TDateTime>& added, TDateTime pruneAt) {
  QHash<QString, TDateTime> entries = FEntries;
  for (auto it = added.cbegin(); it != added.cend(); ++it) entries.insert(it.key(), it.value());
  const QString next = FFileName + QStringLiteral(".new");
  QFile::remove(next);
  {
    // Created empty and private first: SQLite keeps the file's mode.
    std::FILE* created = Platform::openPrivateAppend(next);
    if (!created) throw Exception(QStringLiteral("Could not create %1").arg(next));
    std::fclose(created);
  }
  auto fail = [&next](const QString& why) {
    QFile::remove(next);
    throw Exception(QStringLiteral("Could not write %1: %2").arg(next, why));
  };
  {
    TLedgerConnection connection(next, false);
    QSqlDatabase db = connection.Database();
    if (!db.open()) fail(db.lastError().text());
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=OFF")) && query.lastError().isValid())
      fail(query.lastError().text());
    if (!query.exec(QStringLiteral("CREATE TABLE sent (record_key TEXT PRIMARY KEY, dated REAL NOT NULL)")))
      fail(query.lastError().text());
    if (!db.transaction()) fail(db.lastError().text());
    if (!query.prepare(QStringLiteral("INSERT INTO sent (record_key, dated) VALUES (?, ?)")))
      fail(query.lastError().text());
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
      if (it.value() <= pruneAt) continue;
      query.bindValue(0, it.key());
      query.bindValue(1, it.value());
      if (!query.exec()) fail(query.lastError().text());
    }
    if (!db.commit()) fail(db.lastError().text());
    query.finish();
    db.close();
  }
  {
    QFile written(next);
    if (!written.open(QIODevice::ReadOnly) || !Platform::syncFile(written.handle())) fail(written.errorString());
  }
  if (std::rename(QFile::encodeName(next).constData(), QFile::encodeName(FFileName).constData()) != 0)
    fail(QStringLiteral("could not replace %1").arg(FFileName));
  for (auto it = entries.begin(); it != entries.end();) it = it.value() <= pruneAt ? entries.erase(it) : std::next(it);
  FEntries = std::move(entries);
  FState = TState::lsLoaded;
}

void TExportLedger::Remove() {
  QFile::remove(FFileName);
  FEntries.clear();
  FState = TState::lsMissing;
}
