// Text from outside (server replies, database errors, file names) made safe to show: on
// a terminal (--status, --check), in the window's message boxes and in the log files.
#pragma once

#include <QString>

namespace SafeText {

// The text with every control character (line breaks, tabs, escape sequences, the
// Unicode line and paragraph separators) written as a visible escape ("\r", "\n", "\t",
// "\x1b", "\u2028"): such text must never start a line of its own or steer a terminal.
QString EscapeControlCharacters(const QString& text);
// The same for a text of several lines of our own making: its line breaks ("\r\n" or
// "\n") stay (as "\n"), every other control character is escaped.
QString EscapeControlCharactersKeepingLines(const QString& text);

}  // namespace SafeText
