// Password login against the ways SSH servers take a password: plainly, only by
// keyboard-interactive through PAM (as hosted and hardened servers do), with a one-time
// code after the password, or not at all. Each case runs on an sshd of its own, so its
// log shows exactly what this login left there.
#include "framework/uExceptions.h"
#include "tests/transfer/TransferTestSupport.h"
#include "transfer/uFileTransportFactory.h"
#include "transfer/uSFTPParallelUpload.h"
#include "transfer/uSFTPTransport.h"

#include <gtest/gtest.h>
#include <QDir>

using namespace TransferTest;

namespace {

// --- Which prompts get the password -----------------------------------------------

struct TPromptRow {
  const char* Name;
  const char* Prompt;
  bool AsksForPassword;
};

const TPromptRow kPrompts[] = {
    {"PamUnix", "Password: ", true},
    {"WithAccountAndHost", "sftptest@store.example.com's password:", true},
    {"CurrentUnixPassword", "(current) UNIX password: ", true},
    {"UpperCase", "PASSWORD:", true},
    {"PamOath", "One-time password (OATH) for `sftptest': ", false},
    {"OneTimeWithoutHyphen", "One time password:", false},
    {"Otp", "OTP password:", false},
    {"NewPassword", "New password: ", false},
    {"RetypeNewPassword", "Retype new password: ", false},
    {"VerificationCode", "Verification code: ", false},
    {"TokenPassword", "Token password:", false},
    {"Passcode", "Enter PASSCODE:", false},
    {"Empty", "", false},
};

class SFTPPasswordPromptTest : public ::testing::TestWithParam<TPromptRow> {};

TEST_P(SFTPPasswordPromptTest, OnlyAPromptForTheAccountPasswordGetsIt) {
  EXPECT_EQ(TSFTPTransport::AsksForPassword(QString::fromUtf8(GetParam().Prompt)), GetParam().AsksForPassword)
      << GetParam().Prompt;
}

INSTANTIATE_TEST_SUITE_P(Prompts, SFTPPasswordPromptTest, ::testing::ValuesIn(kPrompts),
                         [](const ::testing::TestParamInfo<TPromptRow>& info) { return info.param.Name; });

// --- Logins against real servers --------------------------------------------------

// sshd names its PAM service after the name it runs by: tests/support/servers.sh's links
// give "other" (pam_unix: "Password: ") and a stack that asks a one-time code after it.
enum TPam { pamNone, pamPassword, pamOneTimeCode };

struct TLoginRow {
  const char* Name;
  TPam Pam;
  const char* Config;  // sshd lines that decide which methods it offers
  bool RightPassword;
  bool LogsIn;
  const char* Told;          // in the transport's log (success) or the error (failure)
  const char* ServerLogged;  // a line the server must have logged, "" for none
};

constexpr char kPasswordOnly[] = "PasswordAuthentication yes\nKbdInteractiveAuthentication no\n";
constexpr char kKeyboardInteractiveOnly[] =
    "UsePAM yes\nPasswordAuthentication no\nKbdInteractiveAuthentication yes\nPubkeyAuthentication no\n";

const TLoginRow kLogins[] = {
    {"PasswordServer", pamNone, kPasswordOnly, true, true, "Logged in as \"sftptest\" with password.",
     "Accepted password for sftptest"},
    {"KeyboardInteractiveOnly", pamPassword, kKeyboardInteractiveOnly, true, true,
     "Logged in as \"sftptest\" with password by keyboard-interactive.",
     "Accepted keyboard-interactive/pam for sftptest"},
    {"KeyboardInteractiveWrongPassword", pamPassword, kKeyboardInteractiveOnly, false, false,
     "The SFTP server refused the login of user \"sftptest\" with password by keyboard-interactive.",
     "PAM: Authentication failure for sftptest"},
    {"OneTimeCodeAfterThePassword", pamOneTimeCode, kKeyboardInteractiveOnly, true, false,
     "The SFTP server asked \"One-time password (OATH) for `sftptest':\" at the keyboard-interactive login of user "
     "\"sftptest\"; only the password can be given unattended.",
     ""},
    {"PublicKeyOnly", pamNone, "PasswordAuthentication no\nKbdInteractiveAuthentication no\n", true, false,
     "The SFTP server takes no password from user \"sftptest\"; it offers: publickey.", ""},
};

void PrintTo(const TLoginRow& row, std::ostream* out) { *out << row.Name; }

QString PamLink(TPam pam) {
  const QString folder = TestSupport::testBase() + QStringLiteral("/sshpam/");
  return pam == pamPassword      ? folder + QStringLiteral("quayhost-test-sshkbd")
         : pam == pamOneTimeCode ? folder + QStringLiteral("quayhost-test-sshotp")
                                 : QString();
}

// An sshd of its own for each case, with the PAM service and methods the row names.
class SFTPLoginTest : public ::testing::TestWithParam<TLoginRow> {
protected:
  void SetUp() override {
    ASSERT_TRUE(FLocal.isValid() && FKeys.isValid());
    // The links and the PAM stacks come with the shared keyboard-interactive servers.
    if (!TestSupport::serverUp(TestSupport::sftpKbdInt(), "SFTP by keyboard-interactive")) GTEST_SKIP();
    FServer.Program = PamLink(GetParam().Pam);
    FServer.ExtraConfig = QString::fromLatin1(GetParam().Config);
    FServer.LogFile = FLocal.filePath(QStringLiteral("sshd.log"));
    ASSERT_TRUE(FServer.Start()) << FServer.Error.toStdString();
  }

