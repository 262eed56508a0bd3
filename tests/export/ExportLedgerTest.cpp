// The ledger of records sent: what a load makes of a missing, a sound, a damaged and a
// first-format file, the span it covers, and the pending ledger a run writes before its
// delivery and that the next run adopts or drops by the last-export time it names.
#include "export/uExportLedger.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>

namespace {

using TState = TExportLedger::TState;

struct TLoadCase {
  const char* Name;
  std::function<void(const QString& file)> Write;  // none: no file
  TState Expected;
  TDateTime CoversFrom;  // when loaded
};

void WriteText(const QString& file, const QByteArray& text) {
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
}

// An SQLite file made by statements.
void WriteDatabase(const QString& file, const QStringList& statements) {
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ledger-test-other"));
    db.setDatabaseName(file);
    ASSERT_TRUE(db.open());
    for (const QString& statement : statements) ASSERT_TRUE(QSqlQuery(db).exec(statement)) << statement.toStdString();
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("ledger-test-other"));
}

constexpr TDateTime kWatermark = 1000.0;
constexpr int kDays = 3;

TExportLedger::TCoverage Coverage(TDateTime from, TDateTime watermark) {
  TExportLedger::TCoverage coverage;
  coverage.From = from;
  coverage.Watermark = watermark;
  return coverage;
}

}  // namespace

TEST(ExportLedgerTest, LoadTellsMissingFromDamagedFromSoundAndReadsTheFirstFormat) {
  const TLoadCase cases[] = {
      {"no file yet", nullptr, TState::lsMissing, 0},
      {"a text file", [](const QString& f) { WriteText(f, "customers sent: 12\n"); }, TState::lsDamaged, 0},
      {"an empty file", [](const QString& f) { WriteText(f, ""); }, TState::lsDamaged, 0},
      {"another database", [](const QString& f) { WriteDatabase(f, {"CREATE TABLE something (a TEXT)"}); },
       TState::lsDamaged, 0},
      {"a saved ledger",
       [](const QString& f) {
         TExportLedger::WriteFile(f, {{QStringLiteral("1|a"), {999.5, false}}}, 0, Coverage(996.5, kWatermark));
       },
       TState::lsLoaded, 996.5},
      // The format before the span was kept: pruned to the lookback before its run's time.
      {"a ledger of the first format",
       [](const QString& f) {
         WriteDatabase(f, {"CREATE TABLE sent (record_key TEXT PRIMARY KEY, dated REAL NOT NULL)",
                           "INSERT INTO sent VALUES ('1|a', 999.5)"});
       },
       TState::lsLoaded, kWatermark - kDays},
  };
  for (const TLoadCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QTemporaryDir dir;
    TExportLedger ledger(dir.path(), QStringLiteral("customers"));
    EXPECT_EQ(ledger.FileName(), dir.filePath(QStringLiteral("customers-sent.db")));
    if (c.Write) c.Write(ledger.FileName());
    EXPECT_EQ(ledger.Load(kWatermark, kDays), c.Expected);
    EXPECT_EQ(ledger.Problem().isEmpty(), c.Expected != TState::lsDamaged) << ledger.Problem().toStdString();
    const bool loaded = c.Expected == TState::lsLoaded;
    EXPECT_EQ(ledger.Contains(QStringLiteral("1|a")), loaded);
    if (!loaded) continue;
    EXPECT_DOUBLE_EQ(ledger.Coverage().From, c.CoversFrom);
    // Before the span: sent, as without a ledger; within it only what is listed.
    EXPECT_TRUE(ledger.CountsAsSent(QStringLiteral("9|x"), c.CoversFrom));
    EXPECT_FALSE(ledger.CountsAsSent(QStringLiteral("9|x"), c.CoversFrom + 0.5));
    EXPECT_TRUE(ledger.CountsAsSent(QStringLiteral("1|a"), 999.5));
  }
}

// Each moment a run can stop at, and what the next run finds: the ledger of the run whose
// last-export time was saved, never one of a run that did not complete.
TEST(ExportLedgerTest, PendingLedgerIsAdoptedOnlyWithTheTimeItNames) {
  struct TCase {
    const char* Name;
    bool Pending;    // the run wrote its pending ledger
    bool TimeSaved;  // and saved its last-export time
    bool Adopted;    // and adopted the pending ledger
    bool ExpectNew;  // the next run reads the new ledger
  };
  const TCase cases[] = {
      {"stopped before its ledger was written", false, false, false, false},
      {"stopped after the ledger, before the time was saved", true, false, false, false},
      {"stopped after the time was saved", true, true, false, true},
      {"completed", true, true, true, true},
  };
  const TDateTime next = kWatermark + 1;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QTemporaryDir dir;
    TExportLedger run(dir.path(), QStringLiteral("sales"));
    TExportLedger::WriteFile(run.FileName(), {{QStringLiteral("old|1"), {999.5, false}}}, 0,
                             Coverage(kWatermark - kDays, kWatermark));
    ASSERT_EQ(run.Load(kWatermark, kDays), TState::lsLoaded);
    if (c.Pending)
      run.WritePending({{QStringLiteral("new|1"), {1000.5, false}}}, next - kDays, Coverage(kWatermark - kDays, next));
    if (c.Adopted) run.AdoptPending();
    const TDateTime saved = c.TimeSaved ? next : kWatermark;

    // A read-only run (a dry run) sees the same as the run that settles.
    TExportLedger preview(dir.path(), QStringLiteral("sales"));
    ASSERT_EQ(preview.Load(saved, kDays), TState::lsLoaded);
    EXPECT_EQ(preview.Contains(QStringLiteral("new|1")), c.ExpectNew);
    TExportLedger following(dir.path(), QStringLiteral("sales"));
    following.Settle(saved);
    EXPECT_FALSE(QFileInfo::exists(following.PendingFileName())) << "settled";
    ASSERT_EQ(following.Load(saved, kDays), TState::lsLoaded);
    EXPECT_EQ(following.Contains(QStringLiteral("new|1")), c.ExpectNew);
    EXPECT_TRUE(following.Contains(QStringLiteral("old|1")));
    EXPECT_DOUBLE_EQ(following.Coverage().Watermark, saved);
  }
}

