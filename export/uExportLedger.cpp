/*
 * Keeps the SQLite ledger "<base>-sent.db" of records sent. It holds a sent table of keys with
 * dates and an ahead flag, a coverage row (from, watermark), and skipped spans. Read fills
 * FEntries, FCoverage and FAheadCount, which CountsAsSent and SentAhead answer from. A run's
 * result goes first to a ".pending" file; Settle and Load honour it only when it names the
 * watermark saved in the settings. Every write builds "<target>.new", syncs it and renames it over
 * the target.
 */
#include "export/uExportLedger.h"

#include "framework/uExceptions.h"
#include "framework/uPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// Qt SQL connections are named per process; each use takes a name of its own.
QString NextConnectionName() {
  // Atomic, so ledgers opened on different threads never share a connection name.
  static std::atomic<quint64> counter{0};
  return QStringLiteral("quayhost-ledger-%1").arg(++counter);
}

// One Qt SQL connection for the life of the object, removed afterwards.
class TLedgerConnection {
public:
  // Only registers the connection; callers open it through Database().
  TLedgerConnection(const QString& file, bool readOnly) : FName(NextConnectionName()) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
    db.setDatabaseName(file);
    if (readOnly) db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
  }
  ~TLedgerConnection() {
    { QSqlDatabase::database(FName, false).close(); }
    QSqlDatabase::removeDatabase(FName);
  }
  // false: the handle is returned without opening the connection.
  QSqlDatabase Database() const { return QSqlDatabase::database(FName, false); }

private:
  QString FName;
};

// The last-export time goes through the settings file as text to the millisecond.
bool SameMoment(TDateTime a, TDateTime b) { return std::abs(a - b) * 86400000.0 < 1.0; }

bool HasTable(QSqlDatabase& db, const QString& name) {
  QSqlQuery query(db);
  query.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
  query.bindValue(0, name);
  // A failed query counts as no table.
  return query.exec() && query.next();
}

// The watermark a ledger file names; none when it names none or cannot be read.
std::optional<TDateTime> NamedWatermark(const QString& file) {
  TLedgerConnection connection(file, true);
  QSqlDatabase db = connection.Database();
  // A first-format file has no coverage table and so names no watermark; Settle then deletes such
  // a pending file.
  if (!db.open() || !HasTable(db, QStringLiteral("coverage"))) return std::nullopt;
  QSqlQuery query(db);
  if (!query.exec(QStringLiteral("SELECT watermark FROM coverage")) || !query.next()) return std::nullopt;
  bool ok = false;
  const double value = query.value(0).toDouble(&ok);
  if (!ok) return std::nullopt;
  return value;
}

void Rename(const QString& from, const QString& to) {
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
    throw Exception(QStringLiteral("Could not replace %1 with %2").arg(to, from));
}

}  // namespace

// For example, folder "/data" and base "shop" give "/data/shop-sent.db".
TExportLedger::TExportLedger(const QString& dataFolder, const QString& baseName)
    : FFileName(QDir(dataFolder).filePath(baseName + QStringLiteral("-sent.db"))) {}

QString TExportLedger::PendingFileName() const { return FFileName + QStringLiteral(".pending"); }

void TExportLedger::Settle(TDateTime savedWatermark) {
  const QString pending = PendingFileName();
  if (!QFileInfo::exists(pending)) return;
  const std::optional<TDateTime> named = QFileInfo(pending).isFile() ? NamedWatermark(pending) : std::nullopt;
  // SameMoment allows under 1 ms of difference, since the settings file keeps the time only to the
  // millisecond.
  if (named && SameMoment(*named, savedWatermark)) {
    Rename(pending, FFileName);
    return;
  }
  // A pending file that names another watermark, or none, belongs to a run whose time was never
  // saved, so it is discarded.
  QFile::remove(pending);
}

TExportLedger::TState TExportLedger::Load(TDateTime savedWatermark, int lookbackDays) {
  const QString pending = PendingFileName();
  // If the pending file fails either test, the Read below replaces everything it loaded.
  if (QFileInfo(pending).isFile() && Read(pending, savedWatermark, lookbackDays) == TState::lsLoaded &&
      SameMoment(FCoverage.Watermark, savedWatermark))
    return FState;
  return Read(FFileName, savedWatermark, lookbackDays);
}

