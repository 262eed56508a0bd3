#include "tests/transfer/TransferTestSupport.h"

#include "transfer/uSSHPublicKey.h"

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QThread>
#include <atomic>
#include <csignal>

namespace TransferTest {

namespace {

// Removes the files a test uploaded under its unique names from the shared servers'
// folders when the test ends, so repeated runs leave nothing behind.
class TCleanUp : public ::testing::EmptyTestEventListener {
public:
  QStringList Names;
  void OnTestEnd(const ::testing::TestInfo&) override {
    const QStringList folders = {
        FtpHome(),  FtpHome() + QStringLiteral("/tmp"),         FtpHome() + QStringLiteral("/final"),
        SftpHome(), SftpHome() + QStringLiteral("/upload/tmp"), SftpHome() + QStringLiteral("/upload/final")};
    for (const QString& name : std::as_const(Names))
      for (const QString& folder : folders) QFile::remove(folder + QLatin1Char('/') + name);
    Names.clear();
  }
};

TCleanUp* CleanUp() {
  static TCleanUp* listener = [] {
    auto* created = new TCleanUp;  // owned by GoogleTest's listener list
    ::testing::UnitTest::GetInstance()->listeners().Append(created);
    return created;
  }();
  return listener;
}

}  // namespace

QString UniqueName(const QString& stem) {
  static std::atomic<int> counter{0};
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  QString test = info ? QString::fromLatin1(info->name()) : QStringLiteral("test");
  test.replace(QLatin1Char('/'), QLatin1Char('-'));  // parameterised names hold a slash
  const QString name = QStringLiteral("%1_%2_%3_%4.csv").arg(stem, test).arg(::getpid()).arg(++counter);
  CleanUp()->Names.append(name);
  return name;
}

QString FtpHome() { return TestSupport::testBase() + QStringLiteral("/ftp/home"); }
QString SftpHome() { return TestSupport::testBase() + QStringLiteral("/sftp/home/sftptest"); }

bool TClientRecord::LogContains(const QString& part) const {
  for (const QString& line : Log)
    if (line.contains(part)) return true;
  return false;
}

int TClientRecord::EventCount(const QString& event) const {
  int count = 0;
  for (const QString& line : Events)
    if (line == event || line.startsWith(event + QLatin1Char(':'))) ++count;
  return count;
}

QString TClientRecord::Dump() const {
  return QStringLiteral("log:\n  ") + Log.join(QStringLiteral("\n  ")) + QStringLiteral("\nevents:\n  ") +
         Events.join(QStringLiteral("\n  "));
}

std::unique_ptr<TdmFTP> MakeClient(TClientRecord& record) {
  auto client = std::make_unique<TdmFTP>();
  client->SetConnectTimeout(5);
  client->SetResponseTimeout(5);
  client->SetTransferTimeout(5);
  client->OnLogMessage = [&record](TdmFTP&, const QString& text) { record.Log.append(text); };
  client->OnStatusMessage = [&record](TdmFTP&, const QString& text) { record.Status.append(text); };
  auto notify = [&record](const QString& name) { return [&record, name](TdmFTP&) { record.Events.append(name); }; };
  auto text = [&record](const QString& name) {
    return [&record, name](TdmFTP&, const QString& value) { record.Events.append(name + QLatin1Char(':') + value); };
  };
  client->OnBeforeConnect = notify(QStringLiteral("BeforeConnect"));
  client->OnAfterConnect = notify(QStringLiteral("AfterConnect"));
  client->OnBeforeDisconnect = notify(QStringLiteral("BeforeDisconnect"));
  client->OnAfterDisconnect = notify(QStringLiteral("AfterDisconnect"));
  client->OnBeforeChangeDirectory = text(QStringLiteral("BeforeChangeDirectory"));
  client->OnBeforeUploadFile = text(QStringLiteral("BeforeUploadFile"));
  client->OnAfterUploadFile = text(QStringLiteral("AfterUploadFile"));
  client->OnBeforeUploadFiles = notify(QStringLiteral("BeforeUploadFiles"));
  client->OnAfterUploadFiles = notify(QStringLiteral("AfterUploadFiles"));
  client->OnAfterDownloadFile = text(QStringLiteral("AfterDownloadFile"));
  client->OnAfterArchiveFile = text(QStringLiteral("AfterArchiveFile"));
  client->OnAfterDeleteFile = text(QStringLiteral("AfterDeleteFile"));
  client->OnListFile = text(QStringLiteral("ListFile"));
  client->OnAfterListFiles = notify(QStringLiteral("AfterListFiles"));
  return client;
}

std::unique_ptr<TdmFTP> MakeFTPClient(TClientRecord& record) {
  auto client = MakeClient(record);
  const auto server = TestSupport::ftp();
  client->SetHost(server.Host);
  client->SetPort(server.Port);
  client->SetUsername(server.User);
  client->SetPassword(server.Password);
  return client;
}

TFileTransportOptions SharedServerOptions(const QString& server, const QString& keyFolder, int seconds) {
  const bool sftp = server == QLatin1String("SFTP"), ftps = server == QLatin1String("FTPS");
  const TestSupport::TServer shared = sftp ? TestSupport::sftp() : ftps ? TestSupport::ftps() : TestSupport::ftp();
  TFileTransportOptions options;
  options.Host = shared.Host;
  options.Port = shared.Port;
  options.Username = shared.User;
  options.Password = shared.Password;
  options.UseSFTP = sftp;
  options.UseTLS = ftps;
  if (ftps) {
    const QString line =
        QString::fromLatin1(TestSupport::readFile(TestSupport::testBase() + QStringLiteral("/ftps/fingerprint.txt")))
            .trimmed();
    options.TLSCertificateFingerprint = line.mid(line.indexOf(QLatin1Char('=')) + 1);
  }
  if (sftp) TrustSharedSftpHost(keyFolder);
  options.KeyFolder = keyFolder;
  options.Unattended = true;
  options.ConnectTimeout = options.ResponseTimeout = options.TransferTimeout = seconds;
  return options;
}

void TrustSharedSftpHost(const QString& dataFolder) {
  const QList<QByteArray> fields =
      TestSupport::readFile(TestSupport::testBase() + QStringLiteral("/sshd/ssh_host_rsa_key.pub")).split(' ');
  ASSERT_GE(fields.size(), 2) << "the shared sshd has no RSA host key";
  const auto server = TestSupport::sftp();
  TestSupport::writeFile(
      dataFolder + QStringLiteral("/known_hosts"),
      QStringLiteral("[%1]:%2 ").arg(server.Host).arg(server.Port).toUtf8() + fields[0] + ' ' + fields[1] + '\n');
}

std::unique_ptr<TdmFTP> MakeSFTPClient(TClientRecord& record, const QString& dataFolder) {
  auto client = MakeClient(record);
  const auto server = TestSupport::sftp();
  TrustSharedSftpHost(dataFolder);
  client->SetUseSFTP(true);
  client->SetHost(server.Host);
  client->SetPort(server.Port);
  client->SetUsername(server.User);
  client->SetPassword(server.Password);
  client->SetFileStorePath(dataFolder);
  client->SetUnattended(true);
  return client;
}

QString MakeLocalFile(const QString& folder, const QString& name, const QByteArray& content) {
  const QString path = QDir(folder).filePath(name);
  TestSupport::writeFile(path, content);
  return path;
}

void ChownToSftpAccount(const QString& path) {
  if (const passwd* account = ::getpwnam("sftptest")) [[maybe_unused]]
    int result = ::chown(QFile::encodeName(path).constData(), account->pw_uid, account->pw_gid);
}

void MakeRemoteFolder(const QString& path, bool forSftpAccount) {
  QDir().mkpath(path);
  if (forSftpAccount) ChownToSftpAccount(path);
}

int FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

namespace {

bool WaitForPort(int port) {
  for (int i = 0; i < 100; ++i) {
    if (TestSupport::portOpen(QStringLiteral("127.0.0.1"), port)) return true;
    QThread::msleep(100);
  }
  return false;
}

// Every process below Root (sshd's sessions), found through /proc.
QList<int> Descendants(int root) {
  QList<int> result{root};
  for (qsizetype i = 0; i < result.size(); ++i)
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
      bool isPid = false;
      const int pid = entry.toInt(&isPid);
      if (!isPid) continue;
      const QByteArray stat = TestSupport::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
      const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
      if (fields.size() > 1 && fields[1].toInt() == result[i]) result.append(pid);
    }
  return result;
}

}  // namespace

