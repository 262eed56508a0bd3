// TRPro9DBSettings against real INI files: defaults, the fixed readings, what Save writes
// (and what it never writes), and the administrator-only keys.
#include "framework/uExceptions.h"
#include "framework/uIniFile.h"
#include "rpro9/uRPro9DBSettings.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

const QString kSection = QStringLiteral("RetailPro9DB");

// Each test gets its own temporary folder, so the file Ini() names is missing until Write creates
// it; Loaded() points a fresh settings object at that file and loads it.
class RPro9DBSettingsTest : public ::testing::Test {
protected:
  QString Ini() const { return FDir.filePath(QStringLiteral("quayhost.ini")); }
  void Write(const QByteArray& text) { TestSupport::writeFile(Ini(), text); }
  // The file name has to be set before Load (see LoadAndSaveNeedTheFileName), and a fresh object
  // per call means each call reads the file as it stands at that moment.
  TRPro9DBSettings Loaded() {
    TRPro9DBSettings settings;
    settings.SetConfigFilename(Ini());
    settings.Load();
    return settings;
  }
  QTemporaryDir FDir;
};

// With no file, Load keeps every default. Save then stores OracelHost as "localhost" and
// OracleLocal as "1", while OracleHost() answers "RPROODS", so the stored host and the reading
// differ.
TEST_F(RPro9DBSettingsTest, NoFileGivesDefaultsAndSaveWritesTheStoredHost) {
  TRPro9DBSettings settings = Loaded();
  EXPECT_EQ(settings.GetSection(), kSection);
  EXPECT_EQ(settings.OraclePort(), 1521);
  EXPECT_EQ(settings.SBSNum(), 1);
  EXPECT_EQ(settings.StoreNum(), 1);
  EXPECT_FALSE(settings.ECMProcessIn());
  EXPECT_TRUE(settings.ShowECMGroup());
  EXPECT_EQ(settings.ECMAppPath(), QString());
  EXPECT_EQ(settings.ECMPassword(), QString());
  EXPECT_EQ(settings.OracleHost(), QStringLiteral("RPROODS"));
  EXPECT_TRUE(settings.OracleIsLocal());
  EXPECT_EQ(settings.OracleUsername(), QStringLiteral("ibtbhlixbe"));
  EXPECT_EQ(settings.OraclePassword(), QStringLiteral("kestil"));
  EXPECT_EQ(settings.Driver(), QStringLiteral("Oracle"));

  // The file does not exist before this call, so the whole section below comes from Save.
  settings.Save();
  const TIniFile ini(Ini());
  EXPECT_EQ(ini.ReadString(kSection, QStringLiteral("OracelHost"), QStringLiteral("?")), QStringLiteral("localhost"));
  EXPECT_EQ(ini.ReadString(kSection, QStringLiteral("OracleLocal"), QStringLiteral("?")), QStringLiteral("1"));
  // Save writes exactly these keys, in this order.
  EXPECT_EQ(ini.ReadSection(kSection),
            QStringList({"OracleLocal", "OracelHost", "OraclePort", "SBSNum", "StoreNum", "ECMProcessIn", "ECMAppPath",
                         "ECMImportPath", "ECMArchivePath", "ECMUsername", "ECMPassword", "ECMStationID"}));
}

// A stored OracleLocal=0 and a stored host are kept and written back by Save, but OracleIsLocal()
// and OracleHost() keep their fixed answers. ShowECMSettings=0 is read into ShowECMGroup() and
// still sits in the file after Save, although it is not among the keys Save writes.
TEST_F(RPro9DBSettingsTest, StoredHostAndLocalPassThroughWhileReadingsStayFixed) {
  Write("[RetailPro9DB]\r\nOracleLocal=0\r\nOracelHost=dbserver.example.com\r\nShowECMSettings=0\r\n");
  TRPro9DBSettings settings = Loaded();
  EXPECT_TRUE(settings.OracleIsLocal());
  EXPECT_EQ(settings.OracleHost(), QStringLiteral("RPROODS"));
  EXPECT_FALSE(settings.ShowECMGroup());
  // A setter changes what Save writes, not what the getter returns: "other" still reads back as
  // "RPROODS".
  settings.SetOracleHost(QStringLiteral("other"));
  EXPECT_EQ(settings.OracleHost(), QStringLiteral("RPROODS"));
  // The stored host is set back to the value in the file, so the checks below show Save writing
  // the host it was given.
  settings.SetOracleHost(QStringLiteral("dbserver.example.com"));
  settings.Save();
  const TIniFile ini(Ini());
  EXPECT_EQ(ini.ReadString(kSection, QStringLiteral("OracleLocal"), QString()), QStringLiteral("0"));
  EXPECT_EQ(ini.ReadString(kSection, QStringLiteral("OracelHost"), QString()), QStringLiteral("dbserver.example.com"));
  EXPECT_EQ(ini.ReadString(kSection, QStringLiteral("ShowECMSettings"), QString()), QStringLiteral("0"));
}

