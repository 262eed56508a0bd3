// The FTP settings: defaults, the encoded password, the keys that are never written,
// and the pinned host-key fingerprint.
#include "framework/uIniFile.h"
#include "tests/support/TestSupport.h"
#include "transfer/uFTPSettings.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Each test gets its own empty temporary folder, and every settings object made here reads and
// writes Quayhost.ini in that folder, so no test sees another's file.
class FTPSettingsTest : public ::testing::Test {
protected:
  QTemporaryDir FFolder;
  QString Ini() const { return FFolder.filePath(QStringLiteral("Quayhost.ini")); }
  // Returns a new, independent object on every call. A second object loading after a Save
  // therefore proves what reached the disk, not what stayed in memory.
  std::unique_ptr<TFTPSettings> Settings() {
    auto settings = std::make_unique<TFTPSettings>(QString());
    settings->SetAppDataPath(FFolder.path());
    settings->SetConfigFilename(Ini());
    return settings;
  }
  // Reads the raw value through a separate TIniFile, bypassing the settings class. The "<missing>"
  // default lets a test tell a key that was never written from one written empty.
  QString Stored(const QString& key) const {
    return TIniFile(Ini()).ReadString(QStringLiteral("FTP"), key, QStringLiteral("<missing>"));
  }
};

// With no ini file at all, Load must leave every setting at its default. The two loops below cover
// the flags that default off and the strings that default empty.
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

// A password put in by hand with PasswordEncrypted=0 is read as plain text. Save then rewrites it
// encoded with the flag set to 1, and the raw-file check at the end makes sure the plain text is
// left nowhere else in the file.
TEST_F(FTPSettingsTest, PlainPasswordWithFlagZeroIsEncodedOnSave) {
  TestSupport::writeFile(Ini(), "[FTP]\nPasswordEncrypted=0\nPassword=pl@in pass\n");
  auto settings = Settings();
  settings->Load();
  EXPECT_EQ(settings->Password(), QStringLiteral("pl@in pass"));
  settings->Save();
  EXPECT_EQ(Stored(QStringLiteral("Password")), QStringLiteral("cGrPyV8lvQChzy=="));
  EXPECT_EQ(Stored(QStringLiteral("PasswordEncrypted")), QStringLiteral("1"));
  EXPECT_FALSE(TestSupport::readFile(Ini()).contains("pl@in pass"));
  // A fresh object sees flag 1 and decodes the stored value, giving back the original text.
  auto again = Settings();
  again->Load();
  EXPECT_EQ(again->Password(), QStringLiteral("pl@in pass"));
}

// Each row is saved by one object and loaded by another, so the encoding and the decoding are
// checked against each other.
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
    // The expected value is computed, not written out: the Base64 of the password's UTF-8 bytes.
    // The accented row therefore also checks that UTF-8 is used and not Latin-1.
    EXPECT_EQ(Stored(QStringLiteral("Password")), QString::fromLatin1(row.Password.toUtf8().toBase64()));
    EXPECT_FALSE(Stored(QStringLiteral("Password")).contains(QLatin1Char('\n')));
    auto loaded = Settings();
    loaded->Load();
    EXPECT_EQ(loaded->Password(), row.Password);
  }
}

// The file starts with only ShowDownloadPaths=0, which Load does honour (see the check below). The
// expected key list nonetheless has no Show keys, so Save never writes them. The TLS, proxy and
// host-key keys are also absent because they are unset.
TEST_F(FTPSettingsTest, SaveWritesEveryKeyInOrderButNotTheShowKeys) {
  TestSupport::writeFile(Ini(), "[FTP]\nShowDownloadPaths=0\n");
  auto settings = Settings();
  settings->Load();
  EXPECT_FALSE(settings->ShowDownloadPaths());
  settings->SetHostName(QStringLiteral("files.example.com"));
  settings->SetUseSFTP(true);
  settings->Save();
  // Deleting the file before the second Save leaves only what Save itself writes. Without this,
  // the hand-written ShowDownloadPaths line could still sit in the section.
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
  // ReadSection returns the key names in file order, so the comparison checks the order as well as
  // the set of keys.
  EXPECT_EQ(TIniFile(Ini()).ReadSection(QStringLiteral("FTP")), expected);
  EXPECT_EQ(Stored(QStringLiteral("UseSFTP")), QStringLiteral("1"));
  EXPECT_EQ(Stored(QStringLiteral("PassiveMode")), QStringLiteral("1"));  // missing from the file: default true
}

// The TLS keys must appear only while TLS is in use. Turning TLS off again must remove them rather
// than store 0 and an empty fingerprint.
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

// The pinned fingerprint is read and saved back unchanged. Clearing it must remove the key
// entirely rather than leave an empty value.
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