TOwnSshd::TOwnSshd() { NewHostKey(); }

TOwnSshd::~TOwnSshd() { Stop(); }

void TOwnSshd::NewHostKey() {
  const QString key = FFolder.filePath(QStringLiteral("host_key"));
  QFile::remove(key);
  QFile::remove(key + QStringLiteral(".pub"));
  QProcess::execute(QStringLiteral("ssh-keygen"),
                    {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("rsa"), QStringLiteral("-b"),
                     QStringLiteral("2048"), QStringLiteral("-N"), QString(), QStringLiteral("-f"), key});
}

void TOwnSshd::UseHostKey(const QString& privateKeyFile) {
  const QString key = FFolder.filePath(QStringLiteral("host_key"));
  for (const QString& suffix : {QString(), QStringLiteral(".pub")}) {
    QFile::remove(key + suffix);
    QFile::copy(privateKeyFile + suffix, key + suffix);
  }
  QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString TOwnSshd::HostKeyPublicLine() const {
  return QString::fromLatin1(TestSupport::readFile(FFolder.filePath(QStringLiteral("host_key.pub")))).trimmed();
}

QString TOwnSshd::HostKeyFingerprint() const {
  return TSSHPublicKey::FromBase64(HostKeyPublicLine().section(QLatin1Char(' '), 1, 1).toLatin1()).SHA256Fingerprint();
}

void TOwnSshd::Freeze(bool frozen) {
  if (FProcess.state() == QProcess::NotRunning) return;
  for (int pid : Descendants(static_cast<int>(FProcess.processId()))) ::kill(pid, frozen ? SIGSTOP : SIGCONT);
}

bool TOwnSshd::Start(int port) {
  FPort = port ? port : FreePort();
  const QString config = FFolder.filePath(QStringLiteral("sshd_config"));
  // sshd keeps the first value of a keyword: the extra lines come first to win.
  TestSupport::writeFile(
      config, QStringLiteral("%5\nPort %1\nListenAddress 127.0.0.1\nHostKey %2\nPidFile %3\n"
                             "UsePAM no\nPasswordAuthentication yes\nKbdInteractiveAuthentication no\n"
                             "PubkeyAuthentication yes\nStrictModes no\nAuthorizedKeysFile %4/.ssh/authorized_keys\n"
                             "PermitRootLogin no\nAllowUsers sftptest\n"
                             "Subsystem sftp internal-sftp -u 022 -d %4\n")
                  .arg(FPort)
                  .arg(FFolder.filePath(QStringLiteral("host_key")), FFolder.filePath(QStringLiteral("sshd.pid")),
                       SftpHome(), ExtraConfig)
                  .toUtf8());
  FProcess.setProcessChannelMode(QProcess::MergedChannels);
  FProcess.start(QStringLiteral("/usr/sbin/sshd"),
                 {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), config});
  if (FProcess.waitForStarted(5000) && WaitForPort(FPort)) return true;
  FProcess.waitForFinished(1000);
  Error = QString::fromLocal8Bit(FProcess.readAll());
  return false;
}

