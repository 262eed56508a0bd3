// A row of the export's selection that the ODBC driver reports in error (a value it could
// not convert into the bound buffer) ends the real program's run aborted, naming the row
// and the column: no file is written or delivered and the last-export time stays.
// psqlODBC never reports such a row; a fixture driver over it (tests/rpro9) reports the
// row QH_ODBC_ROW_ERROR names, registered in an odbcinst.ini of the test's own.
#include "framework/uIniFile.h"
#include "tests/export/ExportSandbox.h"
#include "tests/rpro9/RPro9TestStore.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

namespace {

TEST(ExportRowErrorTest, RowInErrorAbortsWithoutFileDeliveryOrWatermark) {
#ifndef QH_ODBC_ROW_ERROR_DRIVER
  GTEST_SKIP() << "psqlODBC is not installed";
#else
  if (!TestSupport::serverUp(TestSupport::ftp(), "FTP")) GTEST_SKIP();
  const struct {
    const char* Word;
    const char* Section;
    const char* Rule;     // the fixture's row in error: column and row of the selection
    const char* Message;  // in the run's ABORTED line
  } cases[] = {{"-ExportCustomers", "CustomerFileExport", "CUST_SID:2",
                "row 2 of the selection could not be converted (column cust_sid): [fixture] Invalid character value"},
               {"-ExportSales", "SalesFileExport", "INVC_NO:2",
                "row 2 of the selection could not be converted (column invc_no): [fixture] Invalid character value"}};
  const QString watermark = QStringLiteral("2020-01-01T00:00:00+00:00");
  TRPro9TestStore store(TTestBackend::tbPostgreSQL);
  if (!store.Ready()) GTEST_SKIP() << "no PostgreSQL test database";
  QTemporaryDir odbc;
  TestSupport::writeFile(odbc.path() + "/odbcinst.ini", "[Row error fixture]\nDriver=" QH_ODBC_ROW_ERROR_DRIVER "\n");
  qputenv("ODBCSYSINI", odbc.path().toUtf8());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Word);
    TExportSandbox box;
    const TIniFile storeIni(store.IniFile());
    for (const QString& key : storeIni.ReadSection("RetailPro9DB"))
      box.SetIni("RetailPro9DB", key, storeIni.ReadString("RetailPro9DB", key, QString()));
    box.SetIni("RetailPro9DB", "Database",
               TRPro9TestStore::PostgresConnectionString(store.Schema())
                   .replace(QLatin1String("{PostgreSQL Unicode}"), QLatin1String("{Row error fixture}")));
    box.SetIni("RetailPro9DB", "SBSNum", "1");
    box.SetIni(c.Section, "LastExportDateTime", watermark);
    const TRemoteFolders folders = MakeRemoteFolders(TestSupport::testBase() + "/ftp/home", "", nullptr);
    UseFtp(box, TestSupport::ftp(), TestSupport::ftp().Port, folders);

    qputenv("QH_ODBC_ROW_ERROR", c.Rule);
    QString output;
    EXPECT_EQ(box.RunProgram({c.Word}, &output, TestSupport::poAllOutput), 1) << output.toStdString();
    const QStringList aborted = LinesWith(output, "ABORTED: ");
    ASSERT_EQ(aborted.size(), 1) << output.toStdString();
    EXPECT_TRUE(aborted[0].contains(QLatin1String(c.Message))) << aborted[0].toStdString();
    EXPECT_TRUE(TExportSandbox::Files(box.ExportFolder(), "*.csv*").isEmpty());
    EXPECT_TRUE(TExportSandbox::Files(box.ArchiveFolder(), "*").isEmpty());
    EXPECT_TRUE(TExportSandbox::Files(folders.LocalFinal(), "*").isEmpty());
    EXPECT_TRUE(TExportSandbox::Files(folders.LocalTemp(), "*").isEmpty());
    EXPECT_EQ(box.Ini(c.Section, "LastExportDateTime"), watermark);

    // The same run without the row in error delivers: the fixture changes nothing else.
    qputenv("QH_ODBC_ROW_ERROR", "NO_SUCH_COLUMN:2");
    EXPECT_EQ(box.RunProgram({c.Word}, &output, TestSupport::poAllOutput), 0) << output.toStdString();
    EXPECT_EQ(TExportSandbox::Files(folders.LocalFinal(), "*.csv").size(), 1) << output.toStdString();
    EXPECT_NE(box.Ini(c.Section, "LastExportDateTime"), watermark);
  }
  qunsetenv("QH_ODBC_ROW_ERROR");
  qunsetenv("ODBCSYSINI");
#endif
}

}  // namespace
