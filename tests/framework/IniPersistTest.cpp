// The declared-field engine: routes, defaults, conversions and failure rules, checked
// against real INI files.
#include "framework/uConfigIniPersist.h"
#include "framework/uExceptions.h"
#include "framework/uIniFile.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QTemporaryDir>

namespace {

// The names list in the TIniEnumNames specialization below follows the order of these enumerators,
// so each value is written as its own name: clBlue saves as "clBlue", and "CLGREEN" loads as
// clGreen.
enum TColour { clRed, clGreen, clBlue };

}  // namespace

// The specialization is written outside the anonymous namespace because an explicit specialization
// has to be declared in the namespace of its primary template.
template <>
struct TIniEnumNames<TColour> {
  static QStringList names() { return {"clRed", "clGreen", "clBlue"}; }
};

namespace {

// Both routes: two keyed values in the object's Section, the rest in class section "Both".
class TBothRoutes : public TIniPersistConfigSettings {
public:
  // An empty argument falls back to "Keyed", so the keyed values of a default object go to
  // [Keyed]. ValidateConfigMessages later clears the section with SetSection to reach the
  // missing-section error.
  explicit TBothRoutes(const QString& section = {})
      : TIniPersistConfigSettings(section.isEmpty() ? QStringLiteral("Keyed") : section) {}
  // These initialisers are the constructor values. With no file, Note and Secret keep them, while
  // entries with a declared default (Name "dflt", Flag "True", Enabled "True", Count "10",
  // PlainKey empty) replace them.
  QString FName = QStringLiteral("ctor");
  bool FFlag = false;
  bool FEnabled = false;
  int FCount = 4;
  QString FNote = QStringLiteral("note");
  QString FSecret = QStringLiteral("hidden");
  TColour FColour = clRed;
  QChar FLetter = QLatin1Char('a');
  // FDays is a bit set over the names given to SetProperty: dMon is bit 0, dTue bit 1 and dWed bit
  // 2. So 0b101 saves as "[dMon,dWed]", and loading "dTue, dWed" gives 0b110.
  unsigned FDays = 0;
  QString FPlain = QStringLiteral("plain");