void TOwnSshd::Stop() {
  if (FProcess.state() == QProcess::NotRunning) return;
  for (int pid : Descendants(static_cast<int>(FProcess.processId()))) ::kill(pid, SIGKILL);
  FProcess.waitForFinished(5000);
}

TOwnFtpd::TOwnFtpd(bool writable) : FWritable(writable) {
  QDir(FHome.path()).mkpath(QStringLiteral("tmp"));
  QDir(FHome.path()).mkpath(QStringLiteral("final"));
}

TOwnFtpd::~TOwnFtpd() { Stop(); }

bool TOwnFtpd::Start(int port) {
  FPort = port ? port : FreePort();
  QStringList arguments{QStringLiteral("-m"),        QStringLiteral("pyftpdlib"), QStringLiteral("-i"),
                        QStringLiteral("127.0.0.1"), QStringLiteral("-p"),        QString::number(FPort),
                        QStringLiteral("-u"),        QStringLiteral("ftpuser"),   QStringLiteral("-P"),
                        QStringLiteral("ftppass"),   QStringLiteral("-d"),        FHome.path()};
  if (FWritable) arguments << QStringLiteral("-w");
  FProcess.setProcessChannelMode(QProcess::MergedChannels);
  FProcess.start(QStringLiteral("/usr/bin/python3"), arguments);
  if (FProcess.waitForStarted(5000) && WaitForPort(FPort)) return true;
  FProcess.waitForFinished(1000);
  Error = QString::fromLocal8Bit(FProcess.readAll());
  return false;
}

