// Where the files land for each way of writing the upload and temporary folders, on the
// real FTP and SFTP servers, checked on the servers' disks: a run delivers there, and
// --check tries the same folders and leaves nothing behind.
#include "rpro9/demo/uRPro9DemoStore.h"
#include "tests/export/ExportSandbox.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

enum class TPlace { plFinal, plTemp, plLogin };

struct TPathCase {
  const char* Name;
  // "{A}" stands for the test's folder as an absolute path, "{R}" for it from the login folder.
  const char* UploadPath;
  const char* TempUploadPath;
  TPlace Lands;
  bool Warned;  // the files stay in the temporary folder, and the run and the check say so
};

const TPathCase kCases[] = {
    {"absolute folders", "{A}/final", "{A}/tmp", TPlace::plFinal, false},
    {"relative folders", "{R}/final", "{R}/tmp", TPlace::plFinal, false},
    {"trailing slashes", "{R}/final/", "{A}/tmp/", TPlace::plFinal, false},
    {"absolute upload folder alone", "{A}/final", "", TPlace::plFinal, false},
    {"relative upload folder with a slash alone", "{R}/final/", "", TPlace::plFinal, false},
    {"the same folder twice", "{R}/final", "{R}/final/", TPlace::plFinal, false},
    {"temporary folder '.'", "{R}/final", ".", TPlace::plFinal, false},
    {"upload folder '.'", ".", "{R}/tmp", TPlace::plLogin, false},
    {"upload folder '.' alone", ".", "", TPlace::plLogin, false},
    {"nothing set", "", "", TPlace::plLogin, false},
    {"temporary folder alone", "", "{R}/tmp", TPlace::plTemp, true},
    {"absolute temporary folder with a slash alone", "", "{A}/tmp/", TPlace::plTemp, true},
};

TRPro9DemoOptions SmallStore() {
  TRPro9DemoOptions options;
  options.Customers = 2;
  options.Receipts = 0;
  options.Items = 3;
  options.Today = QDate(2024, 3, 5);
  return options;
}

// Names in Folder that a delivery or a check may leave: staged parts and probe files.
QStringList Leftovers(const QString& folder) {
  return QDir(folder).entryList({"*.part", "*quayhost-check-*"}, QDir::Files | QDir::Hidden);
}

class UploadPathsTest : public ::testing::TestWithParam<bool> {
protected:
  bool Sftp() const { return GetParam(); }
  TestSupport::TServer Server() const { return Sftp() ? TestSupport::sftp() : TestSupport::ftp(); }
  QString LoginFolder() const { return TestSupport::testBase() + (Sftp() ? "/sftp/home/sftptest" : "/ftp/home"); }

