#include "transfer/uFTPTransport.h"

#include "transfer/uMLSDListing.h"
#include "transfer/uTransferErrors.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace {

struct TCurlGlobal {
  TCurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// Socket-level failures: only a new connection can help.
bool IsSocketError(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_WEIRD_SERVER_REPLY:
      return true;
    default:
      return false;
  }
}

// "SHA256 Fingerprint=AB:CD:...", "SHA256:ABCD..." or the bare hex; several with commas.
QList<QByteArray> ParseCertificateFingerprints(const QString& text) {
  QList<QByteArray> digests;
  for (QString pin : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    pin = pin.trimmed();
    if (pin.contains(QLatin1Char('='))) pin = pin.mid(pin.lastIndexOf(QLatin1Char('=')) + 1);
    if (pin.startsWith(QLatin1String("SHA256:"), Qt::CaseInsensitive)) pin = pin.mid(7);
    pin.remove(QLatin1Char(':')).remove(QLatin1Char(' '));
    const QByteArray digest = QByteArray::fromHex(pin.toLatin1());
    if (pin.size() != 64 || digest.size() != 32 || digest.toHex() != pin.toLower().toLatin1())
      throw EFTPReplyError(QStringLiteral("\"%1\" is not a SHA-256 certificate fingerprint (64 hexadecimal digits).")
                               .arg(text.trimmed()));
    digests.append(digest);
  }
  return digests;
}

bool SocketClosed(curl_socket_t socket) {
  if (socket == CURL_SOCKET_BAD) return true;
  pollfd poller{socket, POLLIN, 0};
  if (::poll(&poller, 1, 0) <= 0) return false;
  if (poller.revents & (POLLERR | POLLHUP | POLLNVAL)) return true;
  char byte;
  const ssize_t count = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

}  // namespace

// One reply of the server is kept to show it; a server (or whoever sits before its TLS
// starts) must not make it hold more than this.
constexpr int kMaxReplyLines = 1000;
constexpr qsizetype kMaxReplyBytes = 64 * 1024;

// libcurl's handle and what its callbacks collect during one request.
struct TFTPTransport::TState {
  CURL* Curl = nullptr;
  char ErrorText[CURL_ERROR_SIZE] = {};
  QByteArray Incoming;       // reply bytes not yet split into lines
  QString LastReply;         // the last complete reply line, "550 No such file"
  QStringList ReplyLines;    // the lines of the reply being read
  qsizetype ReplyBytes = 0;  // their bytes
  QString Overflow;          // set when a reply went past the limits: the request is aborted
  QList<QPair<TFTPBannerKind, QString>> Banners;
  QByteArray Listing;     // the text of a directory listing
  QFile* Body = nullptr;  // the local file of a store or retrieve; none: a listing
  curl_slist* Commands = nullptr;
  QList<QByteArray> PinnedCertificates;  // SHA-256 digests; empty: the system's authorities
  bool CollectFeatures = false;          // the lines of the FEAT reply are kept in Features
  QStringList Features;

