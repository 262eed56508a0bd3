// The "FTP Settings" page against real INI files: defaults, the protocol rules (port
// switch, password forced for FTP, block size list), the port and block size edge cases,
// the settings without controls, the tabs, and the key manager with real key files.
#include "modules/ftpconfig/ufrmFTPConfigPlugin.h"
#include "modules/ftpconfig/ufrmFTPServerTest.h"
#include "modules/ftpconfig/ufrmSFTPSigKeys.h"
#include "tests/modules/ModuleTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

using namespace ModuleTest;

namespace {

// Every key these tests read or write is in this section of the folder's INI file.
const QString kSection = QStringLiteral("FTP");

// Each test gets a fresh data folder and page; SetFTP and FTP write and read keys of the FTP
// section in that folder's INI file.
class FTPConfigPluginTest : public ::testing::Test {
protected:
  TDataFolder Folder;
  TfrmFTPConfigPlugin Page;

  void SetFTP(const char* key, const QString& value) { Folder.SetIni(kSection, QString::fromLatin1(key), value); }
  QString FTP(const char* key) const { return Folder.Ini(kSection, QString::fromLatin1(key)); }
  // The proxy in front of the test servers, with its login.
  void UseProxy(TProxyKind kind, const QString& password) {
    // An HTTP proxy means the tinyproxy test server, any other kind the microsocks one; the
    // password is passed in separately so a wrong one can be tried.
    const TestSupport::TServer proxy = kind == pkHTTP ? TestSupport::tinyproxy() : TestSupport::microsocks();
    // The combo entry is chosen by its item data, the proxy kind, not by its caption.
    Page.cmbProxyType()->setCurrentIndex(Page.cmbProxyType()->findData(kind));
    Page.edtProxyHost()->setText(proxy.Host);
    Page.edtProxyPort()->setText(QString::number(proxy.Port));
    Page.edtProxyUsername()->setText(proxy.User);
    Page.edtProxyPassword()->setText(password);
  }
  // True when the data folder holds a file named after the host plus the extension, ".key" by
  // default.
  bool KeyFileExists(const QString& host, const char* extension = ".key") const {
    return QFile::exists(Folder.DataFile(host + QString::fromLatin1(extension)));
  }
};

// With no FTP section the page falls back to FTP on port 21, passive mode, password login with a
// masked box, the block size preset to 65536 but hidden, and both key buttons disabled.
TEST_F(FTPConfigPluginTest, WithoutSectionShowsFTPWithPassword) {
  EXPECT_EQ(Caption(Page), QStringLiteral("FTP Settings"));
  Load(Page, Folder);
  EXPECT_EQ(Page.edtFTPPort()->text(), QStringLiteral("21"));
  EXPECT_TRUE(Page.radFTP()->isChecked());
  EXPECT_TRUE(Page.chkFTPPassive()->isChecked());
  EXPECT_FALSE(Page.chkFTPPassive()->isHidden());
  EXPECT_TRUE(Page.cmbBlockSize()->isHidden());
  EXPECT_TRUE(Page.lblBlockSize()->isHidden());
  EXPECT_EQ(Page.cmbBlockSize()->currentText(), QStringLiteral("65536"));
  EXPECT_TRUE(Page.btnPassword()->isChecked());
  EXPECT_FALSE(Page.btnAuthKeys()->isEnabled());
  EXPECT_FALSE(Page.btnManageKeys()->isEnabled());
  EXPECT_TRUE(Page.edtFTPPassword()->isEnabled());
  EXPECT_EQ(Page.edtFTPPassword()->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(Page.lblKeyExists()->isHidden());
  // The combo offers exactly the list that BlockSizes() publishes, in the same order.
  EXPECT_EQ(Items(Page.cmbBlockSize()), TfrmFTPConfigPlugin::BlockSizes());
}

// Each case reloads the page, types a port, then switches to SFTP and back. Only the standard
// ports move: "21" and "22" become 22 under SFTP and 21 under FTP, an empty box is read as 21 and
// so moves too, while "2121" stays 2121 both ways.
TEST_F(FTPConfigPluginTest, ProtocolSwitchMovesOnlyTheStandardPorts) {
  struct TCase {
    const char* Name;
    const char* Port;
    const char* AfterSFTP;
    const char* AfterFTP;
  };
  const TCase cases[] = {
      {"FTP port", "21", "22", "21"},
      {"SFTP port", "22", "22", "21"},
      {"own port", "2121", "2121", "2121"},
      {"empty box counts as 21", "", "22", "21"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    Load(Page, Folder);
    Page.edtFTPPort()->setText(QString::fromLatin1(test.Port));
    Page.radSFTP()->click();
    EXPECT_EQ(Page.edtFTPPort()->text(), QString::fromLatin1(test.AfterSFTP));
    Page.radFTP()->click();
    EXPECT_EQ(Page.edtFTPPort()->text(), QString::fromLatin1(test.AfterFTP));
  }
}

// Stored SFTP with key login; choosing FTP must select password login, disable both key buttons,
// enable the password box, hide the block size and show the passive box.
TEST_F(FTPConfigPluginTest, ChoosingFTPForcesThePassword) {
  SetFTP("UseSFTP", QStringLiteral("1"));
  SetFTP("UseSFTPAuthKeys", QStringLiteral("1"));
  Load(Page, Folder);
  EXPECT_TRUE(Page.radSFTP()->isChecked());
  EXPECT_TRUE(Page.btnAuthKeys()->isChecked());
  EXPECT_TRUE(Page.btnManageKeys()->isEnabled());
  EXPECT_FALSE(Page.edtFTPPassword()->isEnabled());
  EXPECT_FALSE(Page.cmbBlockSize()->isHidden());
  EXPECT_TRUE(Page.chkFTPPassive()->isHidden());

  Page.radFTP()->click();
  EXPECT_TRUE(Page.btnPassword()->isChecked());
  EXPECT_FALSE(Page.btnAuthKeys()->isEnabled());
  EXPECT_FALSE(Page.btnManageKeys()->isEnabled());
  EXPECT_TRUE(Page.edtFTPPassword()->isEnabled());
  EXPECT_TRUE(Page.cmbBlockSize()->isHidden());
  EXPECT_FALSE(Page.chkFTPPassive()->isHidden());

  // Back under SFTP the key choice is offered again; only clicking it enables Manage Keys and
  // disables the password box, and clicking Password turns both back.
  Page.radSFTP()->click();
  EXPECT_TRUE(Page.btnAuthKeys()->isEnabled());
  Page.btnAuthKeys()->click();
  EXPECT_TRUE(Page.btnManageKeys()->isEnabled());
  EXPECT_FALSE(Page.edtFTPPassword()->isEnabled());
  Page.btnPassword()->click();
  EXPECT_FALSE(Page.btnManageKeys()->isEnabled());
  EXPECT_TRUE(Page.edtFTPPassword()->isEnabled());
}

// Block size is shown under SFTP, so every case stores UseSFTP=1. A stored size the list does not
// offer ("5000") shows and saves 65536; an empty port saves 21; a port too large to parse,
// 99999999999, also saves 21.
TEST_F(FTPConfigPluginTest, BlockSizeAndPortEdgeCases) {
  struct TCase {
    const char* Name;
    const char* StoredBlockSize;  // nullptr: no key
    const char* Shown;
    const char* PortBox;
    const char* SavedBlockSize;
    const char* SavedPort;
  };
  const TCase cases[] = {
      {"size not offered", "5000", "65536", "2121", "65536", "2121"},
      {"size offered", "8192", "8192", "22", "8192", "22"},
      {"no size, empty port", nullptr, "65536", "", "65536", "21"},
      {"port too large for a number", "1024", "1024", "99999999999", "1024", "21"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    // A folder of its own per case, so no BlockSize key from an earlier case is read.
    TDataFolder folder;
    if (test.StoredBlockSize)
      folder.SetIni(kSection, QStringLiteral("BlockSize"), QString::fromLatin1(test.StoredBlockSize));
    folder.SetIni(kSection, QStringLiteral("UseSFTP"), QStringLiteral("1"));
    Load(Page, folder);
    EXPECT_EQ(Page.cmbBlockSize()->currentText(), QString::fromLatin1(test.Shown));
    Page.edtFTPPort()->setText(QString::fromLatin1(test.PortBox));
    Save(Page);
    EXPECT_EQ(folder.Ini(kSection, QStringLiteral("BlockSize")), QString::fromLatin1(test.SavedBlockSize));
    EXPECT_EQ(folder.Ini(kSection, QStringLiteral("Port")), QString::fromLatin1(test.SavedPort));
  }
}

// Keys the page has no controls for must come out of a load and save unchanged, and a save must
// not add ShowUploadPaths or ShowDownloadPaths when the file did not have them.
TEST_F(FTPConfigPluginTest, RoundTripKeepsSettingsWithoutControls) {
  const std::pair<const char*, const char*> untouched[] = {
      {"OverwriteUploads", "1"},      {"DeleteAfterDownload", "1"}, {"ArchiveAfterDownload", "1"},
      {"PassiveUseControlHost", "1"}, {"DetailedLogging", "1"},     {"DownloadBaseFilename", "orders_"},
      {"DownloadExtension", ".txt"},
  };
  for (const auto& [key, value] : untouched) SetFTP(key, QString::fromLatin1(value));
  SetFTP("HostName", QStringLiteral("files.example.test"));
  SetFTP("UserName", QStringLiteral("divazur"));
  SetFTP("UploadPath", QStringLiteral("/upload/final"));
  SetFTP("TempUploadPath", QStringLiteral("/upload/tmp"));
  SetFTP("DownloadPath", QStringLiteral("/download"));
  SetFTP("ArchivePath", QStringLiteral("/download/archive"));
  SetFTP("OverwriteDownloads", QStringLiteral("1"));
  SetFTP("PassiveMode", QStringLiteral("0"));
  Load(Page, Folder);
  EXPECT_EQ(Page.edtFTPHost()->text(), QStringLiteral("files.example.test"));
  EXPECT_EQ(Page.edtFTPTempPath()->text(), QStringLiteral("/upload/tmp"));
  EXPECT_EQ(Page.edtFTPArchivePath()->text(), QStringLiteral("/download/archive"));
  EXPECT_TRUE(Page.chkFTPOverwriteDownloads()->isChecked());
  EXPECT_FALSE(Page.chkFTPPassive()->isChecked());
  // The only edit on the page before the save.
  Page.edtFTPUploadPath()->setText(QStringLiteral("/incoming"));
  Save(Page);

  for (const auto& [key, value] : untouched) {
    SCOPED_TRACE(key);
    EXPECT_EQ(FTP(key), QString::fromLatin1(value));
  }
  EXPECT_EQ(FTP("UploadPath"), QStringLiteral("/incoming"));
  EXPECT_EQ(FTP("HostName"), QStringLiteral("files.example.test"));
  EXPECT_EQ(FTP("OverwriteDownloads"), QStringLiteral("1"));
  EXPECT_EQ(FTP("PassiveMode"), QStringLiteral("0"));
  EXPECT_FALSE(Folder.HasIni(kSection, QStringLiteral("ShowUploadPaths")));
  EXPECT_FALSE(Folder.HasIni(kSection, QStringLiteral("ShowDownloadPaths")));
}

// TLS is off by default and the fingerprint box is enabled only while TLS is checked. The
// fingerprint is saved without its surrounding spaces, and unchecking TLS with an empty box
// removes both keys instead of writing empty values.
TEST_F(FTPConfigPluginTest, TLSChoiceAndCertificateFingerprintRoundTrip) {
  const QString pin = QStringLiteral(
      "SHA256 "
      "Fingerprint=0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9:0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9");
  Load(Page, Folder);
  EXPECT_FALSE(Page.chkFTPTLS()->isChecked()) << "off by default";
  EXPECT_FALSE(Page.edtFTPTLSFingerprint()->isEnabled()) << "a fingerprint means nothing without TLS";
  Page.chkFTPTLS()->setChecked(true);
  EXPECT_TRUE(Page.edtFTPTLSFingerprint()->isEnabled());
  // Two spaces before the fingerprint and one after; the file must hold it without them.
  Page.edtFTPTLSFingerprint()->setText(QStringLiteral("  ") + pin + QStringLiteral(" "));
  Save(Page);
  EXPECT_EQ(FTP("UseTLS"), QStringLiteral("1"));
  EXPECT_EQ(FTP("TLSCertificateFingerprint"), pin);

  TfrmFTPConfigPlugin other;
  Load(other, Folder);
  EXPECT_TRUE(other.chkFTPTLS()->isChecked());
  EXPECT_EQ(other.edtFTPTLSFingerprint()->text(), pin);
  other.chkFTPTLS()->setChecked(false);
  other.edtFTPTLSFingerprint()->clear();
  Save(other);
  EXPECT_FALSE(Folder.HasIni(kSection, QStringLiteral("UseTLS")));
  EXPECT_FALSE(Folder.HasIni(kSection, QStringLiteral("TLSCertificateFingerprint")));

  // TLS belongs to FTP: under SFTP its controls are hidden.
  SetFTP("UseSFTP", QStringLiteral("1"));
  Load(other, Folder);
  EXPECT_TRUE(other.chkFTPTLS()->isHidden());
  EXPECT_TRUE(other.edtFTPTLSFingerprint()->isHidden());
}

// A proxy chosen, saved, shown again and taken away; a page saved without a change leaves
// the file as it was, an unknown type included.
TEST_F(FTPConfigPluginTest, ProxyRowRoundTrip) {
  Load(Page, Folder);
  EXPECT_EQ(Page.cmbProxyType()->currentText(), QStringLiteral("None"));
  EXPECT_FALSE(Page.edtProxyHost()->isEnabled());
  Page.cmbProxyType()->setCurrentIndex(Page.cmbProxyType()->findData(pkSOCKS5));
  EXPECT_TRUE(Page.edtProxyHost()->isEnabled());
  // Spaces around the host are trimmed on save, as the expected "proxy.store.example" shows.
  Page.edtProxyHost()->setText(QStringLiteral(" proxy.store.example "));
  Page.edtProxyPort()->setText(QStringLiteral("1081"));
  Page.edtProxyUsername()->setText(QStringLiteral("store042"));
  Page.edtProxyPassword()->setText(QStringLiteral("pr0xy"));
  Save(Page);
  EXPECT_EQ(FTP("ProxyType"), QStringLiteral("SOCKS5"));
  EXPECT_EQ(FTP("ProxyHost"), QStringLiteral("proxy.store.example"));
  EXPECT_EQ(FTP("ProxyPort"), QStringLiteral("1081"));
  EXPECT_EQ(FTP("ProxyUserName"), QStringLiteral("store042"));
  // The proxy password is stored in its encoded form, never as typed; a second page shows it as
  // typed again.
  EXPECT_EQ(FTP("ProxyPassword"), QStringLiteral("cHIweHk="));

  TfrmFTPConfigPlugin other;
  Load(other, Folder);
  EXPECT_EQ(other.cmbProxyType()->currentText(), QStringLiteral("SOCKS5"));
  EXPECT_EQ(other.edtProxyPassword()->text(), QStringLiteral("pr0xy"));
  // File bytes before a save with no change, compared byte for byte afterwards.
  const QByteArray saved = TestSupport::readFile(Folder.IniFile());
  Save(other);
  EXPECT_EQ(TestSupport::readFile(Folder.IniFile()), saved) << "saved without a change";

  // None with every proxy field empty removes all five proxy keys from the file.
  other.cmbProxyType()->setCurrentIndex(other.cmbProxyType()->findData(pkNone));
  other.edtProxyHost()->clear();
  other.edtProxyPort()->clear();
  other.edtProxyUsername()->clear();
  other.edtProxyPassword()->clear();
  Save(other);
  for (const char* key : {"ProxyType", "ProxyHost", "ProxyPort", "ProxyUserName", "ProxyPassword"})
    EXPECT_FALSE(Folder.HasIni(kSection, QString::fromLatin1(key))) << key;

  // A type the combo has no entry for still enables the host box and is written back unchanged.
  SetFTP("ProxyType", QStringLiteral("SOCKS4"));
  SetFTP("ProxyHost", QStringLiteral("10.0.0.1"));
  Load(other, Folder);
  EXPECT_TRUE(other.edtProxyHost()->isEnabled());
  Save(other);
  EXPECT_EQ(FTP("ProxyType"), QStringLiteral("SOCKS4")) << "an unknown type is never turned into none";
}

// Password typed under SFTP, then key login chosen, which disables the box; the save still writes
// the password as base64 of its UTF-8 bytes with PasswordEncrypted=1, and the typed text appears
// nowhere in the file. The non-ASCII letter makes the UTF-8 step matter.
TEST_F(FTPConfigPluginTest, PasswordIsSavedEncodedAlsoWhileKeysAreChosen) {
  const QString password = QStringLiteral("s3cr3t-Pässword");
  SetFTP("UseSFTP", QStringLiteral("1"));
  Load(Page, Folder);
  Page.edtFTPPassword()->setText(password);
  Page.btnAuthKeys()->click();
  ASSERT_FALSE(Page.edtFTPPassword()->isEnabled());
  Save(Page);
  EXPECT_EQ(FTP("UseSFTPAuthKeys"), QStringLiteral("1"));
  EXPECT_EQ(FTP("Password"), QString::fromLatin1(password.toUtf8().toBase64()));
  EXPECT_EQ(FTP("PasswordEncrypted"), QStringLiteral("1"));
  EXPECT_FALSE(QString::fromUtf8(TestSupport::readFile(Folder.IniFile())).contains(password));

  // A second page decodes the stored value back to the same text.
  TfrmFTPConfigPlugin other;
  Load(other, Folder);
  EXPECT_EQ(other.edtFTPPassword()->text(), password);
}

// Tab 0 of pgcPaths follows ShowUploadPaths and tab 1 ShowDownloadPaths; a key that is not set
// leaves its tab visible, as tab 0 shows on the first load.
TEST_F(FTPConfigPluginTest, ShowPathsSwitchesHideTheirTabs) {
  SetFTP("ShowDownloadPaths", QStringLiteral("0"));
  Load(Page, Folder);
  Page.show();
  ASSERT_TRUE(WaitFor([&] { return Page.isVisible(); }));
  EXPECT_TRUE(Page.pgcPaths()->isTabVisible(0));
  EXPECT_FALSE(Page.pgcPaths()->isTabVisible(1));

  SetFTP("ShowDownloadPaths", QStringLiteral("1"));
  SetFTP("ShowUploadPaths", QStringLiteral("0"));
  // Loading the same page again applies both switches anew.
  Load(Page, Folder);
  EXPECT_FALSE(Page.pgcPaths()->isTabVisible(0));
  EXPECT_TRUE(Page.pgcPaths()->isTabVisible(1));
}

// An empty file named after the host is enough for the label. It shows only while the host box
// names that file exactly, stays disabled until key login is chosen, and a host with "../" in
// front does not count.
TEST_F(FTPConfigPluginTest, KeyLabelFollowsTheHostAndItsKeyFile) {
  QFile key(Folder.DataFile(QStringLiteral("sftp.example.test.key")));
  ASSERT_TRUE(key.open(QIODevice::WriteOnly));
  key.close();
  SetFTP("UseSFTP", QStringLiteral("1"));
  Load(Page, Folder);
  EXPECT_TRUE(Page.lblKeyExists()->isHidden());
  Page.edtFTPHost()->setText(QStringLiteral("sftp.example.test"));
  EXPECT_FALSE(Page.lblKeyExists()->isHidden());
  EXPECT_FALSE(Page.lblKeyExists()->isEnabled());  // the key button is off while Password is chosen
  Page.btnAuthKeys()->click();
  EXPECT_TRUE(Page.lblKeyExists()->isEnabled());
  Page.edtFTPHost()->setText(QStringLiteral("other.example.test"));
  EXPECT_TRUE(Page.lblKeyExists()->isHidden());
  Page.edtFTPHost()->setText(QStringLiteral("../sftp.example.test"));
  EXPECT_TRUE(Page.lblKeyExists()->isHidden());
}

TEST_F(FTPConfigPluginTest, KeyButtonWithoutHostWarnsAndOpensNothing) {
  SetFTP("UseSFTP", QStringLiteral("1"));
  SetFTP("UseSFTPAuthKeys", QStringLiteral("1"));
  Load(Page, Folder);
  // Both an empty host and one of spaces only must get the same single warning, and the key
  // manager must not open.
  for (const QString& host : {QString(), QStringLiteral("   ")}) {
    SCOPED_TRACE(qPrintable(QStringLiteral("host '%1'").arg(host)));
    Page.edtFTPHost()->setText(host);
    bool keyDialogOpened = false;
    // Made anew for each host, so Texts() holds only that pass's messages; the callback takes only
    // a key manager and closes it if one ever appears.
    TDialogAnswerer answerer([&](QWidget* modal) {
      if (!qobject_cast<TfrmSFTPSigKeys*>(modal)) return false;
      keyDialogOpened = true;
      modal->close();
      return true;
    });
    Page.btnManageKeys()->click();
    EXPECT_FALSE(keyDialogOpened);
    EXPECT_EQ(answerer.Texts(),
              QStringList{QStringLiteral("Keys are tied to the host name--please enter a valid host name.")});
  }
}

// Generating keys inside the manager: afterwards one message names the host, the .key, .pub and
// .txt files exist for it, and the page's label shows.
TEST_F(FTPConfigPluginTest, GeneratingKeysClosesTheManagerAndShowsTheKeyLabel) {
  const QString host = QStringLiteral("sftp.example.test");
  SetFTP("UseSFTP", QStringLiteral("1"));
  SetFTP("UseSFTPAuthKeys", QStringLiteral("1"));
  SetFTP("HostName", host);
  Load(Page, Folder);
  ASSERT_TRUE(Page.lblKeyExists()->isHidden());
  bool busyWhileWorking = false;
  QString dialogTitle;
  TDialogAnswerer answerer([&](QWidget* modal) {
    auto* manager = qobject_cast<TfrmSFTPSigKeys*>(modal);
    if (!manager) return false;
    dialogTitle = manager->windowTitle();
    // Read straight after the trigger; the test expects the manager to report Busy with Close
    // disabled at that moment.
    manager->actGenerateKeys()->trigger();
    busyWhileWorking = manager->Busy() && !manager->actClose()->isEnabled();
    return true;
  });
  Page.btnManageKeys()->click();
  EXPECT_EQ(dialogTitle, QStringLiteral("Authentication Keys"));
  EXPECT_TRUE(busyWhileWorking);
  ASSERT_EQ(answerer.Texts().size(), 1);
  EXPECT_TRUE(answerer.Texts().constFirst().startsWith(
      QStringLiteral("The private and public keys for \"sftp.example.test\" have been stored in")))
      << qPrintable(answerer.Texts().constFirst());
  EXPECT_TRUE(KeyFileExists(host, ".key"));
  EXPECT_TRUE(KeyFileExists(host, ".pub"));
  EXPECT_TRUE(KeyFileExists(host, ".txt"));
  EXPECT_FALSE(Page.lblKeyExists()->isHidden());
  EXPECT_EQ(Page.lblKeyExists()->text(), QStringLiteral("Key file exists for this host."));
}

TEST_F(FTPConfigPluginTest, ImportingAKeyStoresItUnderTheHostName) {
  TFTPSettings settings;
  settings.SetAppDataPath(Folder.DataFolder());
  ASSERT_TRUE(settings.GenerateKeyPair(QStringLiteral("source.example.test")).Success);
  const QString keyFile = Folder.DataFile(QStringLiteral("source.example.test.key"));
  const QString notAKey = Folder.DataFile(QStringLiteral("notes.txt"));
  TestSupport::writeFile(notAKey, "not a key\n");

  // First a file that is no key: the error is shown and the manager stays open, so the
  // second import, of a real key, happens in the same session.
  const QString host = QStringLiteral("target.example.test");
  QStringList chosenFiles = {notAKey, keyFile};
  QString importTitle;
  TDialogAnswerer answerer([&](QWidget* modal) {
    if (auto* manager = qobject_cast<TfrmSFTPSigKeys*>(modal)) {
      // The import is queued so it starts once the manager's own event loop runs, not inside this
      // callback; nothing more is queued once both files are used.
      if (!chosenFiles.isEmpty())
        QMetaObject::invokeMethod(
            manager, [manager] { manager->actImportKey()->trigger(); }, Qt::QueuedConnection);
      return true;
    }
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      importTitle = dialog->windowTitle();
      // Each file dialog is answered with the next file in order: the text file first, then the
      // real key.
      AcceptFileDialog(dialog, chosenFiles.takeFirst());
      return true;
    }
    return false;
  });
  // ManageKeys returns true because the second import stored a key, even though the first failed.
  const bool imported = TfrmSFTPSigKeys::ManageKeys(settings, host, &Page);
  EXPECT_TRUE(imported);
  EXPECT_TRUE(chosenFiles.isEmpty());
  EXPECT_EQ(importTitle, TfrmSFTPSigKeys::ImportDialogTitle());
  // Only the failed import produced a message box; the successful one added none.
  ASSERT_EQ(answerer.Texts().size(), 1);
  EXPECT_TRUE(
      answerer.Texts().constFirst().startsWith(QStringLiteral("There was a problem importing the private key: ")))
      << qPrintable(answerer.Texts().constFirst());
  EXPECT_TRUE(KeyFileExists(host));
  EXPECT_EQ(TestSupport::readFile(Folder.DataFile(host + QStringLiteral(".key"))), TestSupport::readFile(keyFile));
}

// A message box shows a file name from outside with its control characters escaped, as
// the log files write them.
TEST_F(FTPConfigPluginTest, KeyErrorShowsAFileNameWithItsControlCharactersEscaped) {
  TFTPSettings settings;
  settings.SetAppDataPath(Folder.DataFolder());
  // A 2 MiB file whose name carries the control characters 0x1b and 0x07; the import is expected
  // to refuse it, and its message to show the name.
  const QString tooLarge = Folder.DataFile(QStringLiteral("big\x1b]0;owned\x07.key"));
  TestSupport::writeFile(tooLarge, QByteArray(2 * 1024 * 1024, 'k'));
  QStringList chosenFiles = {tooLarge};
  TDialogAnswerer answerer([&](QWidget* modal) {
    if (auto* manager = qobject_cast<TfrmSFTPSigKeys*>(modal)) {
      if (!chosenFiles.isEmpty())
        QMetaObject::invokeMethod(
            manager, [manager] { manager->actImportKey()->trigger(); }, Qt::QueuedConnection);
      else
        QMetaObject::invokeMethod(
            manager, [manager] { manager->reject(); }, Qt::QueuedConnection);
      return true;
    }
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      AcceptFileDialog(dialog, chosenFiles.takeFirst());
      return true;
    }
    return false;
  });
  EXPECT_FALSE(TfrmSFTPSigKeys::ManageKeys(settings, QStringLiteral("target.example.test"), &Page));
  ASSERT_EQ(answerer.Texts().size(), 1);
  const QString text = answerer.Texts().constFirst();
  EXPECT_FALSE(text.contains(QChar(0x1b))) << qPrintable(text);
  EXPECT_FALSE(text.contains(QChar(0x07))) << qPrintable(text);
  // The raw control characters must be absent and their "\x1b" and "\x07" spellings present.
  EXPECT_TRUE(text.contains(QStringLiteral("big\\x1b]0;owned\\x07.key"))) << qPrintable(text);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The Test button against the real servers

namespace {

// A folder pair under a server's home, as the client names it (absolute for the FTP
// servers, whose login folder is the home; relative below "upload/" for SFTP).
struct TServerFolders {
  // Temp and Final are the paths as the client gives them to the server.
  QString Temp;
  QString Final;
  // The final folder on the local disk, where a test counts the files left behind.
  QString LocalFinal;
};

// Creates tmp and final under home/loginRelative/unique on disk and returns the client's paths for
// them: with absolute and an empty loginRelative the temp path is "/page-test-<pid>-<ms>/tmp",
// without absolute and "upload/" it is "upload/page-test-<pid>-<ms>/tmp".
TServerFolders MakeServerFolders(const QString& home, const QString& loginRelative, bool absolute) {
  const QString unique = QStringLiteral("page-test-%1-%2").arg(::getpid()).arg(QDateTime::currentMSecsSinceEpoch());
  const QString local = home + QLatin1Char('/') + loginRelative + unique;
  QDir().mkpath(local + QStringLiteral("/tmp"));
  QDir().mkpath(local + QStringLiteral("/final"));
  // The SFTP account must be able to write into them.
  QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("0777"), local});
  const QString prefix = (absolute ? QStringLiteral("/") : QString()) + loginRelative + unique;
  return {prefix + QStringLiteral("/tmp"), prefix + QStringLiteral("/final"), local + QStringLiteral("/final")};
}

// The SHA-256 fingerprints of the test SFTP server's host keys, comma-separated.
QString HostKeyFingerprintsOfTestServer() {
  // ssh-keygen -l -E sha256 prints one line per key; its second space-separated field is the
  // fingerprint. A key whose output has no second field is left out, and each run is given 10
  // seconds.
  QStringList fingerprints;
  for (const char* key : {"ssh_host_ed25519_key.pub", "ssh_host_rsa_key.pub"}) {
    QProcess keygen;
    keygen.start(QStringLiteral("ssh-keygen"),
                 {QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256"), QStringLiteral("-f"),
                  TestSupport::testBase() + QStringLiteral("/sshd/") + QString::fromLatin1(key)});
    keygen.waitForFinished(10000);
    const QStringList parts = QString::fromUtf8(keygen.readAllStandardOutput()).split(QLatin1Char(' '));
    if (parts.size() > 1) fingerprints << parts[1];
  }
  return fingerprints.join(QLatin1Char(','));
}

// The FTPS server's certificate fingerprint, read from a file in the test base with surrounding
// whitespace removed.
QString FtpsFingerprint() {
  return QString::fromLatin1(TestSupport::readFile(TestSupport::testBase() + QStringLiteral("/ftps/fingerprint.txt")))
      .trimmed();
}

}  // namespace

// Each case fills a fresh page with its server, applies its Change, clicks Test and reads the step
// lines: a pass ends with "OK Upload folder: ", a failure ends with "FAIL <step>: " and carries
// the reason text.
TEST_F(FTPConfigPluginTest, TheTestButtonNamesTheStepThatFails) {
  const TestSupport::TServer ftp = TestSupport::ftp();
  const TestSupport::TServer ftps = TestSupport::ftps();
  const TestSupport::TServer sftp = TestSupport::sftp();
  if (!TestSupport::serverUp(ftp, "FTP") || !TestSupport::serverUp(ftps, "FTPS") ||
      !TestSupport::serverUp(sftp, "SFTP"))
    GTEST_SKIP();
  const TServerFolders ftpFolders =
      MakeServerFolders(TestSupport::testBase() + QStringLiteral("/ftp/home"), QString(), true);
  const TServerFolders ftpsFolders =
      MakeServerFolders(TestSupport::testBase() + QStringLiteral("/ftps/home"), QString(), true);
  const TServerFolders sftpFolders = MakeServerFolders(TestSupport::testBase() + QStringLiteral("/sftp/home/sftptest"),
                                                       QStringLiteral("upload/"), false);
  // A host key pin that the test server's keys are expected not to match.
  const QString wrongPin = QStringLiteral("SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");

  enum TProtocol { pFTP, pFTPS, pSFTP };
  struct TCase {
    const char* Name;
    TProtocol Protocol;
    std::function<void()> Change;  // after the page shows the server
    bool Passes;
    QString FailingStep;  // "" when it passes
    QString InReason;
  };
  const TCase cases[] = {
      {"FTP", pFTP, {}, true, {}, {}},
      {"FTP over TLS with the certificate pinned", pFTPS, {}, true, {}, {}},
      {"SFTP with the host key pinned", pSFTP, {}, true, {}, {}},
      {"wrong password",
       pFTP,
       [this]() { Page.edtFTPPassword()->setText(QStringLiteral("wrong")); },
       false,
       QStringLiteral("Login"),
       {}},
      {"SFTP wrong password", pSFTP, [this]() { Page.edtFTPPassword()->setText(QStringLiteral("wrong")); }, false,
       QStringLiteral("Login"), QStringLiteral("refused the login")},
      {"wrong certificate pin",
       pFTPS,
       [this]() { Page.edtFTPTLSFingerprint()->setText(QString(64, QLatin1Char('0'))); },
       false,
       QStringLiteral("TLS certificate"),
       {}},
      {"wrong host key pin", pSFTP,
       [this, wrongPin]() {
         SetFTP("HostKeyFingerprint", wrongPin);  // no control: as the file holds it
       },
       false, QStringLiteral("Host key"), QStringLiteral("does not match HostKeyFingerprint")},
      {"missing upload folder",
       pFTP,
       [this, &ftpFolders]() { Page.edtFTPUploadPath()->setText(ftpFolders.Final + QStringLiteral("/missing")); },
       false,
       QStringLiteral("Upload folder"),
       {}},
      {"SFTP missing upload folder",
       pSFTP,
       [this, &sftpFolders]() { Page.edtFTPUploadPath()->setText(sftpFolders.Final + QStringLiteral("/missing")); },
       false,
       QStringLiteral("Upload folder"),
       {}},
      {"closed port", pFTP, [this]() { Page.edtFTPPort()->setText(QStringLiteral("1")); }, false,
       QStringLiteral("Connect"), QStringLiteral("127.0.0.1:1")},
      {"SFTP through the HTTP proxy",
       pSFTP,
       [this]() { UseProxy(pkHTTP, TestSupport::tinyproxy().Password); },
       true,
       {},
       QStringLiteral("OK Proxy: the HTTP proxy 127.0.0.1:")},
      {"FTP through the SOCKS5 proxy",
       pFTP,
       [this]() { UseProxy(pkSOCKS5, TestSupport::microsocks().Password); },
       true,
       {},
       QStringLiteral("OK Proxy: the SOCKS5 proxy 127.0.0.1:")},
      {"wrong proxy password", pFTPS, [this]() { UseProxy(pkHTTP, QStringLiteral("wrong")); }, false,
       QStringLiteral("Proxy"), QStringLiteral("refused the connection to")},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    // Server and folders follow the case's protocol.
    const TestSupport::TServer& server = test.Protocol == pFTP ? ftp : test.Protocol == pFTPS ? ftps : sftp;
    const TServerFolders& folders = test.Protocol == pFTP    ? ftpFolders
                                    : test.Protocol == pFTPS ? ftpsFolders
                                                             : sftpFolders;
    // Each case starts without the INI file; setting HostKeyFingerprint to empty creates the file
    // again before the page loads it.
    QFile::remove(Folder.IniFile());
    SetFTP("HostKeyFingerprint", QString());
    Load(Page, Folder);
    (test.Protocol == pSFTP ? Page.radSFTP() : Page.radFTP())->click();
    Page.edtFTPHost()->setText(server.Host);
    Page.edtFTPPort()->setText(QString::number(server.Port));
    Page.edtFTPUsername()->setText(server.User);
    Page.edtFTPPassword()->setText(server.Password);
    // TLS and its pinned certificate only for FTPS cases; every other case gets both cleared.
    Page.chkFTPTLS()->setChecked(test.Protocol == pFTPS);
    Page.edtFTPTLSFingerprint()->setText(test.Protocol == pFTPS ? FtpsFingerprint() : QString());
    Page.edtFTPTempPath()->setText(folders.Temp);
    Page.edtFTPUploadPath()->setText(folders.Final);
    // SFTP cases pin the test server's real host keys in the file, since the page has no control
    // for them; the wrong-pin case overwrites them afterwards in its Change.
    if (test.Protocol == pSFTP) SetFTP("HostKeyFingerprint", HostKeyFingerprintsOfTestServer());
    if (test.Change) test.Change();
    // File bytes before the Test, used to show that the Test saves nothing.
    const QByteArray iniBefore = TestSupport::readFile(Folder.IniFile());

    Page.btnTestServer()->click();
    TfrmFTPServerTest* dialog = Page.ServerTest();
    ASSERT_TRUE(dialog);
    // Done means no longer running and a status that no longer starts with "Testing", within 60
    // seconds.
    ASSERT_TRUE(WaitFor(
        [dialog] { return !dialog->Running() && !dialog->StatusText().startsWith(QStringLiteral("Testing")); }, 60000));
    const QStringList lines = dialog->StepLines();
    EXPECT_EQ(dialog->Passed(), test.Passes) << qPrintable(lines.join(QLatin1Char('\n')));
    if (test.Passes) {
      // A passing run ends with the upload-folder step; an empty InReason matches any text,
      // because QString::contains is true for an empty string.
      EXPECT_TRUE(lines.constLast().startsWith(QStringLiteral("OK Upload folder: ")))
          << qPrintable(lines.join(QLatin1Char('\n')));
      EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(test.InReason)) << qPrintable(lines.join(QLatin1Char('\n')));
      // The probe file the Test uploads must be gone from the final folder.
      EXPECT_TRUE(QDir(folders.LocalFinal).entryList(QDir::Files).isEmpty()) << "the probe file is removed";
    } else {
      ASSERT_FALSE(lines.isEmpty());
      EXPECT_TRUE(lines.constLast().startsWith(QStringLiteral("FAIL %1: ").arg(test.FailingStep)))
          << qPrintable(lines.join(QLatin1Char('\n')));
      EXPECT_TRUE(lines.constLast().contains(test.InReason)) << qPrintable(lines.constLast());
      // The dialog's status names the step that failed.
      EXPECT_TRUE(dialog->StatusText().contains(test.FailingStep)) << qPrintable(dialog->StatusText());
    }
    // No step line may show the server's password, in any case.
    for (const QString& line : lines) EXPECT_FALSE(line.contains(server.Password)) << qPrintable(line);
    // The test writes nothing into the settings file.
    EXPECT_EQ(TestSupport::readFile(Folder.IniFile()), iniBefore);
  }
}