  std::unique_ptr<IFileTransport> Transport(const QString& password) {
    TFileTransportOptions options;
    options.Host = QStringLiteral("127.0.0.1");
    options.Port = FServer.Port();
    options.Username = QStringLiteral("sftptest");
    options.Password = password;
    options.UseSFTP = true;
    options.KeyFolder = FKeys.path();
    options.HostKeyFingerprint = FServer.HostKeyFingerprint();
    options.Unattended = true;
    options.ConnectTimeout = options.ResponseTimeout = options.TransferTimeout = 10;
    auto transport = CreateFileTransport(options);
    transport->Events().OnLog = [this](const QString& text) { FLog.append(text); };
    transport->Events().OnStatus = [this](const QString& text) { FLog.append(text); };
    return transport;
  }
  QString Password() const { return GetParam().RightPassword ? QStringLiteral("sftppass") : QStringLiteral("wrong"); }
  // The server's log once it has written what the last session left (sessions end
  // after the client has gone).
  QString ServerLog() {
    FServer.Stop();
    return QString::fromUtf8(TestSupport::readFile(FServer.LogFile));
  }
  std::string Dump() {
    return ("client:\n" + FLog.join(QLatin1Char('\n')) + "\nserver:\n" + ServerLog()).toStdString();
  }

  QTemporaryDir FLocal;
  QTemporaryDir FKeys;
  TOwnSshd FServer;
  QStringList FLog;
};

// No failed attempt of another method lands in the server's log (a nightly "Failed
// password" is what an administrator's alarm looks for), and the method used is noted.
TEST_P(SFTPLoginTest, PasswordLoginTakesTheMethodTheServerOffers) {
  const TLoginRow& row = GetParam();
  auto transport = Transport(Password());
  QString error;
  try {
    transport->Connect();
  } catch (const std::exception& failure) {
    error = ExceptionText(failure);
  }
  const QString told = QString::fromUtf8(row.Told);
  if (row.LogsIn) {
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(FLog.contains(told)) << Dump();
  } else {
    EXPECT_EQ(error, told) << Dump();
  }
  transport->Disconnect();
  const QString log = ServerLog();
  if (*row.ServerLogged) {
    EXPECT_TRUE(log.contains(QString::fromUtf8(row.ServerLogged))) << log.toStdString();
  }
  // PAM's own line of a wrong password aside, no failed attempt of any method.
  EXPECT_FALSE(log.contains(QStringLiteral("Failed "))) << log.toStdString();
  EXPECT_FALSE(error.contains(Password()) || FLog.join(QLatin1Char('\n')).contains(Password()));
}

INSTANTIATE_TEST_SUITE_P(Servers, SFTPLoginTest, ::testing::ValuesIn(kLogins),
                         [](const ::testing::TestParamInfo<TLoginRow>& info) { return info.param.Name; });

// A file large enough for the parallel upload: every further connection logs in by
// keyboard-interactive too, and the file arrives whole.
TEST(SFTPLoginParallelTest, EveryConnectionOfAParallelUploadLogsInByKeyboardInteractive) {
  QTemporaryDir local, keys;
  ASSERT_TRUE(local.isValid() && keys.isValid());
  if (!TestSupport::serverUp(TestSupport::sftpKbdInt(), "SFTP by keyboard-interactive")) GTEST_SKIP();
  TOwnSshd server;
  server.Program = PamLink(pamPassword);
  server.ExtraConfig = QString::fromLatin1(kKeyboardInteractiveOnly);
  server.LogFile = local.filePath(QStringLiteral("sshd.log"));
  ASSERT_TRUE(server.Start()) << server.Error.toStdString();
  const QString folder = UniqueName(QStringLiteral("kbdint")).chopped(4);
  MakeRemoteFolder(SftpHome() + QLatin1Char('/') + folder, true);
  QByteArray content(TSFTPParallelUpload::MinimumSize + 3 * 1024 * 1024 + 7, '\0');
  for (qsizetype i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131) >> 9);
  const QString file = MakeLocalFile(local.path(), QStringLiteral("large.bin"), content);

  TFileTransportOptions options;
  options.Host = QStringLiteral("127.0.0.1");
  options.Port = server.Port();
  options.Username = QStringLiteral("sftptest");
  options.Password = QStringLiteral("sftppass");
  options.UseSFTP = true;
  options.KeyFolder = keys.path();
  options.HostKeyFingerprint = server.HostKeyFingerprint();
  options.Unattended = true;
  options.ConnectTimeout = options.ResponseTimeout = options.TransferTimeout = 20;
  QStringList status;
  auto transport = CreateFileTransport(options);
  transport->Events().OnStatus = [&status](const QString& text) { status.append(text); };
  ASSERT_NO_THROW(transport->Connect());
  ASSERT_NO_THROW(transport->Upload(file, folder, QStringLiteral("large.bin")));
  transport->Disconnect();
  EXPECT_TRUE(TestSupport::readFile(SftpHome() + QLatin1Char('/') + folder + QStringLiteral("/large.bin")) == content);
  QDir(SftpHome() + QLatin1Char('/') + folder).removeRecursively();

  server.Stop();
  const QString log = QString::fromUtf8(TestSupport::readFile(server.LogFile));
  EXPECT_EQ(log.count(QStringLiteral("Accepted keyboard-interactive/pam for sftptest")), TSFTPParallelUpload::Writers)
      << log.toStdString() << status.join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("Failed "))) << log.toStdString();
}

}  // namespace
