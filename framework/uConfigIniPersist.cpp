/*
 * Converts each declared field of a settings object to and from INI text and moves it between the
 * object and the file. Load and Save walk the same field list, most derived class first and base
 * last. Fields with a key go to the object's section; the rest go to the class section when one is
 * declared. Plain fields are handled in a second pass after all properties. toText serves writing
 * and fromText serves reading, and assign decides whether an empty text changes a field.
 */
#include "framework/uConfigIniPersist.h"

#include "framework/uExceptions.h"
#include "framework/uIniFile.h"

#include <QLocale>

namespace {

// Class by class from the most derived to the base, each in declaration order.
std::vector<const TIniFieldDecl*> fieldsInOrder(const TIniClassDecl& decl, bool ignoreBase) {
  std::vector<const TIniFieldDecl*> fields;
  // The walk follows Parent links until null, and the base declaration never sets its Parent, so
  // the base is where it stops.
  for (const TIniClassDecl* c = &decl; c; c = c->Parent) {
    // Compared by address, so only the shared base declaration object is skipped; continue still
    // advances to its Parent, which ends the loop.
    if (ignoreBase && c == &TIniPersist::BaseDeclaration()) continue;
    for (const TIniFieldDecl& field : c->Fields) fields.push_back(&field);
  }
  return fields;
}

// Returns the index of the first case-insensitive match, or -1; with duplicate names the lower
// ordinal wins.
int matchName(const QStringList& names, const QString& text) {
  for (qsizetype i = 0; i < names.size(); ++i)
    if (names[i].compare(text, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  return -1;
}

QString toText(const TIniFieldDecl& field, const QVariant& value) {
  switch (field.Kind) {
    case TIniValueKind::Text:
      return value.toString();
    case TIniValueKind::Char:
      return QString(value.value<QChar>());
    case TIniValueKind::Boolean:
      return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TIniValueKind::Enumeration:
      // An ordinal outside EnumNames gives an empty string, since QStringList::value returns a
      // default-constructed value there.
      return field.EnumNames.value(value.toInt());
    case TIniValueKind::Integer:
      return QString::number(value.toInt());
    case TIniValueKind::Float: {
      // Written with fifteen significant digits, then the dot becomes the user's locale separator:
      // 1.5 is written as "1,5" under a comma locale, and fromText reads it back with the same
      // locale.
      QString text = QString::number(value.toDouble(), 'g', 15);
      return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    }
    case TIniValueKind::Set: {
      QStringList members;
      const unsigned mask = value.toUInt();
      // Only the first 32 ordinals fit in the unsigned mask; with names a, b, c and mask 5 (bits 0
      // and 2) the text is "[a,c]".
      for (qsizetype i = 0; i < field.EnumNames.size() && i < 32; ++i)
        if (mask & (1u << i)) members.append(field.EnumNames[i]);
      return QLatin1Char('[') + members.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    case TIniValueKind::Unsupported:
      break;
  }
  throw EIniPersist(QStringLiteral("GetValue - Type not supported"));
}

// The value for a non-empty text; nullopt leaves the property as it is (a Boolean or
// enumeration name that matches no value).
std::optional<QVariant> fromText(const TIniFieldDecl& field, const QString& text) {
  switch (field.Kind) {
    case TIniValueKind::Text:
      return QVariant(text);
    case TIniValueKind::Char:
      // The text is never empty here because assign returns on empty text before calling fromText;
      // only its first character is kept.
      return QVariant::fromValue(text.front());
    case TIniValueKind::Boolean: {
      // "1"/"0" as the hand-written classes write them, for files edited by hand.
      const int index = matchName({QStringLiteral("False"), QStringLiteral("True")}, text);
      if (index >= 0) return QVariant(index == 1);
      // Checked after the names, so "true" in any letter case is matched first; any other text,
      // such as "yes", leaves the field unchanged.
      if (text == QLatin1String("1") || text == QLatin1String("0")) return QVariant(text == QLatin1String("1"));
      return std::nullopt;
    }
    case TIniValueKind::Enumeration: {
      const int index = matchName(field.EnumNames, text);
      if (index < 0) return std::nullopt;
      return QVariant(index);
    }
    case TIniValueKind::Integer:
      return QVariant(text.toInt());
    case TIniValueKind::Float:
      return QVariant(QLocale().toDouble(text));
    case TIniValueKind::Set: {
      // Brackets are optional and members are trimmed, so " [a, c]" gives mask 5; unknown names
      // and ordinals of 32 and above are dropped.
      QString inner = text.trimmed();
      if (inner.startsWith(QLatin1Char('['))) inner.remove(0, 1);
      if (inner.endsWith(QLatin1Char(']'))) inner.chop(1);
      unsigned mask = 0;
      for (const QString& member : inner.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int index = matchName(field.EnumNames, member.trimmed());
        if (index >= 0 && index < 32) mask |= 1u << index;
      }
      return QVariant(mask);
    }
    case TIniValueKind::Unsupported:
      break;
  }
  throw EIniPersist(QStringLiteral("SetValue - Type not supported"));
}

void assign(const TIniFieldDecl& field, TIniPersistConfigSettings& obj, const QString& text) {
  if (field.IsPlainField && text.isEmpty()) {
    // A plain field takes an empty text too: "", 0, false.
    if (field.Kind == TIniValueKind::Unsupported) throw EIniPersist(QStringLiteral("SetValue - Type not supported"));
    // Text fields get an empty string; every other kind gets 0, which the field's Set converts to
    // its own type.
    field.Set(obj, field.Kind == TIniValueKind::Text ? QVariant(QString()) : QVariant(0));
    return;
  }
  // An empty text on a property leaves it unchanged, so a missing key with an empty default keeps
  // the value the object already had.
  if (text.isEmpty()) return;
  const std::optional<QVariant> value = fromText(field, text);
  // A read-only property, or a text that matched no name, is passed over without an error.
  if (value && field.Writable && field.Set) field.Set(obj, *value);
}

}  // namespace

// Built once, on the first call, as a function-local static; its Parent stays null, which ends
// every field walk.
const TIniClassDecl& TIniPersist::BaseDeclaration() {
  // Only read: IgnoreBaseProperties leaves these three out of every real load and save.
  static const TIniClassDecl decl = [] {
    TIniClassDecl d;
    d.ClassName = QStringLiteral("TBaseCustomConfigSettings");
    auto text = [](const QString& name, auto get, auto set) {
      TIniFieldDecl field;
      field.PropertyName = name;
      field.Get = [get](const TBaseCustomConfigSettings& o) { return QVariant(get(o)); };
      field.Set = [set](TBaseCustomConfigSettings& o, const QVariant& v) { set(o, v.toString()); };
      return field;
    };
    d.Fields.push_back(text(
        QStringLiteral("AppDataPath"), [](const TBaseCustomConfigSettings& o) { return o.AppDataPath(); },
        [](TBaseCustomConfigSettings& o, const QString& v) { o.SetAppDataPath(v); }));
    d.Fields.push_back(text(
        QStringLiteral("Section"), [](const TBaseCustomConfigSettings& o) { return o.GetSection(); },
        [](TBaseCustomConfigSettings& o, const QString& v) { o.SetSection(v); }));
    d.Fields.push_back(text(
        QStringLiteral("Configfilename"), [](const TBaseCustomConfigSettings& o) { return o.GetConfigFilename(); },
        [](TBaseCustomConfigSettings& o, const QString& v) { o.SetConfigFilename(v); }));
    return d;
  }();
  return decl;
}

void TIniPersist::Load(const QString& FileName, TIniPersistConfigSettings& obj, bool IgnoreBaseProperties) {
  const TIniFile ini(FileName);
  const TIniClassDecl& decl = obj.IniDeclaration();
  const QString classSection = decl.ClassSection;
  const auto fields = fieldsInOrder(decl, IgnoreBaseProperties);
  for (const TIniFieldDecl* field : fields) {
    // Plain fields are skipped in this pass and assigned in the second loop, after every property.
    if (field->IsPlainField) continue;
    QString text;
    // A key takes precedence over the class route; a field with neither, or one marked Ignore,
    // gets an empty text, which leaves a property unchanged.
    if (field->HasValueAttribute)
      text = ini.ReadString(obj.GetSection(), field->Key, field->ValueDefault);
    else if (!classSection.isEmpty() && !field->Ignore)
      text = ini.ReadString(classSection, field->PropertyName, field->ClassDefault);
    assign(*field, obj, text);
  }
  for (const TIniFieldDecl* field : fields)
    if (field->IsPlainField) assign(*field, obj, ini.ReadString(obj.GetSection(), field->Key, field->ValueDefault));
}

void TIniPersist::Save(const QString& FileName, TIniPersistConfigSettings& obj, bool IgnoreBaseProperties) {
  try {
    TIniFile ini(FileName);
    const TIniClassDecl& decl = obj.IniDeclaration();
    const auto fields = fieldsInOrder(decl, IgnoreBaseProperties);
    auto write = [&](const TIniFieldDecl& field) {
      // Every field is converted first; the text then goes under Key in the object's section,
      // under the property name in the class section, or nowhere.
      const QString text = toText(field, field.Get(obj));
      if (field.HasValueAttribute)
        ini.WriteString(obj.GetSection(), field.Key, text);
      else if (!field.Ignore && !decl.ClassSection.isEmpty())
        ini.WriteString(decl.ClassSection, field.PropertyName, text);
    };
    for (const TIniFieldDecl* field : fields)
      if (!field->IsPlainField) write(*field);
    for (const TIniFieldDecl* field : fields)
      if (field->IsPlainField) write(*field);
  } catch (const std::exception&) {
    // Saving stops at the failing field and the caller is not told: the keys written
    // before it stay written. Callers that must know use the hand-written classes.
  }
}

void TIniPersistConfigSettings::Save() {
  ValidateConfig(QStringLiteral("Save"));
  // Passing true leaves the three base properties out, so a load or save cannot change the file
  // name or section in use.
  TIniPersist::Save(GetConfigFilename(), *this, true);
}

void TIniPersistConfigSettings::Load() {
  ValidateConfig(QStringLiteral("Load"));
  TIniPersist::Load(GetConfigFilename(), *this, true);
}
