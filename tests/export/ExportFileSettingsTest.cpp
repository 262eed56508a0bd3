// Export file settings and the text format: INI keys and defaults, derived characters,
// file names, and the last-export time across time zones.
#include "export/uFileExportSettings.h"
#include "export/uTextFileFormatSettings.h"
#include "framework/uIniFile.h"
#include "tests/support/TestSupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>

namespace {

// Switches the process's local time zone for the lifetime of the object.
class TZone {
public:
  // FHad is kept apart from FOld because qgetenv gives the same empty value for an unset TZ as for
  // an empty one. The destructor restores the old value or unsets TZ, and calls tzset so local
  // time follows.
  explicit TZone(const char* zone) : FOld(qgetenv("TZ")), FHad(qEnvironmentVariableIsSet("TZ")) { Set(zone); }
  ~TZone() {
    if (FHad)
      Set(FOld.constData());
    else {
      qunsetenv("TZ");
      ::tzset();
    }
  }

private:
  static void Set(const char* zone) {
    qputenv("TZ", zone);
    ::tzset();
  }
  QByteArray FOld;
  bool FHad;
};

class ExportSettingsTest : public ::testing::Test {
protected:
  QTemporaryDir FDir;
  // FDir is declared first, so it already exists when FFile takes its path; swapping the two
  // members would break this.
  QString FFile = FDir.filePath(QStringLiteral("Quayhost.ini"));
  // Builds settings for a section, points them at the test file and loads them. An empty section
  // keeps the class's own default, which is "TextFileFormat" or "FileExport".
  template <typename T>
  T Loaded(const QString& section = QString()) {
    T settings(section);
    settings.SetConfigFilename(FFile);
    settings.Load();
    return settings;
  }
  void Put(const char* section, const char* key, const QString& value) {
    TIniFile(FFile).WriteString(section, key, value);
  }
};

TEST_F(ExportSettingsTest, TextFormatDefaultsAndDerivedCharacters) {
  // With no file yet, the defaults are a tab separator, a double-quote delimiter, no header row
  // and no UTF-8.
  const auto defaults = Loaded<TTextFileFormatSettings>();
  EXPECT_EQ(defaults.GetSection(), "TextFileFormat");
  EXPECT_EQ(defaults.SeparatorChar(), QChar('\t'));
  EXPECT_EQ(defaults.QuoteChar(), QChar('"'));
  EXPECT_FALSE(defaults.FirstRowFieldNames());
  EXPECT_FALSE(defaults.IsUtf8());

  struct Case {
    const char* Name;
    const char* Separator;
    const char* Delimiter;
    QChar SeparatorChar;
    QChar QuoteChar;
  };
  // "tab" in any case gives a tab. Otherwise the first character is taken, so ";;" gives ';' and
  // "'x" gives '\''.
  const Case cases[] = {
      {"tab lower", "tab", "'", '\t', '\''},
      {"tab mixed", "Tab", "\"", '\t', '"'},
      {"tab upper", "TAB", "\"", '\t', '"'},
      {"two semicolons keep one", ";;", "'x", ';', '\''},
      {"quoted pair read as empty keeps the default", ",", "''", ',', '"'},
      {"comma", ",", "|", ',', '|'},
      // An empty value leaves the constructor's tab rather than a file without separators.
      {"empty separator keeps the tab", "", "x", '\t', 'x'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Put("TextFileFormat", "FieldSeparator", c.Separator);
    Put("TextFileFormat", "StringDelimiter", c.Delimiter);
    const auto s = Loaded<TTextFileFormatSettings>();
    EXPECT_EQ(s.SeparatorChar(), c.SeparatorChar);
    EXPECT_EQ(s.QuoteChar(), c.QuoteChar);
  }
  // Set directly, an empty delimiter gives a space as the quote character, whereas an empty value
  // loaded from the file keeps the double quote.
  TTextFileFormatSettings s;
  s.SetStringDelimiter(QString());
  EXPECT_EQ(s.QuoteChar(), QChar(' '));
  // The header key is spelled FirstRowFieldName and takes "True"; an Encoding of "utf-8" turns
  // IsUtf8 on.
  Put("TextFileFormat", "FirstRowFieldName", "True");
  Put("TextFileFormat", "Encoding", "utf-8");
  const auto withHeader = Loaded<TTextFileFormatSettings>();
  EXPECT_TRUE(withHeader.FirstRowFieldNames());
  EXPECT_TRUE(withHeader.IsUtf8());
}

TEST_F(ExportSettingsTest, FileExportKeysAndDefaults) {
  // A named section defaults to purging archives after 30 days and to a timestamp pattern in which
  // mm is the month and nn the minutes.
  auto s = Loaded<TFileExportSettings>(QStringLiteral("CustomerFileExport"));
  EXPECT_EQ(s.PurgeAfterDays, 30);
  EXPECT_EQ(s.TimeStampFormat, "yyyy-mm-dd_hhnnss");
  EXPECT_TRUE(s.ShowLastExported);
  EXPECT_EQ(s.LastExported, 0);  // no value: the first run takes every record
  s.SetExtensionName(QStringLiteral("csv"));
  s.PurgeAfterDays = 7;
  s.Save();
  TIniFile ini(FFile);
  // Save writes the extension with its dot, numbers as text, a zero last-export time as empty and
  // booleans as "True" or "False".
  EXPECT_EQ(ini.ReadString("CustomerFileExport", "Extension", "?"), ".csv");
  EXPECT_EQ(ini.ReadString("CustomerFileExport", "PurgeArchiveAfterDays", "?"), "7");
  EXPECT_EQ(ini.ReadString("CustomerFileExport", "LastExportDateTime", "?"), "");
  EXPECT_EQ(ini.ReadString("CustomerFileExport", "ShowLastExportedDT", "?"), "True");
  EXPECT_EQ(ini.ReadString("CustomerFileExport", "UploadAfter", "?"), "False");
  EXPECT_EQ(Loaded<TFileExportSettings>().GetSection(), "FileExport");
}

TEST_F(ExportSettingsTest, ExtensionAndFullFilename) {
  struct Case {
    const char* Given;
    const char* Stored;
  };
  // A dot is added only when it is missing, and case is kept; an empty extension stores "." alone.
  const Case cases[] = {{"csv", ".csv"}, {".CSV", ".CSV"}, {".txt", ".txt"}, {"", "."}};
  TFileExportSettings s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Given);
    s.SetExtensionName(c.Given);
    EXPECT_EQ(s.ExtensionName(), c.Stored);
  }
  s.ExportPath = FDir.path();
  s.BaseFilename = QStringLiteral("customers");
  s.SetExtensionName(QStringLiteral(".csv"));
  EXPECT_EQ(s.FullFilename(), FDir.filePath("customers.csv"));
  s.AppendTimeStamp = true;
  const QString name = QFileInfo(s.FullFilename()).fileName();
  // With AppendTimeStamp on, an underscore and the formatted time go before the extension, so
  // yyyy-mm-dd_hhnnss becomes 4-2-2 digits, an underscore and six digits.
  EXPECT_TRUE(QRegularExpression("^customers_\\d{4}-\\d\\d-\\d\\d_\\d{6}\\.csv$").match(name).hasMatch())
      << name.toStdString();