// No host key pin is set here, so the server's key is unknown and the test asks about it: Cancel
// in that box must fail at "Host key", Ok must pass.
TEST_F(FTPConfigPluginTest, AnUnknownHostKeyIsAskedAboutAndCancelStopsTheTest) {
  const TestSupport::TServer sftp = TestSupport::sftp();
  if (!TestSupport::serverUp(sftp, "SFTP")) GTEST_SKIP();
  const TServerFolders folders = MakeServerFolders(TestSupport::testBase() + QStringLiteral("/sftp/home/sftptest"),
                                                   QStringLiteral("upload/"), false);
  Load(Page, Folder);
  Page.radSFTP()->click();
  Page.edtFTPHost()->setText(sftp.Host);
  Page.edtFTPPort()->setText(QString::number(sftp.Port));
  Page.edtFTPUsername()->setText(sftp.User);
  Page.edtFTPPassword()->setText(sftp.Password);
  Page.edtFTPTempPath()->setText(folders.Temp);
  Page.edtFTPUploadPath()->setText(folders.Final);
  struct TCase {
    const char* Name;
    bool Accept;
  };
  // Refused first, then accepted, each with its own answerer for the "Unknown SFTP server key"
  // box.
  for (const TCase test : {TCase{"refused", false}, TCase{"accepted", true}}) {
    SCOPED_TRACE(test.Name);
    TDialogAnswerer answerer([&test](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box || box->windowTitle() != QStringLiteral("Unknown SFTP server key")) return false;
      box->button(test.Accept ? QMessageBox::Ok : QMessageBox::Cancel)->click();
      return true;
    });
    // TestServer() is used here in place of the button and returns the dialog the test runs in.
    TfrmFTPServerTest* dialog = Page.TestServer();
    ASSERT_TRUE(WaitFor(
        [dialog] { return !dialog->Running() && !dialog->StatusText().startsWith(QStringLiteral("Testing")); }, 60000));
    EXPECT_EQ(dialog->Passed(), test.Accept) << qPrintable(dialog->StepLines().join(QLatin1Char('\n')));
    if (!test.Accept) {
      EXPECT_TRUE(dialog->StepLines().constLast().startsWith(QStringLiteral("FAIL Host key: ")));
    }
  }
  // Cancel: the test stops, says so, and the dialog can be closed.
  TfrmFTPServerTest* dialog = Page.TestServer();
  // Cancel is called straight after the start; the wait also excludes "Canceling", so the final
  // status is read and not the one shown while stopping.
  dialog->Cancel();
  ASSERT_TRUE(WaitFor(
      [dialog] {
        return !dialog->Running() && !dialog->StatusText().startsWith(QStringLiteral("Testing")) &&
               !dialog->StatusText().startsWith(QStringLiteral("Canceling"));
      },
      60000));
  EXPECT_FALSE(dialog->Passed());
  EXPECT_EQ(dialog->StatusText(), QStringLiteral("The test was canceled."));
}
