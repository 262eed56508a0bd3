#include "transfer/uTransferCheck.h"

#include "framework/uExceptions.h"
#include "framework/uPlatform.h"
#include "transfer/uFTPSettings.h"
#include "transfer/uTransferErrors.h"
#include "transfer/udmFTP.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTemporaryFile>

namespace {

QString ErrorText(const std::exception& error) {
  if (const auto* known = dynamic_cast<const Exception*>(&error)) return known->Message();
  return QString::fromUtf8(error.what());
}

// Which step a failed connect belongs to: the TCP connection was made already, so it is
// the TLS certificate or host key when the reason says so, else the login.
bool IsTrustFailure(const QString& reason) {
  static const char* const kWords[] = {"host key", "certificate", "fingerprint", "SSL", "TLS", "handshake"};
  for (const char* word : kWords)
    if (reason.contains(QLatin1String(word), Qt::CaseInsensitive)) return true;
  return false;
}

class TCanceled : public Exception {
public:
  TCanceled() : Exception(QStringLiteral("Canceled")) {}
};

}  // namespace

void ApplyFTPSettings(TdmFTP& client, const TFTPSettings& s, const QString& keyFolder) {
  client.SetHost(s.HostName());
  client.SetPort(s.Port());
  client.SetUsername(s.UserName());
  // Run as a service with the password handed over by the service manager: that wins.
  client.SetPassword(Platform::serviceCredential(Platform::kFtpPasswordCredential).value_or(s.Password()));
  client.SetUseSFTP(s.UseSFTP());
  client.SetPassiveFTP(s.PassiveMode());
  client.SetUseTLS(s.UseTLS());
  client.SetTLSCertificateFingerprint(s.TLSCertificateFingerprint());
  client.SetOverwriteUploads(s.OverwriteUploads());
  client.SetOverwriteDownloads(s.OverwriteDownloads());
  client.SetUploadPath(s.UploadPath());
  client.SetTempUploadPath(s.TempUploadPath());
  client.SetFileStoreAlgorithm(s.FileStoreEncryptionAlgorithm());
  client.SetFileStorePassword(s.FileStoreEncryptionPassword());
  client.SetFileStorePath(keyFolder);
  client.SetHostKeyFingerprint(s.HostKeyFingerprint());
}

void CheckTransferSettings(const TFTPSettings& s) {
  if (s.HostName().trimmed().isEmpty()) throw Exception(QStringLiteral("No server is set (HostName in [FTP] is empty)"));
  if (s.Port() < 1 || s.Port() > 65535)
    throw Exception(QStringLiteral("The port %1 is out of range (1 to 65535)").arg(s.Port()));
  // The client logs in with the host's key when no password is set.
  if (s.UseSFTP() && (s.UseSFTPAuthKeys() || s.Password().isEmpty())) {
    const QString keyFile = QDir(s.AppDataPath()).filePath(s.HostName() + QStringLiteral(".key"));
    if (!QFileInfo::exists(keyFile))
      throw Exception(QStringLiteral("Key login needs the key file %1, which does not exist").arg(keyFile));
  }
}

TTransferCheck::TTransferCheck(const TFTPSettings& s, const QString& keyFolder)
    : FClient(std::make_unique<TdmFTP>()),
      FHost(s.HostName().trimmed()),
      FPort(s.Port()),
      FUser(s.UserName()),
      FUseSFTP(s.UseSFTP()),
      FUseTLS(!s.UseSFTP() && s.UseTLS()),
      FPinnedCertificate(!s.TLSCertificateFingerprint().trimmed().isEmpty()),
      FPinnedHostKey(!s.HostKeyFingerprint().trimmed().isEmpty()),
      FTempPath(s.TempUploadPath()),
      FUploadPath(s.UploadPath()) {
  try {
    CheckTransferSettings(s);
  } catch (const std::exception& error) {
    FSettingsProblem = ErrorText(error);
  }
  ApplyFTPSettings(*FClient, s, keyFolder);
  FClient->SetOverwriteUploads(true);  // a probe left over by an interrupted check is replaced
  FClient->SetUnattended(true);        // until someone can be asked
  FClient->OnLogMessage = [this](TdmFTP&, const QString& text) {
    if (text.contains(QLatin1String("ERROR"), Qt::CaseSensitive) || text.contains(QLatin1String("Error")))
      FLastError = text;
  };
}

TTransferCheck::~TTransferCheck() = default;

void TTransferCheck::SetHostKeyQuestion(THostKeyQuestionEvent ask) {
  FClient->SetUnattended(!ask);
  FClient->OnConfirmHostKey = std::move(ask);
}