TExportLedger::TState TExportLedger::Read(const QString& file, TDateTime savedWatermark, int lookbackDays) {
  FEntries.clear();
  FProblem.clear();
  FCoverage = TCoverage{};
  FAheadCount = 0;
  if (!QFileInfo::exists(file)) return FState = TState::lsMissing;
  // Clears partly read data, so a damaged file contributes no entries or spans.
  auto damaged = [this](const QString& why) {
    FEntries.clear();
    FCoverage = TCoverage{};
    FAheadCount = 0;
    FProblem = why;
    return FState = TState::lsDamaged;
  };
  if (!QFileInfo(file).isFile()) return damaged(QStringLiteral("it is not a file"));
  TLedgerConnection connection(file, true);
  QSqlDatabase db = connection.Database();
  if (!db.open()) return damaged(db.lastError().text());
  QSqlQuery query(db);
  query.setForwardOnly(true);
  // The first format listed entries only, pruned to the lookback before its run's time.
  const bool firstFormat = !HasTable(db, QStringLiteral("coverage"));
  if (firstFormat) {
    // The first format is taken to cover the lookback before the saved time. Watermark 45000.25
    // with 7 days gives From 44993.25; a negative lookback counts as 0.
    FCoverage.From = savedWatermark - std::max(lookbackDays, 0);
    FCoverage.Watermark = savedWatermark;
  } else {
    if (!query.exec(QStringLiteral("SELECT covers_from, watermark FROM coverage")) || !query.next())
      return damaged(query.lastError().isValid() ? query.lastError().text() : QStringLiteral("it names no span"));
    FCoverage.From = query.value(0).toDouble();
    FCoverage.Watermark = query.value(1).toDouble();
    if (!query.exec(QStringLiteral("SELECT span_from, span_to FROM skipped"))) return damaged(query.lastError().text());
    while (query.next()) FCoverage.Skipped.emplace_back(query.value(0).toDouble(), query.value(1).toDouble());
  }
  // The constant 0 gives every first-format entry ahead = false.
  if (!query.exec(firstFormat ? QStringLiteral("SELECT record_key, dated, 0 FROM sent")
                              : QStringLiteral("SELECT record_key, dated, ahead FROM sent")))
    return damaged(query.lastError().text());
  while (query.next()) {
    bool ok = false;
    const double dated = query.value(1).toDouble(&ok);
    if (!ok) return damaged(QStringLiteral("an entry has no date"));
    const bool ahead = query.value(2).toInt() != 0;
    FAheadCount += ahead ? 1 : 0;
    FEntries.insert(query.value(0).toString(), {dated, ahead});
  }
  // Catches an error raised while stepping through rows, which next() reports only as the end.
  if (query.lastError().isValid()) return damaged(query.lastError().text());
  return FState = TState::lsLoaded;
}

bool TExportLedger::CountsAsSent(const QString& key, TDateTime dated) const {
  // Span bounds are exclusive at the start and inclusive at the end. With From 44993.25 and a skip
  // (44994, 44996], dates 44990 and 44996 count as sent, while 44994 depends on the key.
  if (dated <= FCoverage.From) return true;
  for (const auto& [from, to] : FCoverage.Skipped)
    if (dated > from && dated <= to) return true;
  return FEntries.contains(key);
}

bool TExportLedger::SentAhead(const QString& key) const {
  // Skips the lookup when no entry was sent ahead.
  if (FAheadCount == 0) return false;
  const auto found = FEntries.constFind(key);
  return found != FEntries.cend() && found->Ahead;
}