  // With pins, the server's own certificate must be one of them; the authorities and the
  // name in it do not count (a private certificate has neither).
  static int CheckPinnedCertificate(X509_STORE_CTX* context, void* self) {
    const auto* state = static_cast<const TState*>(self);
    X509* certificate = X509_STORE_CTX_get0_cert(context);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (certificate && X509_digest(certificate, EVP_sha256(), digest, &length) == 1 &&
        state->PinnedCertificates.contains(QByteArray(reinterpret_cast<const char*>(digest), length)))
      return 1;
    X509_STORE_CTX_set_error(context, X509_V_ERR_CERT_REJECTED);
    return 0;
  }
  static CURLcode PrepareTLS(CURL*, void* sslContext, void* self) {
    SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(sslContext), &TState::CheckPinnedCertificate, self);
    return CURLE_OK;
  }

  void FreeCommands() {
    curl_slist_free_all(Commands);
    Commands = nullptr;
  }

  void ReplyLine(const QString& line) {
    if (line.size() < 3) return;
    ReplyLines.append(line.size() > 4 ? line.mid(4) : QString());
    if (line.size() > 3 && line[3] == QLatin1Char('-')) return;  // the reply goes on
    ReplyBytes = 0;
    LastReply = line;
    const QString code = line.left(3), text = ReplyLines.join(QLatin1Char(' ')).trimmed();
    ReplyLines.clear();
    if (code == QLatin1String("220")) Banners.append({fbkBeforeLogin, text});
    if (code == QLatin1String("230")) Banners.append({fbkAfterLogin, text});
  }

  // Only the server's replies are read; the commands sent (with the password) are not
  // kept anywhere.
  static int Debug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    if (type != CURLINFO_HEADER_IN) return 0;
    auto* state = static_cast<TState*>(self);
    if (!state->Overflow.isEmpty()) return 0;
    state->Incoming.append(data, static_cast<qsizetype>(size));
    for (qsizetype end; (end = state->Incoming.indexOf('\n')) >= 0;) {
      state->ReplyBytes += end + 1;
      const QString line = QString::fromUtf8(state->Incoming.left(end)).trimmed();
      if (state->CollectFeatures && state->Features.size() < 200) state->Features.append(line);
      state->ReplyLine(line);
      state->Incoming.remove(0, end + 1);
      if (state->ReplyLines.size() > kMaxReplyLines)
        return state->RefuseReply(QStringLiteral("%1 lines").arg(kMaxReplyLines));
    }
    if (state->ReplyBytes + state->Incoming.size() > kMaxReplyBytes)
      return state->RefuseReply(QStringLiteral("%1 bytes").arg(kMaxReplyBytes));
    return 0;
  }
  int RefuseReply(const QString& limit) {
    Overflow = limit;
    Incoming.clear();
    ReplyLines.clear();
    ReplyBytes = 0;
    return 0;
  }
  // Ends the request as soon as libcurl looks in, rather than reading the rest.
  static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const TState*>(self)->Overflow.isEmpty() ? 0 : 1;
  }
  static size_t Read(char* buffer, size_t size, size_t count, void* self) {
    auto* file = static_cast<TState*>(self)->Body;
    const qint64 read = file->read(buffer, static_cast<qint64>(size * count));
    return read < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(read);
  }
  static size_t Write(char* buffer, size_t size, size_t count, void* self) {
    auto* state = static_cast<TState*>(self);
    const auto length = static_cast<qint64>(size * count);
    if (!state->Body) {
      if (state->Listing.size() + length > 64 * 1024 * 1024) return 0;  // no listing is that long
      state->Listing.append(buffer, length);
      return size * count;
    }
    return state->Body->write(buffer, length) == length ? size * count : 0;
  }
};

TFTPTransport::TFTPTransport() : FState(std::make_unique<TState>()) { static TCurlGlobal global; }

TFTPTransport::~TFTPTransport() { Disconnect(); }

bool TFTPTransport::Connected() const {
  if (!FConnected || !FState->Curl) return false;
  curl_socket_t socket = CURL_SOCKET_BAD;
  curl_easy_getinfo(FState->Curl, CURLINFO_ACTIVESOCKET, &socket);
  return !SocketClosed(socket);
}

void TFTPTransport::Disconnect() {
  if (FState->Curl) {
    curl_easy_cleanup(FState->Curl);  // sends QUIT on a live connection
    FState->Curl = nullptr;
  }
  FState->FreeCommands();
  FConnected = false;
}

QString TFTPTransport::Resolve(const QString& path, const QString& base) const {
  if (path.startsWith(QLatin1Char('/'))) return QDir::cleanPath(path);
  if (base.isEmpty()) return path.isEmpty() ? QString() : QDir::cleanPath(path);
  return QDir::cleanPath(base + QLatin1Char('/') + path);
}