  // A sandbox and remote folders of its own for one case; a pending file waits to go out.
  void Prepare(const TPathCase& c) {
    FBox = std::make_unique<TExportSandbox>();
    FBox->UseSqliteStore(SmallStore());
    FFolders = MakeRemoteFolders(LoginFolder(), Sftp() ? "upload/" : "", Sftp() ? "sftptest" : nullptr);
    UseFtp(*FBox, Server(), Server().Port, FFolders);
    const QString relative = QDir(LoginFolder()).relativeFilePath(FFolders.Local);
    const QString absolute = Sftp() ? FFolders.Local : "/" + relative;
    auto path = [&](QString text) { return text.replace("{A}", absolute).replace("{R}", relative); };
    FBox->SetIni("FTP", "UploadPath", path(c.UploadPath));
    FBox->SetIni("FTP", "TempUploadPath", path(c.TempUploadPath));
    if (Sftp()) {
      FBox->SetIni("FTP", "UseSFTP", "1");
      FBox->SetIni("FTP", "HostKeyFingerprint", HostKeyFingerprints());
    }
    QDir().mkpath(FBox->ArchiveFolder());
    TestSupport::writeFile(FBox->ExportFolder() + "/customers_paths.csv", "waiting\r\n");
  }
  QString Folder(TPlace place) const {
    switch (place) {
      case TPlace::plFinal:
        return FFolders.LocalFinal();
      case TPlace::plTemp:
        return FFolders.LocalTemp();
      case TPlace::plLogin:
        break;
    }
    return LoginFolder();
  }
  // What the run archived must be on the server where the case says, byte for byte, and
  // nowhere else; nothing staged is left. The login folder is shared: its files go after.
  void ExpectDelivered(const TPathCase& c, const QString& output) {
    const QStringList archived = TExportSandbox::Files(FBox->ArchiveFolder(), "customers_*.csv");
    EXPECT_EQ(archived.size(), 2) << output.toStdString();
    for (const QString& file : archived) {
      const QString name = QFileInfo(file).fileName();
      for (TPlace place : {TPlace::plFinal, TPlace::plTemp, TPlace::plLogin}) {
        const QString there = Folder(place) + "/" + name;
        if (place == c.Lands)
          EXPECT_EQ(TestSupport::readFile(there), TestSupport::readFile(file)) << there.toStdString();
        else
          EXPECT_FALSE(QFile::exists(there)) << there.toStdString();
      }
    }
    for (TPlace place : {TPlace::plFinal, TPlace::plTemp, TPlace::plLogin})
      EXPECT_EQ(Leftovers(Folder(place)), QStringList()) << Folder(place).toStdString();
    EXPECT_TRUE(TExportSandbox::Files(FBox->ExportFolder(), "customers_*").isEmpty());
    if (c.Lands == TPlace::plLogin)
      for (const QString& file : archived) QFile::remove(LoginFolder() + "/" + QFileInfo(file).fileName());
  }

  std::unique_ptr<TExportSandbox> FBox;
  TRemoteFolders FFolders;
};

TEST_P(UploadPathsTest, RunDeliversWhereTheFoldersSayAndWarnsWhenFilesStayInTheTemporaryFolder) {
  if (!TestSupport::serverUp(Server(), Sftp() ? "SFTP" : "FTP")) GTEST_SKIP();
  for (const TPathCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    Prepare(c);
    QString output;
    ASSERT_EQ(FBox->RunProgram({"-ExportCustomers"}, &output, TestSupport::poAllOutput), 0) << output.toStdString();
    ExpectDelivered(c, output);
    const QStringList warnings = LinesWith(output, "[WARNING   ] No upload folder is set");
    EXPECT_EQ(warnings.size(), c.Warned ? 1 : 0) << output.toStdString();
    if (c.Warned) EXPECT_TRUE(warnings.value(0).contains(FBox->Ini("FTP", "TempUploadPath"))) << output.toStdString();
  }
}

TEST_P(UploadPathsTest, CheckTriesTheSameFoldersAndRemovesItsProbe) {
  if (!TestSupport::serverUp(Server(), Sftp() ? "SFTP" : "FTP")) GTEST_SKIP();
  const QString server = Sftp() ? "SFTP server" : "FTP server";
  for (const TPathCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    Prepare(c);
    QString output;
    EXPECT_EQ(FBox->RunProgram({"--check"}, &output, TestSupport::poAllOutput), 0) << output.toStdString();
    EXPECT_EQ(LinesWith(output, "OK    " + server + ": logged in").size(), 1u) << output.toStdString();
    const QStringList warnings = LinesWith(output, "WARN  " + server + " upload folder: ");
    EXPECT_EQ(warnings.size(), c.Warned ? 1u : 0u) << output.toStdString();
    if (c.Warned) EXPECT_TRUE(warnings.value(0).contains(FBox->Ini("FTP", "TempUploadPath"))) << output.toStdString();
    for (TPlace place : {TPlace::plFinal, TPlace::plTemp, TPlace::plLogin})
      EXPECT_EQ(Leftovers(Folder(place)), QStringList()) << Folder(place).toStdString();
    EXPECT_TRUE(TExportSandbox::Files(FFolders.LocalFinal(), "*").isEmpty());
    EXPECT_TRUE(TExportSandbox::Files(FFolders.LocalTemp(), "*").isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Protocols, UploadPathsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "SFTP" : "FTP"; });

}  // namespace
