/*
 * Checks the file transfer settings step by step against the real server. Run calls Step for
 * Settings, Connect or Proxy, the transport's trust step, Login and the probe upload, and stops at
 * the first failure. Step runs a check and turns any exception into a failed TTransferCheckStep.
 * It reports each step through onStep and records failures in FSummary. FCanceled is read before
 * every step and inside the connect loop, so Cancel from another thread stops the sequence. The
 * transport is made once in the constructor and disconnected by Run once login has been tried.
 */
#include "transfer/uTransferCheck.h"

#include "framework/uExceptions.h"
#include "transfer/uFTPSettings.h"
#include "transfer/uFileTransportFactory.h"
#include "transfer/uTransferErrors.h"
#include "transfer/uUploadDelivery.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTemporaryFile>

namespace {

// Which step a failed connect belongs to: the TCP connection was made already, so it is
// the TLS certificate or host key when the reason says so, else the login.
bool IsTrustFailure(const QString& reason) {
  // Matched as case-insensitive substrings. "SSL handshake failed" counts as a trust failure,
  // while "Access denied" counts as a login failure.
  static const char* const kWords[] = {"host key", "certificate", "fingerprint", "SSL", "TLS", "handshake"};
  for (const char* word : kWords)
    if (reason.contains(QLatin1String(word), Qt::CaseInsensitive)) return true;
  return false;
}

// Thrown when Cancel was seen. Step reports any failure after Cancel as "Canceled", whatever the
// exception.
class TCanceled : public Exception {
public:
  TCanceled() : Exception(QStringLiteral("Canceled")) {}
};

}  // namespace

void CheckTransferSettings(const TFTPSettings& s) {
  if (s.HostName().trimmed().isEmpty())
    throw Exception(QStringLiteral("No server is set (HostName in [FTP] is empty)"));
  if (s.Port() < 1 || s.Port() > 65535)
    throw Exception(QStringLiteral("The port %1 is out of range (1 to 65535)").arg(s.Port()));
  // The client logs in with the host's key when no password is set.
  if (s.UseSFTP() && (s.UseSFTPAuthKeys() || s.Password().isEmpty())) {
    // The key file checked is the host name plus ".key" in the application data folder.
    const QString keyFile = QDir(s.AppDataPath()).filePath(s.HostName() + QStringLiteral(".key"));
    if (!QFileInfo::exists(keyFile))
      throw Exception(QStringLiteral("Key login needs the key file %1, which does not exist").arg(keyFile));
  }
  // Proxy problems come after the server's own, so a missing host is reported first.
  CheckProxySettings(s);
}

void CheckProxySettings(const TFTPSettings& s) {
  const TTransferProxy proxy = s.Proxy();
  if (!proxy.Problem.isEmpty()) throw Exception(proxy.Problem);
  if (proxy.Kind == pkNone) return;
  if (proxy.Host.isEmpty())
    throw Exception(
        QStringLiteral("The %1 proxy has no host (ProxyHost in [FTP] is empty)").arg(ProxyKindText(proxy.Kind)));
  if (proxy.UsedPort() < 1 || proxy.UsedPort() > 65535)
    throw Exception(QStringLiteral("The proxy port %1 is out of range (1 to 65535)").arg(proxy.UsedPort()));
  if (!s.UseSFTP() && !s.PassiveMode())
    throw Exception(QStringLiteral("Active FTP mode cannot work through the %1: the server would have to connect back "
                                   "to this machine. Turn passive mode on (PassiveMode=1)")
                        .arg(proxy.Description()));
}

TTransferCheck::TTransferCheck(const TFTPSettings& s, const QString& keyFolder)
    : FHost(s.HostName().trimmed()),
      FPort(s.Port()),
      FUser(s.UserName()),
      FTempPath(s.TempUploadPath()),
      FUploadPath(s.UploadPath()),
      FProxy(s.Proxy()) {
  // The reason is kept, not raised, so the transport is still made and Run reports the problem as
  // its first step.
  try {
    CheckTransferSettings(s);
  } catch (const std::exception& error) {
    FSettingsProblem = ExceptionText(error);
  }
  TFileTransportOptions options = FileTransportOptions(s, keyFolder);
  options.Unattended = true;  // until someone can be asked
  FTransport = CreateFileTransport(options);
}

TTransferCheck::~TTransferCheck() = default;

