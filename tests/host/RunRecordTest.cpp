// The run record: entries replaced one by one and written whole, damaged files, and what
// --status makes of the entries.
#include "host/uRunRecord.h"
#include "tests/support/TestSupport.h"

#include "framework/uDateTime.h"
#include "framework/uExceptions.h"

#include <QCoreApplication>
#include <QDir>

namespace {

TRunRecordEntry Entry(const QString& name, const QString& status, bool dryRun = false) {
  TRunRecordEntry entry;
  entry.Integration = name;
  entry.Status = status;
  entry.DryRun = dryRun;
  entry.Started = QDateTime(QDate(2026, 12, 13), QTime(2, 3, 4));
  entry.Ended = entry.Started.addSecs(65);
  return entry;
}

}  // namespace

TEST(RunRecordTest, StoreReplacesOneEntryAndKeepsTheOthers) {
  QTemporaryDir dir;
  const QString file = RunRecord::FileName(dir.path());
  EXPECT_TRUE(RunRecord::Load(file).empty());
  TRunRecordEntry customers = Entry("Export Customers", "ABORTED");
  customers.AbortReason = "FTP Problem: refused";
  customers.RecordsExported = 12;
  customers.FilesWritten = 1;
  customers.WatermarkBefore = QDateTime(QDate(2026, 12, 12), QTime(2, 0));
  customers.WatermarkAfter = customers.WatermarkBefore;
  RunRecord::Store(file, customers);
  RunRecord::Store(file, Entry("Export Sales", "FINISHED"));
  RunRecord::Store(file, Entry("Export Sales", "CANCELED"));
  RunRecord::Store(file, Entry("Export Sales", "FINISHED", true));

  const std::vector<TRunRecordEntry> entries = RunRecord::Load(file);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Key(), "Export Customers");
  EXPECT_EQ(entries[0].AbortReason, "FTP Problem: refused");
  EXPECT_EQ(entries[0].RecordsExported, 12);
  EXPECT_EQ(entries[0].WatermarkBefore, customers.WatermarkBefore);
  EXPECT_EQ(entries[0].Started, customers.Started);
  EXPECT_EQ(entries[1].Key(), "Export Sales");
  EXPECT_EQ(entries[1].Status, "CANCELED");
  EXPECT_EQ(entries[2].Key(), "Export Sales (dry run)");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"last-run.json"}) << "no temporary file left";
}

TEST(RunRecordTest, ADamagedFileIsNamedAndReplacedByTheNextRun) {
  QTemporaryDir dir;
  const QString file = RunRecord::FileName(dir.path());
  TestSupport::writeFile(file, "{\"integrations\": [1, 2");
  try {
    RunRecord::Load(file);
    ADD_FAILURE() << "a damaged record loaded";
  } catch (const Exception& error) {
    EXPECT_TRUE(error.Message().contains(file)) << error.Message().toStdString();
  }
  RunRecord::Store(file, Entry("Export Sales", "FINISHED"));
  EXPECT_EQ(RunRecord::Load(file).size(), 1u);
}

TEST(RunRecordTest, AnUnwritableFolderRaisesWithTheFileName) {
  const QString file = "/proc/quayhost-no-such-folder/last-run.json";
  try {
    RunRecord::Store(file, Entry("Export Sales", "FINISHED"));
    ADD_FAILURE() << "stored into a missing folder";
  } catch (const Exception& error) {
    EXPECT_TRUE(error.Message().contains(file)) << error.Message().toStdString();
  }
}

TEST(RunRecordTest, StatusFailsUnlessEveryRealRunFinished) {
  struct TCase {
    const char* Name;
    std::vector<TRunRecordEntry> Entries;
    int ExitCode;
  };
  const std::vector<TCase> cases = {
      {"nothing recorded", {}, 1},
      {"all finished", {Entry("A", "FINISHED"), Entry("B", "FINISHED")}, 0},
      {"one aborted", {Entry("A", "FINISHED"), Entry("B", "ABORTED")}, 1},
      {"one canceled", {Entry("A", "CANCELED")}, 1},
      {"a failed dry run does not count", {Entry("A", "FINISHED"), Entry("A", "ABORTED", true)}, 0},
      {"dry runs only", {Entry("A", "FINISHED", true)}, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(RunRecord::StatusExitCode(c.Entries), c.ExitCode);
  }
}

TEST(RunRecordTest, StatusTableHasAHeaderAndOneAlignedRowPerEntry) {
  TRunRecordEntry aborted = Entry("Export Customers", "ABORTED");
  aborted.AbortReason = "Retail Pro 9 Database error: gone";
  const QString table = RunRecord::StatusTable({aborted, Entry("Export Sales", "FINISHED")});
  const QStringList lines = table.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].startsWith("Integration       Status    Started")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith("Export Customers  ABORTED   2026-12-13 02:03:04  2026-12-13 02:04:09"))
      << lines[1].toStdString();
  EXPECT_TRUE(lines[1].endsWith("Retail Pro 9 Database error: gone"));
  EXPECT_EQ(lines[2].mid(lines[0].indexOf("Records"), 2), "0 ") << "columns line up";
}

