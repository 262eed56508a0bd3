// The ODBC set-up as an administrator writes it for the store's Oracle data source
// "RPROODS": `quayhost --check` names a missing data source, an unregistered driver and a
// driver library that is missing or does not load, by file and name. unixODBC reads its
// files from ODBCSYSINI, a folder of this test's own.
#include "rpro9/demo/uRPro9DemoStore.h"
#include "tests/export/ExportSandbox.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

namespace {

const char* const kSqliteDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

struct TSetupCase {
  const char* Name;
  QByteArray OdbcIni;  // "@" stands for the ODBC folder, "#" for the demo store
  QByteArray OdbcInstIni;
  const char* Expected;  // in the "Database" line of the check
};

TEST(OdbcSetupCheckTest, CheckNamesTheFileAndTheNameThatAreWrong) {
  const TSetupCase cases[] = {
      {"no data source", "[Other]\nDriver=Oracle\n", "",
       "the ODBC data source \"RPROODS\" is not defined: there is no [RPROODS] section in @/odbc.ini"},
      {"no driver line", "[RPROODS]\nDescription=store\n", "",
       "the ODBC data source \"RPROODS\" has no Driver= line in @/odbc.ini"},
      {"driver not registered", "[RPROODS]\nDriver=Oracle 21 ODBC driver\nServerName=//db:1521/RPRO\n", "",
       "names the ODBC driver \"Oracle 21 ODBC driver\", which is not registered in @/odbcinst.ini"},
      {"driver library missing", "[RPROODS]\nDriver=Oracle 21 ODBC driver\n",
       "[Oracle 21 ODBC driver]\nDriver=@/instantclient_21_12/libsqora.so.21.1\n",
       "is registered in @/odbcinst.ini as the library @/instantclient_21_12/libsqora.so.21.1, which does not exist"},
      {"driver library does not load", "[RPROODS]\nDriver=Oracle 21 ODBC driver\n",
       "[Oracle 21 ODBC driver]\nDriver=@/libsqora.so.21.1\n",
       "the ODBC driver \"Oracle 21 ODBC driver\" (the library @/libsqora.so.21.1, registered in @/odbcinst.ini) "
       "cannot be loaded"},
  };
  for (const TSetupCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QTemporaryDir odbc;
    const QByteArray folder = odbc.path().toUtf8();
    TestSupport::writeFile(odbc.path() + "/odbc.ini", QByteArray(c.OdbcIni).replace('@', folder));
    TestSupport::writeFile(odbc.path() + "/odbcinst.ini", QByteArray(c.OdbcInstIni).replace('@', folder));
    TestSupport::writeFile(odbc.path() + "/libsqora.so.21.1", "not a library");
    qputenv("ODBCSYSINI", folder);
    TExportSandbox box;
    box.SetIni("RetailPro9DB", "Driver", "Oracle");
    box.SetIni("RetailPro9DB", "OracleUsername", "reportuser");
    QString output;
    EXPECT_EQ(box.RunProgram({"--check"}, &output, TestSupport::poAllOutput), 1) << output.toStdString();
    const QStringList lines = LinesWith(output, "Database: ");
    ASSERT_EQ(lines.size(), 1) << output.toStdString();
    EXPECT_TRUE(lines[0].startsWith("FAIL")) << output.toStdString();
    EXPECT_TRUE(lines[0].contains(QString::fromUtf8(QByteArray(c.Expected).replace('@', folder))))
        << output.toStdString();
    qunsetenv("ODBCSYSINI");
  }
}

// With the data source and its driver in order the check says nothing about the set-up:
// the SQLite ODBC driver over the demo store stands in for Oracle's.
TEST(OdbcSetupCheckTest, DataSourceInOrderIsReachedThroughItsDriver) {
  if (!QFile::exists(QString::fromLatin1(kSqliteDriver))) GTEST_SKIP() << "libsqliteodbc is not installed";
  QTemporaryDir odbc;
  TExportSandbox box;
  TRPro9DemoOptions options;
  options.Customers = 2;
  options.Receipts = 0;
  options.Items = 3;
  box.UseSqliteStore(options);
  TestSupport::writeFile(odbc.path() + "/odbcinst.ini", QByteArray("[SQLite3]\nDriver=") + kSqliteDriver + "\n");
  TestSupport::writeFile(odbc.path() + "/odbc.ini",
                         "[RPROODS]\nDriver=SQLite3\nDatabase=" + box.StoreFile().toUtf8() + "\nReadOnly=1\n");
  qputenv("ODBCSYSINI", odbc.path().toUtf8());
  box.SetIni("RetailPro9DB", "Driver", "Oracle");
  QString output;
  box.RunProgram({"--check"}, &output, TestSupport::poAllOutput);
  qunsetenv("ODBCSYSINI");
  const QStringList lines = LinesWith(output, "Database: ");
  ASSERT_EQ(lines.size(), 1) << output.toStdString();
  EXPECT_FALSE(lines[0].contains("odbc.ini") || lines[0].contains("odbcinst.ini")) << output.toStdString();
  EXPECT_FALSE(lines[0].contains("Data source name not found")) << output.toStdString();
}

}  // namespace