void TTransferCheck::SetHostKeyQuestion(THostKeyQuestionEvent ask) {
  TFileTransportOptions options = FTransport->Options();
  // An empty ask makes the transport unattended again, so unknown host keys are refused.
  options.Unattended = !ask;
  options.ConfirmHostKey = std::move(ask);
  FTransport->SetOptions(options);
}

// Calls onStep for success and failure alike and returns Ok. A failure also sets FSummary, e.g.
// "Login: Access denied". When FCanceled is already set, the check is not run.
bool TTransferCheck::Step(const QString& name, const std::function<QString()>& check,
                          const std::function<void(const TTransferCheckStep&)>& onStep) {
  TTransferCheckStep step{name, false, QString()};
  try {
    if (FCanceled) throw TCanceled();
    step.Detail = check();
    step.Ok = true;
  } catch (const std::exception& error) {
    step.Detail = FCanceled ? QStringLiteral("Canceled") : ExceptionText(error);
    FSummary = name + QStringLiteral(": ") + step.Detail;
  }
  if (onStep) onStep(step);
  return step.Ok;
}

QString TTransferCheck::ConnectTcp() {
  // The TCP connection alone, so that an unreachable server is told apart from a refused
  // login; polled in short slices so that Cancel takes effect at once.
  QTcpSocket socket;
  socket.connectToHost(FHost, static_cast<quint16>(FPort));
  QElapsedTimer waited;
  waited.start();
  // ConnectTimeout is in seconds: 30 gives 30000 ms, checked after each 200 ms wait, so Cancel is
  // seen within one slice.
  const int limitMs = FTransport->Options().ConnectTimeout * 1000;
  while (!socket.waitForConnected(200)) {
    if (FCanceled) throw TCanceled();
    // A timed-out slice only means the socket has not connected yet. Any other error in the
    // unconnected state, such as a refused connection or an unknown host, ends the step at once.
    if (socket.state() == QAbstractSocket::UnconnectedState && socket.error() != QAbstractSocket::SocketTimeoutError)
      throw Exception(QStringLiteral("Could not connect to %1:%2: %3").arg(FHost).arg(FPort).arg(socket.errorString()));
    if (waited.elapsed() >= limitMs)
      throw Exception(
          QStringLiteral("%1:%2 did not answer within %3 seconds").arg(FHost).arg(FPort).arg(limitMs / 1000));
  }
  const QString address = socket.peerAddress().toString();
  // Only reachability is checked, so the connection is dropped at once.
  socket.abort();
  return QStringLiteral("%1:%2 answers (%3)").arg(FHost).arg(FPort).arg(address);
}

QString TTransferCheck::ConnectThroughProxy() {
  // The proxy alone first: its refusal (its login, a port it denies) is told apart from
  // the server's.
  TProxyTunnel tunnel;
  // The cancel flag goes to the tunnel along with the connect timeout.
  tunnel.Open(FProxy, FHost, FPort, FTransport->Options().ConnectTimeout, &FCanceled);
  return QStringLiteral("the %1 connects to %2:%3").arg(FProxy.Description(), FHost).arg(FPort);
}

bool TTransferCheck::LogIn(const std::function<void(const TTransferCheckStep&)>& onStep) {
  // The client connects, checks the certificate or host key and logs in in one call; its
  // reason tells which of them refused.
  QString reason;
  // After Cancel, Connect is skipped, and the steps below then report Canceled through Step.
  if (!FCanceled) {
    try {
      FTransport->Connect();
    } catch (const std::exception& error) {
      reason = ExceptionText(error);
    }
  }
  const TTrustReport trust = FTransport->Trust();
  // A transport that reports no trust step goes straight to Login.
  if (!trust.Step.isEmpty()) {
    // Example: "Host key mismatch" fails the trust step, and Login is never reported. "Access
    // denied" passes the trust step with its detail and fails Login.
    const bool trustFailed = !reason.isEmpty() && IsTrustFailure(reason);
    if (!Step(
            trust.Step,
            [&] {
              if (trustFailed) throw Exception(reason);
              return trust.Detail;
            },
            onStep))
      return false;
  }
  return Step(
      QStringLiteral("Login"),
      [&] {
        if (!reason.isEmpty()) throw Exception(reason);
        return QStringLiteral("logged in as %1").arg(FUser);
      },
      onStep);
}

