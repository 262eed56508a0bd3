// Declared-field settings: a settings class lists its persisted fields once, in a static
// table (key and default on one line each), and the engine loads and saves them.
#pragma once

#include "framework/uConfigBaseIni.h"

#include <QChar>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

// The kinds of value the engine can persist, plus one for everything it cannot.
enum class TIniValueKind { Text, Char, Boolean, Enumeration, Integer, Float, Set, Unsupported };

// Identifiers of an enumeration's values, in ordinal order; specialise per enumeration.
template <typename E>
struct TIniEnumNames;

// One persisted property or plain field of a settings class.
struct TIniFieldDecl {
  QString PropertyName;
  TIniValueKind Kind = TIniValueKind::Text;
  bool IsPlainField = false;       // a plain field rather than a property
  bool HasValueAttribute = false;  // stored under Key in the object's Section
  QString Key;
  QString ValueDefault;
  QString ClassDefault;  // the default on the class route ("" when none)
  bool Ignore = false;   // left out of the class route
  bool Writable = true;
  QStringList EnumNames;  // enumeration and set members, by ordinal
  std::function<QVariant(const TBaseCustomConfigSettings&)> Get;
  std::function<void(TBaseCustomConfigSettings&, const QVariant&)> Set;
};

// The declaration of one settings class: its own fields, its ancestor's declaration
// and the optional class section that switches on the class route.
struct TIniClassDecl {
  QString ClassName;
  const TIniClassDecl* Parent = nullptr;
  QString ClassSection;  // empty: no class route
  std::vector<TIniFieldDecl> Fields;
};

class TIniPersistConfigSettings;

// The engine. Load raises EIniPersist "SetValue - Type not supported" for a field it
// cannot convert; Save stops quietly at the first failing field (its keys written
// before that stay written) and never raises.
class TIniPersist {
public:
  static void Load(const QString& FileName, TIniPersistConfigSettings& obj, bool IgnoreBaseProperties);
  static void Save(const QString& FileName, TIniPersistConfigSettings& obj, bool IgnoreBaseProperties);
  // The declaration of the three base properties (AppDataPath, Section, Configfilename).
  static const TIniClassDecl& BaseDeclaration();
};

// Settings persisted by the engine; a subclass only supplies its declaration.
class TIniPersistConfigSettings : public TBaseCustomConfigSettings {
public:
  using TBaseCustomConfigSettings::TBaseCustomConfigSettings;
  void Save() override;
  void Load() override;
  QString ClassName() const override { return IniDeclaration().ClassName; }
  // The declaration of the object's own (most derived) class.
  virtual const TIniClassDecl& IniDeclaration() const = 0;
};

// Builds a class declaration:
//   static const TIniClassDecl decl = TIniFields<TLogSettings>("TLogSettings")
//       .ClassSection("Logging")
//       .Property("LogFolder", &TLogSettings::FLogFolder).Default("")
//       .Value("Detail", &TLogSettings::FDebugInfo, "DebugInfo", "False")
//       .Build();
template <typename T>
class TIniFields {
public:
  explicit TIniFields(const QString& className, const TIniClassDecl* parent = &TIniPersist::BaseDeclaration()) {
    FDecl.ClassName = className;
    FDecl.Parent = parent;
  }

