/*
 * Wraps one libssh session with its SFTP channel. Open sets the options, routes through a proxy
 * tunnel if one is used, connects, checks the host key, logs in by password or by a stored key,
 * starts SFTP and picks the write size. File operations run inside a TWatchdogScope bounded by the
 * response timeout, and Fail sorts their failures into a timeout, a lost connection (ESSHError) or
 * a server refusal (ESFTPError, also sent to OnRequestError). Upload creates the remote file,
 * writes it through TSFTPWritePipeline either alone or with TSFTPParallelUpload, closes it and
 * compares sizes. The further connections of a parallel upload use ConnectAlongside, OpenForRange
 * and WriteRange, reusing the first connection's accepted host key and loaded private key.
 */
#include "transfer/uSFTPTransport.h"

#include "transfer/uSFTPParallelUpload.h"
#include "transfer/uSFTPWritePipeline.h"
#include "transfer/uTransferErrors.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <vector>

namespace {

// Remote paths go to the server as UTF-8 bytes.
QByteArray Remote(const QString& path) { return path.toUtf8(); }

QString SessionError(ssh_session session) { return QString::fromUtf8(ssh_get_error(session)); }

// True when the server closed the connection or it broke: the socket reads as ended.
bool SocketClosed(int socket) {
  // Without a session there is no socket, so a negative descriptor counts as closed.
  if (socket < 0) return true;
  pollfd poller{socket, POLLIN, 0};
  // Zero timeout: no pending event, or a poll error, counts as still open.
  if (::poll(&poller, 1, 0) <= 0) return false;
  if (poller.revents & (POLLERR | POLLHUP | POLLNVAL)) return true;
  char byte;
  // Peeking leaves the byte for libssh to read. A count of 0 is an orderly end of stream; a
  // would-block or interrupted read means the connection is still alive.
  const ssize_t count = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// OpenSSH's sftp-server takes messages of up to 256 KB; it says so through this extension
// (a write of 255 KB leaves room for the headers). Other servers get BlockSize requests.
constexpr char kLimitsExtension[] = "limits@openssh.com";
constexpr int kLargestWrite = 255 * 1024;

// As many whole blocks as fit in the largest write the server takes.
int WriteSizeFor(sftp_session sftp, int blockSize) {
  // Example: with a block size of 32768, 255 KB / 32768 = 7 whole blocks, so writes are 229,376
  // bytes. A block larger than 255 KB still gives one block, because of max(1, ...).
  if (blockSize <= 0 || sftp_extension_supported(sftp, kLimitsExtension, "1") != 1) return blockSize;
  return std::max(1, kLargestWrite / blockSize) * blockSize;
}

// Whether the server's key is the one Accepted (Base64 of its blob), compared by libssh.
// The methods the server offers, as a list for an error text.
QString MethodNames(int methods) {
  // Used only when the server offers neither password nor keyboard-interactive, so those two are
  // not listed.
  QStringList names;
  if (methods & SSH_AUTH_METHOD_PUBLICKEY) names << QStringLiteral("publickey");
  if (methods & SSH_AUTH_METHOD_HOSTBASED) names << QStringLiteral("hostbased");
  if (methods & SSH_AUTH_METHOD_GSSAPI_MIC) names << QStringLiteral("gssapi-with-mic");
  return names.isEmpty() ? QStringLiteral("nothing this client can use") : names.join(QStringLiteral(", "));
}

// A server asks for a password and perhaps a code or two; a server that keeps sending
// rounds is not going to let the login through.
constexpr int kMaxKeyboardInteractiveRounds = 8;

// The accepted text is imported with the server key's type. A failed import counts as a different
// key, and TSSHKeyPtr frees the imported key.
bool SameHostKey(ssh_key serverKey, const QByteArray& accepted) {
  ssh_key acceptedKey = nullptr;
  if (ssh_pki_import_pubkey_base64(accepted.constData(), ssh_key_type(serverKey), &acceptedKey) != SSH_OK) return false;
  const TSSHKeyPtr owned(acceptedKey);
  return ssh_key_cmp(serverKey, acceptedKey, SSH_KEY_CMP_PUBLIC) == 0;
}

}  // namespace

// Closing sends a request to the server, which is why callers reset these handles inside a
// watchdog scope.
void TSFTPFileClose::operator()(sftp_file_struct* file) const { sftp_close(file); }

TSFTPTransport::~TSFTPTransport() { Disconnect(); }

int TSFTPTransport::Socket() const { return FSession ? ssh_get_fd(FSession) : -1; }

// Needs a session and an SFTP channel, libssh reporting a connection, and a socket that has not
// reached end of stream.
bool TSFTPTransport::Active() const {
  return FSession && FSFTP && ssh_is_connected(FSession) && !SocketClosed(Socket());
}

// 0 while no SFTP channel exists.
int TSFTPTransport::ProtocolVersion() const { return FSFTP ? FSFTP->version : 0; }

// Can be called again at any time because every handle is set to null. The range file is closed
// first, while its channel still exists, and the SFTP channel is freed before the session that
// carries it.
void TSFTPTransport::Disconnect() {
  if (FRangeFile) {
    TWatchdogScope watch(FWatchdog, Socket(), FResponseTimeout);
    FRangeFile.reset();
  }
  FWatchdog.Disarm();
  FLoginKey.reset();  // the private key stays in memory no longer than its connection
  if (FSFTP) {
    sftp_free(FSFTP);
    FSFTP = nullptr;
  }
  if (FSession) {
    if (ssh_is_connected(FSession)) ssh_disconnect(FSession);
    ssh_free(FSession);
    FSession = nullptr;
  }
  FTunnel.reset();  // after the session: it wrote through the tunnel to the last
}

// Always throws. The watchdog is checked first, because a timed-out request would otherwise look
// like a lost connection. Only a refusal from a live server reaches OnRequestError, with the SFTP
// status code.
void TSFTPTransport::Fail(const QString& what, const QString& filename) {
  if (FWatchdog.Fired())
    throw ESSHError(
        QStringLiteral("%1: the SFTP server did not answer within %2 seconds.").arg(what).arg(FResponseTimeout));
  if (!FSession || !FSFTP || ssh_get_error_code(FSession) == SSH_FATAL || !ssh_is_connected(FSession) ||
      SocketClosed(Socket()))
    throw ESSHError(QStringLiteral("%1: the connection to the SFTP server was lost (%2)")
                        .arg(what, FSession ? SessionError(FSession) : QStringLiteral("not connected")));
  const int code = sftp_get_error(FSFTP);
  const QString message = SessionError(FSession);
  if (OnRequestError) OnRequestError(filename, code, message);
  throw ESFTPError(QStringLiteral("%1: %2").arg(what, message), code);
}

void TSFTPTransport::CheckConnected() const {
  if (!FSession || !FSFTP) throw ESSHError(QStringLiteral("Not connected to the SFTP server."));
}

// libssh gets the larger of the two timeouts. The port is passed as unsigned int, and an empty
// algorithm list leaves libssh's defaults.
void TSFTPTransport::SetOptions(const TSFTPConnectOptions& options) {
  const QByteArray host = options.Host.toUtf8(), user = options.Username.toUtf8();
  const QByteArray algorithms = options.HostKeyAlgorithms.join(QLatin1Char(',')).toLatin1();
  const unsigned int port = static_cast<unsigned int>(options.Port);
  const long timeout = std::max(options.ConnectTimeout, options.ResponseTimeout);
  const int no = 0, yes = 1;
  // Nothing of the account running the program (~/.ssh/config, its known hosts, its
  // keys) may change how this connection is made or trusted.
  ssh_options_set(FSession, SSH_OPTIONS_PROCESS_CONFIG, &no);
  ssh_options_set(FSession, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
  ssh_options_set(FSession, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
  // Each write waits for the server's answer; with Nagle's algorithm the last segment of
  // every block also waits for a delayed acknowledgement (about 40 ms a block).
  ssh_options_set(FSession, SSH_OPTIONS_NODELAY, &yes);
  // Any rejected setting stops the connection with libssh's own error text.
  if (ssh_options_set(FSession, SSH_OPTIONS_HOST, host.constData()) != SSH_OK ||
      ssh_options_set(FSession, SSH_OPTIONS_PORT, &port) != SSH_OK ||
      ssh_options_set(FSession, SSH_OPTIONS_USER, user.constData()) != SSH_OK ||
      ssh_options_set(FSession, SSH_OPTIONS_TIMEOUT, &timeout) != SSH_OK ||
      (!algorithms.isEmpty() && ssh_options_set(FSession, SSH_OPTIONS_HOSTKEYS, algorithms.constData()) != SSH_OK))
    throw ESSHError(QStringLiteral("Invalid SFTP connection settings for %1:%2: %3")
                        .arg(options.Host)
                        .arg(options.Port)
                        .arg(SessionError(FSession)));
}

// The session speaks over a socket the proxy connected to the server. libssh closes the
// socket it is given, so it gets a duplicate; the tunnel's handle closes its own.
void TSFTPTransport::OpenTunnel(const TSFTPConnectOptions& options) {
  FTunnel = std::make_unique<TProxyTunnel>();
  try {
    FTunnel->Open(options.Proxy, options.Host, options.Port, options.ConnectTimeout);
  } catch (const Exception& error) {
    throw ESSHError(error.Message());  // the proxy's words, not the server's
  }
  int socket = FTunnel->DuplicateSocket();
  // libssh did not take the duplicate, so it is closed here.
  if (socket < 0 || ssh_options_set(FSession, SSH_OPTIONS_FD, &socket) != SSH_OK) {
    if (socket >= 0) ::close(socket);
    throw ESSHError(QStringLiteral("The SSH library could not take the connection through the %1.")
                        .arg(options.Proxy.Description()));
  }
  // Each write waits for the server's answer (see SetOptions): no Nagle delay here either.
  const int yes = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

// A further connection must present exactly the key its first connection accepted and never
// reaches OnVerifyHostKey. On a first connection the key is recorded only after OnVerifyHostKey
// returns, and ConnectAlongside depends on that record.
void TSFTPTransport::CheckHostKey() {
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(FSession, &key) != SSH_OK || !key)
    throw ESSHError(QStringLiteral("The SFTP server sent no host key."));
  const TSSHKeyPtr owned(key);
  char* base64 = nullptr;
  if (ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK)
    throw ESSHError(QStringLiteral("The SFTP server's host key could not be read."));
  const QByteArray text(base64);
  // The text is copied into the QByteArray before libssh's string is freed.
  ssh_string_free_char(base64);
  if (FAlongside) {
    if (!SameHostKey(key, FAcceptedHostKey))
      throw ESSHError(
          QStringLiteral("The SFTP server presented a host key other than the one accepted for this upload."));
    return;
  }
  if (!OnVerifyHostKey) throw ESSHError(QStringLiteral("No host-key check is configured."));
  OnVerifyHostKey(TSSHPublicKey::FromBase64(text));
  FAcceptedHostKey = text;
}

// One watchdog covers the whole login. FLoginMethod is set only on success, so after a refused
// login it stays empty. A non-empty password selects password login; otherwise the key from the
// key storage is used.
void TSFTPTransport::Authenticate(const TSFTPConnectOptions& options) {
  TWatchdogScope watch(FWatchdog, Socket(), options.ResponseTimeout);
  int result = SSH_AUTH_ERROR;
  QString method;
  FLoginMethod.clear();
  if (!options.Password.isEmpty()) {
    method = LoginWithPassword(options, result);
  } else {
    method = QStringLiteral("the private key for %1").arg(options.Host);
    LoginWithKey(options, result);
  }
  if (result == SSH_AUTH_SUCCESS) {
    FLoginMethod = method;
    return;
  }
  if (FWatchdog.Fired())
    throw ESSHError(
        QStringLiteral("The SFTP server did not answer the login within %1 seconds.").arg(options.ResponseTimeout));
  throw ESSHError(
      QStringLiteral("The SFTP server refused the login of user \"%1\" with %2.").arg(options.Username, method));
}

// The server says which methods it takes (after the "none" request that asks), so a
// server that takes passwords only by keyboard-interactive (PAM) sees no failed password
// attempt every night. Returns the method tried.
QString TSFTPTransport::LoginWithPassword(const TSFTPConnectOptions& options, int& result) {
  // A "none" request first: SSH_AUTH_SUCCESS means no password was needed, and SSH_AUTH_ERROR
  // leaves result as an error that Authenticate reports as a refusal. The method list read next is
  // the one the server sent in answer.
  result = ssh_userauth_none(FSession, nullptr);
  if (result == SSH_AUTH_SUCCESS) return QStringLiteral("no password (the server asked for none)");
  if (result == SSH_AUTH_ERROR) return QStringLiteral("password");
  const int methods = ssh_userauth_list(FSession, nullptr);
  if (methods & SSH_AUTH_METHOD_PASSWORD) {
    result = ssh_userauth_password(FSession, nullptr, options.Password.toUtf8().constData());
    return QStringLiteral("password");
  }
  if (methods & SSH_AUTH_METHOD_INTERACTIVE) {
    result = LoginKeyboardInteractive(options);
    return QStringLiteral("password by keyboard-interactive");
  }
  throw ESSHError(QStringLiteral("The SFTP server takes no password from user \"%1\"; it offers: %2.")
                      .arg(options.Username, MethodNames(methods)));
}

// Answers the one hidden prompt that asks for the password and passes rounds without a
// prompt. Anything else (a one-time code, a new password) cannot be answered unattended:
// the login stops there and the error names the prompt.
int TSFTPTransport::LoginKeyboardInteractive(const TSFTPConnectOptions& options) {
  const QByteArray password = options.Password.toUtf8();
  bool answered = false;
  int result = ssh_userauth_kbdint(FSession, nullptr, nullptr);
  // Rounds 0 to 7 are allowed, and a ninth info request throws. A round without prompts skips the
  // inner loop and is simply answered.
  for (int round = 0; result == SSH_AUTH_INFO; ++round) {
    if (round >= kMaxKeyboardInteractiveRounds)
      throw ESSHError(QStringLiteral("The SFTP server kept asking at the keyboard-interactive login of user \"%1\".")
                          .arg(options.Username));
    const int prompts = ssh_userauth_kbdint_getnprompts(FSession);
    for (int index = 0; index < prompts; ++index) {
      char echo = 0;
      const char* text = ssh_userauth_kbdint_getprompt(FSession, static_cast<unsigned int>(index), &echo);
      const QString prompt = QString::fromUtf8(text ? text : "").trimmed();
      // Only a single hidden prompt per round that asks for the password is answered, and only
      // once over all rounds. Example: "Password:" is answered; a later "Verification code:"
      // throws.
      if (answered || echo || prompts != 1 || !AsksForPassword(prompt))
        throw ESSHError(QStringLiteral("The SFTP server asked \"%1\" at the keyboard-interactive login of user "
                                       "\"%2\"; only the password can be given unattended.")
                            .arg(prompt, options.Username));
      if (ssh_userauth_kbdint_setanswer(FSession, static_cast<unsigned int>(index), password.constData()) < 0)
        return SSH_AUTH_ERROR;
      answered = true;
    }
    result = ssh_userauth_kbdint(FSession, nullptr, nullptr);
  }
  return result;
}

// Example: "Password:" passes, while "New password:", "One-time password:" and "Enter PIN:" do not
// (the last has no "password").
bool TSFTPTransport::AsksForPassword(const QString& prompt) {
  // Prompts that say "password" but want something else than the stored one.
  static const QRegularExpression other(QStringLiteral("\\b(one[- ]?time|otp|new|code|token|verification|pin)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
  return prompt.contains(QLatin1String("password"), Qt::CaseInsensitive) && !prompt.contains(other);
}

// A further connection signs with the key the first one loaded; the first keeps it.
void TSFTPTransport::LoginWithKey(const TSFTPConnectOptions& options, int& result) {
  if (FAlongside) {
    if (!FLoginKey) throw ESSHError(QStringLiteral("No private key is loaded for %1.").arg(options.Host));
    std::lock_guard guard(FLoginKey->Lock);
    result = ssh_userauth_publickey(FSession, nullptr, FLoginKey->Key.get());
    return;
  }
  if (!options.KeyStorage) throw ESSHError(QStringLiteral("No key storage is configured for key login."));
  auto login = std::make_shared<TSFTPLoginKey>();
  try {
    login->Key = options.KeyStorage->LoadKey(options.Host);
  } catch (const EKeyStorageError& error) {
    throw ESSHError(QStringLiteral("Key login to %1 is not possible: %2").arg(options.Host, error.Message()));
  }
  result = ssh_userauth_publickey(FSession, nullptr, login->Key.get());
  // The loaded key is kept only after a successful login, and Disconnect releases it.
  if (result == SSH_AUTH_SUCCESS) FLoginKey = std::move(login);
}

// Clears the state a previous ConnectAlongside left, so the host key is checked through
// OnVerifyHostKey again.
void TSFTPTransport::Connect(const TSFTPConnectOptions& options) {
  Disconnect();
  FAlongside = false;
  FAcceptedHostKey.clear();
  Open(options);
}

// The first connection must have accepted a host key. Its options are reused with KeyStorage
// cleared by Open, so a key login takes the shared FLoginKey and a password login reuses the
// stored password.
void TSFTPTransport::ConnectAlongside(const TSFTPTransport& first) {
  Disconnect();
  if (first.FAcceptedHostKey.isEmpty()) throw ESSHError(QStringLiteral("Not connected to the SFTP server."));
  FAlongside = true;
  FAcceptedHostKey = first.FAcceptedHostKey;
  FLoginKey = first.FLoginKey;
  Open(first.FOptions);
}

// Order: the tunnel's socket must be set before ssh_connect, and the host key is checked before
// any credentials are sent. Any failure drops the partial session through Disconnect and rethrows.
// FOptions is stored only after success.
void TSFTPTransport::Open(const TSFTPConnectOptions& options) {
  FBlockSize = options.BlockSize;
  FResponseTimeout = options.ResponseTimeout;
  FServerVersion.clear();
  FSession = ssh_new();
  if (!FSession) throw ESSHError(QStringLiteral("The SSH library could not create a session."));
  try {
    SetOptions(options);
    if (options.Proxy.Used()) OpenTunnel(options);
    if (ssh_connect(FSession) != SSH_OK)
      throw ESSHError(QStringLiteral("Could not connect to the SFTP server %1:%2: %3")
                          .arg(options.Host)
                          .arg(options.Port)
                          .arg(SessionError(FSession)));
    if (const char* version = ssh_get_serverbanner(FSession)) FServerVersion = QString::fromUtf8(version);
    CheckHostKey();
    Authenticate(options);
    if (char* banner = ssh_get_issue_banner(FSession)) {
      if (OnBanner) OnBanner(QString::fromUtf8(banner));
      ssh_string_free_char(banner);
    }
    TWatchdogScope watch(FWatchdog, Socket(), options.ResponseTimeout);
    FSFTP = sftp_new(FSession);
    if (!FSFTP || sftp_init(FSFTP) != SSH_OK)
      throw ESSHError(QStringLiteral("The SFTP server %1:%2 did not start the file transfer service: %3")
                          .arg(options.Host)
                          .arg(options.Port)
                          .arg(SessionError(FSession)));
    FWriteSize = WriteSizeFor(FSFTP, FBlockSize);
  } catch (...) {
    Disconnect();
    throw;
  }
  // Further connections log in from the key the first one loaded, never from the storage.
  FOptions = options;
  FOptions.KeyStorage = nullptr;
}

// Opening and closing the folder tests that it exists and can be read.
void TSFTPTransport::VerifyDirectory(const QString& path) {
  CheckConnected();
  TWatchdogScope watch(FWatchdog, Socket(), FResponseTimeout);
  sftp_dir directory = sftp_opendir(FSFTP, Remote(path).constData());
  if (!directory) Fail(QStringLiteral("Could not open the folder %1").arg(path), path);
  sftp_closedir(directory);
}

// Without overwrite, O_EXCL makes an existing file fail instead of being replaced. If the mode
// cannot be set, the handle is closed and the file removed before Fail throws. The caller receives
// ownership of the returned handle.
sftp_file_struct* TSFTPTransport::CreateRemote(const QString& remoteFilename, bool overwrite, int mode) {
  const int flags = O_WRONLY | O_CREAT | (overwrite ? O_TRUNC : O_EXCL);
  TSFTPFilePtr remote(sftp_open(FSFTP, Remote(remoteFilename).constData(), flags, static_cast<mode_t>(mode)));
  if (!remote) Fail(QStringLiteral("Could not create %1 on the server").arg(remoteFilename), remoteFilename);
  // The server's umask must not change the mode asked for.
  if (sftp_chmod(FSFTP, Remote(remoteFilename).constData(), static_cast<mode_t>(mode)) != SSH_OK) {
    remote.reset();
    RemovePartial(remoteFilename);
    Fail(QStringLiteral("Could not set the permissions of %1").arg(remoteFilename), remoteFilename);
  }
  return remote.release();
}

// count < 0 reads to the end of the local file; count > 0 sends exactly that many bytes and throws
// if the file ends sooner. Example: 1,835,008 bytes at 229,376 per write are 8 writes. Stop ends
// the loop without an error; Finish still waits for the answers due.
void TSFTPTransport::WriteBlocks(sftp_file_struct* remote, QFile& local, qint64 count, const std::atomic<bool>& stop,
                                 const QString& remoteFilename) {
  std::vector<char> buffer(static_cast<size_t>(FWriteSize));
  TSFTPWritePipeline pipeline(remote, FWriteSize);
  // Each answer resets the watchdog, so a long upload times out only when the server goes quiet.
  pipeline.OnAnswer = [this] { FWatchdog.Kick(); };
  try {
    while (count != 0 && !stop.load()) {
      const qint64 wanted = count < 0 ? FWriteSize : std::min<qint64>(count, FWriteSize);
      const qint64 read = local.read(buffer.data(), wanted);
      if (read < 0) throw Exception(QStringLiteral("Could not read %1: %2").arg(local.fileName(), local.errorString()));
      if (read == 0) {
        if (count > 0)
          throw Exception(QStringLiteral("Could not read %1: the file became shorter").arg(local.fileName()));
        break;
      }
      pipeline.Write(buffer.data(), read);
      if (count > 0) count -= read;
    }
    pipeline.Finish();
  } catch (const ESFTPError& refusal) {
    // Refusals from the pipeline do not pass through Fail, so OnRequestError is called here. On a
    // further connection this records into its TWriter.
    if (OnRequestError) OnRequestError(remoteFilename, refusal.Code(), refusal.Message());
    throw;
  } catch (const ESSHError&) {
    if (FWatchdog.Fired())
      throw ESSHError(QStringLiteral("Could not write %1: the SFTP server did not answer within %2 seconds.")
                          .arg(remoteFilename)
                          .arg(FResponseTimeout));
    throw;
  } catch (...) {
    // A local failure: the answers still due are read, so the close that follows finds
    // the session as libssh left it.
    try {
      pipeline.Finish();
    } catch (...) {
    }
    throw;
  }
}

// Best effort: a file this upload created and could not complete must not be taken for
// a delivered one. The original failure is what the caller reports.
void TSFTPTransport::RemovePartial(const QString& remoteFilename) {
  // Skipped after a timeout or on a dead connection, where the request could only wait or fail.
  // The unlink result is ignored.
  if (FWatchdog.Fired() || !Active()) return;
  TWatchdogScope watch(FWatchdog, Socket(), FResponseTimeout);
  sftp_unlink(FSFTP, Remote(remoteFilename).constData());
}

// The server's own word on what it holds, before the file is moved where it counts: a
// parallel upload or a storage backend may have lost part of it without an error.
void TSFTPTransport::CheckUploadedSize(const QString& remoteFilename, qint64 localSize) {
  sftp_attributes attributes = sftp_stat(FSFTP, Remote(remoteFilename).constData());
  // A missing size on a live connection only warns and accepts the upload; a broken connection
  // throws.
  if (!attributes || !(attributes->flags & SSH_FILEXFER_ATTR_SIZE)) {
    if (attributes) sftp_attributes_free(attributes);
    if (FWatchdog.Fired() || !ssh_is_connected(FSession))
      throw ESSHError(QStringLiteral("The connection broke while checking the size of %1").arg(remoteFilename));
    if (OnWarning)
      OnWarning(QStringLiteral("SFTP Warning: the server did not tell the size of %1; the upload is not checked.")
                    .arg(remoteFilename));
    return;
  }
  const auto remoteSize = static_cast<qint64>(attributes->size);
  sftp_attributes_free(attributes);
  // Also catches a local file that grew while it was read, since reading to the end then sends
  // more than size.
  if (remoteSize != localSize)
    throw Exception(QStringLiteral("The server holds %1 bytes of %2 after the upload, but %3 bytes were sent; the "
                                   "file is not delivered")
                        .arg(remoteSize)
                        .arg(remoteFilename)
                        .arg(localSize));
}

// The size is taken when the local file is opened. The remote file is created before any parallel
// writer opens it by name, and WriteFirst sends the first count bytes from the start of local
// through the handle created here.
void TSFTPTransport::Upload(const QString& localFilename, const QString& remoteFilename, bool overwrite, int mode) {
  CheckConnected();
  QFile local(localFilename);
  if (!local.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Could not read %1: %2").arg(localFilename, local.errorString()));
  const qint64 size = local.size();
  TSFTPFilePtr remote;
  {
    TWatchdogScope watch(FWatchdog, Socket(), FResponseTimeout);
    remote.reset(CreateRemote(remoteFilename, overwrite, mode));
  }
  try {
    const std::atomic<bool> never{false};
    if (TSFTPParallelUpload::Worthwhile(size, FWriteSize)) {
      TSFTPParallelUpload parallel(*this, localFilename, remoteFilename, size);
      parallel.Run([&](qint64 count, const std::atomic<bool>& stop) {
        TWatchdogScope watch(FWatchdog, Socket(), FResponseTimeout);
        WriteBlocks(remote.get(), local, count, stop, remoteFilename);
      });
    } else {
      TWatchdogScope watch(FWatchdog, Socket(), FResponseTimeout);
      WriteBlocks(remote.get(), local, -1, never, remoteFilename);
    }
    TWatchdogScope watch(FWatchdog, Socket(), FResponseTimeout);
    // The handle is released before sftp_close, so the catch below does not close it a second
    // time.
    if (sftp_close(remote.release()) != SSH_OK)
      Fail(QStringLiteral("Could not complete %1").arg(remoteFilename), remoteFilename);
    CheckUploadedSize(remoteFilename, size);
  } catch (...) {
    {
      TWatchdogScope watch(FWatchdog, Socket(), FResponseTimeout);
      remote.reset();
    }
    RemovePartial(remoteFilename);
    throw;
  }
}

// O_WRONLY without O_CREAT or O_TRUNC: the file must already exist and its content is kept. The
// handle waits in FRangeFile for WriteRange, and Disconnect closes it if WriteRange never runs.
void TSFTPTransport::OpenForRange(const QString& remoteFilename) {
  CheckConnected();
  TWatchdogScope watch(FWatchdog, Socket(), FResponseTimeout);
  FRangeFile.reset(sftp_open(FSFTP, Remote(remoteFilename).constData(), O_WRONLY, 0));
  if (!FRangeFile) Fail(QStringLiteral("Could not open %1 on the server").arg(remoteFilename), remoteFilename);
  FRangeFilename = remoteFilename;
}

// Takes the handle out of FRangeFile, so a second call without OpenForRange throws. The local and
// remote positions are both set to begin, and end - begin bytes are written.
void TSFTPTransport::WriteRange(const QString& localFilename, qint64 begin, qint64 end, const std::atomic<bool>& stop) {
  CheckConnected();
  TWatchdogScope watch(FWatchdog, Socket(), FResponseTimeout);
  TSFTPFilePtr remote(FRangeFile.release());  // closed under the watchdog whatever happens
  if (!remote) throw ESSHError(QStringLiteral("No remote file is open for writing."));
  QFile local(localFilename);
  if (!local.open(QIODevice::ReadOnly) || !local.seek(begin))
    throw Exception(QStringLiteral("Could not read %1: %2").arg(localFilename, local.errorString()));
  if (sftp_seek64(remote.get(), static_cast<uint64_t>(begin)) != 0)
    Fail(QStringLiteral("Could not write %1").arg(FRangeFilename), FRangeFilename);
  WriteBlocks(remote.get(), local, end - begin, stop, FRangeFilename);
  if (sftp_close(remote.release()) != SSH_OK)
    Fail(QStringLiteral("Could not complete %1").arg(FRangeFilename), FRangeFilename);
}

void TSFTPTransport::Download(const QString& remoteFilename, const QString& localFilename, bool overwrite) {
  CheckConnected();
  if (!overwrite && QFileInfo::exists(localFilename))
    throw Exception(QStringLiteral("The local file %1 already exists.").arg(localFilename));
  TWatchdogScope watch(FWatchdog, Socket(), FResponseTimeout);
  TSFTPFilePtr remote(sftp_open(FSFTP, Remote(remoteFilename).constData(), O_RDONLY, 0));
  if (!remote) Fail(QStringLiteral("Could not open %1 on the server").arg(remoteFilename), remoteFilename);
  // Into a temporary file first, so a broken transfer leaves no partial file behind.
  const QString partial = localFilename + QStringLiteral(".part");
  QFile local(partial);
  if (!local.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw Exception(QStringLiteral("Could not write %1: %2").arg(partial, local.errorString()));
  std::vector<char> buffer(static_cast<size_t>(FBlockSize));
  for (;;) {
    const ssize_t count = sftp_read(remote.get(), buffer.data(), buffer.size());
    if (count < 0) {
      local.remove();
      Fail(QStringLiteral("Could not read %1").arg(remoteFilename), remoteFilename);
    }
    if (count == 0) break;
    if (local.write(buffer.data(), count) != count) {
      local.remove();
      throw Exception(QStringLiteral("Could not write %1: %2").arg(partial, local.errorString()));
    }
    // Each block read resets the watchdog.
    FWatchdog.Kick();
  }
  local.close();
  // QFile::rename does not replace an existing file, so the old one is removed first when
  // overwriting.
  if (overwrite) QFile::remove(localFilename);
  if (!QFile::rename(partial, localFilename)) {
    QFile::remove(partial);
    throw Exception(QStringLiteral("Could not create %1.").arg(localFilename));
  }
}

void TSFTPTransport::Rename(const QString& from, const QString& to) {
  CheckConnected();
  TWatchdogScope watch(FWatchdog, Socket(), FResponseTimeout);
  // A failure is reported against the source name.
  if (sftp_rename(FSFTP, Remote(from).constData(), Remote(to).constData()) != SSH_OK)
    Fail(QStringLiteral("Could not rename %1 to %2").arg(from, to), from);
}

void TSFTPTransport::Remove(const QString& path) {
  CheckConnected();
  TWatchdogScope watch(FWatchdog, Socket(), FResponseTimeout);
  if (sftp_unlink(FSFTP, Remote(path).constData()) != SSH_OK)
    Fail(QStringLiteral("Could not delete %1").arg(path), path);
}

// False only when a live server answered "no such file" within the timeout. Any other failure,
// such as a denied permission, goes to Fail, which throws.
bool TSFTPTransport::Exists(const QString& path) {
  CheckConnected();
  TWatchdogScope watch(FWatchdog, Socket(), FResponseTimeout);
  if (sftp_attributes attributes = sftp_stat(FSFTP, Remote(path).constData())) {
    sftp_attributes_free(attributes);
    return true;
  }
  if (!FWatchdog.Fired() && ssh_is_connected(FSession) && sftp_get_error(FSFTP) == SSH_FX_NO_SUCH_FILE) return false;
  Fail(QStringLiteral("Could not look up %1").arg(path), path);
}

void TSFTPTransport::ListDirectory(const QString& path, const std::function<void(const TSFTPEntry&)>& onEntry) {
  CheckConnected();
  TWatchdogScope watch(FWatchdog, Socket(), FResponseTimeout);
  sftp_dir directory = sftp_opendir(FSFTP, Remote(path).constData());
  if (!directory) Fail(QStringLiteral("Could not open the folder %1").arg(path), path);
  // Closes the folder on every way out, including exceptions from Fail or onEntry.
  struct TClose {
    sftp_dir Dir;
    ~TClose() { sftp_closedir(Dir); }
  } closer{directory};
  while (sftp_attributes attributes = sftp_readdir(FSFTP, directory)) {
    TSFTPEntry entry;
    entry.Name = QString::fromUtf8(attributes->name ? attributes->name : "");
    entry.LongName = QString::fromUtf8(attributes->longname ? attributes->longname : "");
    // On protocol version 3 a non-empty ls-style long name decides (a leading 'd' means a
    // directory); otherwise the type attribute decides.
    entry.IsDirectory = ProtocolVersion() == 3 && !entry.LongName.isEmpty()
                            ? entry.LongName.startsWith(QLatin1Char('d'))
                            : attributes->type == SSH_FILEXFER_TYPE_DIRECTORY;
    sftp_attributes_free(attributes);
    FWatchdog.Kick();
    onEntry(entry);
  }
  // A null from readdir is either the end or an error, and only the eof flag tells them apart.
  if (!sftp_dir_eof(directory)) Fail(QStringLiteral("Could not read the folder %1").arg(path), path);
}
