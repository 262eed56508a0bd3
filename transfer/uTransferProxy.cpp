#include "transfer/uTransferProxy.h"

#include "transfer/uTransferErrors.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kHTTPProxyPort = 8080;
constexpr int kSOCKS5ProxyPort = 1080;

QString HostForUrl(const QString& host) {
  return host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
}

// The proxy answered, but would not connect us: its login, a port it denies, a server it
// cannot reach.
QString RefusalDetail(CURL* curl, const QString& detail) {
  long connectCode = 0;
  curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  if (connectCode == 407 || connectCode == 401)
    return detail + QStringLiteral(" (the proxy did not accept the proxy user name or password)");
  long proxyCode = CURLPX_OK;
  curl_easy_getinfo(curl, CURLINFO_PROXY_ERROR, &proxyCode);
  if (proxyCode == CURLPX_USER_REJECTED || proxyCode == CURLPX_NO_AUTH)
    return detail + QStringLiteral(" (the proxy did not accept the proxy user name or password)");
  return detail;
}

int Progress(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return cancel && static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

}  // namespace

int TTransferProxy::UsedPort() const {
  if (Port != 0) return Port;
  return Kind == pkSOCKS5 ? kSOCKS5ProxyPort : kHTTPProxyPort;
}

QString TTransferProxy::Description() const {
  return QStringLiteral("%1 proxy %2:%3").arg(ProxyKindText(Kind), Host).arg(UsedPort());
}

QString ProxyKindText(TProxyKind kind) {
  switch (kind) {
    case pkHTTP:
      return QStringLiteral("HTTP");
    case pkSOCKS5:
      return QStringLiteral("SOCKS5");
    case pkNone:
      break;
  }
  return QStringLiteral("None");
}

std::optional<TProxyKind> ProxyKindFromText(const QString& text) {
  for (const TProxyKind kind : {pkNone, pkHTTP, pkSOCKS5})
    if (text.trimmed().compare(ProxyKindText(kind), Qt::CaseInsensitive) == 0) return kind;
  return std::nullopt;
}

void ApplyProxyOptions(void* handle, const TTransferProxy& proxy) {
  CURL* curl = static_cast<CURL*>(handle);
  if (!proxy.Problem.isEmpty()) throw EProxyError(proxy.Problem);
  if (proxy.Kind != pkNone && proxy.Host.trimmed().isEmpty())
    throw EProxyError(
        QStringLiteral("The %1 proxy has no host (ProxyHost in [FTP] is empty).").arg(ProxyKindText(proxy.Kind)));
  if (proxy.Kind == pkNone) {
    // An empty proxy, set explicitly: libcurl then reads no proxy from the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 0L);
    return;
  }
  const QByteArray url = HostForUrl(proxy.Host.trimmed()).toUtf8();
  curl_easy_setopt(curl, CURLOPT_PROXY, url.constData());
  curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(proxy.UsedPort()));
  // A SOCKS5 proxy resolves the server's name: a store network may have no outside names.
  curl_easy_setopt(curl, CURLOPT_PROXYTYPE,
                   static_cast<long>(proxy.Kind == pkSOCKS5 ? CURLPROXY_SOCKS5_HOSTNAME : CURLPROXY_HTTP));
  // FTP over an HTTP proxy otherwise becomes HTTP requests for ftp:// addresses, which
  // neither uploads nor moves files: every connection is tunnelled instead.
  curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, proxy.Kind == pkHTTP ? 1L : 0L);
  // The proxy is used for every server, whatever NO_PROXY says.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
  // Basic, sent with the first request, as other clients do: a proxy that closes the
  // connection after its 407 would otherwise cost every tunnel a second connection.
  curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
  curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME,
                   proxy.Username.isEmpty() ? nullptr : proxy.Username.toUtf8().constData());
  curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD,
                   proxy.Username.isEmpty() ? nullptr : proxy.Password.toUtf8().constData());
}

QString ProxyFailure(void* handle, int code, const QString& detail, const TTransferProxy& proxy,
                     const QString& target) {
  if (proxy.Kind == pkNone) return {};
  CURL* curl = static_cast<CURL*>(handle);
  long connectCode = 0;
  curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:  // only the proxy is ever connected to
      return QStringLiteral("could not reach the %1: %2").arg(proxy.Description(), detail);
    case CURLE_PROXY:
      return QStringLiteral("the %1 refused the connection to %2: %3")
          .arg(proxy.Description(), target, RefusalDetail(curl, detail));
    default:
      break;
  }
  if (connectCode >= 300)
    return QStringLiteral("the %1 refused the connection to %2: %3")
        .arg(proxy.Description(), target, RefusalDetail(curl, detail));
  return {};
}

TProxyTunnel::~TProxyTunnel() { Close(); }

void TProxyTunnel::Close() {
  if (FCurl) curl_easy_cleanup(static_cast<CURL*>(FCurl));
  FCurl = nullptr;
}

void TProxyTunnel::Open(const TTransferProxy& proxy, const QString& host, int port, int connectTimeout,
                        const std::atomic<bool>* cancel) {
  Close();
  // Once per process, before any handle: libcurl's own implicit start is not thread-safe,
  // and the further connections of an upload open their tunnels on threads of their own.
  static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!started) throw Exception(QStringLiteral("The transfer library could not start."));
  if (proxy.Kind == pkNone && proxy.Problem.isEmpty())
    throw EProxyError(QStringLiteral("No proxy is set to connect to %1:%2 through.").arg(host).arg(port));
  CURL* curl = curl_easy_init();
  if (!curl) throw Exception(QStringLiteral("The transfer library could not start."));
  FCurl = curl;
  char errorText[CURL_ERROR_SIZE] = {};
  const QString target = QStringLiteral("%1:%2").arg(host).arg(port);
  // libcurl connects, through the proxy, and stops there: nothing of HTTP is spoken to
  // the server itself.
  const QByteArray url = "http://" + HostForUrl(host).toUtf8() + ':' + QByteArray::number(port) + '/';
  try {
    ApplyProxyOptions(curl, proxy);
  } catch (...) {
    Close();
    throw;
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.constData());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);  // a SOCKS5 proxy connects by itself
  curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeout));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(connectTimeout) + 5L);
  curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  if (code == CURLE_OK) return;
  const QString detail = errorText[0] ? QString::fromUtf8(errorText) : QString::fromUtf8(curl_easy_strerror(code));
  QString failure = ProxyFailure(curl, code, detail, proxy, target);
  if (failure.isEmpty())
    failure =
        code == CURLE_ABORTED_BY_CALLBACK
            ? QStringLiteral("Canceled")
            : QStringLiteral("the connection through the %1 to %2 failed: %3").arg(proxy.Description(), target, detail);
  Close();
  failure[0] = failure[0].toUpper();
  throw EProxyError(failure);
}

int TProxyTunnel::DuplicateSocket() const {
  if (!FCurl) return -1;
  curl_socket_t socket = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(static_cast<CURL*>(FCurl), CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
      socket == CURL_SOCKET_BAD)
    return -1;
  return ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
}