bool TTransferCheck::Step(const QString& name, const std::function<QString()>& check,
                          const std::function<void(const TTransferCheckStep&)>& onStep) {
  TTransferCheckStep step{name, false, QString()};
  try {
    if (FCanceled) throw TCanceled();
    step.Detail = check();
    step.Ok = true;
  } catch (const std::exception& error) {
    step.Detail = FCanceled ? QStringLiteral("Canceled") : ErrorText(error);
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
  const int limitMs = FClient->ConnectTimeout() * 1000;
  while (!socket.waitForConnected(200)) {
    if (FCanceled) throw TCanceled();
    if (socket.state() == QAbstractSocket::UnconnectedState && socket.error() != QAbstractSocket::SocketTimeoutError)
      throw Exception(QStringLiteral("Could not connect to %1:%2: %3").arg(FHost).arg(FPort).arg(socket.errorString()));
    if (waited.elapsed() >= limitMs)
      throw Exception(QStringLiteral("%1:%2 did not answer within %3 seconds").arg(FHost).arg(FPort).arg(limitMs / 1000));
  }
  const QString address = socket.peerAddress().toString();
  socket.abort();
  return QStringLiteral("%1:%2 answers (%3)").arg(FHost).arg(FPort).arg(address);
}

bool TTransferCheck::LogIn(const std::function<void(const TTransferCheckStep&)>& onStep) {
  // The client connects, checks the certificate or host key and logs in in one call; its
  // reason tells which of them refused.
  QString reason;
  if (!FCanceled) {
    try {
      FClient->Connect();
    } catch (const std::exception& error) {
      reason = ErrorText(error);
    }
  }
  if (FUseSFTP || FUseTLS) {
    const bool trustFailed = !reason.isEmpty() && IsTrustFailure(reason);
    const QString trustStep = FUseSFTP ? QStringLiteral("Host key") : QStringLiteral("TLS certificate");
    if (!Step(trustStep,
              [&] {
                if (trustFailed) throw Exception(reason);
                if (FUseSFTP)
                  return FPinnedHostKey ? QStringLiteral("matches HostKeyFingerprint")
                                        : QStringLiteral("known for this server");
                return FPinnedCertificate ? QStringLiteral("matches the pinned fingerprint")
                                          : QStringLiteral("verified by a trusted authority");
              },
              onStep))
      return false;
  }
  return Step(QStringLiteral("Login"),
              [&] {
                if (!reason.isEmpty()) throw Exception(reason);
                return QStringLiteral("logged in as %1").arg(FUser);
              },
              onStep);
}

bool TTransferCheck::SendProbe(const std::function<void(const TTransferCheckStep&)>& onStep) {
  QTemporaryFile probe(QDir::temp().filePath(QStringLiteral("quayhost-check-XXXXXX.txt")));
  if (!probe.open() || probe.write("quayhost --check\n") < 0 || !probe.flush())
    return Step(QStringLiteral("Temporary folder"),
                [&]() -> QString { throw Exception(QStringLiteral("Could not write the probe file: %1").arg(probe.errorString())); },
                onStep);
  probe.close();
  bool staged = false;
  bool delivered = false;
  FClient->OnBeforeMoveUploaded = [&staged](TdmFTP&, const QString&) { staged = true; };
  FClient->OnAfterUploadFile = [&delivered](TdmFTP&, const QString&) { delivered = true; };
  FLastError.clear();
  FClient->UploadFile(probe.fileName());
  const bool hasTemp = !FTempPath.isEmpty() && FTempPath.compare(FUploadPath, Qt::CaseInsensitive) != 0;
  const QString why = FLastError.isEmpty() ? QStringLiteral("the probe file could not be written") : FLastError;
  if (hasTemp) {
    if (!Step(QStringLiteral("Temporary folder"),
              [&]() -> QString {
                if (!staged) throw Exception(why);
                return QStringLiteral("%1 writable").arg(FTempPath);
              },
              onStep))
      return false;
  }
  const QString uploadFolder = FUploadPath.isEmpty() ? QStringLiteral("the login folder") : FUploadPath;
  if (!Step(QStringLiteral("Upload folder"),
            [&]() -> QString {
              if (!delivered) throw Exception(why);
              // The SFTP client removes within its download folder, the FTP client takes the path.
              FClient->SetDownloadPath(FUploadPath);
              const QString probeName = QFileInfo(probe.fileName()).fileName();
              const QString folder = FUploadPath.endsWith(QLatin1Char('/')) ? FUploadPath : FUploadPath + QLatin1Char('/');
              FClient->RemoveFile(FUseSFTP || FUploadPath.isEmpty() ? probeName : folder + probeName);
              return hasTemp ? QStringLiteral("%1 writable; the probe file was moved in and removed").arg(uploadFolder)
                             : QStringLiteral("%1 writable; the probe file was removed").arg(uploadFolder);
            },
            onStep))
    return false;
  return true;
}

bool TTransferCheck::Run(const std::function<void(const TTransferCheckStep&)>& onStep) {
  FSummary.clear();
  const bool passed = [&] {
    if (!Step(QStringLiteral("Settings"),
              [&] {
                if (!FSettingsProblem.isEmpty()) throw Exception(FSettingsProblem);
                return QStringLiteral("%1 %2:%3")
                    .arg(FUseSFTP ? QStringLiteral("SFTP") : (FUseTLS ? QStringLiteral("FTP over TLS") : QStringLiteral("FTP")),
                         FHost)
                    .arg(FPort);
              },
              onStep))
      return false;
    if (!Step(QStringLiteral("Connect"), [&] { return ConnectTcp(); }, onStep)) return false;
    const bool loggedIn = LogIn(onStep);
    if (!loggedIn) {
      FClient->Disconnect();
      return false;
    }
    struct TDisconnect {
      TdmFTP& Client;
      ~TDisconnect() { Client.Disconnect(); }
    } disconnect{*FClient};
    if (FCanceled) return Step(QStringLiteral("Upload folder"), [] { return QString(); }, onStep);
    return SendProbe(onStep);
  }();
  if (passed)
    FSummary = QStringLiteral("logged in to %1:%2 as %3; temporary and upload folders writable").arg(FHost).arg(FPort).arg(FUser);
  return passed;
}
