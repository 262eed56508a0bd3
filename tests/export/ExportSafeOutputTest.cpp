// What --check prints from outside (a database error naming a file) reaches the terminal
// escaped as the log files write it.
#include "tests/export/ExportSandbox.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(ExportSafeOutputTest, CheckPrintsADatabaseErrorWithItsControlCharactersEscaped) {
  TExportSandbox box;
  box.SetIni("RetailPro9DB", "Driver", "SQLite");
  box.SetIni("RetailPro9DB", "Database", box.DataFolder() + QStringLiteral("/no\x1b[2J\x1b]0;owned\x07store.db"));
  QString output;
  EXPECT_NE(box.RunProgram({"--check"}, &output, TestSupport::poAllOutput), 0) << output.toStdString();
  EXPECT_FALSE(output.contains(QChar(0x1b))) << output.toStdString();
  EXPECT_FALSE(output.contains(QChar(0x07)));
  EXPECT_TRUE(output.contains(QStringLiteral("no\\x1b[2J\\x1b]0;owned\\x07store.db"))) << output.toStdString();
}

}  // namespace