// A proxy raised and lowered: a file that never had one stays as it was, the password is
// stored encoded (a plain one put in by hand too), and "None" leaves no key behind.
TEST_F(FTPSettingsTest, ProxyKeysAreWrittenOnlyWhenSetAndThePasswordEncoded) {
  // All six proxy keys, including the encoded-password flag, must be absent whenever no proxy is
  // set.
  const QStringList keys{QStringLiteral("ProxyType"),     QStringLiteral("ProxyHost"),
                         QStringLiteral("ProxyPort"),     QStringLiteral("ProxyUserName"),
                         QStringLiteral("ProxyPassword"), QStringLiteral("ProxyPasswordEncrypted")};
  auto settings = Settings();
  settings->Load();
  EXPECT_FALSE(settings->Proxy().Used());
  settings->Save();
  for (const QString& key : keys) EXPECT_EQ(Stored(key), QStringLiteral("<missing>")) << key.toStdString();

  // The port is left at 0. The missing ProxyPort key and the ":1080" in the description below show
  // that 0 is not stored and stands for SOCKS5's usual port.
  settings->SetProxyKind(pkSOCKS5);
  settings->SetProxyHost(QStringLiteral("proxy.store.example"));
  settings->SetProxyUserName(QStringLiteral("store042"));
  settings->SetProxyPassword(QStringLiteral("s3cret=;"));
  settings->Save();
  EXPECT_EQ(Stored(QStringLiteral("ProxyType")), QStringLiteral("SOCKS5"));
  EXPECT_EQ(Stored(QStringLiteral("ProxyPort")), QStringLiteral("<missing>")) << "0: the type's usual port";
  // The password contains '=' and ';', which can mean something on an ini line. Stored
  // Base64-encoded, they never appear raw.
  EXPECT_EQ(Stored(QStringLiteral("ProxyPassword")), QStringLiteral("czNjcmV0PTs="));
  EXPECT_FALSE(TestSupport::readFile(Ini()).contains("s3cret"));
  auto loaded = Settings();
  loaded->Load();
  const TTransferProxy proxy = loaded->Proxy();
  EXPECT_EQ(proxy.Kind, pkSOCKS5);
  EXPECT_EQ(proxy.Description(), QStringLiteral("SOCKS5 proxy proxy.store.example:1080"));
  EXPECT_EQ(proxy.Username, QStringLiteral("store042"));
  EXPECT_EQ(proxy.Password, QStringLiteral("s3cret=;"));

  // Going back to pkNone and emptying every field must delete every proxy key, not store "None" or
  // empty values.
  loaded->SetProxyKind(pkNone);
  loaded->SetProxyHost(QString());
  loaded->SetProxyUserName(QString());
  loaded->SetProxyPassword(QString());
  loaded->Save();
  for (const QString& key : keys) EXPECT_EQ(Stored(key), QStringLiteral("<missing>")) << key.toStdString();
}

// Hand-written proxy types are matched without regard to case, and an empty type means no proxy.
// An unknown type gives pkNone with a non-empty Problem.
TEST_F(FTPSettingsTest, ProxyTypeAsWrittenByHand) {
  const struct {
    const char* Name;
    const char* Type;
    TProxyKind Kind;
    bool Usable;
  } rows[] = {
      {"http, any case", "http", pkHTTP, true},
      {"socks5", "Socks5", pkSOCKS5, true},
      {"none", "None", pkNone, true},
      {"empty", "", pkNone, true},
      {"unknown: never silently direct", "SOCKS4", pkNone, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    // Each row rewrites the whole file with a plain password (flag 0), so every row also checks
    // that the password is re-encoded on Save.
    TestSupport::writeFile(Ini(), QByteArray("[FTP]\nProxyType=") + row.Type +
                                      "\nProxyHost=10.0.0.1\nProxyPasswordEncrypted=0\nProxyPassword=pl@in\n");
    auto settings = Settings();
    settings->Load();
    const TTransferProxy proxy = settings->Proxy();
    EXPECT_EQ(proxy.Kind, row.Kind);
    EXPECT_EQ(proxy.Problem.isEmpty(), row.Usable) << proxy.Problem.toStdString();
    // Used() is true for any real kind and also for an unusable entry. An unknown type therefore
    // still counts as a proxy (with its Problem) instead of a direct connection.
    EXPECT_EQ(proxy.Used(), row.Kind != pkNone || !row.Usable);
    EXPECT_EQ(proxy.Password, QStringLiteral("pl@in"));
    settings->Save();
    EXPECT_EQ(Stored(QStringLiteral("ProxyPassword")), QStringLiteral("cGxAaW4="));
    if (!row.Usable) {
      // An unusable type is saved back as it was written, not replaced by the pkNone it loaded as.
      EXPECT_EQ(Stored(QStringLiteral("ProxyType")), QLatin1String(row.Type)) << "kept as written";
    }
  }
}

// The service may be handed the proxy password, as it is the FTP password.
TEST_F(FTPSettingsTest, ProxyPasswordCredentialWinsOverTheFile) {
  // The credential file lives in a folder of its own, apart from the ini folder.
  QTemporaryDir credentials;
  TestSupport::writeFile(credentials.filePath(QStringLiteral("proxy-password")), "from the service\n");
  TestSupport::writeFile(Ini(), "[FTP]\nProxyType=HTTP\nProxyHost=10.0.0.1\nProxyPassword=d3Jvbmc=\n");
  auto settings = Settings();
  settings->Load();
  // Without CREDENTIALS_DIRECTORY, Proxy() takes the decoded password from the file.
  EXPECT_EQ(settings->Proxy().Password, QStringLiteral("wrong"));
  // The variable is set only for this object's scope. The settings are not loaded again, yet the
  // next Proxy() call sees the credential, so the folder is consulted each time Proxy() is called,
  // not at Load. The credential's trailing newline is dropped.
  const TestSupport::TEnvironmentVariable directory("CREDENTIALS_DIRECTORY", QFile::encodeName(credentials.path()));
  EXPECT_EQ(settings->Proxy().Password, QStringLiteral("from the service"));
  // The credential changes only the TTransferProxy that Proxy() builds; the ProxyPassword setting
  // itself is untouched.
  EXPECT_EQ(settings->ProxyPassword(), QStringLiteral("wrong")) << "the file keeps its own";
}

}  // namespace
