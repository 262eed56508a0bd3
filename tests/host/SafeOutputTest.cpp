// What --status prints from outside (an abort reason holding a server's reply) reaches
// the terminal escaped as the log files write it: no escape sequence, bell or line break
// of its own.
#include "framework/uSafeText.h"
#include "tests/host/HostTestSupport.h"

#include <gtest/gtest.h>

using namespace HostTest;

namespace {

TEST(SafeOutputTest, StatusPrintsAnAbortReasonWithItsControlCharactersEscaped) {
  TSandbox sandbox;
  // The program is copied into the sandbox and run as a separate process, so its exit codes and
  // printed output can be checked.
  sandbox.CopyProgram();
  sandbox.SetIni(QStringLiteral("TestAlpha"), QStringLiteral("Abort"), QStringLiteral("1"));
  sandbox.SetIni(QStringLiteral("TestAlpha"), QStringLiteral("AbortMessage"),
                 QStringLiteral("550 \x1b[2J\x1b]0;owned\x07refused\x1b[0m\x7f FINISHED"));
  QString output;
  // The aborted run exits with 1, and so does --status, since its last run aborted.
  EXPECT_EQ(sandbox.RunProgram({QStringLiteral("-TestAlpha")}, &output), 1) << qPrintable(output);
  QString status;
  EXPECT_EQ(sandbox.RunProgram({QStringLiteral("--status")}, &status), 1);
  EXPECT_FALSE(status.contains(QChar(0x1b))) << qPrintable(status);
  EXPECT_FALSE(status.contains(QChar(0x07)));
  EXPECT_FALSE(status.contains(QChar(0x7f)));
  EXPECT_TRUE(status.contains(QStringLiteral("550 \\x1b[2J\\x1b]0;owned\\x07refused\\x1b[0m\\x7f FINISHED")))
      << qPrintable(status);
  // Because line breaks are escaped, the output has exactly two newline characters, one after the
  // header and one after the single entry.
  EXPECT_EQ(status.count(QLatin1Char('\n')), 2) << "a header and one entry: " << qPrintable(status);
}

// EscapeControlCharacters writes every control character, C1 code and Unicode separator as an
// escape, while the line-keeping variant turns CRLF and LF into a plain newline and still escapes
// a lone CR.
TEST(SafeOutputTest, EscapingRules) {
  const struct {
    const char* Name;
    QString Text;
    QString Escaped;
    QString KeepingLines;
  } cases[] = {
      {"plain", QStringLiteral("ok"), QStringLiteral("ok"), QStringLiteral("ok")},
      {"line breaks", QStringLiteral("a\r\nb\nc"), QStringLiteral("a\\r\\nb\\nc"), QStringLiteral("a\nb\nc")},
      {"escape and bell", QStringLiteral("\x1b[31mred\x07"), QStringLiteral("\\x1b[31mred\\x07"),
       QStringLiteral("\\x1b[31mred\\x07")},
      {"C1 and separators", QStringLiteral("\u009b1m\u2029"), QStringLiteral("\\x9b1m\\u2029"),
       QStringLiteral("\\x9b1m\\u2029")},
      {"lone carriage return", QStringLiteral("a\rb"), QStringLiteral("a\\rb"), QStringLiteral("a\\rb")},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(SafeText::EscapeControlCharacters(row.Text), row.Escaped);
    EXPECT_EQ(SafeText::EscapeControlCharactersKeepingLines(row.Text), row.KeepingLines);
  }
}

}  // namespace
