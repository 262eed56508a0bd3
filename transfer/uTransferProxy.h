// The proxy the file transfer reaches its server through: none, HTTP CONNECT or SOCKS5.
// FTP takes libcurl's proxy options; SFTP takes a TCP connection libcurl tunnels through
// the proxy (TProxyTunnel), over which libssh speaks.
#pragma once

#include <QString>
#include <atomic>
#include <optional>

enum TProxyKind { pkNone, pkHTTP, pkSOCKS5 };

struct TTransferProxy {
  TProxyKind Kind = pkNone;
  QString Host;
  int Port = 0;      // 0: the kind's usual port (HTTP 8080, SOCKS5 1080)
  QString Username;  // empty: the proxy takes no login
  QString Password;
  // Why the settings name no usable proxy ("ProxyType" unknown): every connect fails
  // with it rather than going direct.
  QString Problem;

  bool Used() const { return Kind != pkNone || !Problem.isEmpty(); }
  int UsedPort() const;
  // "HTTP proxy 10.0.0.1:3128" or "SOCKS5 proxy 10.0.0.1:1080".
  QString Description() const;
};

// "None", "HTTP", "SOCKS5": the values of "ProxyType".
QString ProxyKindText(TProxyKind kind);
// Case does not matter; nullopt for any other text.
std::optional<TProxyKind> ProxyKindFromText(const QString& text);

// Sets libcurl's proxy options on Curl (a CURL*): always, and empty for none, so that the
// environment (http_proxy, ALL_PROXY, NO_PROXY ...) never chooses a proxy. An HTTP proxy
// tunnels (CONNECT); a SOCKS5 proxy resolves the server's name itself. Throws
// EProxyError when Proxy names no usable proxy.
void ApplyProxyOptions(void* curl, const TTransferProxy& proxy);
// The proxy's part in a failed libcurl request on Curl (Code a CURLcode, Detail libcurl's
// words): that it could not be reached, or refused the connection to Target, in words
// of its own. Empty when no proxy is used or the proxy was not at fault.
QString ProxyFailure(void* curl, int code, const QString& detail, const TTransferProxy& proxy, const QString& target);

// A TCP connection to a server made through the proxy, for a client that speaks its own
// protocol over it. The libcurl handle that made it owns the socket and lives as long
// as the tunnel.
class TProxyTunnel {
public:
  TProxyTunnel() = default;
  ~TProxyTunnel();
  TProxyTunnel(const TProxyTunnel&) = delete;
  TProxyTunnel& operator=(const TProxyTunnel&) = delete;

  // Connects to the proxy and has it connect to Host:Port within ConnectTimeout seconds
  // (an earlier tunnel is closed first). Throws EProxyError when the proxy could not be
  // reached or refused (its login, the port, the server), Exception when the library
  // fails. Cancel, when given and set, ends the attempt.
  void Open(const TTransferProxy& proxy, const QString& host, int port, int connectTimeout,
            const std::atomic<bool>* cancel = nullptr);
  // A duplicate of the tunnel's socket, for a library that closes the socket it is given
  // (the caller owns it); -1 when no tunnel is open or it cannot be duplicated.
  int DuplicateSocket() const;
  void Close();

private:
  void* FCurl = nullptr;  // CURL*
};