// Keys an administrator sets by hand: read, used, and never rewritten by Save.
TEST_F(RPro9DBSettingsTest, AdministratorKeysAreReadAndKeptButNeverWritten) {
  // These keys are read only from the file. Changing them in memory must never reach it.
  Write(
      "[RetailPro9DB]\r\nOracleUsername=reporter\r\nOraclePassword=S3cret\r\nDriver=SQLite\r\n"
      "Database=/data/store.db\r\nConnectTimeout=3\r\nQueryTimeout=90\r\n");
  TRPro9DBSettings settings = Loaded();
  EXPECT_EQ(settings.OracleUsername(), QStringLiteral("reporter"));
  EXPECT_EQ(settings.OraclePassword(), QStringLiteral("S3cret"));
  EXPECT_EQ(settings.Driver(), QStringLiteral("SQLite"));
  EXPECT_EQ(settings.Database(), QStringLiteral("/data/store.db"));
  EXPECT_EQ(settings.ConnectTimeout(), 3);
  EXPECT_EQ(settings.QueryTimeout(), 90);
  // Both of these changes stay in memory only. Save leaves the hand-written lines as they were.
  settings.SetOraclePassword(QStringLiteral("changed"));
  settings.SetDriver(QStringLiteral("ODBC"));
  settings.Save();
  const QByteArray file = TestSupport::readFile(Ini());
  EXPECT_TRUE(file.contains("OraclePassword=S3cret")) << file.constData();
  EXPECT_FALSE(file.contains("changed")) << file.constData();
  EXPECT_TRUE(file.contains("Driver=SQLite")) << file.constData();
  // A single OraclePassword line shows that Save neither appends a second copy nor rewrites the
  // first.
  EXPECT_EQ(file.count("OraclePassword"), 1);
}

// Each case writes one key line. A value that does not parse falls back to the key's default (1
// for the SBS and store numbers, 1521 for the port). ECM Booleans are read as numbers, so "True"
// is false and any non-zero number, such as 7, is true.
TEST_F(RPro9DBSettingsTest, ValuesThatDoNotParseReadAsTheirDefaults) {
  struct Case {
    const char* Name;
    QByteArray Line;
    std::function<bool(const TRPro9DBSettings&)> Check;
  };
  const Case cases[] = {
      {"text SBS number", "SBSNum=main", [](const TRPro9DBSettings& s) { return s.SBSNum() == 1; }},
      {"text port", "OraclePort=default", [](const TRPro9DBSettings& s) { return s.OraclePort() == 1521; }},
      {"True as an ECM Boolean", "ECMProcessIn=True", [](const TRPro9DBSettings& s) { return !s.ECMProcessIn(); }},
      {"any non-zero is true", "ECMProcessIn=7", [](const TRPro9DBSettings& s) { return s.ECMProcessIn(); }},
      {"empty store number", "StoreNum=", [](const TRPro9DBSettings& s) { return s.StoreNum() == 1; }},
      {"SBS number 3", "SBSNum=3", [](const TRPro9DBSettings& s) { return s.SBSNum() == 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Write replaces the whole file on every round, so no key from an earlier case carries into
    // the next.
    Write("[RetailPro9DB]\r\n" + c.Line + "\r\n");
    EXPECT_TRUE(c.Check(Loaded()));
  }
}

// With no file name set, Load and Save each throw EProgrammingError. The message starts with the
// operation's name and then gives the same text the connection test receives as its load error.
TEST_F(RPro9DBSettingsTest, LoadAndSaveNeedTheFileName) {
  TRPro9DBSettings settings;
  for (const auto& [operation, call] : std::vector<std::pair<QString, std::function<void()>>>{
           {QStringLiteral("Load"), [&] { settings.Load(); }}, {QStringLiteral("Save"), [&] { settings.Save(); }}}) {
    SCOPED_TRACE(operation.toStdString());
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const EProgrammingError& e) {
      EXPECT_EQ(e.Message(), operation + QStringLiteral(": Did not set configuration filename: TRPro9DBSettings"));
    }
  }
}

// The folder "missing" is never created, so Save cannot write the file and throws the INI layer's
// EIniFileException.
TEST_F(RPro9DBSettingsTest, SaveIntoAMissingFolderRaisesTheIniError) {
  TRPro9DBSettings settings;
  settings.SetConfigFilename(FDir.filePath(QStringLiteral("missing/quayhost.ini")));
  EXPECT_THROW(settings.Save(), EIniFileException);
}

}  // namespace
