// The file transport interface against the real loopback servers: the same operations over
// plain FTP, FTP with TLS and SFTP give the same results, a refusal throws with the
// server's words, and a delivery through it stages, moves and checks alike.
#include "tests/transfer/TransferTestSupport.h"
#include "transfer/uFileTransportFactory.h"
#include "transfer/uTransferErrors.h"
#include "transfer/uUploadDelivery.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>

using namespace TransferTest;

namespace {

struct TTransportRow {
  const char* Name;
  const char* Protocol;
  const char* Description;
  const char* TrustStep;  // "" when nothing is checked
};

const TTransportRow kRows[] = {
    {"FTP", "FTP", "FTP", ""},
    {"FTPS", "FTP", "FTP over TLS", "TLS certificate"},
    {"SFTP", "SFTP", "SFTP", "Host key"},
};

void PrintTo(const TTransportRow& row, std::ostream* out) { *out << row.Name; }

class FileTransportTest : public ::testing::TestWithParam<TTransportRow> {
protected:
  void SetUp() override {
    ASSERT_TRUE(FLocal.isValid() && FKeys.isValid());
    if (!TestSupport::serverUp(Server(), GetParam().Name)) GTEST_SKIP();
    FFolder = UniqueName(QStringLiteral("transport")).chopped(4);
    MakeRemoteFolder(OnServer(FFolder), IsSFTP());
    MakeRemoteFolder(OnServer(FFolder + QStringLiteral("/tmp")), IsSFTP());
    FTransport = CreateFileTransport(Options());
    FTransport->Events().OnLog = [this](const QString& text) { FLog.append(text); };
  }
  void TearDown() override {
    if (FTransport) FTransport->Disconnect();
    if (!FFolder.isEmpty()) QDir(OnServer(FFolder)).removeRecursively();
  }

  bool IsSFTP() const { return QLatin1String(GetParam().Name) == QLatin1String("SFTP"); }
  bool IsFTPS() const { return QLatin1String(GetParam().Name) == QLatin1String("FTPS"); }
  TestSupport::TServer Server() const {
    return IsSFTP() ? TestSupport::sftp() : IsFTPS() ? TestSupport::ftps() : TestSupport::ftp();
  }
  QString Home() const {
    return IsSFTP() ? SftpHome() : IsFTPS() ? TestSupport::testBase() + QStringLiteral("/ftps/home") : FtpHome();
  }
  QString OnServer(const QString& path) const { return Home() + QLatin1Char('/') + path; }

  TFileTransportOptions Options() { return SharedServerOptions(QLatin1String(GetParam().Name), FKeys.path(), 5); }

  QTemporaryDir FLocal;
  QTemporaryDir FKeys;
  QString FFolder;
  std::unique_ptr<IFileTransport> FTransport;
  QStringList FLog;
};

TEST_P(FileTransportTest, TheFactoryPicksTheProtocolTheSettingsName) {
  EXPECT_EQ(FTransport->Protocol(), QLatin1String(GetParam().Protocol));
  EXPECT_EQ(FTransport->Description(), QLatin1String(GetParam().Description));
  EXPECT_EQ(FTransport->Trust().Step, QLatin1String(GetParam().TrustStep));
  EXPECT_FALSE(FTransport->Connected());
}

// Every operation of the interface once, in the order a delivery and a download use them,
// with what the server's disk holds after each.
TEST_P(FileTransportTest, OperationsGiveTheSameResultsOverEveryProtocol) {
  ASSERT_NO_THROW(FTransport->Connect()) << FLog.join(QLatin1Char('\n')).toStdString();
  ASSERT_TRUE(FTransport->Connected());
  const QString local = MakeLocalFile(FLocal.path(), QStringLiteral("orders.csv"), "id;name\n1;Ann\n");
  const QString staged = QStringLiteral(".orders.csv.part");

  FTransport->VerifyFolder(FFolder);
  // A leftover of an interrupted upload under the staging name is replaced.
  TestSupport::writeFile(OnServer(FFolder + QLatin1Char('/') + staged), "left over, longer than the upload");
  FTransport->Upload(local, FFolder, staged);
  EXPECT_EQ(TestSupport::readFile(OnServer(FFolder + QLatin1Char('/') + staged)), TestSupport::readFile(local));
  EXPECT_TRUE(FTransport->Exists(FFolder, staged));
  EXPECT_FALSE(FTransport->Exists(FFolder, QStringLiteral("orders.csv")));

  FTransport->Move(FFolder + QLatin1Char('/') + staged, FFolder + QStringLiteral("/orders.csv"));
  EXPECT_FALSE(QFileInfo::exists(OnServer(FFolder + QLatin1Char('/') + staged)));
  EXPECT_TRUE(FTransport->Exists(FFolder, QStringLiteral("orders.csv")));

  QStringList entries;
  FTransport->List(FFolder, [&entries](const TRemoteEntry& entry) {
    if (!entry.Name.startsWith(QLatin1Char('.'))) entries.append(entry.Name + (entry.IsFile ? "" : "/"));
  });
  entries.sort();
  EXPECT_EQ(entries, (QStringList{QStringLiteral("orders.csv"), QStringLiteral("tmp/")}));

  const QString fetched = FLocal.filePath(QStringLiteral("fetched.csv"));
  FTransport->Download(FFolder, QStringLiteral("orders.csv"), fetched, false);
  EXPECT_EQ(TestSupport::readFile(fetched), TestSupport::readFile(local));
  EXPECT_THROW(FTransport->Download(FFolder, QStringLiteral("orders.csv"), fetched, false), Exception)
      << "an existing local file is kept";

  FTransport->Remove(FFolder + QStringLiteral("/orders.csv"));
  EXPECT_FALSE(QFileInfo::exists(OnServer(FFolder + QStringLiteral("/orders.csv"))));
  EXPECT_FALSE(FTransport->Exists(FFolder, QStringLiteral("orders.csv")));
  EXPECT_TRUE(FTransport->Connected());
}

// A refusal throws the server's own words, names what was asked, and the next request
// still goes through.
TEST_P(FileTransportTest, ARefusalThrowsTheServersWords) {
  ASSERT_NO_THROW(FTransport->Connect()) << FLog.join(QLatin1Char('\n')).toStdString();
  const QString missing = FFolder + QStringLiteral("/no-such-file.csv");
  const struct {
    const char* Operation;
    std::function<void()> Call;
  } cases[] = {
      {"remove", [&] { FTransport->Remove(missing); }},
      {"move", [&] { FTransport->Move(missing, FFolder + QStringLiteral("/other.csv")); }},
      {"enter a folder", [&] { FTransport->VerifyFolder(FFolder + QStringLiteral("/no-such-folder")); }},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Operation);
    try {
      row.Call();
      ADD_FAILURE() << "no exception";
    } catch (const ERemoteRefusal& error) {
      // pyftpdlib: "550 No such file or directory."; OpenSSH: "No such file".
      EXPECT_TRUE(error.Message().contains(QLatin1String("No such file"), Qt::CaseInsensitive))
          << error.Message().toStdString();
      EXPECT_TRUE(error.Message().contains(QLatin1String("no-such-"))) << error.Message().toStdString();
    }
    // The next request goes through (libcurl may make a new control connection for it).
    EXPECT_NO_THROW(EXPECT_FALSE(FTransport->Exists(FFolder, QStringLiteral("other.csv"))));
  }
}