void TOwnFtpd::Stop() {
  if (FProcess.state() == QProcess::NotRunning) return;
  FProcess.kill();
  FProcess.waitForFinished(5000);
}

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Waits for one of the sockets to be readable; false once Stopping is set. The short
// poll only lets the forwarder notice that it is being closed.
bool WaitReadable(pollfd* sockets, nfds_t count, const std::atomic<bool>& stopping) {
  while (!stopping.load()) {
    const int ready = ::poll(sockets, count, 100);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
  return false;
}

}  // namespace

TLoopbackForwarder::TLoopbackForwarder(std::function<TForwardRule(int connection)> rule) : FRule(std::move(rule)) {
  FListener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(FListener, 16) == 0 &&
      ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    FPort = ntohs(address.sin_port);
  FAcceptor = std::thread([this] { Accept(); });
}

TLoopbackForwarder::~TLoopbackForwarder() {
  FStopping.store(true);
  FAcceptor.join();
  std::lock_guard guard(FLock);
  for (std::thread& pump : FPumps) pump.join();
  ::close(FListener);
}

void TLoopbackForwarder::Accept() {
  pollfd listener{FListener, POLLIN, 0};
  while (WaitReadable(&listener, 1, FStopping)) {
    const int client = ::accept(FListener, nullptr, nullptr);
    if (client < 0) continue;
    const TForwardRule rule = FRule(FAccepted.fetch_add(1));
    std::lock_guard guard(FLock);
    FPumps.emplace_back([this, client, rule] { Pump(client, rule); });
  }
}

void TLoopbackForwarder::Pump(int client, TForwardRule rule) {
  const int server = rule.TargetPort ? ::socket(AF_INET, SOCK_STREAM, 0) : -1;
  const sockaddr_in target = Loopback(rule.TargetPort);
  if (server >= 0 && ::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
    pollfd sockets[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    qint64 upstream = 0;
    char buffer[65536];
    while (WaitReadable(sockets, 2, FStopping)) {
      const int from = (sockets[0].revents != 0) ? 0 : 1;
      const ssize_t count = ::recv(sockets[from].fd, buffer, sizeof buffer, 0);
      if (count <= 0 || ::send(sockets[1 - from].fd, buffer, static_cast<size_t>(count), MSG_NOSIGNAL) != count) break;
      if (from == 0) upstream += count;
      if (rule.CutAfterBytes >= 0 && upstream > rule.CutAfterBytes) {
        FCut.fetch_add(1);
        break;
      }
    }
  }
  ::shutdown(client, SHUT_RDWR);
  ::close(client);
  if (server >= 0) {
    ::shutdown(server, SHUT_RDWR);
    ::close(server);
  }
}

}  // namespace TransferTest