void TExportLedger::WriteFile(const QString& file, const TEntries& entries, TDateTime pruneAt,
                              const TCoverage& coverage) {
  const QString next = file + QStringLiteral(".new");
  // Removes a ".new" left by a killed run.
  QFile::remove(next);
  {
    // Created empty and private first: SQLite keeps the file's mode.
    std::FILE* created = Platform::openPrivateAppend(next);
    if (!created) throw Exception(QStringLiteral("Could not create %1").arg(next));
    std::fclose(created);
  }
  // Each call throws, so nothing after a failing step runs.
  auto fail = [&next](const QString& why) {
    QFile::remove(next);
    throw Exception(QStringLiteral("Could not write %1: %2").arg(next, why));
  };
  {
    TLedgerConnection connection(next, false);
    QSqlDatabase db = connection.Database();
    if (!db.open()) fail(db.lastError().text());
    QSqlQuery query(db);
    // The file is synced whole below and only then takes the ledger's name.
    for (const char* pragma : {"PRAGMA journal_mode=OFF", "PRAGMA synchronous=OFF"})
      if (!query.exec(QLatin1String(pragma)) && query.lastError().isValid()) fail(query.lastError().text());
    for (const char* statement :
         {"CREATE TABLE sent (record_key TEXT PRIMARY KEY, dated REAL NOT NULL, ahead INTEGER NOT NULL DEFAULT 0) "
          "WITHOUT ROWID",
          "CREATE TABLE coverage (covers_from REAL NOT NULL, watermark REAL NOT NULL)",
          "CREATE TABLE skipped (span_from REAL NOT NULL, span_to REAL NOT NULL)"})
      if (!query.exec(QLatin1String(statement))) fail(query.lastError().text());
    // One transaction around all inserts.
    if (!db.transaction()) fail(db.lastError().text());
    query.prepare(QStringLiteral("INSERT INTO coverage (covers_from, watermark) VALUES (?, ?)"));
    query.bindValue(0, coverage.From);
    query.bindValue(1, coverage.Watermark);
    if (!query.exec()) fail(query.lastError().text());
    query.prepare(QStringLiteral("INSERT INTO skipped (span_from, span_to) VALUES (?, ?)"));
    for (const auto& [from, to] : coverage.Skipped) {
      query.bindValue(0, from);
      query.bindValue(1, to);
      if (!query.exec()) fail(query.lastError().text());
    }
    if (!query.prepare(QStringLiteral("INSERT INTO sent (record_key, dated, ahead) VALUES (?, ?, ?)")))
      fail(query.lastError().text());
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
      // Entries at or before pruneAt are dropped. Callers keep coverage.From at least at pruneAt,
      // so CountsAsSent still counts them as sent.
      if (it->Dated <= pruneAt) continue;
      query.bindValue(0, it.key());
      query.bindValue(1, it->Dated);
      query.bindValue(2, it->Ahead ? 1 : 0);
      if (!query.exec()) fail(query.lastError().text());
    }
    if (!db.commit()) fail(db.lastError().text());
    // The query and connection are released before the scope removes the connection.
    query.finish();
    db.close();
  }
  {
    QFile written(next);
    // Reopened only to force the file's data to disk before it takes the ledger's name.
    if (!written.open(QIODevice::ReadOnly) || !Platform::syncFile(written.handle())) fail(written.errorString());
  }
  if (std::rename(QFile::encodeName(next).constData(), QFile::encodeName(file).constData()) != 0)
    fail(QStringLiteral("could not replace %1").arg(file));
}

void TExportLedger::WritePending(const TEntries& added, TDateTime pruneAt, TCoverage coverage) {
  // For example, From 44990 and pruneAt 44993 give From 44993, and a span (44991, 44992] now below
  // From is dropped.
  coverage.From = std::max(coverage.From, pruneAt);
  const TDateTime from = coverage.From;
  std::erase_if(coverage.Skipped, [from](const auto& span) { return span.second <= from; });
  if (FEntries.isEmpty()) {
    WriteFile(PendingFileName(), added, pruneAt, coverage);
    return;
  }
  TEntries entries = FEntries;
  // An added entry replaces a loaded one with the same key.
  for (auto it = added.cbegin(); it != added.cend(); ++it) entries.insert(it.key(), it.value());
  WriteFile(PendingFileName(), entries, pruneAt, coverage);
}

void TExportLedger::AdoptPending() { Rename(PendingFileName(), FFileName); }

void TExportLedger::RecordSkipped(TDateTime from, TDateTime to, int lookbackDays) {
  // Without a ledger the next run takes its whole window as sent, the skipped span too.
  if (Load(from, lookbackDays) == TState::lsMissing) return;
  TCoverage coverage = FCoverage;
  coverage.Skipped.emplace_back(from, to);
  // The span (from, to] now counts as sent, and the watermark moves to its end.
  coverage.Watermark = to;
  WriteFile(FFileName, FEntries, coverage.From, coverage);
  // Rereads so the object's state matches what was just written.
  Read(FFileName, to, lookbackDays);
}

void TExportLedger::Remove() {
  // Failures to delete are ignored; the object still ends up marked missing.
  QFile::remove(PendingFileName());
  QFile::remove(FFileName);
  FEntries.clear();
  FCoverage = TCoverage{};
  FAheadCount = 0;
  FState = TState::lsMissing;
}