TEST(RunRecordTest, TheRecorderJoinsStartFiguresAndEnd) {
  QTemporaryDir dir;
  const QString file = RunRecord::FileName(dir.path());
  TRunRecorder recorder(file, false);
  recorder.Started("Export Sales");
  TIntegrationRunFigures figures;
  figures.RecordsExported = 40;
  figures.FilesWritten = 1;
  figures.FilesDelivered = 1;
  figures.WatermarkBefore = 0;
  figures.WatermarkAfter = DateTime::FromQDateTime(QDateTime(QDate(2026, 12, 13), QTime(2, 0)));
  recorder.Figures("Export Sales", figures);
  EXPECT_EQ(recorder.Ended("Export Sales", "FINISHED", QString()), QString());
  const std::vector<TRunRecordEntry> entries = RunRecord::Load(file);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].RecordsExported, 40);
  EXPECT_EQ(entries[0].FilesDelivered, 1);
  EXPECT_FALSE(entries[0].WatermarkBefore.isValid()) << "0 means never";
  EXPECT_EQ(entries[0].WatermarkAfter, QDateTime(QDate(2026, 12, 13), QTime(2, 0)));
  EXPECT_TRUE(entries[0].Started.isValid());
  EXPECT_GE(entries[0].Ended, entries[0].Started);

  TRunRecorder unwritable("/proc/quayhost-no-such-folder/last-run.json", false);
  EXPECT_TRUE(unwritable.Ended("Export Sales", "FINISHED", QString()).contains("Could not write the run record"));
}

// A run's entry says RUNNING from its start. While its instance holds the lock, monitoring
// goes by the run before it; once the lock is free, a RUNNING entry is a run that died.
TEST(RunRecordTest, ARunningEntryIsInProgressOnlyWhileItsInstanceRuns) {
  auto running = [](const char* name, const char* previous, qint64 pid = 0) {
    TRunRecordEntry entry = Entry(name, "RUNNING");
    entry.Ended = QDateTime();
    entry.PreviousStatus = previous;
    entry.ProcessId = pid;
    return entry;
  };
  const qint64 self = QCoreApplication::applicationPid();
  const qint64 gone = 0x7FFFFFFF;  // above any process id the system hands out
  struct TCase {
    const char* Name;
    std::vector<TRunRecordEntry> Entries;
    bool InProgress;
    QString ShownStatus;  // of the first entry
    int ExitCode;
  };
  const std::vector<TCase> cases = {
      {"in progress after a finished run", {running("A", "FINISHED")}, true, "RUNNING", 0},
      {"in progress after an aborted run", {running("A", "ABORTED")}, true, "RUNNING", 1},
      {"in progress, the first run ever", {running("A", "")}, true, "RUNNING", 1},
      {"in progress beside a failed one", {running("A", "FINISHED"), Entry("B", "ABORTED")}, true, "RUNNING", 1},
      {"died after a finished run", {running("A", "FINISHED")}, false, "FAILED", 1},
      {"its process runs while the lock is held", {running("A", "FINISHED", self)}, true, "RUNNING", 0},
      {"its process is gone though another holds the lock", {running("A", "FINISHED", gone)}, true, "FAILED", 1},
      {"died beside a finished one", {running("A", "FINISHED"), Entry("B", "FINISHED")}, false, "FAILED", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<TRunRecordEntry> seen = RunRecord::AsSeenNow(c.Entries, c.InProgress);
    ASSERT_EQ(seen.size(), c.Entries.size());
    EXPECT_EQ(seen[0].Status, c.ShownStatus);
    EXPECT_EQ(seen[0].Started, c.Entries[0].Started) << "the start time stays";
    EXPECT_EQ(seen[0].AbortReason.isEmpty(), c.ShownStatus == QStringLiteral("RUNNING"));
    EXPECT_EQ(RunRecord::StatusExitCode(seen), c.ExitCode);
  }
}

TEST(RunRecordTest, TheRecorderStoresTheStartAndKeepsThePreviousOutcome) {
  QTemporaryDir dir;
  const QString file = RunRecord::FileName(dir.path());
  RunRecord::Store(file, Entry("Export Sales", "FINISHED"));
  TRunRecorder recorder(file, false);
  EXPECT_EQ(recorder.Started("Export Sales"), QString());
  std::vector<TRunRecordEntry> entries = RunRecord::Load(file);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Status, "RUNNING");
  EXPECT_EQ(entries[0].PreviousStatus, "FINISHED");
  EXPECT_EQ(entries[0].ProcessId, QCoreApplication::applicationPid());
  EXPECT_TRUE(entries[0].Started.isValid());
  EXPECT_FALSE(entries[0].Ended.isValid());

  // The process dies here; the next start finds its RUNNING entry: the run before failed.
  TRunRecorder next(file, false);
  EXPECT_EQ(next.Started("Export Sales"), QString());
  EXPECT_EQ(RunRecord::Load(file)[0].PreviousStatus, "FAILED");
  EXPECT_EQ(next.Ended("Export Sales", "FINISHED", QString()), QString());
  entries = RunRecord::Load(file);
  EXPECT_EQ(entries[0].Status, "FINISHED");
  EXPECT_TRUE(entries[0].PreviousStatus.isEmpty()) << "only a RUNNING entry carries it";

  RunRecord::Remove(file, "Export Sales");
  EXPECT_TRUE(RunRecord::Load(file).empty());
  TRunRecorder unwritable("/proc/quayhost-no-such-folder/last-run.json", false);
  EXPECT_TRUE(unwritable.Started("Export Sales").contains("Could not write the run record"));
}
