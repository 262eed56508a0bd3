// The ledger of records sent: what a load makes of a missing, a sound and a damaged file,
// and a save that adds, prunes past the lookback and replaces the file whole.
#include "export/uExportLedger.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>

namespace {

struct TLoadCase {
  const char* Name;
  std::function<void(const QString& file)> Write;  // none: no file
  TExportLedger::TState Expected;
};

void WriteText(const QString& file, const QByteArray& text) {
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
}

// An SQLite file of another shape than a ledger's.
void WriteOtherDatabase(const QString& file) {
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ledger-test-other"));
    db.setDatabaseName(file);
    ASSERT_TRUE(db.open());
    QSqlQuery(db).exec(QStringLiteral("CREATE TABLE something (a TEXT)"));
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("ledger-test-other"));
}

}  // namespace

TEST(ExportLedgerTest, LoadTellsMissingFromDamagedFromSound) {
  const TLoadCase cases[] = {
      {"no file yet", nullptr, TExportLedger::TState::lsMissing},
      {"a text file", [](const QString& f) { WriteText(f, "customers sent: 12\n"); }, TExportLedger::TState::lsDamaged},
      {"an empty file", [](const QString& f) { WriteText(f, ""); }, TExportLedger::TState::lsDamaged},
      {"another database", WriteOtherDatabase, TExportLedger::TState::lsDamaged},
      {"a saved ledger",
       [](const QString& f) {
         TExportLedger other(QFileInfo(f).path(), QStringLiteral("customers"));
         other.Save({{QStringLiteral("1|a"), 100.0}}, 0);
       },
       TExportLedger::TState::lsLoaded},
  };
  for (const TLoadCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QTemporaryDir dir;
    TExportLedger ledger(dir.path(), QStringLiteral("customers"));
    EXPECT_EQ(ledger.FileName(), dir.filePath(QStringLiteral("customers-sent.db")));
    if (c.Write) c.Write(ledger.FileName());
    EXPECT_EQ(ledger.Load(), c.Expected);
    EXPECT_EQ(ledger.Problem().isEmpty(), c.Expected != TExportLedger::TState::lsDamaged)
        << ledger.Problem().toStdString();
    EXPECT_EQ(ledger.Contains(QStringLiteral("1|a")), c.Expected == TExportLedger::TState::lsLoaded);
  }
}

TEST(ExportLedgerTest, SaveAddsPrunesAndReplacesTheFileWhole) {
  QTemporaryDir dir;
  TExportLedger ledger(dir.path(), QStringLiteral("sales"));
  ledger.Save({{QStringLiteral("old|1"), 10.0}, {QStringLiteral("kept|1"), 20.0}}, 5.0);
  ASSERT_EQ(ledger.Load(), TExportLedger::TState::lsLoaded);
  EXPECT_EQ(ledger.Size(), 2);
  EXPECT_EQ(QFileInfo(ledger.FileName()).permissions() & 0x0077, 0) << "the owner's only";

  // The next run adds its own and drops what left the lookback (dated at or before 15).
  ledger.Save({{QStringLiteral("new|1"), 30.0}, {QStringLiteral("new|2"), 15.0}}, 15.0);
  TExportLedger reread(dir.path(), QStringLiteral("sales"));
  ASSERT_EQ(reread.Load(), TExportLedger::TState::lsLoaded);
  EXPECT_FALSE(reread.Contains(QStringLiteral("old|1")));
  EXPECT_FALSE(reread.Contains(QStringLiteral("new|2")));
  EXPECT_TRUE(reread.Contains(QStringLiteral("kept|1")));
  EXPECT_TRUE(reread.Contains(QStringLiteral("new|1")));
  EXPECT_FALSE(QFileInfo::exists(ledger.FileName() + QStringLiteral(".new"))) << "nothing left beside it";

  // A damaged ledger is replaced by a sound one holding this run's records.
  WriteText(ledger.FileName(), "garbage");
  ASSERT_EQ(ledger.Load(), TExportLedger::TState::lsDamaged);
  ledger.Save({{QStringLiteral("again|1"), 40.0}}, 15.0);
  ASSERT_EQ(reread.Load(), TExportLedger::TState::lsLoaded);
  EXPECT_EQ(reread.Size(), 1);

  ledger.Remove();
  EXPECT_EQ(reread.Load(), TExportLedger::TState::lsMissing);
}