  // The program's clock run a day ahead, as the end-to-end tests run it for a new name.
  s.TimeStampFormat = QStringLiteral("yyyymmdd");
  // The date is read both before and after the call, so a run that crosses midnight still matches.
  // The 86400-second offset moves the clock one day and is unset straight away.
  const QDate before = QDate::currentDate();
  qputenv("QUAYHOST_CLOCK_OFFSET", "86400");
  const QString ahead = QFileInfo(s.FullFilename()).fileName();
  qunsetenv("QUAYHOST_CLOCK_OFFSET");
  const QStringList tomorrow = {"customers_" + before.addDays(1).toString("yyyyMMdd") + ".csv",
                                "customers_" + QDate::currentDate().addDays(1).toString("yyyyMMdd") + ".csv"};
  EXPECT_TRUE(tomorrow.contains(ahead)) << ahead.toStdString();
}

// Local time is written with milliseconds and a numeric offset, "+00:00" even for UTC, and the
// half-hour zones show as +05:30 and -03:30. Saving and reloading gives back the same moment.
TEST_F(ExportSettingsTest, LastExportTextAcrossTimeZones) {
  struct Case {
    const char* Zone;
    const char* Expected;
  };
  // 5 March 2024 14:07:09.123 local time in each zone.
  const Case cases[] = {
      {"UTC", "2024-03-05T14:07:09.123+00:00"},          {"America/New_York", "2024-03-05T14:07:09.123-05:00"},
      {"Asia/Kolkata", "2024-03-05T14:07:09.123+05:30"}, {"America/St_Johns", "2024-03-05T14:07:09.123-03:30"},
      {"Europe/Paris", "2024-03-05T14:07:09.123+01:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Zone);
    // The zone is declared inside the loop body, so each one is undone before the next case sets
    // its own.
    TZone zone(c.Zone);
    TFileExportSettings s(QStringLiteral("SalesFileExport"));
    s.SetConfigFilename(FFile);
    s.LastExported = DateTime::FromQDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123), Qt::LocalTime));
    EXPECT_EQ(s.LastExportedDTStr().toStdString(), c.Expected);
    s.Save();
    const auto back = Loaded<TFileExportSettings>(QStringLiteral("SalesFileExport"));
    EXPECT_EQ(DateTime::ToQDateTime(back.LastExported), DateTime::ToQDateTime(s.LastExported));
  }
  TZone paris("Europe/Paris");
  TFileExportSettings summer;
  summer.LastExported = DateTime::FromQDateTime(QDateTime(QDate(2024, 7, 1), QTime(8, 0), Qt::LocalTime));
  EXPECT_EQ(summer.LastExportedDTStr(), "2024-07-01T08:00:00.000+02:00");  // daylight saving
  // A time written in another zone reads back as the same moment in local time.
  summer.SetLastExportedDTStr(QStringLiteral("2024-07-01T12:00:00.000+05:30"));
  EXPECT_EQ(DateTime::ToQDateTime(summer.LastExported).time(), QTime(8, 30));
}

