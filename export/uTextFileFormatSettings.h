// The delimited-text format of the export files: separator, quote character and the
// file's character encoding. Read only; an administrator edits the section by hand.
#pragma once

#include "framework/uConfigIniPersist.h"

class TTextFileFormatSettings : public TIniPersistConfigSettings {
public:
  explicit TTextFileFormatSettings(const QString& ASection = QString());

  const QString& FieldSeparator() const { return FFieldSeparator; }
  // Keeps the word TAB (any case) as given, otherwise only the first character.
  void SetFieldSeparator(const QString& value);
  // The stored value, or a single space when it is empty.
  QString StringDelimiter() const;
  // Stores a single space for an empty value, otherwise only the first character.
  void SetStringDelimiter(const QString& value);
  bool FirstRowFieldNames() const { return FFirstRowFieldNames; }
  void SetFirstRowFieldNames(bool value) { FFirstRowFieldNames = value; }
  // "ANSI" (the system's ANSI code page, the default) or "UTF-8".
  const QString& Encoding() const { return FEncoding; }
  void SetEncoding(const QString& value) { FEncoding = value; }

  // Tab for "TAB" in any case, else the first character; a null character when empty.
  QChar SeparatorChar() const;
  QChar QuoteChar() const;
  bool IsUtf8() const;

  const TIniClassDecl& IniDeclaration() const override;

private:
  QString FFieldSeparator = QStringLiteral("Tab");
  QString FStringDelimiter = QStringLiteral("\"");
  bool FFirstRowFieldNames = false;
  QString FEncoding = QStringLiteral("ANSI");
};