  const TIniClassDecl& IniDeclaration() const override {
    // The function-local static is built on the first call and shared by every instance. Value and
    // Field entries use the object's Section with their given key, and Property entries use class
    // section "Both" under the property name. Default and Ignore act on the Property just before
    // them.
    static const TIniClassDecl decl =
        TIniFields<TBothRoutes>(QStringLiteral("TBothRoutes"))
            .ClassSection(QStringLiteral("Both"))
            .Value(QStringLiteral("Name"), &TBothRoutes::FName, QStringLiteral("UserName"), QStringLiteral("dflt"))
            .Value(QStringLiteral("Flag"), &TBothRoutes::FFlag, QStringLiteral("Flag"), QStringLiteral("True"))
            .Property(QStringLiteral("Enabled"), &TBothRoutes::FEnabled)
            .Default(QStringLiteral("True"))
            .Property(QStringLiteral("Count"), &TBothRoutes::FCount)
            .Default(QStringLiteral("10"))
            .Property(QStringLiteral("Note"), &TBothRoutes::FNote)
            .Property(QStringLiteral("Secret"), &TBothRoutes::FSecret)
            .Ignore()
            .Property(QStringLiteral("Colour"), &TBothRoutes::FColour)
            .Property(QStringLiteral("Letter"), &TBothRoutes::FLetter)
            .SetProperty(QStringLiteral("Days"), &TBothRoutes::FDays, {"dMon", "dTue", "dWed"})
            .ReadOnlyProperty<QString>(QStringLiteral("Derived"), [](const TBothRoutes& o) { return o.FName + "!"; })
            .Field(&TBothRoutes::FPlain, QStringLiteral("PlainKey"), QString())
            .Build();
    return decl;
  }
};

// A derived class without a class mark of its own: the class route is off for it.
class TDerivedNoMark : public TBothRoutes {
public:
  QString FExtra = QStringLiteral("extra");
  const TIniClassDecl& IniDeclaration() const override {
    // A temporary TBothRoutes is made only to copy its declaration, which becomes the parent of
    // the derived one.
    static const TIniClassDecl base = TBothRoutes().IniDeclaration();
    // No ClassSection is given here. The tests show that inherited keyed values still load, but
    // class-route properties are neither read nor written, whether inherited (Note) or new
    // (Extra).
    static const TIniClassDecl decl = TIniFields<TDerivedNoMark>(QStringLiteral("TDerivedNoMark"), &base)
                                          .Property(QStringLiteral("Extra"), &TDerivedNoMark::FExtra)
                                          .Build();
    return decl;
  }
};

// The QDateTime field sits between two supported ones, so the tests can see what is handled before
// it and what is cut off after it.
class TUnsupported : public TIniPersistConfigSettings {
public:
  TUnsupported() : TIniPersistConfigSettings(QStringLiteral("U")) {}
  QString FFirst = QStringLiteral("one");
  QDateTime FWhen;
  QString FLast = QStringLiteral("last");
  const TIniClassDecl& IniDeclaration() const override {
    static const TIniClassDecl decl =
        TIniFields<TUnsupported>(QStringLiteral("TUnsupported"))
            .Value(QStringLiteral("First"), &TUnsupported::FFirst, QStringLiteral("First"), QString())
            .Value(QStringLiteral("When"), &TUnsupported::FWhen, QStringLiteral("When"), QString())
            .Value(QStringLiteral("Last"), &TUnsupported::FLast, QStringLiteral("Last"), QString())
            .Build();
    return decl;
  }
};

// FFile is initialised from FDir, which is safe because members initialise in declaration order
// and FDir is declared first. Every test gets a new empty temporary folder.
class IniPersistTest : public ::testing::Test {
protected:
  QTemporaryDir FDir;
  QString FFile = FDir.filePath(QStringLiteral("Quayhost.ini"));
  template <typename T>
  void Prepare(T& settings) {
    settings.SetAppDataPath(FDir.path());
    settings.SetConfigFilename(FFile);
  }
  // "<missing>" is returned when the key is absent, so an absent key can be told apart from an
  // empty value.
  QString Read(const char* section, const char* key) {
    return TIniFile(FFile).ReadString(section, key, QStringLiteral("<missing>"));
  }
};

TEST_F(IniPersistTest, NoFileGivesDeclaredDefaultsOrConstructorValues) {
  TBothRoutes s;
  Prepare(s);
  s.Load();
  EXPECT_EQ(s.FName, "dflt");
  EXPECT_TRUE(s.FFlag);
  EXPECT_TRUE(s.FEnabled);
  EXPECT_EQ(s.FCount, 10);
  EXPECT_EQ(s.FNote, "note");  // class route without a default keeps the constructor value
  EXPECT_EQ(s.FSecret, "hidden");
  EXPECT_EQ(s.FPlain, "");  // a plain field takes even the empty default
  // Loading with no file does not create one; only Save does.
  EXPECT_FALSE(QFile::exists(FFile));
  s.Save();
  EXPECT_TRUE(QFile::exists(FFile));
}

TEST_F(IniPersistTest, SaveWritesBothRoutesAndSkipsIgnored) {
  TBothRoutes s;
  Prepare(s);
  s.FColour = clBlue;
  s.FDays = 0b101;
  s.Save();
  EXPECT_EQ(Read("Keyed", "UserName"), "ctor");
  // Save writes the current value, not the declared default: FFlag is false although its default
  // is "True".
  EXPECT_EQ(Read("Keyed", "Flag"), "False");
  EXPECT_EQ(Read("Both", "Enabled"), "False");
  // This is 4, the constructor value, and not the declared default 10, because Save never applies
  // defaults.
  EXPECT_EQ(Read("Both", "Count"), "4");
  EXPECT_EQ(Read("Both", "Note"), "note");
  EXPECT_EQ(Read("Both", "Secret"), "<missing>");
  EXPECT_EQ(Read("Both", "Colour"), "clBlue");
  EXPECT_EQ(Read("Both", "Letter"), "a");
  EXPECT_EQ(Read("Both", "Days"), "[dMon,dWed]");
  EXPECT_EQ(Read("Both", "Derived"), "ctor!");  // read-only properties are written too
  EXPECT_EQ(Read("Keyed", "PlainKey"), "plain");
  EXPECT_EQ(Read("Both", "AppDataPath"), "<missing>");  // base properties never persisted
  EXPECT_EQ(Read("Both", "Name"), "<missing>");         // keyed fields stay off the class route
}

// Each case writes one key into a new file and then checks a freshly loaded object.
struct LoadCase {
  const char* Name;
  const char* Section;
  const char* Key;
  const char* Text;
  std::function<void(const TBothRoutes&)> Check;
};

TEST_F(IniPersistTest, LoadConversions) {
  // The failures differ by kind. An unknown Boolean name or empty text keeps the current value,
  // while unparsable integer text gives 0.
  const LoadCase cases[] = {
      {"empty Boolean keeps the constructor value", "Keyed", "Flag", "",
       [](const TBothRoutes& s) { EXPECT_FALSE(s.FFlag); }},
      {"Boolean lower case", "Both", "Enabled", "true", [](const TBothRoutes& s) { EXPECT_TRUE(s.FEnabled); }},
      {"Boolean upper case", "Both", "Enabled", "TRUE", [](const TBothRoutes& s) { EXPECT_TRUE(s.FEnabled); }},
      {"Boolean False", "Both", "Enabled", "False", [](const TBothRoutes& s) { EXPECT_FALSE(s.FEnabled); }},
      {"Boolean unknown name keeps the value", "Both", "Enabled", "yes",
       [](const TBothRoutes& s) { EXPECT_FALSE(s.FEnabled); }},
      {"integer 12", "Both", "Count", "12", [](const TBothRoutes& s) { EXPECT_EQ(s.FCount, 12); }},
      {"integer abc gives 0", "Both", "Count", "abc", [](const TBothRoutes& s) { EXPECT_EQ(s.FCount, 0); }},
      {"negative integer", "Both", "Count", "-3", [](const TBothRoutes& s) { EXPECT_EQ(s.FCount, -3); }},
      {"enumeration any case", "Both", "Colour", "CLGREEN",
       [](const TBothRoutes& s) { EXPECT_EQ(s.FColour, clGreen); }},
      {"set without brackets", "Both", "Days", "dTue, dWed", [](const TBothRoutes& s) { EXPECT_EQ(s.FDays, 0b110u); }},
      {"character from longer text", "Both", "Letter", "xyz",
       [](const TBothRoutes& s) { EXPECT_EQ(s.FLetter, QChar('x')); }},
      {"empty keyed text keeps the value", "Keyed", "UserName", "",
       [](const TBothRoutes& s) { EXPECT_EQ(s.FName, "ctor"); }},
      {"ignored property not read", "Both", "Secret", "changed",
       [](const TBothRoutes& s) { EXPECT_EQ(s.FSecret, "hidden"); }},
      {"section letter case", "BOTH", "note", "mixed", [](const TBothRoutes& s) { EXPECT_EQ(s.FNote, "mixed"); }},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The file is removed each time so that only the case's key is present. A new object each time
    // makes the constructor values the baseline.
    QFile::remove(FFile);
    TIniFile(FFile).WriteString(c.Section, c.Key, c.Text);
    TBothRoutes s;
    Prepare(s);
    s.Load();
    c.Check(s);
  }
}

TEST_F(IniPersistTest, ClassMarkIsTakenFromTheMostDerivedClassOnly) {
  TIniFile(FFile).WriteString("Both", "Note", "from file");
  TDerivedNoMark s;
  Prepare(s);
  s.Load();
  // The value written to [Both] is ignored because the most derived class declares no class
  // section.
  EXPECT_EQ(s.FNote, "note");
  EXPECT_EQ(s.FName, "dflt");  // keyed values still load
  s.Save();
  EXPECT_EQ(Read("Both", "Extra"), "<missing>");
}

TEST_F(IniPersistTest, ValidateConfigMessages) {
  // Prepare is not called, so no file name is set and Load must throw.
  TBothRoutes s;
  try {
    s.Load();
    FAIL() << "Load without a file name must fail";
  } catch (const EProgrammingError& e) {
    EXPECT_EQ(e.Message(), "Load: Did not set configuration filename: TBothRoutes");
  }
  s.SetConfigFilename(FFile);
  s.SetSection(QString());
  try {
    s.Save();
    FAIL() << "Save without a section must fail";
  } catch (const EProgrammingError& e) {
    EXPECT_EQ(e.Message(), "Save: Did not set configuration Section name: TBothRoutes");
  }
  // Neither failing call created the file.
  EXPECT_FALSE(QFile::exists(FFile));
}

TEST_F(IniPersistTest, UnsupportedKinds) {
  TUnsupported s;
  Prepare(s);
  s.Save();  // stops quietly at "When"
  EXPECT_EQ(Read("U", "First"), "one");
  // Saving stopped at "When", so "Last" was never written.
  EXPECT_EQ(Read("U", "Last"), "<missing>");

  // Text for the unsupported kind is what makes Load throw. Saving the same kind only stopped
  // without an error.
  TIniFile(FFile).WriteString("U", "When", "2024-01-01");
  TIniFile(FFile).WriteString("U", "First", "new");
  TUnsupported loaded;
  Prepare(loaded);
  try {
    loaded.Load();
    FAIL() << "an unsupported kind with text must fail";
  } catch (const EIniPersist& e) {
    EXPECT_EQ(e.Message(), "SetValue - Type not supported");
  }
  EXPECT_EQ(loaded.FFirst, "new");  // handled before the failure
}

TEST_F(IniPersistTest, SaveIntoMissingFolderIsSwallowed) {
  TBothRoutes s;
  // The file name points into a folder that does not exist. Save must swallow the write failure
  // rather than throw.
  s.SetConfigFilename(FDir.filePath(QStringLiteral("missing/Quayhost.ini")));
  EXPECT_NO_THROW(s.Save());
}

}  // namespace