TEST_P(FileTransportTest, AWrongPasswordThrowsAndIsLogged) {
  TFileTransportOptions options = Options();
  options.Password = QStringLiteral("not-the-password");
  FTransport->SetOptions(options);
  try {
    FTransport->Connect();
    FAIL() << "connected with a wrong password";
  } catch (const Exception& error) {
    EXPECT_FALSE(error.Message().contains(QLatin1String("not-the-password"))) << "the password stays out of the text";
    const QString logged = GetParam().Protocol + QStringLiteral(" Error Connecting: ") + error.Message();
    EXPECT_TRUE(FLog.contains(logged)) << FLog.join(QLatin1Char('\n')).toStdString();
  }
  EXPECT_FALSE(FTransport->Connected());
}

// A delivery over the interface: through a temporary folder of its own, and beside its
// final place as ".<name>.part"; a namesake in the upload folder stays unless uploads may
// overwrite, and the refusal names it.
TEST_P(FileTransportTest, DeliveryStagesMovesAndRefusesANamesake) {
  ASSERT_NO_THROW(FTransport->Connect()) << FLog.join(QLatin1Char('\n')).toStdString();
  const QString local = MakeLocalFile(FLocal.path(), QStringLiteral("sales.csv"), "receipt;total\n7;12.50\n");
  const struct {
    const char* Name;
    QString Temp;
  } layouts[] = {{"temporary folder", FFolder + QStringLiteral("/tmp")}, {"beside", QString()}};
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.Name);
    const QString final = OnServer(FFolder + QStringLiteral("/sales.csv"));
    QFile::remove(final);
    TUploadDelivery delivery(*FTransport, TUploadFolders(FFolder, layout.Temp), false);
    bool beforeMove = false;
    delivery.Deliver(local, [&] {
      beforeMove = true;
      EXPECT_TRUE(delivery.Staged(local));
      EXPECT_FALSE(delivery.Delivered(local));
    });
    EXPECT_TRUE(beforeMove);
    EXPECT_EQ(TestSupport::readFile(final), TestSupport::readFile(local));
    EXPECT_FALSE(delivery.Staged(local));
    EXPECT_TRUE(delivery.Delivered(local));

    // Plain FTP beside the final place leaves a namesake to the server's rules (its
    // rename replaces), as that store always did.
    if (layout.Temp.isEmpty() && !IsSFTP()) continue;
    TestSupport::writeFile(final, "theirs");
    try {
      delivery.Deliver(local);
      ADD_FAILURE() << "a namesake was replaced";
    } catch (const EUploadFailed& error) {
      EXPECT_TRUE(error.Message().startsWith(FTransport->Protocol() + QStringLiteral(" ERROR Uploading: ")))
          << error.Message().toStdString();
      EXPECT_TRUE(error.Message().contains(QLatin1String("already holds a file named sales.csv")))
          << error.Message().toStdString();
    }
    EXPECT_EQ(TestSupport::readFile(final), QByteArray("theirs"));
    EXPECT_FALSE(QFileInfo::exists(OnServer(FFolder + QStringLiteral("/.sales.csv.part")))) << "no hidden upload stays";

    TUploadDelivery overwriting(*FTransport, TUploadFolders(FFolder, layout.Temp), true);
    overwriting.Deliver(local);
    EXPECT_EQ(TestSupport::readFile(final), TestSupport::readFile(local));
  }
}

INSTANTIATE_TEST_SUITE_P(Protocols, FileTransportTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<TTransportRow>& info) {
                           return std::string(info.param.Name);
                         });

}  // namespace
