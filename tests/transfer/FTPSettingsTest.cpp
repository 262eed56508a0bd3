// The FTP settings: defaults, the encoded password, the keys that are never written,
// and the pinned host-key fingerprint.
#include "framework/uIniFile.h"
#include "tests/support/TestSupport.h"
#include "transfer/uFTPSettings.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace {

class FTPSettingsTest : public ::testing::Test {
protected:
  QTemporaryDir FFolder;
  QString Ini() const { return FFolder.filePath(QStringLiteral("Quayhost.ini")); }
  std::unique_ptr<TFTPSettings> Settings() {
    auto settings = std::make_unique<TFTPSettings>(QString());
    settings->SetAppDataPath(FFolder.path());
    settings->SetConfigFilename(Ini());
    return settings;
  }
  QString Stored(const QString& key) const {
    return TIniFile(Ini()).ReadString(QStringLiteral("FTP"), key, QStringLiteral("<missing>"));
  }
};

TEST_F(FTPSettingsTest, MissingFileGivesTheDefaults) {
  auto settings = Settings();
  settings->Load();
  EXPECT_EQ(settings->GetSection(), QStringLiteral("FTP"));
  EXPECT_EQ(settings->Port(), 21);
  EXPECT_TRUE(settings->PassiveMode());
  EXPECT_EQ(settings->BlockSize(), 65536);
  EXPECT_TRUE(settings->ShowUploadPaths());
  EXPECT_TRUE(settings->ShowDownloadPaths());
  for (bool flag : {settings->ArchiveAfterDownload(), settings->DeleteAfterDownload(), settings->OverwriteUploads(),
                    settings->OverwriteDownloads(), settings->PassiveUseControlHost(), settings->UseSFTP(),
                    settings->UseSFTPAuthKeys(), settings->DetailedLogging()})
    EXPECT_FALSE(flag);
  for (const QString& text : {settings->UserName(), settings->Password(), settings->HostName(), settings->UploadPath(),
                              settings->TempUploadPath(), settings->DownloadPath(), settings->ArchivePath(),
                              settings->HostKeyFingerprint(), settings->FileStoreEncryptionPassword()})
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(FTPSettingsTest, PlainPasswordWithFlagZeroIsEncodedOnSave) {
  TestSupport::writeFile(Ini(), "[FTP]\nPasswordEncrypted=0\nPassword=pl@in pass\n");
  auto settings = Settings();
  settings->Load();
  EXPECT_EQ(settings->Password(), QStringLiteral("pl@in pass"));
  settings->Save();
  EXPECT_EQ(Stored(QStringLiteral("Password")), QStringLiteral("cGxAaW4gcGFzcw=="));
  EXPECT_EQ(Stored(QStringLiteral("PasswordEncrypted")), QStringLiteral("1"));
  EXPECT_FALSE(TestSupport::readFile(Ini()).contains("pl@in pass"));
  auto again = Settings();
  again->Load();
  EXPECT_EQ(again->Password(), QStringLiteral("pl@in pass"));
}

TEST_F(FTPSettingsTest, PasswordsRoundTripOnOneLine) {
  const struct {
    const char* Name;
    QString Password;
  } cases[] = {{"empty", QString()},
               {"accented", QStringLiteral("pässwörd€")},
               {"longer than 57 bytes", QString(80, QLatin1Char('x'))},
               {"starting with a byte order mark", QStringLiteral("\uFEFFsecret")}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    auto settings = Settings();
    settings->SetPassword(row.Password);
    settings->Save();
    EXPECT_EQ(Stored(QStringLiteral("PasswordEncrypted")), QStringLiteral("1"));
    EXPECT_EQ(Stored(QStringLiteral("Password")), QString::fromLatin1(row.Password.toUtf8().toBase64()));
    EXPECT_FALSE(Stored(QStringLiteral("Password")).contains(QLatin1Char('\n')));
    auto loaded = Settings();
    loaded->Load();
    EXPECT_EQ(loaded->Password(), row.Password);
  }
}

TEST_F(FTPSettingsTest, SaveWritesEveryKeyInOrderButNotTheShowKeys) {
  TestSupport::writeFile(Ini(), "[FTP]\nShowDownloadPaths=0\n");
  auto settings = Settings();
  settings->Load();
  EXPECT_FALSE(settings->ShowDownloadPaths());
  settings->SetHostName(QStringLiteral("files.example.com"));
  settings->SetUseSFTP(true);
  settings->Save();
  QFile::remove(Ini());
  settings->Save();
  const QStringList expected = {QStringLiteral("UserName"),
                                QStringLiteral("Password"),
                                QStringLiteral("PasswordEncrypted"),
                                QStringLiteral("HostName"),
                                QStringLiteral("Port"),
                                QStringLiteral("UploadPath"),
                                QStringLiteral("TempUploadPath"),
                                QStringLiteral("DownloadPath"),
                                QStringLiteral("DownloadBaseFilename"),
                                QStringLiteral("DownloadExtension"),
                                QStringLiteral("ArchivePath"),
                                QStringLiteral("ArchiveAfterDownload"),
                                QStringLiteral("DeleteAfterDownload"),
                                QStringLiteral("OverwriteUploads"),
                                QStringLiteral("OverwriteDownloads"),
                                QStringLiteral("PassiveMode"),
                                QStringLiteral("PassiveUseControlHost"),
                                QStringLiteral("UseSFTP"),
                                QStringLiteral("UseSFTPAuthKeys"),
                                QStringLiteral("BlockSize"),
                                QStringLiteral("DetailedLogging")};
  EXPECT_EQ(TIniFile(Ini()).ReadSection(QStringLiteral("FTP")), expected);
  EXPECT_EQ(Stored(QStringLiteral("UseSFTP")), QStringLiteral("1"));
  EXPECT_EQ(Stored(QStringLiteral("PassiveMode")), QStringLiteral("1"));  // missing from the file: default true
}

TEST_F(FTPSettingsTest, TLSKeysAreOffByDefaultAndWrittenOnlyWhenSet) {
  auto settings = Settings();
  settings->Load();
  EXPECT_FALSE(settings->UseTLS());
  EXPECT_TRUE(settings->TLSCertificateFingerprint().isEmpty());
  settings->Save();
  EXPECT_EQ(Stored(QStringLiteral("UseTLS")), QStringLiteral("<missing>")) << "files without TLS stay as they were";
  EXPECT_EQ(Stored(QStringLiteral("TLSCertificateFingerprint")), QStringLiteral("<missing>"));

  settings->SetUseTLS(true);
  settings->SetTLSCertificateFingerprint(QStringLiteral("SHA256:AB:CD"));
  settings->Save();
  EXPECT_EQ(Stored(QStringLiteral("UseTLS")), QStringLiteral("1"));
  auto loaded = Settings();
  loaded->Load();
  EXPECT_TRUE(loaded->UseTLS());
  EXPECT_EQ(loaded->TLSCertificateFingerprint(), QStringLiteral("SHA256:AB:CD"));
  loaded->SetUseTLS(false);
  loaded->SetTLSCertificateFingerprint(QString());
  loaded->Save();
  EXPECT_EQ(Stored(QStringLiteral("UseTLS")), QStringLiteral("<missing>"));
  EXPECT_EQ(Stored(QStringLiteral("TLSCertificateFingerprint")), QStringLiteral("<missing>"));
}

// The three TLS choices as files hold them: what older files say keeps its meaning, and
// implicit TLS is never written without UseTLS, so a program that knows only UseTLS
// still does not fall back to clear text.
struct TTLSChoiceRow {
  const char* Name;
  const char* File;  // the [FTP] lines before
  bool Implicit;     // the choice made then (with TLS on)
  bool ReadTLS, ReadImplicit;
  const char* SavedUseTLS;
  const char* SavedImplicit;
};

const TTLSChoiceRow kTLSChoices[] = {
    {"PlainStaysPlain", "", false, false, false, "<missing>", "<missing>"},
    {"ExplicitStaysExplicit", "UseTLS=1\n", false, true, false, "1", "<missing>"},
    {"ExplicitRaisedToImplicit", "UseTLS=1\n", true, true, false, "1", "1"},
    {"ImplicitLoweredToExplicit", "UseTLS=1\nImplicitTLS=1\n", false, true, true, "1", "<missing>"},
    {"ImplicitWrittenByHandAloneMeansTLS", "ImplicitTLS=1\n", true, true, true, "1", "1"},
    {"ImplicitOffIsExplicit", "UseTLS=1\nImplicitTLS=0\n", false, true, false, "1", "<missing>"},
};

TEST_F(FTPSettingsTest, TLSChoiceKeepsOlderFilesAndRoundTrips) {
  for (const TTLSChoiceRow& row : kTLSChoices) {
    SCOPED_TRACE(row.Name);
    TestSupport::writeFile(Ini(), QByteArray("[FTP]\nHostName=h\n") + row.File);
    auto settings = Settings();
    settings->Load();
    EXPECT_EQ(settings->UseTLS(), row.ReadTLS);
    EXPECT_EQ(settings->UseTLS() && settings->ImplicitTLS(), row.ReadImplicit);
    if (*row.File) settings->SetUseTLS(true);
    settings->SetImplicitTLS(row.Implicit);
    settings->Save();
    EXPECT_EQ(Stored(QStringLiteral("UseTLS")), QLatin1String(row.SavedUseTLS));
    EXPECT_EQ(Stored(QStringLiteral("ImplicitTLS")), QLatin1String(row.SavedImplicit));
    auto again = Settings();
    again->Load();
    EXPECT_EQ(again->UseTLS() && again->ImplicitTLS(), row.Implicit && *row.File);
  }
}

TEST_F(FTPSettingsTest, HostKeyFingerprintIsReadAndWrittenOnlyWhenSet) {
  const QString pin = QStringLiteral("SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU");
  TestSupport::writeFile(Ini(), ("[FTP]\nHostKeyFingerprint=" + pin + "\n").toUtf8());
  auto settings = Settings();
  settings->Load();
  EXPECT_EQ(settings->HostKeyFingerprint(), pin);
  settings->Save();
  EXPECT_EQ(Stored(QStringLiteral("HostKeyFingerprint")), pin);
  settings->SetHostKeyFingerprint(QString());
  settings->Save();
  EXPECT_EQ(Stored(QStringLiteral("HostKeyFingerprint")), QStringLiteral("<missing>"));
}

}  // namespace
