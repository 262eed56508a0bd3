// Passwords handed over by the service manager ($CREDENTIALS_DIRECTORY, as systemd's
// LoadCredential= makes it): they win over wrong ones in the settings file, for the
// database (through ODBC) and the FTP server, and never reach the output.
#include "framework/uIniFile.h"
#include "tests/export/ExportSandbox.h"
#include "tests/rpro9/RPro9TestStore.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace {

using TestSupport::TEnvironmentVariable;

TEST(ExportCredentialsTest, ServiceCredentialsWinOverTheSettingsFilesPasswords) {
  TRPro9TestStore store(TTestBackend::tbPostgreSQL);
  if (!store.Ready() || !TestSupport::serverUp(TestSupport::ftp(), "FTP")) GTEST_SKIP();
  TExportSandbox box;
  const TIniFile storeIni(store.IniFile());
  for (const QString& key : storeIni.ReadSection("RetailPro9DB"))
    box.SetIni("RetailPro9DB", key, storeIni.ReadString("RetailPro9DB", key, QString()));
  const TRemoteFolders folders = MakeRemoteFolders(TestSupport::testBase() + "/ftp/home", "", nullptr);
  UseFtp(box, TestSupport::ftp(), TestSupport::ftp().Port, folders);
  box.SetIni("RetailPro9DB", "OraclePassword", "wrong-database-password");
  box.SetIni("FTP", "Password", QString::fromLatin1(QByteArray("wrong-ftp-password").toBase64()));

  // Without the credentials the wrong passwords fail the run.
  QString output;
  EXPECT_NE(box.RunProgram({"-ExportSales"}, &output, TestSupport::poAllOutput), 0) << output.toStdString();

  QTemporaryDir credentials;
  TestSupport::writeFile(credentials.filePath("database-password"), TestSupport::postgres().Password.toUtf8());
  TestSupport::writeFile(credentials.filePath("ftp-password"), TestSupport::ftp().Password.toUtf8() + "\n");
  const TEnvironmentVariable directory("CREDENTIALS_DIRECTORY", QFile::encodeName(credentials.path()));
  ASSERT_EQ(box.RunProgram({"-ExportSales"}, &output, TestSupport::poAllOutput), 0) << output.toStdString();
  EXPECT_EQ(TExportSandbox::Files(folders.LocalFinal(), "sales_*.csv").size(), 1) << output.toStdString();
  EXPECT_FALSE(output.contains(TestSupport::ftp().Password));

  // --check says the service's credentials are used (here they are in this process's
  // environment, as inside the service).
  ASSERT_EQ(box.RunProgram({"--check"}, &output, TestSupport::poAllOutput), 0) << output.toStdString();
  EXPECT_TRUE(
      output.contains("Service credential ftp-password: quayhost-export.service uses this credential instead of "
                      "the FTP password in the settings file"))
      << output.toStdString();
  EXPECT_TRUE(output.contains("Service credential database-password")) << output.toStdString();
}

}  // namespace
