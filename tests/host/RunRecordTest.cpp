// The run record: entries replaced one by one and written whole, damaged files, and what
// --status makes of the entries.
#include "host/uRunRecord.h"
#include "tests/support/TestSupport.h"

#include "framework/uDateTime.h"
#include "framework/uExceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// Every entry gets the same times: started 2026-12-13 02:03:04 and ended 65 seconds later, at
// 02:04:09.
TRunRecordEntry Entry(const QString& name, const QString& status, bool dryRun = false) {
  TRunRecordEntry entry;
  entry.Integration = name;
  entry.Status = status;
  entry.DryRun = dryRun;
  entry.Started = QDateTime(QDate(2026, 12, 13), QTime(2, 3, 4));
  entry.Ended = entry.Started.addSecs(65);
  return entry;
}

// An hour after the entries of Entry ended.
const QDateTime kSoonAfter(QDate(2026, 12, 13), QTime(3, 4, 9));

}  // namespace

// Entries are keyed by Key(), which appends " (dry run)" for a dry run, so these four stores give
// three entries: Export Customers, Export Sales as CANCELED, and Export Sales (dry run).
TEST(RunRecordTest, StoreReplacesOneEntryAndKeepsTheOthers) {
  QTemporaryDir dir;
  const QString file = RunRecord::FileName(dir.path());
  // Loading a file that does not exist yet gives an empty list, not an error.
  EXPECT_TRUE(RunRecord::Load(file).empty());
  TRunRecordEntry customers = Entry("Export Customers", "ABORTED");
  customers.AbortReason = "FTP Problem: refused";
  customers.RecordsExported = 12;
  customers.FilesWritten = 1;
  customers.WatermarkBefore = QDateTime(QDate(2026, 12, 12), QTime(2, 0));
  customers.WatermarkAfter = customers.WatermarkBefore;
  RunRecord::Store(file, customers);
  RunRecord::Store(file, Entry("Export Sales", "FINISHED"));
  // Replaces the FINISHED entry stored just before under the same key.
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
  // Only last-run.json remains in the folder, so no temporary file is left behind by writing.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"last-run.json"}) << "no temporary file left";
}

TEST(RunRecordTest, ADamagedFileIsNamedAndReplacedByTheNextRun) {
  QTemporaryDir dir;
  const QString file = RunRecord::FileName(dir.path());
  // Truncated JSON: the array and object are never closed.
  TestSupport::writeFile(file, "{\"integrations\": [1, 2");
  try {
    // Loading damaged JSON throws an Exception whose message holds the file's path.
    RunRecord::Load(file);
    ADD_FAILURE() << "a damaged record loaded";
  } catch (const Exception& error) {
    EXPECT_TRUE(error.Message().contains(file)) << error.Message().toStdString();
  }
  // Storing over the damaged file succeeds and drops its old contents, leaving one entry.
  RunRecord::Store(file, Entry("Export Sales", "FINISHED"));
  EXPECT_EQ(RunRecord::Load(file).size(), 1u);
}

TEST(RunRecordTest, AnUnwritableFolderRaisesWithTheFileName) {
  // A folder under /proc that cannot be created, so the write must fail.
  const QString file = "/proc/quayhost-no-such-folder/last-run.json";
  try {
    RunRecord::Store(file, Entry("Export Sales", "FINISHED"));
    ADD_FAILURE() << "stored into a missing folder";
  } catch (const Exception& error) {
    EXPECT_TRUE(error.Message().contains(file)) << error.Message().toStdString();
  }
}

// The exit code is 0 only when there is at least one real run and every real run finished; dry-run
// entries are ignored, so an empty list or a list of only dry runs gives 1.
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
    // Judged at kSoonAfter, an hour after the entries ended.
    EXPECT_EQ(RunRecord::StatusExitCode(c.Entries, kSoonAfter), c.ExitCode);
  }
}

TEST(RunRecordTest, StatusTableHasAHeaderAndOneAlignedRowPerEntry) {
  TRunRecordEntry aborted = Entry("Export Customers", "ABORTED");
  aborted.AbortReason = "Retail Pro 9 Database error: gone";
  const QString table = RunRecord::StatusTable({aborted, Entry("Export Sales", "FINISHED")});
  const QStringList lines = table.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  // Columns are padded: "Integration" is followed by seven spaces, so "Export Customers" (16
  // characters) is followed by two spaces, and the status column is ten characters wide.
  EXPECT_TRUE(lines[0].startsWith("Integration       Status    Started")) << lines[0].toStdString();
  // Start and end print as yyyy-MM-dd hh:mm:ss, 65 seconds apart.
  EXPECT_TRUE(lines[1].startsWith("Export Customers  ABORTED   2026-12-13 02:03:04  2026-12-13 02:04:09"))
      << lines[1].toStdString();
  // The abort reason is the last column of its row.
  EXPECT_TRUE(lines[1].endsWith("Retail Pro 9 Database error: gone"));
  // The Sales row shows 0 records at the exact column where the header's Records starts.
  EXPECT_EQ(lines[2].mid(lines[0].indexOf("Records"), 2), "0 ") << "columns line up";
}

