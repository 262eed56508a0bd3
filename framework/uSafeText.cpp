/*
 * Writes each C0 control, DEL, C1 control and U+2028/U+2029 in outside text as a visible backslash
 * escape. The keeping-lines variant turns "\r\n" into "\n", splits there, escapes each line on its
 * own and joins the lines with "\n" again.
 */
#include "framework/uSafeText.h"

#include <QStringList>

namespace SafeText {

QString EscapeControlCharacters(const QString& text) {
  auto isControl = [](char16_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029; };
  qsizetype first = 0;
  while (first < text.size() && !isControl(text[first].unicode())) ++first;
  if (first == text.size()) return text;  // the usual case: no copy
  QString escaped = text.left(first);
  for (qsizetype i = first; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (!isControl(c)) {
      escaped += text[i];
    } else if (c == u'\r') {
      escaped += QLatin1String("\\r");
    } else if (c == u'\n') {
      escaped += QLatin1String("\\n");
    } else if (c == u'\t') {
      escaped += QLatin1String("\\t");
    } else if (c < 0x100) {
      escaped += QStringLiteral("\\x%1").arg(static_cast<uint>(c), 2, 16, QLatin1Char('0'));
    } else {
      escaped += QStringLiteral("\\u%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0'));
    }
  }
  return escaped;
}

QString EscapeControlCharactersKeepingLines(const QString& text) {
  // A lone "\r" survives the replacement and is escaped inside its line as "\r".
  QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
  for (QString& line : lines) line = EscapeControlCharacters(line);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace SafeText
