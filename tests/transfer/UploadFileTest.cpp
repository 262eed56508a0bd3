// Single-file operations of the transfer client against the real FTP and SFTP servers:
// the upload folders and the rename, connection handling, refusals, the SFTP block
// size and file mode, and download, listing, archive and delete.
#include "tests/transfer/TransferTestSupport.h"
#include "transfer/uTransferErrors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace TransferTest;

namespace {

enum TProtocol { pFTP, pSFTP };

// Gives the instantiated tests the suffix "FTP" or "SFTP"; any value other than pFTP is named
// "SFTP".
std::string ProtocolName(const ::testing::TestParamInfo<TProtocol>& info) {
  return info.param == pFTP ? "FTP" : "SFTP";
}

// Every test gets a fresh fixture: new local and data folders, an empty record and a new client.
// When the chosen server is not up, the test is skipped before the client is made.
class UploadFileTest : public ::testing::TestWithParam<TProtocol> {
protected:
  // Holds the files to upload and the download targets; it is removed with the fixture.
  QTemporaryDir FLocal;
  // Key storage for the SFTP client, so host-key trust from one test never reaches another.
  QTemporaryDir FData;
  TClientRecord FRecord;
  std::unique_ptr<TdmFTP> FClient;

  bool IsSFTP() const { return GetParam() == pSFTP; }
  // GTEST_SKIP here skips the test body, so no body runs with a null FClient.
  void SetUp() override {
    if (IsSFTP() ? !TestSupport::serverUp(TestSupport::sftp(), "SFTP")
                 : !TestSupport::serverUp(TestSupport::ftp(), "FTP"))
      GTEST_SKIP();
    FClient = IsSFTP() ? MakeSFTPClient(FRecord, FData.path()) : MakeFTPClient(FRecord);
  }
  // The server's login folder on disk, and the two upload folders relative to it.
  QString Home() const { return IsSFTP() ? SftpHome() : FtpHome(); }
  // Both folders are relative, so the client resolves them from the login folder. The SFTP account
  // keeps them under "upload", while the FTP login folder holds them directly.
  QString Temp() const { return IsSFTP() ? QStringLiteral("upload/tmp") : QStringLiteral("tmp"); }
  QString Final() const { return IsSFTP() ? QStringLiteral("upload/final") : QStringLiteral("final"); }
  // Maps a server-relative path to the same file on disk, so tests can look at the outcome without
  // going through the client.
  QString OnServer(const QString& relative) const { return Home() + QLatin1Char('/') + relative; }
  // The default content has tabs and CRLF line ends, so a byte-for-byte comparison shows any
  // line-end rewriting during transfer.
  QString LocalFile(const QString& name, const QByteArray& content = "id\tname\r\n1\tAnn\r\n") {
    return MakeLocalFile(FLocal.path(), name, content);
  }
};

// Each parameterised test below runs once per transport and checks its results by reading the
// servers' own disk through OnServer.
TEST_P(UploadFileTest, UploadsThroughTheTemporaryFolderAndRenames) {
  FClient->SetTempUploadPath(Temp());
  FClient->SetUploadPath(Final());
  const QString name = UniqueName(QStringLiteral("temp"));
  const QString file = LocalFile(name);
  FClient->UploadFile(file);
  EXPECT_EQ(TestSupport::readFile(OnServer(Final() + QLatin1Char('/') + name)), TestSupport::readFile(file))
      << FRecord.Dump().toStdString();
  // Absence from the temporary folder shows the file was moved there and renamed, not copied.
  EXPECT_FALSE(QFileInfo::exists(OnServer(Temp() + QLatin1Char('/') + name)));
  // filter matches substrings, so any "…UploadFiles" batch event would also appear here and fail
  // the comparison.
  EXPECT_EQ(FRecord.Events.filter(QStringLiteral("UploadFile")),
            (QStringList{QStringLiteral("BeforeUploadFile:") + file, QStringLiteral("AfterUploadFile:") + file}));
  EXPECT_TRUE(FRecord.Log.isEmpty()) << FRecord.Dump().toStdString();
  // UploadFile opened the connection itself, so it also closes it, with exactly one
  // AfterDisconnect.
  EXPECT_FALSE(FClient->Connected()) << "the call connected, so it disconnects";
  EXPECT_EQ(FRecord.EventCount(QStringLiteral("AfterDisconnect")), 1);
}

// The temporary and final folders differ only in letter case. The client treats them as one
// folder, so the file stays under the lower-case path and nothing is renamed.
TEST_P(UploadFileTest, FoldersDifferingOnlyInLetterCaseAreNotRenamed) {
  const QString folder = UniqueName(QStringLiteral("case")).chopped(4);
  MakeRemoteFolder(OnServer(folder), IsSFTP());
  FClient->SetTempUploadPath(folder);
  FClient->SetUploadPath(folder.toUpper());
  const QString name = UniqueName(QStringLiteral("case"));
  FClient->UploadFile(LocalFile(name));
  EXPECT_TRUE(QFileInfo::exists(OnServer(folder + QLatin1Char('/') + name))) << FRecord.Dump().toStdString();
  EXPECT_TRUE(FRecord.Log.isEmpty()) << "no rename attempted: " << FRecord.Dump().toStdString();
  EXPECT_EQ(FRecord.EventCount(QStringLiteral("AfterUploadFile")), 1);
  // The EXPECTs above do not abort the test, so this cleanup still runs when they fail.
  QDir(OnServer(folder)).removeRecursively();
}

TEST_P(UploadFileTest, BothPathsEmptyStoresInTheLoginFolder) {
  const QString name = UniqueName(QStringLiteral("login"));
  FClient->UploadFile(LocalFile(name));
  EXPECT_TRUE(QFileInfo::exists(OnServer(name))) << FRecord.Dump().toStdString();
  // With neither path set, exactly one directory change happens, and its argument is empty.
  EXPECT_EQ(FRecord.Events.filter(QStringLiteral("BeforeChangeDirectory")),
            QStringList{QStringLiteral("BeforeChangeDirectory:")});
  QFile::remove(OnServer(name));
}

// After an explicit Connect, uploads reuse the connection: one BeforeConnect, no disconnect, and
// the caller must call Disconnect.
TEST_P(UploadFileTest, OpenConnectionStaysOpenAndEveryFileGoesToTheSameFolder) {
  FClient->SetTempUploadPath(Temp());
  FClient->SetUploadPath(Final());
  FClient->Connect();
  ASSERT_TRUE(FClient->Connected());
  const QString first = UniqueName(QStringLiteral("open")), second = UniqueName(QStringLiteral("open"));
  FClient->UploadFile(LocalFile(first));
  FClient->UploadFile(LocalFile(second));
  EXPECT_TRUE(FClient->Connected());
  EXPECT_EQ(FRecord.EventCount(QStringLiteral("BeforeConnect")), 1);
  EXPECT_EQ(FRecord.EventCount(QStringLiteral("AfterDisconnect")), 0);
  // A relative temporary folder is taken from the login folder each time, never nested.
  EXPECT_TRUE(QFileInfo::exists(OnServer(Final() + QLatin1Char('/') + first))) << FRecord.Dump().toStdString();
  EXPECT_TRUE(QFileInfo::exists(OnServer(Final() + QLatin1Char('/') + second))) << FRecord.Dump().toStdString();
  FClient->Disconnect();
  EXPECT_FALSE(FClient->Connected());
}

// Port 0 makes the client pick 21 for FTP and 22 for SFTP, which the address in the log shows even
// though the connect fails.
TEST_P(UploadFileTest, PortZeroMeansTheProtocolsStandardPort) {
  FClient->SetPort(0);
  EXPECT_THROW(FClient->Connect(), Exception);  // nothing listens on 21 or 22 here
  const QString target = IsSFTP() ? QStringLiteral("127.0.0.1:22") : QStringLiteral("127.0.0.1:21");
  EXPECT_TRUE(FRecord.LogContains(target)) << FRecord.Dump().toStdString();
  EXPECT_TRUE(FRecord.LogContains(IsSFTP() ? QStringLiteral("SFTP Error Connecting: ")
                                           : QStringLiteral("FTP Error Connecting: ")));
}

// The folder holds two matches that differ in letter case, plus a hidden file, a .txt file and a
// folder whose name matches. Only the two visible regular files may be listed, so matching on base
// name and extension ignores case.
TEST_P(UploadFileTest, DownloadListArchiveAndDelete) {
  const QString folder = UniqueName(QStringLiteral("down")).chopped(4);
  MakeRemoteFolder(OnServer(folder), IsSFTP());
  MakeRemoteFolder(OnServer(folder + QStringLiteral("/archive")), IsSFTP());
  TestSupport::writeFile(OnServer(folder + QStringLiteral("/EXP_1.CSV")), "one");
  TestSupport::writeFile(OnServer(folder + QStringLiteral("/exp_2.csv")), "two");
  TestSupport::writeFile(OnServer(folder + QStringLiteral("/.exp_3.csv")), "hidden");
  TestSupport::writeFile(OnServer(folder + QStringLiteral("/exp_4.txt")), "other");
  MakeRemoteFolder(OnServer(folder + QStringLiteral("/exp_5.csv")), IsSFTP());  // a folder
  FClient->SetDownloadPath(folder);
  FClient->SetDownloadBaseFilename(QStringLiteral("exp"));
  FClient->SetDownloadExtension(QStringLiteral(".csv"));

  FClient->ListFiles(true);
  QStringList listed = FRecord.Events.filter(QStringLiteral("ListFile:"));
  // The server's listing order is not fixed, so the names are sorted before comparing.
  listed.sort();
  EXPECT_EQ(listed, (QStringList{QStringLiteral("ListFile:EXP_1.CSV"), QStringLiteral("ListFile:exp_2.csv")}))
      << FRecord.Dump().toStdString();
  EXPECT_EQ(FRecord.EventCount(QStringLiteral("AfterListFiles")), 1);

  // Both forms end up at <folder>/archive, as the check below shows. So FTP takes the archive path
  // from the download folder, while SFTP takes it from the login folder.
  FClient->SetArchivePath(IsSFTP() ? folder + QStringLiteral("/archive") : QStringLiteral("archive"));
  // After the download, the server copy is moved into the archive folder.
  FClient->DownloadFile(QStringLiteral("EXP_1.CSV"), FLocal.filePath(QStringLiteral("EXP_1.CSV")));
  EXPECT_EQ(TestSupport::readFile(FLocal.filePath(QStringLiteral("EXP_1.CSV"))), QByteArray("one"))
      << FRecord.Dump().toStdString();
  EXPECT_TRUE(QFileInfo::exists(OnServer(folder + QStringLiteral("/archive/EXP_1.CSV"))))
      << FRecord.Dump().toStdString();

  // An existing local file is kept unless downloads may overwrite.
  TestSupport::writeFile(FLocal.filePath(QStringLiteral("exp_2.csv")), "local");
  // Delete-after-download is on for the refused download that follows. The later read of "two"
  // shows that the refusal left the server file in place.
  FClient->SetDeleteAfterDownload(true);
  FClient->DownloadFile(QStringLiteral("exp_2.csv"), FLocal.filePath(QStringLiteral("exp_2.csv")));
  EXPECT_EQ(TestSupport::readFile(FLocal.filePath(QStringLiteral("exp_2.csv"))), QByteArray("local"));
  // The refusal is logged rather than thrown; an exception here would fail the test.
  EXPECT_TRUE(FRecord.LogContains(IsSFTP() ? QStringLiteral("SFTP ERROR downloading exp_2.csv: ")
                                           : QStringLiteral("FTP ERROR downloading exp_2.csv: ")));
  FClient->SetOverwriteDownloads(true);
  FClient->DownloadFile(QStringLiteral("exp_2.csv"), FLocal.filePath(QStringLiteral("exp_2.csv")));
  EXPECT_EQ(TestSupport::readFile(FLocal.filePath(QStringLiteral("exp_2.csv"))), QByteArray("two"));
  EXPECT_FALSE(QFileInfo::exists(OnServer(folder + QStringLiteral("/exp_2.csv")))) << FRecord.Dump().toStdString();
  // Only the overwriting download deleted anything; the refused one added no delete event.
  EXPECT_EQ(FRecord.EventCount(QStringLiteral("AfterDeleteFile")), 1);
  QDir(OnServer(folder)).removeRecursively();
}

// Without a temporary folder the receiver must never see a file that is still arriving:
// the upload is written as ".<name>.part" beside its final place and renamed when
// complete; a leftover of that exact name is replaced; the staged and delivered checks
// look at those two names.
TEST_P(UploadFileTest, WithoutATemporaryFolderTheUploadArrivesUnderAHiddenName) {
  // A stale ".part" file is placed before the upload, so the check inside the hook shows it was
  // replaced.
  const QString folder = UniqueName(QStringLiteral("direct")).chopped(4);
  MakeRemoteFolder(OnServer(folder), IsSFTP());
  FClient->SetUploadPath(folder);
  const QString name = UniqueName(QStringLiteral("direct"));
  const QString final = OnServer(folder + QLatin1Char('/') + name);
  const QString part = OnServer(folder + QStringLiteral("/.") + name + QStringLiteral(".part"));
  TestSupport::writeFile(part, "left by a killed upload");
  // Giving the SFTP account ownership means only the client's rule decides, not file permissions.
  if (IsSFTP()) ChownToSftpAccount(part);
  const QString file = LocalFile(name);
  QStringList seenAtTheMove;
  // The hook runs just before the rename. It expects the final name to be absent, the ".part" file
  // to hold the whole new content, UploadStaged to be true and UploadDelivered to be false.
  FClient->OnBeforeMoveUploaded = [&](TdmFTP& client, const QString&) {
    seenAtTheMove << (QFileInfo::exists(final) ? QStringLiteral("final") : QStringLiteral("-"))
                  << QString::fromUtf8(TestSupport::readFile(part))
                  << (client.UploadStaged(file) ? QStringLiteral("staged") : QStringLiteral("-"))
                  << (client.UploadDelivered(file) ? QStringLiteral("delivered") : QStringLiteral("-"));
  };
  FClient->UploadFile(file);
  EXPECT_EQ(seenAtTheMove, (QStringList{"-", QString::fromUtf8(TestSupport::readFile(file)), "staged", "-"}))
      << FRecord.Dump().toStdString();
  EXPECT_EQ(TestSupport::readFile(final), TestSupport::readFile(file)) << FRecord.Dump().toStdString();
  EXPECT_FALSE(QFileInfo::exists(part));
  EXPECT_EQ(FRecord.EventCount(QStringLiteral("AfterUploadFile")), 1);
  EXPECT_TRUE(FRecord.Log.isEmpty()) << FRecord.Dump().toStdString();
  // The hook captures this body's locals by reference; clearing it keeps later client calls from
  // reaching them.
  FClient->OnBeforeMoveUploaded = nullptr;
  // The checks run over an open connection, as they did inside the hook.
  FClient->Connect();
  // After the rename, the upload is no longer staged but is delivered.
  EXPECT_FALSE(FClient->UploadStaged(file));
  EXPECT_TRUE(FClient->UploadDelivered(file));
  FClient->Disconnect();
  QDir(OnServer(folder)).removeRecursively();
}

// Runs every TEST_P above once with FTP and once with SFTP.
INSTANTIATE_TEST_SUITE_P(Transports, UploadFileTest, ::testing::Values(pFTP, pSFTP), ProtocolName);

// --- FTP only ------------------------------------------------------------------------

TEST(FTPUploadTest, RefusedUploadIsLoggedAndDoesNotRaise) {
  // A server of our own, so the refused upload never touches the shared FTP server.
  TOwnFtpd server(false);  // read-only account
  ASSERT_TRUE(server.Start()) << server.Error.toStdString();
  QTemporaryDir local;
  TClientRecord record;
  auto client = MakeFTPClient(record);
  client->SetPort(server.Port());
  client->SetTempUploadPath(QStringLiteral("tmp"));
  client->SetUploadPath(QStringLiteral("final"));
  // The refusal must not throw. It is logged with the server's 550 reply, no AfterUploadFile event
  // fires, and no file appears in the final folder.
  EXPECT_NO_THROW(client->UploadFile(MakeLocalFile(local.path(), QStringLiteral("refused.csv"), "x")));
  EXPECT_TRUE(record.LogContains(QStringLiteral("FTP ERROR Uploading: "))) << record.Dump().toStdString();
  EXPECT_TRUE(record.LogContains(QStringLiteral("550"))) << "the server's reply: " << record.Dump().toStdString();
  EXPECT_EQ(record.EventCount(QStringLiteral("AfterUploadFile")), 0);
  EXPECT_FALSE(QFileInfo::exists(server.Home() + QStringLiteral("/final/refused.csv")));
}

// A listing line of no known form (a name holding a line break) may be the very entry
// looked for: the checks fail with a clear reason rather than answer "not there".
TEST(FTPUploadTest, AnUnreadableListingFailsTheChecksInsteadOfReadingAsNotThere) {
  if (!TestSupport::serverUp(TestSupport::ftp(), "FTP")) GTEST_SKIP();
  QTemporaryDir local;
  TClientRecord record;
  auto client = MakeFTPClient(record);
  const QString folder = UniqueName(QStringLiteral("odd")).chopped(4);
  // false: these FTP folders are not handed to the SFTP account.
  MakeRemoteFolder(FtpHome() + QLatin1Char('/') + folder + QStringLiteral("/tmp"), false);
  MakeRemoteFolder(FtpHome() + QLatin1Char('/') + folder + QStringLiteral("/final"), false);
  client->SetTempUploadPath(folder + QStringLiteral("/tmp"));
  client->SetUploadPath(folder + QStringLiteral("/final"));
  const QString file = MakeLocalFile(local.path(), QStringLiteral("customers_1.csv"), "x");
  client->Connect();
  // Before the odd entries exist, both checks answer plainly that the file is not there.
  EXPECT_FALSE(client->UploadStaged(file));
  EXPECT_FALSE(client->UploadDelivered(file));
  // Each name holds a line break, so one listing entry splits across two lines. "name.csv" is the
  // fragment after the break.
  TestSupport::writeFile(FtpHome() + QLatin1Char('/') + folder + QStringLiteral("/tmp/odd\nname.csv"), "x");
  TestSupport::writeFile(FtpHome() + QLatin1Char('/') + folder + QStringLiteral("/final/odd\nname.csv"), "x");
  for (const bool staged : {true, false}) {
    SCOPED_TRACE(staged ? "staged" : "delivered");
    try {
      // Each check must throw EFTPReplyError. Any other exception type escapes the catch and fails
      // the test.
      staged ? client->UploadStaged(file) : client->UploadDelivered(file);
      ADD_FAILURE() << "an unreadable listing read as an answer";
    } catch (const EFTPReplyError& error) {
      // Named by the listing's own reader (MLSD where the server offers it, else LIST).
      EXPECT_TRUE(error.Message().contains(QStringLiteral("\"name.csv\""))) << error.Message().toStdString();
    }
  }
  // Once the listing reads, the answer is there again.
  QFile::remove(FtpHome() + QLatin1Char('/') + folder + QStringLiteral("/final/odd\nname.csv"));
  // The odd entry remains in tmp, but UploadDelivered now answers true. So the delivered check
  // reads only the final folder.
  TestSupport::writeFile(FtpHome() + QLatin1Char('/') + folder + QStringLiteral("/final/customers_1.csv"), "x");
  EXPECT_TRUE(client->UploadDelivered(file));
  client->Disconnect();
  QDir(FtpHome() + QLatin1Char('/') + folder).removeRecursively();
}

TEST(FTPUploadTest, BannersTransferTypeAndPasswordStayOutOfMessages) {
  if (!TestSupport::serverUp(TestSupport::ftp(), "FTP")) GTEST_SKIP();
  TClientRecord record;
  auto client = MakeFTPClient(record);
  // The transfer type defaults to BINARY. Settings are matched ignoring case and stored in upper
  // case, and an unknown value such as EBCDIC leaves the previous type in place.
  EXPECT_EQ(client->TransferType(), QStringLiteral("BINARY"));
  client->SetTransferType(QStringLiteral("ascii"));
  EXPECT_EQ(client->TransferType(), QStringLiteral("ASCII"));
  client->SetTransferType(QStringLiteral("EBCDIC"));
  EXPECT_EQ(client->TransferType(), QStringLiteral("ASCII"));
  client->SetTransferType(QStringLiteral("binary"));
  client->Connect();
  // Each banner appears exactly once in the status lines.
  EXPECT_EQ(record.Status.filter(QStringLiteral("FTP BeforeLogin Banner: ")).size(), 1)
      << record.Status.join('\n').toStdString();
  EXPECT_EQ(record.Status.filter(QStringLiteral("FTP AfterLogin Banner: ")).size(), 1)
      << record.Status.join('\n').toStdString();
  client->Disconnect();

  // A distinctive password, so finding it in the messages cannot happen by chance.
  client->SetPassword(QStringLiteral("Wr0ngSecret"));
  EXPECT_THROW(client->Connect(), Exception);
  EXPECT_TRUE(record.LogContains(QStringLiteral("FTP Error Connecting: "))) << record.Dump().toStdString();
  EXPECT_FALSE((record.Log + record.Status).join('\n').contains(QStringLiteral("Wr0ngSecret")));
  client->SetUseSFTP(true);
  // The FTP transfer type has no meaning for SFTP, which reports "UNKNOWN".
  EXPECT_EQ(client->TransferType(), QStringLiteral("UNKNOWN"));
}

// --- SFTP only -----------------------------------------------------------------------

class SFTPUploadTest : public ::testing::Test {
protected:
  QTemporaryDir FLocal;
  QTemporaryDir FData;
  TClientRecord FRecord;
  std::unique_ptr<TdmFTP> FClient;
  void SetUp() override {
    if (!TestSupport::serverUp(TestSupport::sftp(), "SFTP")) GTEST_SKIP();
    FClient = MakeSFTPClient(FRecord, FData.path());
  }
  // Returns the permission bits of the file on disk, or -1 when stat fails, so a missing file
  // never matches an expected mode.
  static int Mode(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
  }
};

// The temporary folder is ours: a namesake there is what an interrupted upload left and
// is replaced. A namesake in the upload folder is not ours: without OverwriteUploads it
// stays, the move is refused with an error that names it, and the file is not counted as
// uploaded.
TEST_F(SFTPUploadTest, LeftoverIsReplacedNamesakeInTheUploadFolderIsKept) {
  const QString name = UniqueName(QStringLiteral("exists"));
  const QString stale = SftpHome() + QStringLiteral("/upload/tmp/") + name;
  const QString delivered = SftpHome() + QStringLiteral("/upload/final/") + name;
  TestSupport::writeFile(stale, "partial");
  // Owned by the SFTP account, so the client is able to replace it.
  ChownToSftpAccount(stale);
  FClient->SetTempUploadPath(QStringLiteral("upload/tmp"));
  FClient->SetUploadPath(QStringLiteral("upload/final"));
  const QString file = MakeLocalFile(FLocal.path(), name, "new content");
  FClient->UploadFile(file);
  EXPECT_EQ(FRecord.EventCount(QStringLiteral("AfterUploadFile")), 1) << FRecord.Dump().toStdString();
  EXPECT_EQ(TestSupport::readFile(delivered), QByteArray("new content"));
  EXPECT_FALSE(QFileInfo::exists(stale));

  TestSupport::writeFile(delivered, "someone else's");
  ChownToSftpAccount(delivered);
  // The refused move is logged without throwing, and AfterUploadFile stays at one from the first
  // upload.
  EXPECT_NO_THROW(FClient->UploadFile(file));
  EXPECT_TRUE(FRecord.LogContains(QStringLiteral("already holds a file named ") + name))
      << FRecord.Dump().toStdString();
  EXPECT_EQ(FRecord.EventCount(QStringLiteral("AfterUploadFile")), 1);
  EXPECT_EQ(TestSupport::readFile(delivered), QByteArray("someone else's"));

  // With overwriting allowed, the namesake in the upload folder is replaced.
  FClient->SetOverwriteUploads(true);
  FClient->UploadFile(file);
  EXPECT_EQ(TestSupport::readFile(delivered), QByteArray("new content"));
}

// Group write adds 020 and other write adds 002 to 0644: 0644|020 is 0664, and 0644|022 is 0666.
// The same client is reused, and each row sets both flags anew.
TEST_F(SFTPUploadTest, UploadedFilesGetMode0644Or0666) {
  const struct {
    const char* Name;
    bool Group, Other;
    int Mode;
  } cases[] = {{"default", false, false, 0644}, {"group write", true, false, 0664}, {"both write", true, true, 0666}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    FClient->SetUploadPath(QStringLiteral("upload/final"));
    FClient->SetSFTPUploadWriteGroup(row.Group);
    FClient->SetSFTPUploadWriteOther(row.Other);
    const QString name = UniqueName(QStringLiteral("mode"));
    FClient->UploadFile(MakeLocalFile(FLocal.path(), name, "x"));
    EXPECT_EQ(Mode(SftpHome() + QStringLiteral("/upload/final/") + name), row.Mode) << FRecord.Dump().toStdString();
  }
}

// Values from 1024 to 64536 are kept. Anything outside that range, either below or above, becomes
// 64536 rather than the nearest bound: 1023 gives 64536. BlockSize is read after Connect, when the
// adjustment has been made.
TEST_F(SFTPUploadTest, BlockSizeIsBroughtIntoRangeAtConnect) {
  const struct {
    int Set, Used;
  } cases[] = {{0, 64536}, {1023, 64536}, {65536, 64536}, {1024, 1024}, {64536, 64536}, {4096, 4096}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Set);
    FClient->SetBlockSize(row.Set);
    FClient->Connect();
    EXPECT_EQ(FClient->BlockSize(), row.Used);
    FClient->Disconnect();
  }
  // A file larger than a block arrives whole with the smallest block size.
  FClient->SetBlockSize(1024);
  FClient->SetUploadPath(QStringLiteral("upload/final"));
  QByteArray content;
  // Lines "0" to "4999" give 20 + 270 + 3600 + 20000 = 23890 bytes, about 24 blocks of 1024.
  // Because every line is distinct, a lost or reordered block shows up in the comparison.
  for (int i = 0; i < 5000; ++i) content += QByteArray::number(i) + '\n';
  const QString name = UniqueName(QStringLiteral("blocks"));
  FClient->UploadFile(MakeLocalFile(FLocal.path(), name, content));
  EXPECT_EQ(TestSupport::readFile(SftpHome() + QStringLiteral("/upload/final/") + name), content);
}

}  // namespace
