// The batch upload: missing files, an empty list, a server restarted between two files,
// a refusal that ends the batch, and the rename pass.
#include "tests/transfer/TransferTestSupport.h"
#include "transfer/uTransferErrors.h"

#include <gtest/gtest.h>
#include <QFileInfo>

using namespace TransferTest;

namespace {

// The parameter of the suite; each test runs once per transport, named by ProtocolName.
enum TProtocol { pFTP, pSFTP };
std::string ProtocolName(const ::testing::TestParamInfo<TProtocol>& info) {
  return info.param == pFTP ? "FTP" : "SFTP";
}

// Each test gets its own local and data folders, and a client whose events and log go into
// FRecord.
class BatchUploadTest : public ::testing::TestWithParam<TProtocol> {
protected:
  QTemporaryDir FLocal;
  QTemporaryDir FData;
  TClientRecord FRecord;
  std::unique_ptr<TdmFTP> FClient;
  // FHome is the local path the server serves as the login folder; FTemp and FFinal are remote
  // folders relative to it.
  QString FHome, FTemp, FFinal;

  bool IsSFTP() const { return GetParam() == pSFTP; }
  QString Protocol() const { return IsSFTP() ? QStringLiteral("SFTP") : QStringLiteral("FTP"); }
  // On the shared server.
  void UseSharedServer() {
    // GTEST_SKIP here returns only from this helper, leaving FClient null; each test then checks
    // FClient and returns.
    if (IsSFTP() ? !TestSupport::serverUp(TestSupport::sftp(), "SFTP")
                 : !TestSupport::serverUp(TestSupport::ftp(), "FTP"))
      GTEST_SKIP();
    // The SFTP client keeps its files in FData, apart from the files to upload.
    FClient = IsSFTP() ? MakeSFTPClient(FRecord, FData.path()) : MakeFTPClient(FRecord);
    FHome = IsSFTP() ? SftpHome() : FtpHome();
    UseFolders();
  }
  void UseFolders() {
    // The SFTP paths lie under "upload/", the FTP ones directly in the home folder; the same names
    // are used as local subfolders of FHome.
    FTemp = IsSFTP() ? QStringLiteral("upload/tmp") : QStringLiteral("tmp");
    FFinal = IsSFTP() ? QStringLiteral("upload/final") : QStringLiteral("final");
    FClient->SetTempUploadPath(FTemp);
    FClient->SetUploadPath(FFinal);
  }
  // Maps a remote folder and file name to the file on disk, so tests check what the server really
  // stored.
  QString InFolder(const QString& folder, const QString& name) const { return FHome + '/' + folder + '/' + name; }
  // Each local file holds its own name as content, so comparing a delivered file with its name
  // proves the right file arrived.
  QString LocalFile(const QString& name) { return MakeLocalFile(FLocal.path(), name, name.toUtf8()); }
};

TEST_P(BatchUploadTest, MissingFileBetweenTwoIsLoggedAndTheOthersAreDelivered) {
  UseSharedServer();
  if (!FClient) return;
  const QString first = UniqueName(QStringLiteral("one")), third = UniqueName(QStringLiteral("three"));
  const QString missing = FLocal.filePath(UniqueName(QStringLiteral("missing")));
  // The missing file sits between two real ones, so the batch must go on past it.
  FClient->UploadFiles({LocalFile(first), missing, LocalFile(third)});
  EXPECT_TRUE(
      FRecord.LogContains(QStringLiteral("%1 Error: Could not find upload file \"%2\"").arg(Protocol(), missing)))
      << FRecord.Dump().toStdString();
  for (const QString& name : {first, third}) {
    EXPECT_EQ(TestSupport::readFile(InFolder(FFinal, name)), name.toUtf8()) << FRecord.Dump().toStdString();
    // An empty temp folder shows the rename pass moved each delivered file.
    EXPECT_FALSE(QFileInfo::exists(InFolder(FTemp, name)));
  }
  // Only the two delivered files raise AfterUploadFile; the missing one raises none.
  EXPECT_EQ(FRecord.EventCount(QStringLiteral("AfterUploadFile")), 2);
  EXPECT_EQ(FRecord.EventCount(QStringLiteral("AfterUploadFiles")), 1);
  EXPECT_FALSE(FRecord.LogContains(QStringLiteral("Error Uploading Files")));
  // The batch opened the connection itself, so it closes it again.
  EXPECT_FALSE(FClient->Connected());
}

TEST_P(BatchUploadTest, EmptyListConnectsVerifiesAndDisconnects) {
  UseSharedServer();
  if (!FClient) return;
  FClient->UploadFiles({});
  // Even with no files, the batch changes into the temp folder, which checks that it exists, and
  // raises no per-file events.
  EXPECT_EQ(
      FRecord.Events,
      (QStringList{QStringLiteral("BeforeConnect"), QStringLiteral("AfterConnect"), QStringLiteral("BeforeUploadFiles"),
                   QStringLiteral("BeforeChangeDirectory:") + FTemp, QStringLiteral("AfterUploadFiles"),
                   QStringLiteral("BeforeDisconnect"), QStringLiteral("AfterDisconnect")}));
  EXPECT_TRUE(FRecord.Log.isEmpty()) << FRecord.Dump().toStdString();

  // On an open connection the batch leaves it open.
  FRecord.Events.clear();
  // Connected before the batch, so the batch must not disconnect.
  FClient->Connect();
  FClient->UploadFiles({});
  EXPECT_TRUE(FClient->Connected());
  EXPECT_EQ(FRecord.EventCount(QStringLiteral("AfterDisconnect")), 0);
}

TEST_P(BatchUploadTest, OnlyUploadPathMeansNoRenamePass) {
  UseSharedServer();
  if (!FClient) return;
  // Clearing the temp path sends files straight to FFinal, with no rename step and nothing logged.
  FClient->SetTempUploadPath(QString());
  const QString name = UniqueName(QStringLiteral("direct"));
  FClient->UploadFiles({LocalFile(name)});
  EXPECT_TRUE(QFileInfo::exists(InFolder(FFinal, name))) << FRecord.Dump().toStdString();
  EXPECT_TRUE(FRecord.Log.isEmpty()) << FRecord.Dump().toStdString();
}

TEST_P(BatchUploadTest, ServerStoppedAndStartedBetweenTwoFilesReconnects) {
  // Servers of this test's own, since stopping the shared ones would break other tests running
  // alongside.
  std::unique_ptr<TOwnSshd> sshd;
  std::unique_ptr<TOwnFtpd> ftpd;
  FClient = MakeClient(FRecord);
  FClient->SetHost(QStringLiteral("127.0.0.1"));
  if (IsSFTP()) {
    sshd = std::make_unique<TOwnSshd>();
    ASSERT_TRUE(sshd->Start()) << sshd->Error.toStdString();
    FClient->SetUseSFTP(true);
    FClient->SetPort(sshd->Port());
    FClient->SetUsername(TestSupport::sftp().User);
    FClient->SetPassword(TestSupport::sftp().Password);
    FClient->SetFileStorePath(FData.path());
    // Unattended with the fingerprint pinned, so the client accepts the restarted server's host
    // key without asking.
    FClient->SetUnattended(true);
    FClient->SetHostKeyFingerprint(sshd->HostKeyFingerprint());
    FHome = SftpHome();
  } else {
    ftpd = std::make_unique<TOwnFtpd>();
    ASSERT_TRUE(ftpd->Start()) << ftpd->Error.toStdString();
    FClient->SetPort(ftpd->Port());
    FClient->SetUsername(TestSupport::ftp().User);
    FClient->SetPassword(TestSupport::ftp().Password);
    FHome = ftpd->Home();
  }
  UseFolders();
  const QString first = UniqueName(QStringLiteral("before")), second = UniqueName(QStringLiteral("after"));
  bool restarted = false;
  // The first AfterUploadFile restarts the server on the same port, so the second file finds the
  // old connection dead and the client must reconnect; the flag keeps it to one restart, and
  // ASSERT_TRUE here returns only from the lambda.
  FClient->OnAfterUploadFile = [&](TdmFTP&, const QString& file) {
    FRecord.Events.append(QStringLiteral("AfterUploadFile:") + file);
    if (restarted) return;
    restarted = true;
    if (sshd) {
      sshd->Stop();
      ASSERT_TRUE(sshd->Start(sshd->Port())) << sshd->Error.toStdString();
    } else {
      ftpd->Stop();
      ASSERT_TRUE(ftpd->Start(ftpd->Port())) << ftpd->Error.toStdString();
    }
  };
  FClient->UploadFiles({LocalFile(first), LocalFile(second)});
  EXPECT_TRUE(restarted);
  // The leading space keeps the FTP case from matching an "SFTP Error" line.
  EXPECT_TRUE(FRecord.LogContains(IsSFTP() ? QStringLiteral("SFTP Error: Re-connecting...")
                                           : QStringLiteral(" FTP Error: Re-connecting...")))
      << FRecord.Dump().toStdString();
  for (const QString& name : {first, second})
    EXPECT_EQ(TestSupport::readFile(InFolder(FFinal, name)), name.toUtf8()) << FRecord.Dump().toStdString();
  EXPECT_EQ(FRecord.EventCount(QStringLiteral("AfterUploadFiles")), 1);
}

INSTANTIATE_TEST_SUITE_P(Transports, BatchUploadTest, ::testing::Values(pFTP, pSFTP), ProtocolName);

TEST(FTPBatchUploadTest, RefusalByTheServerEndsTheBatch) {
  // The expectations below show this server refusing the first upload.
  TOwnFtpd server(false);
  ASSERT_TRUE(server.Start()) << server.Error.toStdString();
  QTemporaryDir local;
  TClientRecord record;
  auto client = MakeFTPClient(record);
  client->SetPort(server.Port());
  client->SetUploadPath(QStringLiteral("final"));
  client->UploadFiles({MakeLocalFile(local.path(), QStringLiteral("a.csv"), "a"),
                       MakeLocalFile(local.path(), QStringLiteral("b.csv"), "b")});
  EXPECT_TRUE(record.LogContains(QStringLiteral("FTP Error Uploading Files. Message: ")))
      << record.Dump().toStdString();
  // One BeforeUploadFile means the second file was never tried.
  EXPECT_EQ(record.EventCount(QStringLiteral("BeforeUploadFile")), 1) << "the batch ended at the first refusal";
  // A batch ended by a refusal raises no AfterUploadFiles.
  EXPECT_EQ(record.EventCount(QStringLiteral("AfterUploadFiles")), 0);
  EXPECT_FALSE(client->Connected());
}

TEST(FTPBatchUploadTest, FailedFirstConnectReachesTheCaller) {
  TClientRecord record;
  auto client = MakeClient(record);
  client->SetHost(QStringLiteral("127.0.0.1"));
  // FreePort is expected to have no listener, so the first connect fails.
  client->SetPort(FreePort());
  EXPECT_THROW(client->UploadFiles({QStringLiteral("/nonexistent/a.csv")}), Exception);
  // The connect comes before BeforeUploadFiles, as in the event order checked above, so the
  // failure propagates before any batch event.
  EXPECT_EQ(record.EventCount(QStringLiteral("BeforeUploadFiles")), 0);
}

}  // namespace