  // IniClassAttribute: fields without a key of their own go to this section.
  TIniFields& ClassSection(const QString& section) {
    FDecl.ClassSection = section;
    return *this;
  }
  // A property on the class route, stored under its own name.
  template <typename V>
  TIniFields& Property(const QString& name, V T::*member) {
    FDecl.Fields.push_back(memberField<V>(name, member));
    return *this;
  }
  // A property with IniValueAttribute: stored under key in the object's Section.
  template <typename V>
  TIniFields& Value(const QString& name, V T::*member, const QString& key, const QString& defaultValue) {
    FDecl.Fields.push_back(memberField<V>(name, member));
    return Key(key, defaultValue);
  }
  // A property read and written through a getter and a setter (on the class route
  // unless Key follows).
  template <typename V>
  TIniFields& Accessor(const QString& name, std::function<V(const T&)> getter,
                       std::function<void(T&, const V&)> setter) {
    TIniFieldDecl field;
    field.PropertyName = name;
    field.Kind = kindOf<V>();
    field.EnumNames = namesOf<V>();
    field.Get = [getter](const TBaseCustomConfigSettings& o) { return toVariant<V>(getter(static_cast<const T&>(o))); };
    field.Set = [setter](TBaseCustomConfigSettings& o, const QVariant& v) {
      setter(static_cast<T&>(o), fromVariant<V>(v));
    };
    FDecl.Fields.push_back(field);
    return *this;
  }
  // IniValueAttribute on the last field: stored under key in the object's Section.
  TIniFields& Key(const QString& key, const QString& defaultValue) {
    FDecl.Fields.back().HasValueAttribute = true;
    FDecl.Fields.back().Key = key;
    FDecl.Fields.back().ValueDefault = defaultValue;
    return *this;
  }
  // A plain field with IniValueAttribute: loaded even when its text is empty.
  template <typename V>
  TIniFields& Field(V T::*member, const QString& key, const QString& defaultValue) {
    Value(key, member, key, defaultValue);
    FDecl.Fields.back().IsPlainField = true;
    return *this;
  }
  // A read-only property computed by a getter (on the class route unless ignored).
  template <typename V>
  TIniFields& ReadOnlyProperty(const QString& name, std::function<V(const T&)> getter) {
    TIniFieldDecl field;
    field.PropertyName = name;
    field.Kind = kindOf<V>();
    field.EnumNames = namesOf<V>();
    field.Writable = false;
    field.Get = [getter](const TBaseCustomConfigSettings& o) { return toVariant<V>(getter(static_cast<const T&>(o))); };
    FDecl.Fields.push_back(field);
    return *this;
  }
  // A set of enumeration values kept as a bit mask (bit n = member n).
  TIniFields& SetProperty(const QString& name, unsigned T::*member, const QStringList& memberNames) {
    FDecl.Fields.push_back(memberField<unsigned>(name, member));
    FDecl.Fields.back().Kind = TIniValueKind::Set;
    FDecl.Fields.back().EnumNames = memberNames;
    return *this;
  }
  // IniDefaultAttribute on the last field.
  TIniFields& Default(const QString& defaultValue) {
    FDecl.Fields.back().ClassDefault = defaultValue;
    return *this;
  }
  // IniIgnoreAttribute on the last field.
  TIniFields& Ignore() {
    FDecl.Fields.back().Ignore = true;
    return *this;
  }
  TIniClassDecl Build() const { return FDecl; }

private:
  template <typename V>
  static constexpr TIniValueKind kindOf() {
    if constexpr (std::is_same_v<V, QString>)
      return TIniValueKind::Text;
    else if constexpr (std::is_same_v<V, QChar>)
      return TIniValueKind::Char;
    else if constexpr (std::is_same_v<V, bool>)
      return TIniValueKind::Boolean;
    else if constexpr (std::is_same_v<V, int>)
      return TIniValueKind::Integer;
    else if constexpr (std::is_same_v<V, double>)
      return TIniValueKind::Float;
    else if constexpr (std::is_same_v<V, unsigned>)
      return TIniValueKind::Set;
    else if constexpr (std::is_enum_v<V>)
      return TIniValueKind::Enumeration;
    else
      return TIniValueKind::Unsupported;
  }
  template <typename V>
  static QStringList namesOf() {
    if constexpr (std::is_enum_v<V>)
      return TIniEnumNames<V>::names();
    else
      return {};
  }
  template <typename V>
  static QVariant toVariant(const V& value) {
    if constexpr (std::is_enum_v<V>)
      return QVariant(static_cast<int>(value));
    else if constexpr (kindOf<V>() == TIniValueKind::Unsupported)
      return QVariant();
    else
      return QVariant::fromValue(value);
  }
  template <typename V>
  static V fromVariant(const QVariant& value) {
    if constexpr (std::is_enum_v<V>)
      return static_cast<V>(value.toInt());
    else if constexpr (kindOf<V>() == TIniValueKind::Unsupported)
      return V{};
    else
      return value.value<V>();
  }
  template <typename V>
  static TIniFieldDecl memberField(const QString& name, V T::*member) {
    TIniFieldDecl field;
    field.PropertyName = name;
    field.Kind = kindOf<V>();
    field.EnumNames = namesOf<V>();
    field.Get = [member](const TBaseCustomConfigSettings& o) { return toVariant<V>(static_cast<const T&>(o).*member); };
    field.Set = [member](TBaseCustomConfigSettings& o, const QVariant& v) {
      static_cast<T&>(o).*member = fromVariant<V>(v);
    };
    return field;
  }

  TIniClassDecl FDecl;
};