QString TFTPTransport::FromLoginFolder(const QString& path) const { return Resolve(path, FLoginFolder); }

QByteArray TFTPTransport::Url(const QString& path) const {
  const QString host = FHost.contains(QLatin1Char(':')) ? QLatin1Char('[') + FHost + QLatin1Char(']') : FHost;
  QByteArray encoded = QUrl::toPercentEncoding(path, "/");
  if (encoded.startsWith('/')) encoded = "%2F" + encoded.mid(1);  // an absolute folder
  return "ftp://" + host.toUtf8() + ':' + QByteArray::number(FPort) + '/' + encoded;
}

void TFTPTransport::ResetRequest() {
  CURL* curl = FState->Curl;
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(curl, CURLOPT_QUOTE, nullptr);
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1));
  curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, FAscii ? 1L : 0L);
  FState->FreeCommands();
  FState->Body = nullptr;
  FState->Listing.clear();
  FState->ErrorText[0] = '\0';
  FState->LastReply.clear();
}

void TFTPTransport::Perform(const QString& what) {
  const CURLcode code = curl_easy_perform(FState->Curl);
  FLastCode = static_cast<int>(code);
  for (const auto& banner : std::as_const(FState->Banners))
    if (OnBanner) OnBanner(banner.first, banner.second);
  FState->Banners.clear();
  if (!FState->Overflow.isEmpty()) {
    const QString limit = FState->Overflow;
    FState->Overflow.clear();
    // What follows on the connection is the rest of that reply: it cannot be used again.
    Disconnect();
    throw EFTPReplyError(
        QStringLiteral("%1: the FTP server %2:%3 sent a reply of more than %4; the connection is closed")
            .arg(what, FHost)
            .arg(FPort)
            .arg(limit));
  }
  if (code == CURLE_OK) return;
  const QString detail =
      FState->ErrorText[0] ? QString::fromUtf8(FState->ErrorText) : QString::fromUtf8(curl_easy_strerror(code));
  if (const QString proxyFailure =
          ProxyFailure(FState->Curl, code, detail, FProxy, QStringLiteral("%1:%2").arg(FHost).arg(FPort));
      !proxyFailure.isEmpty()) {
    FConnected = false;
    throw EFTPSocketError(QStringLiteral("%1: %2").arg(what, proxyFailure), static_cast<int>(code));
  }
  if (IsSocketError(code)) {
    FConnected = false;
    throw EFTPSocketError(QStringLiteral("%1: the connection to the FTP server %2:%3 failed: %4")
                                  .arg(what, FHost)
                                  .arg(FPort)
                                  .arg(detail) +
                              TLSDataRefusalHint(FState->LastReply.isEmpty() ? detail : FState->LastReply),
                          static_cast<int>(code));
  }
  // The server's own words where it answered; libcurl's otherwise.
  const QString reply =
      FState->LastReply.isEmpty() || FState->LastReply.startsWith(QLatin1Char('2')) ? detail : FState->LastReply;
  throw EFTPReplyError(QStringLiteral("%1: %2").arg(what, reply) + TLSDataRefusalHint(reply));
}

void TFTPTransport::Connect(const TFTPConnectOptions& options) {
  // TLS 1.2 first (see ConfigureTLS); a server that speaks only TLS 1.3 gets a second try.
  FTLSCapped = options.UseTLS;
  try {
    ConnectOnce(options);
  } catch (const Exception&) {
    if (!options.UseTLS || FLastCode != CURLE_SSL_CONNECT_ERROR) throw;
    FTLSCapped = false;
    ConnectOnce(options);
  }
}