TEST(RunRecordTest, TheRecorderJoinsStartFiguresAndEnd) {
  QTemporaryDir dir;
  const QString file = RunRecord::FileName(dir.path());
  // The second argument marks a dry run; here it is false.
  TRunRecorder recorder(file, false);
  // Started, Figures and Ended for one name merge into a single stored entry.
  recorder.Started("Export Sales");
  TIntegrationRunFigures figures;
  figures.RecordsExported = 40;
  figures.FilesWritten = 1;
  figures.FilesDelivered = 1;
  // A watermark of 0 is stored as an invalid date.
  figures.WatermarkBefore = 0;
  figures.WatermarkAfter = DateTime::FromQDateTime(QDateTime(QDate(2026, 12, 13), QTime(2, 0)));
  recorder.Figures("Export Sales", figures);
  // Ended returns an empty string on success.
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
  // On a failed write, Ended returns the error text instead of throwing.
  EXPECT_TRUE(unwritable.Ended("Export Sales", "FINISHED", QString()).contains("Could not write the run record"));
}

// A run's entry says RUNNING from its start. While its instance holds the lock, monitoring
// goes by the run before it; once the lock is free, a RUNNING entry is a run that died.
TEST(RunRecordTest, ARunningEntryIsInProgressOnlyWhileItsInstanceRuns) {
  // Builds an entry left RUNNING: no end time, the outcome of the run before it, and an optional
  // process id.
  auto running = [](const char* name, const char* previous, qint64 pid = 0) {
    TRunRecordEntry entry = Entry(name, "RUNNING");
    entry.Ended = QDateTime();
    entry.PreviousStatus = previous;
    entry.ProcessId = pid;
    return entry;
  };
  const qint64 self = QCoreApplication::applicationPid();
  // 0x7FFFFFFF is 2147483647.
  const qint64 gone = 0x7FFFFFFF;  // above any process id the system hands out
  struct TCase {
    const char* Name;
    std::vector<TRunRecordEntry> Entries;
    bool InProgress;
    QString ShownStatus;  // of the first entry
    int ExitCode;
  };
  // While in progress and with a process id of 0 or a live one, the entry stays RUNNING and the
  // exit code follows the previous outcome, 0 only after FINISHED; once the lock is free, or its
  // recorded process is gone, it shows as FAILED and the exit code is 1.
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
    // AsSeenNow keeps one entry for each entry given.
    const std::vector<TRunRecordEntry> seen = RunRecord::AsSeenNow(c.Entries, c.InProgress);
    ASSERT_EQ(seen.size(), c.Entries.size());
    EXPECT_EQ(seen[0].Status, c.ShownStatus);
    EXPECT_EQ(seen[0].Started, c.Entries[0].Started) << "the start time stays";
    // A FAILED entry gains a reason, while a RUNNING one has none.
    EXPECT_EQ(seen[0].AbortReason.isEmpty(), c.ShownStatus == QStringLiteral("RUNNING"));
    EXPECT_EQ(RunRecord::StatusExitCode(seen, kSoonAfter), c.ExitCode);
  }
}

TEST(RunRecordTest, TheRecorderStoresTheStartAndKeepsThePreviousOutcome) {
  QTemporaryDir dir;
  const QString file = RunRecord::FileName(dir.path());
  RunRecord::Store(file, Entry("Export Sales", "FINISHED"));
  TRunRecorder recorder(file, false);
  // Started rewrites the entry as RUNNING with no end time, keeping the old FINISHED as
  // PreviousStatus and recording this process's id.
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
  // Ending the run stores FINISHED and clears PreviousStatus.
  EXPECT_EQ(next.Ended("Export Sales", "FINISHED", QString()), QString());
  entries = RunRecord::Load(file);
  EXPECT_EQ(entries[0].Status, "FINISHED");
  EXPECT_TRUE(entries[0].PreviousStatus.isEmpty()) << "only a RUNNING entry carries it";

  // Remove deletes the entry by integration name, leaving the record empty.
  RunRecord::Remove(file, "Export Sales");
  EXPECT_TRUE(RunRecord::Load(file).empty());
  TRunRecorder unwritable("/proc/quayhost-no-such-folder/last-run.json", false);
  // Like Ended, Started reports a failed write as returned text, not an exception.
  EXPECT_TRUE(unwritable.Started("Export Sales").contains("Could not write the run record"));
}