// Unreadable text loads as now minus 60 days, within 0.001 of a day (about 86 seconds). An empty
// value still gives 0, so every record is taken.
TEST_F(ExportSettingsTest, UnreadableLastExportIsSixtyDaysAgo) {
  Put("CustomerFileExport", "LastExportDateTime", "not a date");
  const auto s = Loaded<TFileExportSettings>(QStringLiteral("CustomerFileExport"));
  EXPECT_NEAR(s.LastExported, DateTime::Now() - 60, 0.001);
  Put("CustomerFileExport", "LastExportDateTime", "");
  EXPECT_EQ(Loaded<TFileExportSettings>(QStringLiteral("CustomerFileExport")).LastExported, 0);
}

// In these patterns mm is the month and nn the minutes, and other characters pass through
// unchanged. History text reads back to the same value and gives no value for "yesterday".
TEST(DateTimeFormatTest, PatternTokens) {
  const TDateTime moment = DateTime::FromQDateTime(QDateTime(QDate(2024, 2, 1), QTime(9, 5, 3), Qt::LocalTime));
  EXPECT_EQ(DateTime::Format("yyyy-mm-dd_hhnnss", moment), "2024-02-01_090503");
  EXPECT_EQ(DateTime::Format("_yyyymmdd_hhnnss", moment), "_20240201_090503");
  EXPECT_EQ(DateTime::Format("dd/mm/yyyy x", moment), "01/02/2024 x");
  EXPECT_EQ(DateTime::ToHistoryText(moment), "2024-02-01 09:05:03");
  EXPECT_EQ(*DateTime::FromHistoryText("2024-02-01 09:05:03"), moment);
  EXPECT_FALSE(DateTime::FromHistoryText("yesterday").has_value());
}

}  // namespace