TEST(ExportLedgerTest, PendingLedgerPrunesRaisesItsSpanAndKeepsRecordsDatedAhead) {
  QTemporaryDir dir;
  TExportLedger ledger(dir.path(), QStringLiteral("sales"));
  ledger.WritePending({{QStringLiteral("old|1"), {10.0, false}},
                       {QStringLiteral("kept|1"), {20.0, false}},
                       {QStringLiteral("ahead|1"), {5000.0, true}}},
                      5.0, Coverage(0, 25.0));
  ledger.AdoptPending();
  ASSERT_EQ(ledger.Load(25.0, kDays), TState::lsLoaded);
  EXPECT_EQ(ledger.Size(), 3);
  EXPECT_DOUBLE_EQ(ledger.Coverage().From, 5.0) << "raised to the prune point";
  EXPECT_EQ(QFileInfo(ledger.FileName()).permissions() & 0x0077, 0) << "the owner's only";
  EXPECT_TRUE(ledger.SentAhead(QStringLiteral("ahead|1")));
  EXPECT_FALSE(ledger.SentAhead(QStringLiteral("kept|1")));

  // The next run adds its own and drops what left the lookback (dated at or before 15);
  // a skipped span that ends before the new span goes, a later one stays.
  TExportLedger::TCoverage coverage = ledger.Coverage();
  coverage.Skipped = {{6.0, 9.0}, {16.0, 18.0}};
  coverage.Watermark = 30.0;
  ledger.WritePending({{QStringLiteral("new|1"), {30.0, false}}, {QStringLiteral("new|2"), {15.0, false}}}, 15.0,
                      coverage);
  ledger.AdoptPending();
  TExportLedger reread(dir.path(), QStringLiteral("sales"));
  ASSERT_EQ(reread.Load(30.0, kDays), TState::lsLoaded);
  EXPECT_FALSE(reread.Contains(QStringLiteral("old|1")));
  EXPECT_FALSE(reread.Contains(QStringLiteral("new|2")));
  EXPECT_TRUE(reread.Contains(QStringLiteral("kept|1")));
  EXPECT_TRUE(reread.Contains(QStringLiteral("new|1")));
  EXPECT_TRUE(reread.SentAhead(QStringLiteral("ahead|1")));
  ASSERT_EQ(reread.Coverage().Skipped.size(), 1U);
  EXPECT_TRUE(reread.CountsAsSent(QStringLiteral("never|1"), 17.0)) << "in the skipped span";
  EXPECT_FALSE(reread.CountsAsSent(QStringLiteral("never|1"), 19.0));
  EXPECT_FALSE(QFileInfo::exists(ledger.FileName() + QStringLiteral(".new"))) << "nothing left beside it";

  ledger.Remove();
  EXPECT_EQ(reread.Load(30.0, kDays), TState::lsMissing);
}

// A last-export time moved forward by hand: the span between is taken as sent, whatever
// the ledger was before.
TEST(ExportLedgerTest, SkippedSpanIsRecordedOverAnyLedger) {
  struct TCase {
    const char* Name;
    std::function<void(const QString& file)> Write;
    TDateTime CoversFrom;
    bool KeepsEntry;
  };
  const TCase cases[] = {
      {"no ledger yet: none is made (the next run takes its window as sent)", nullptr, -1, false},
      {"a sound ledger keeps its span and entries",
       [](const QString& f) {
         TExportLedger::WriteFile(f, {{QStringLiteral("1|a"), {999.5, false}}}, 0, Coverage(997, kWatermark));
       },
       997, true},
      {"a damaged one knows nothing sent", [](const QString& f) { WriteText(f, "garbage"); }, 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QTemporaryDir dir;
    TExportLedger ledger(dir.path(), QStringLiteral("customers"));
    if (c.Write) c.Write(ledger.FileName());
    ledger.RecordSkipped(kWatermark, kWatermark + 2, kDays);
    TExportLedger reread(dir.path(), QStringLiteral("customers"));
    const TState state = reread.Load(kWatermark + 2, kDays);
    EXPECT_EQ(state, c.CoversFrom < 0 ? TState::lsMissing : TState::lsLoaded);
    if (state != TState::lsLoaded) continue;
    EXPECT_DOUBLE_EQ(reread.Coverage().From, c.CoversFrom);
    EXPECT_EQ(reread.Contains(QStringLiteral("1|a")), c.KeepsEntry);
    EXPECT_TRUE(reread.CountsAsSent(QStringLiteral("9|x"), kWatermark + 1)) << "skipped";
    EXPECT_FALSE(reread.CountsAsSent(QStringLiteral("9|x"), kWatermark + 3));
  }
}
