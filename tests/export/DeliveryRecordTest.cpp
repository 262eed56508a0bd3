// The record of a file's delivery on disk: what a run makes of each record it may find
// (none, one from an older version, one marked, a damaged one), and a mark that replaces
// the record whole or, when it cannot, leaves it exactly as it was.
#include "export/uDeliveryRecord.h"
#include "framework/uExceptions.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

namespace {

struct TReadCase {
  const char* Name;
  std::optional<QByteArray> Text;  // none: no record
  TDeliveryRecord::TState Expected;
};

TEST(DeliveryRecordTest, ReadsWhatEachRecordSays) {
  using TState = TDeliveryRecord::TState;
  const TReadCase cases[] = {
      {"no record", std::nullopt, TState::drNone},
      {"an older version's: the file name alone", QByteArray("customers_1.csv\n"), TState::drMoving},
      {"marked delivered", QByteArray("customers_1.csv\ndelivered\t/in/customers_1.csv\n"), TState::drDelivered},
      {"marked, without the path", QByteArray("customers_1.csv\ndelivered\n"), TState::drDelivered},
      {"marked for another file", QByteArray("customers_2.csv\ndelivered\t/in/customers_2.csv\n"), TState::drMoving},
      {"empty", QByteArray(), TState::drMoving},
      {"cut short in the mark", QByteArray("customers_1.csv\ndeliv"), TState::drMoving},
      {"another word", QByteArray("customers_1.csv\ndeliveredX\t/in\n"), TState::drMoving},
  };
  QTemporaryDir folder;
  const QString file = folder.filePath("customers_1.csv");
  const TDeliveryRecord record(file);
  for (const TReadCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QFile::remove(record.FileName());
    if (c.Text) TestSupport::writeFile(record.FileName(), *c.Text);
    EXPECT_EQ(record.Read(), c.Expected);
  }
}

// The life of one record: written before the move, marked after it, removed once the file
// is archived; the mark leaves no second file beside it.
TEST(DeliveryRecordTest, WrittenMarkedAndRemoved) {
  QTemporaryDir folder;
  const TDeliveryRecord record(folder.filePath("sales_1.csv"));
  record.WriteMoving();
  EXPECT_EQ(TestSupport::readFile(record.FileName()), "sales_1.csv\n");
  EXPECT_EQ(record.Read(), TDeliveryRecord::TState::drMoving);
  record.MarkDelivered("in/sales_1.csv");
  EXPECT_EQ(TestSupport::readFile(record.FileName()), "sales_1.csv\ndelivered\tin/sales_1.csv\n");
  EXPECT_EQ(record.Read(), TDeliveryRecord::TState::drDelivered);
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"sales_1.csv.delivering"});
  EXPECT_TRUE(record.Remove());
  EXPECT_TRUE(record.Remove()) << "none left is what counts";
  EXPECT_EQ(record.Read(), TDeliveryRecord::TState::drNone);
}

// Something in the way of the write (a folder of the name it needs) throws with the
// record's name, and the record stays as it was: a later run then asks the server.
TEST(DeliveryRecordTest, AWriteThatCannotBeDoneThrowsAndKeepsTheRecord) {
  QTemporaryDir folder;
  const TDeliveryRecord record(folder.filePath("sales_1.csv"));
  record.WriteMoving();
  ASSERT_TRUE(QDir().mkpath(record.FileName() + ".part/x"));
  try {
    record.MarkDelivered("in/sales_1.csv");
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& error) {
    EXPECT_TRUE(ExceptionText(error).contains(record.FileName())) << error.what();
  }
  EXPECT_EQ(TestSupport::readFile(record.FileName()), "sales_1.csv\n");
  EXPECT_EQ(record.Read(), TDeliveryRecord::TState::drMoving);

  const TDeliveryRecord blocked(folder.filePath("sales_2.csv"));
  ASSERT_TRUE(QDir().mkpath(blocked.FileName()));
  EXPECT_ANY_THROW(blocked.WriteMoving());
}

}  // namespace