// The last success is carried from run to run (an aborted run keeps the one before), read
// from a record written before it was kept, and flagged once it is over 36 hours old.
TEST(RunRecordTest, TheLastSuccessIsCarriedAndFlaggedWhenOld) {
  QTemporaryDir dir;
  const QString file = RunRecord::FileName(dir.path());
  // A record as an earlier version wrote it: no lastSuccess key.
  TestSupport::writeFile(file, R"({"integrations": {"Export Sales": {"integration": "Export Sales",
      "status": "FINISHED", "started": "2026-12-10T02:03:04", "ended": "2026-12-10T02:04:09"}}})");
  const QDateTime oldEnd(QDate(2026, 12, 10), QTime(2, 4, 9));
  std::vector<TRunRecordEntry> entries = RunRecord::Load(file);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].LastSuccess, oldEnd) << "a finished run of the old record is its own last success";

  TRunRecorder recorder(file, false);
  ASSERT_EQ(recorder.Started("Export Sales"), QString());
  // The aborted run has a reason, but its stored last success is still the old end time.
  ASSERT_EQ(recorder.Ended("Export Sales", "ABORTED", "gone"), QString());
  entries = RunRecord::Load(file);
  EXPECT_EQ(entries[0].LastSuccess, oldEnd) << "an aborted run keeps the success before it";

  struct TCase {
    const char* Name;
    QDateTime Now;
    bool Stale;
  };
  // The limit is 36 hours: at 35 hours the entry is fresh, at 37 it is stale, and the exit code,
  // the table's "(over 36 h)" mark and the JSON "stale" field all give the same verdict.
  for (const TCase& c : std::vector<TCase>{{"35 hours after", oldEnd.addSecs(35 * 3600), false},
                                           {"37 hours after", oldEnd.addSecs(37 * 3600), true}}) {
    SCOPED_TRACE(c.Name);
    TRunRecordEntry finished = Entry("Export Sales", "FINISHED");
    finished.LastSuccess = oldEnd;
    EXPECT_EQ(finished.Stale(c.Now), c.Stale);
    EXPECT_EQ(RunRecord::StatusExitCode({finished}, c.Now), c.Stale ? 1 : 0);
    EXPECT_EQ(RunRecord::StatusTable({finished}, c.Now).contains("(over 36 h)"), c.Stale);
    EXPECT_EQ(RunRecord::StatusJson(finished, c.Now).value("stale").toBool(), c.Stale);
    TRunRecordEntry dry = finished;
    dry.DryRun = true;
    EXPECT_FALSE(dry.Stale(c.Now)) << "a dry run is never flagged";
  }

  ASSERT_EQ(recorder.Started("Export Sales"), QString());
  ASSERT_EQ(recorder.Ended("Export Sales", "FINISHED", QString()), QString());
  entries = RunRecord::Load(file);
  // A finished run's last success is its own end time.
  EXPECT_EQ(entries[0].LastSuccess, entries[0].Ended);
  // The record is the owner's to write and the group's (a monitoring account) to read.
  const QFileDevice::Permissions mode = QFileInfo(file).permissions();
  EXPECT_TRUE(mode.testFlag(QFileDevice::ReadGroup));
  // Group members cannot write, and others cannot read.
  EXPECT_FALSE(mode.testFlag(QFileDevice::WriteGroup) || mode.testFlag(QFileDevice::ReadOther));
}

// A refusal has its own file: stored and taken out under its own lock, never touching the
// record of the process that holds the data folder; a real run's start takes it out.
TEST(RunRecordTest, ARefusalIsKeptApartUntilTheIntegrationStartsAgain) {
  QTemporaryDir dir;
  const QString file = RunRecord::FileName(dir.path());
  const QString refusedFile = RunRecord::RefusedFileName(dir.path());
  RunRecord::Store(file, Entry("Export Sales", "FINISHED"));
  // The main record's bytes are kept to show that storing refusals leaves them untouched.
  const QByteArray record = TestSupport::readFile(file);
  TRunRecordEntry refused = Entry("Export Sales", "REFUSED");
  refused.AbortReason = "Refused: another process holds the data folder";
  RunRecord::StoreRefused(refusedFile, refused);
  RunRecord::StoreRefused(refusedFile, Entry("Export Customers", "REFUSED"));
  RunRecord::StoreRefused(refusedFile, Entry("-exportsales", "REFUSED"));  // as a parameter
  EXPECT_EQ(TestSupport::readFile(file), record);
  EXPECT_EQ(RunRecord::Load(refusedFile).size(), 3u);
  // A REFUSED entry makes the status fail even next to a finished run of the same name.
  EXPECT_EQ(RunRecord::StatusExitCode({Entry("Export Sales", "FINISHED"), refused}, kSoonAfter), 1);

  // A dry-run recorder's start leaves all three refusals in place.
  TRunRecorder dryRun(file, true);
  ASSERT_EQ(dryRun.Started("Export Sales"), QString());
  EXPECT_EQ(RunRecord::Load(refusedFile).size(), 3u) << "a dry run is no later run";
  TRunRecorder real(file, false);
  // The real start is given the parameter form as well, and both Export Sales refusals, under the
  // display name and under -exportsales, are taken out, leaving only Export Customers.
  ASSERT_EQ(real.Started("Export Sales", {"ExportSales"}), QString());
  const std::vector<TRunRecordEntry> left = RunRecord::Load(refusedFile);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].Integration, "Export Customers");
}