void TFTPTransport::ConnectOnce(const TFTPConnectOptions& options) {
  Disconnect();
  if (options.Host.isEmpty() || options.Host.contains(QRegularExpression(QStringLiteral("[\\s/@?#\\\\]"))))
    throw EFTPReplyError(QStringLiteral("\"%1\" is not a valid FTP host name.").arg(options.Host));
  FState->PinnedCertificates =
      options.UseTLS ? ParseCertificateFingerprints(options.CertificateFingerprints) : QList<QByteArray>();
  if (options.Proxy.Kind != pkNone && !options.Passive)
    throw EFTPReplyError(QStringLiteral("Active FTP mode cannot work through the %1: the server would have to connect "
                                        "back to this machine. Turn passive mode on (PassiveMode=1).")
                             .arg(options.Proxy.Description()));
  FHost = options.Host;
  FPort = options.Port;
  FResponseTimeout = options.ResponseTimeout;
  FProxy = options.Proxy;
  FState->Curl = curl_easy_init();
  if (!FState->Curl) throw EFTPSocketError(QStringLiteral("The FTP library could not start."), CURLE_FAILED_INIT);
  CURL* curl = FState->Curl;
  try {
    ApplyProxyOptions(curl, options.Proxy);
  } catch (const EProxyError& error) {
    Disconnect();
    throw EFTPSocketError(error.Message(), CURLE_COULDNT_RESOLVE_PROXY);
  }
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // timeouts without signals on worker threads
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, FState->ErrorText);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &TState::Debug);
  curl_easy_setopt(curl, CURLOPT_DEBUGDATA, FState.get());
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TState::Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, FState.get());
  curl_easy_setopt(curl, CURLOPT_USERNAME, options.Username.toUtf8().constData());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, options.Password.toUtf8().constData());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.ConnectTimeout));
  curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(options.ResponseTimeout));
  curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(options.ResponseTimeout) * 1000L);
  // A transfer that moves nothing for the stall time fails instead of hanging.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.TransferTimeout));
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPIDLE, 20L);
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPINTVL, 20L);
  curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
  curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, 0L);
  curl_easy_setopt(curl, CURLOPT_FTPPORT, options.Passive ? nullptr : "-");
  // Data connections go to the host of the control connection, whatever address the PASV
  // reply names: a server (or whoever rewrote its reply) cannot point them elsewhere, and
  // servers behind address translation that announce their inner address keep working.
  curl_easy_setopt(curl, CURLOPT_FTP_SKIP_PASV_IP, 1L);
  FTLSInUse = options.UseTLS;
  if (options.UseTLS) ConfigureTLS();
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, &TState::Read);
  curl_easy_setopt(curl, CURLOPT_READDATA, FState.get());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TState::Write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, FState.get());

  ResetRequest();
  FLoginFolder.clear();
  curl_easy_setopt(curl, CURLOPT_URL, Url(QString()).constData());
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  // What the server offers beyond the basics (MLSD); "*": a server without FEAT is fine.
  FState->Commands = curl_slist_append(FState->Commands, "*FEAT");
  curl_easy_setopt(curl, CURLOPT_QUOTE, FState->Commands);
  FState->Features.clear();
  FState->CollectFeatures = true;
  try {
    Perform(QStringLiteral("Connect to %1:%2").arg(FHost).arg(FPort));
  } catch (...) {
    FState->CollectFeatures = false;
    Disconnect();
    throw;
  }
  FState->CollectFeatures = false;
  FMachineListing = OffersMachineListing(FState->Features);
  FState->Features.clear();
  const char* entry = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK && entry)
    FLoginFolder = QString::fromUtf8(entry);
  FCurrentFolder = FLoginFolder;
  FConnected = true;
}

void TFTPTransport::ConfigureTLS() {
  CURL* curl = FState->Curl;
  curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));  // control and data, or fail
  curl_easy_setopt(curl, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  // Servers that require every data connection to resume the control connection's TLS
  // session (ProFTPD's and vsftpd's defaults) refuse libcurl 7.88's second data
  // connection under TLS 1.3: the single-use session ticket of the first one is spent
  // and the ticket it got in return is not the control connection's session. TLS 1.2
  // session IDs can be resumed by every data connection.
  curl_easy_setopt(curl, CURLOPT_SSLVERSION,
                   FTLSCapped
                       ? static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2)
                       : static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(curl, CURLOPT_SSL_SESSIONID_CACHE, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, FState->PinnedCertificates.isEmpty() ? 2L : 0L);
  if (!FState->PinnedCertificates.isEmpty()) {
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &TState::PrepareTLS);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, FState.get());
  }
}