bool TTransferCheck::SendProbe(const std::function<void(const TTransferCheckStep&)>& onStep) {
  QTemporaryFile probe(QDir::temp().filePath(QStringLiteral("quayhost-check-XXXXXX.txt")));
  // A failure to write the local probe is reported as a failed Temporary folder step.
  if (!probe.open() || probe.write("quayhost --check\n") < 0 || !probe.flush())
    return Step(
        QStringLiteral("Temporary folder"),
        [&]() -> QString {
          throw Exception(QStringLiteral("Could not write the probe file: %1").arg(probe.errorString()));
        },
        onStep);
  // Closed before Deliver reads it by name. QTemporaryFile removes the file only when probe is
  // destroyed.
  probe.close();
  // The same folders as a run, through the same delivery; a probe left over by an
  // interrupted check is replaced.
  TUploadDelivery delivery(*FTransport, TUploadFolders(FUploadPath, FTempPath), true);
  const TUploadFolders& folders = delivery.Folders();
  const QString name = QFileInfo(probe.fileName()).fileName();
  bool staged = false;
  QString failure;
  try {
    // staged records that Deliver reached its callback, and the Temporary folder step passes on
    // that alone.
    delivery.Deliver(probe.fileName(), [&staged] { staged = true; });
  } catch (const std::exception& error) {
    failure = ExceptionText(error);
    // The probe's name is ours alone: whatever of it reached the server goes again.
    for (const QString& path : {folders.StagedPath(name), folders.FinalPath(name)}) try {
        FTransport->Remove(path);
      } catch (const std::exception&) {
        // Mostly nothing of that name is there; the step reports the delivery's own failure.
      }
  }
  // With staging, a probe that was staged but not moved passes this step, so the move's failure is
  // reported by Upload folder.
  if (folders.StagesUploads()) {
    if (!Step(
            QStringLiteral("Temporary folder"),
            [&]() -> QString {
              if (!staged) throw Exception(failure);
              return QStringLiteral("%1 writable").arg(FTempPath);
            },
            onStep))
      return false;
  }
  return Step(
      QStringLiteral("Upload folder"),
      [&]() -> QString {
        if (!failure.isEmpty()) throw Exception(failure);
        // Removes the probe so nothing stays. A failing Remove fails this step with its reason.
        FTransport->Remove(folders.FinalPath(name));
        if (folders.KeepsFilesInTemporaryFolder())
          return QStringLiteral(
                     "none set; the files stay in the temporary folder %1, which is writable; the probe "
                     "file was removed")
              .arg(FTempPath);
        const QString uploadFolder = FUploadPath.isEmpty() ? QStringLiteral("the login folder") : FUploadPath;
        return folders.StagesUploads()
                   ? QStringLiteral("%1 writable; the probe file was moved in and removed").arg(uploadFolder)
                   : QStringLiteral("%1 writable; the probe file was removed").arg(uploadFolder);
      },
      onStep);
}

bool TTransferCheck::Run(const std::function<void(const TTransferCheckStep&)>& onStep) {
  FSummary.clear();
  // A lambda, so every early return still reaches the summary below.
  const bool passed = [&] {
    if (!Step(
            QStringLiteral("Settings"),
            [&] {
              if (!FSettingsProblem.isEmpty()) throw Exception(FSettingsProblem);
              return QStringLiteral("%1 %2:%3").arg(FTransport->Description(), FHost).arg(FPort);
            },
            onStep))
      return false;
    if (!Step(
            FProxy.Used() ? QStringLiteral("Proxy") : QStringLiteral("Connect"),
            [&] { return FProxy.Used() ? ConnectThroughProxy() : ConnectTcp(); }, onStep))
      return false;
    // A failed login disconnects here, as the guard below is not yet in place.
    const bool loggedIn = LogIn(onStep);
    if (!loggedIn) {
      FTransport->Disconnect();
      return false;
    }
    struct TDisconnect {
      IFileTransport& Transport;
      ~TDisconnect() { Transport.Disconnect(); }
    } disconnect{*FTransport};
    // After Cancel, this Step reports Upload folder as Canceled without running its check.
    if (FCanceled)
      return Step(
          QStringLiteral("Upload folder"), [] { return QString(); }, onStep);
    return SendProbe(onStep);
  }();
  // Only a pass replaces FSummary, since a failing Step has set it already.
  if (passed)
    FSummary = QStringLiteral("logged in to %1:%2 as %3; temporary and upload folders writable")
                   .arg(FHost)
                   .arg(FPort)
                   .arg(FUser);
  return passed;
}
