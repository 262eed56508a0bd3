/*
 * Holds the delimited-text format settings in an INI section, which is "TextFileFormat" when the
 * constructor is given no section name. The setters cut input down to a single character, except
 * for the word TAB as a separator. SeparatorChar and QuoteChar turn the stored text into the
 * characters the line writer uses, and IsUtf8 chooses between the two file encodings.
 * IniDeclaration binds the keys through the same setters, so values read from the file are cut
 * down in the same way.
 */
#include "export/uTextFileFormatSettings.h"

namespace {
// The comparison ignores case, so "tab", "Tab" and "TAB" all mean a tab.
bool isTabWord(const QString& text) { return text.compare(QLatin1String("TAB"), Qt::CaseInsensitive) == 0; }
}  // namespace

TTextFileFormatSettings::TTextFileFormatSettings(const QString& ASection)
    : TIniPersistConfigSettings(ASection.isEmpty() ? QStringLiteral("TextFileFormat") : ASection) {}

void TTextFileFormatSettings::SetFieldSeparator(const QString& value) {
  // For example, ";;" is stored as ";", and "Tab" is kept whole. "Tabs" is not the word, so it
  // becomes "T".
  FFieldSeparator = isTabWord(value) ? value : value.left(1);
}

QString TTextFileFormatSettings::StringDelimiter() const {
  // Reading an empty value as a space means QuoteChar can call front() without checking for an
  // empty string.
  return FStringDelimiter.isEmpty() ? QStringLiteral(" ") : FStringDelimiter;
}

void TTextFileFormatSettings::SetStringDelimiter(const QString& value) {
  FStringDelimiter = value.isEmpty() ? QStringLiteral(" ") : value.left(1);
}

QChar TTextFileFormatSettings::SeparatorChar() const {
  if (isTabWord(FFieldSeparator)) return QLatin1Char('\t');
  // front() on an empty QString is not allowed, so emptiness is checked first and gives a null
  // QChar.
  return FFieldSeparator.isEmpty() ? QChar() : FFieldSeparator.front();
}

QChar TTextFileFormatSettings::QuoteChar() const { return StringDelimiter().front(); }

// Any other text, including the default "ANSI" or a misspelling, counts as not UTF-8, and the
// export then writes ANSI.
bool TTextFileFormatSettings::IsUtf8() const {
  return FEncoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0 ||
         FEncoding.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0;
}

const TIniClassDecl& TTextFileFormatSettings::IniDeclaration() const {
  using T = TTextFileFormatSettings;
  // The declaration is built once and shared by every instance. Accessor entries pass INI values
  // through the setters, while Value entries write the field directly. FirstRowFieldNames is read
  // from the key "FirstRowFieldName".
  static const TIniClassDecl decl =
      TIniFields<T>(QStringLiteral("TTextFileFormatSettings"))
          .Accessor<QString>(QStringLiteral("FieldSeparator"), &T::FieldSeparator, &T::SetFieldSeparator)
          .Key(QStringLiteral("FieldSeparator"), QStringLiteral("Tab"))
          .Accessor<QString>(QStringLiteral("StringDelimiter"), &T::StringDelimiter, &T::SetStringDelimiter)
          .Key(QStringLiteral("StringDelimiter"), QStringLiteral("\""))
          .Value(QStringLiteral("FirstRowFieldNames"), &T::FFirstRowFieldNames, QStringLiteral("FirstRowFieldName"),
                 QStringLiteral("False"))
          .Value(QStringLiteral("Encoding"), &T::FEncoding, QStringLiteral("Encoding"), QStringLiteral("ANSI"))
          .Build();
  return decl;
}