void TFTPTransport::ChangeDirectory(const QString& path) {
  const QString folder = FromLoginFolder(path);
  ResetRequest();
  curl_easy_setopt(FState->Curl, CURLOPT_URL,
                   Url(folder.isEmpty() ? QString() : folder + QLatin1Char('/')).constData());
  curl_easy_setopt(FState->Curl, CURLOPT_NOBODY, 1L);
  Perform(QStringLiteral("Change directory to %1").arg(path));
  FCurrentFolder = folder;
}

void TFTPTransport::Store(const QString& localFilename, const QString& name) {
  CheckCommandText(name);
  QFile local(localFilename);
  if (!local.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Could not read %1: %2").arg(localFilename, local.errorString()));
  ResetRequest();
  FState->Body = &local;
  curl_easy_setopt(FState->Curl, CURLOPT_URL, Url(Resolve(name, FCurrentFolder)).constData());
  curl_easy_setopt(FState->Curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(FState->Curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(local.size()));
  Perform(QStringLiteral("Store %1").arg(name));
  if (FAscii) return;
  // The server's own word on what it holds, before the file is moved where it counts.
  const qint64 stored = RemoteSize(name);
  if (stored < 0) {
    if (OnWarning)
      OnWarning(
          QStringLiteral("FTP Warning: the server did not tell the size of %1; the upload is not checked.").arg(name));
  } else if (stored != local.size()) {
    throw EFTPReplyError(QStringLiteral("Store %1: the server holds %2 bytes after the upload, but %3 bytes were sent; "
                                        "the file is not delivered")
                             .arg(name)
                             .arg(stored)
                             .arg(local.size()));
  }
}

qint64 TFTPTransport::RemoteSize(const QString& name) {
  CheckCommandText(name);
  ResetRequest();
  curl_easy_setopt(FState->Curl, CURLOPT_URL, Url(Resolve(name, FCurrentFolder)).constData());
  curl_easy_setopt(FState->Curl, CURLOPT_NOBODY, 1L);  // TYPE I and SIZE, no transfer
  Perform(QStringLiteral("Size of %1").arg(name));
  curl_off_t size = -1;
  if (curl_easy_getinfo(FState->Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK) return -1;
  return size;
}

void TFTPTransport::Retrieve(const QString& name, const QString& localFilename, bool mayOverwrite) {
  if (!mayOverwrite && QFileInfo::exists(localFilename))
    throw Exception(QStringLiteral("The local file %1 already exists.").arg(localFilename));
  // Into a temporary file first, so a broken transfer leaves no partial file behind.
  QFile local(localFilename + QStringLiteral(".part"));
  if (!local.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw Exception(QStringLiteral("Could not write %1: %2").arg(local.fileName(), local.errorString()));
  ResetRequest();
  FState->Body = &local;
  curl_easy_setopt(FState->Curl, CURLOPT_URL, Url(Resolve(name, FCurrentFolder)).constData());
  try {
    Perform(QStringLiteral("Retrieve %1").arg(name));
  } catch (...) {
    local.remove();
    throw;
  }
  local.close();
  if (mayOverwrite) QFile::remove(localFilename);
  if (!local.rename(localFilename)) {
    local.remove();
    throw Exception(QStringLiteral("Could not create %1.").arg(localFilename));
  }
}

void TFTPTransport::CheckCommandText(const QString& path) {
  // A line break would end the command and let the rest be read as another one.
  if (path.contains(QLatin1Char('\r')) || path.contains(QLatin1Char('\n')) || path.contains(QChar(0)))
    throw EFTPReplyError(QStringLiteral("The remote name \"%1\" contains a line break.").arg(path.simplified()));
}

void TFTPTransport::RunCommands(const QStringList& commands, const QString& what) {
  ResetRequest();
  for (const QString& command : commands)
    FState->Commands = curl_slist_append(FState->Commands, command.toUtf8().constData());
  // The commands run before libcurl enters the URL's folder, in whatever folder the last
  // request left: their paths are therefore absolute where the login folder is known.
  curl_easy_setopt(FState->Curl, CURLOPT_URL, Url(QString()).constData());
  curl_easy_setopt(FState->Curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(FState->Curl, CURLOPT_QUOTE, FState->Commands);
  Perform(what);
}

void TFTPTransport::Rename(const QString& from, const QString& to) {
  CheckCommandText(from);
  CheckCommandText(to);
  RunCommands(
      {QStringLiteral("RNFR ") + Resolve(from, FCurrentFolder), QStringLiteral("RNTO ") + Resolve(to, FCurrentFolder)},
      QStringLiteral("Rename %1 to %2").arg(from, to));
}

void TFTPTransport::Delete(const QString& path) {
  CheckCommandText(path);
  RunCommands({QStringLiteral("DELE ") + Resolve(path, FCurrentFolder)}, QStringLiteral("Delete %1").arg(path));
}

void TFTPTransport::DeleteIfPresent(const QString& path) {
  CheckCommandText(path);
  // "*": libcurl goes on when the server refuses this command.
  RunCommands({QStringLiteral("*DELE ") + Resolve(path, FCurrentFolder)}, QStringLiteral("Delete %1").arg(path));
}

QList<TFTPListItem> TFTPTransport::List() {
  ResetRequest();
  const QString folder = FCurrentFolder.isEmpty() ? QString() : FCurrentFolder + QLatin1Char('/');
  curl_easy_setopt(FState->Curl, CURLOPT_URL, Url(folder).constData());  // a folder URL: LIST
  // The machine listing where the server offers it: the same form on every server.
  curl_easy_setopt(FState->Curl, CURLOPT_CUSTOMREQUEST, FMachineListing ? "MLSD" : nullptr);
  try {
    Perform(QStringLiteral("List %1").arg(FCurrentFolder));
  } catch (...) {
    curl_easy_setopt(FState->Curl, CURLOPT_CUSTOMREQUEST, nullptr);
    throw;
  }
  curl_easy_setopt(FState->Curl, CURLOPT_CUSTOMREQUEST, nullptr);
  const QByteArray listing = FState->Listing;
  // The free-form LIST text may hold a line no parser reads (MLSD's parser refuses one).
  FUnreadableListingLine = FMachineListing ? QString() : FTPListing::FirstUnreadableLine(listing);
  FState->Listing.clear();
  return FMachineListing ? MLSDListing::Parse(listing) : FTPListing::Parse(listing);
}

bool TFTPTransport::OffersMachineListing(const QStringList& featureReply) {
  for (const QString& line : featureReply) {
    const QString feature = line.section(QLatin1Char(' '), 0, 0).toUpper();
    if (feature == QLatin1String("MLST") || feature == QLatin1String("MLSD")) return true;
  }
  return false;
}

QString TFTPTransport::TLSDataRefusalHint(const QString& reply) const {
  if (!FTLSInUse) return {};
  // ProFTPD answers 425, vsftpd 522 ("session reuse required"); libcurl may only say "got 425".
  static const QRegularExpression refusal(QStringLiteral("^(425|522)\\b|\\bgot (425|522)\\b|reuse"),
                                          QRegularExpression::CaseInsensitiveOption);
  const bool refusedData = refusal.match(reply).hasMatch();
  if (!refusedData) return {};
  return QStringLiteral(
      " (the server may require each data connection to resume the TLS session of the control "
      "connection and refused this one: ProFTPD does so unless \"TLSOptions "
      "NoSessionReuseRequired\" is set, vsftpd unless \"require_ssl_reuse=NO\")");
}
