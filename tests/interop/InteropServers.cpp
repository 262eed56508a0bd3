// The rows of the interoperability matrix; ports come from the same variables as
// tests/support/servers.sh reads.
#include "tests/interop/InteropServers.h"

#include "transfer/uSSHPublicKey.h"

#include <QDir>
#include <algorithm>

namespace {

// The port is read from the environment variable when it is set and non-empty. Otherwise the given
// default is used, so an unset QH_FTP_PORT gives 2121. The host is always the loopback address.
TestSupport::TServer Server(const char* variable, const char* port, const char* user, const char* password) {
  const QString value = qEnvironmentVariable(variable);
  return {QStringLiteral("127.0.0.1"), (value.isEmpty() ? QString::fromLatin1(port) : value).toInt(),
          QString::fromLatin1(user), QString::fromLatin1(password)};
}

// Reads the pin stored in fingerprint.txt under the test base and trims it, so that a trailing
// newline does not become part of the pin.
QString CertificatePin(const QString& folder) {
  return QString::fromLatin1(
             TestSupport::readFile(TestSupport::testBase() + folder + QStringLiteral("/fingerprint.txt")))
      .trimmed();
}

// Each .pub file matching the pattern holds "type base64 comment". The second space-separated
// field is decoded and turned into its SHA-256 fingerprint. The pins are joined with commas, so
// OpenSSH's several host-key files give several pins. value(1) yields an empty field when a line
// has no space.
QString HostKeyPins(const QString& folder, const QString& pattern) {
  QStringList pins;
  const QDir keys(TestSupport::testBase() + folder);
  for (const QString& name : keys.entryList({pattern})) {
    const QByteArray line = TestSupport::readFile(keys.filePath(name));
    pins << TSSHPublicKey::FromBase64(line.split(' ').value(1)).SHA256Fingerprint();
  }
  return pins.join(QLatin1Char(','));
}

}  // namespace

// Proxied rows look up the row named in Behind, so they get the pins of the server behind the
// proxy. Names not listed here, which are the plain FTP rows, get an empty string.
QString TInteropServer::Pins() const {
  const QString name = QString::fromLatin1(Behind ? Behind : Name);
  if (name == QLatin1String("pyftpdlib_FTPS")) return CertificatePin(QStringLiteral("/ftps"));
  if (name == QLatin1String("ProFTPD_FTPS")) return CertificatePin(QStringLiteral("/proftpd"));
  if (name == QLatin1String("vsftpd_FTPS")) return CertificatePin(QStringLiteral("/vsftpd"));
  if (name == QLatin1String("OpenSSH_SFTP"))
    return HostKeyPins(QStringLiteral("/sshd"), QStringLiteral("ssh_host_*_key.pub"));
  if (name == QLatin1String("ProFTPD_SFTP"))
    return HostKeyPins(QStringLiteral("/proftpd"), QStringLiteral("sftp_host_rsa_key.pub"));
  return {};
}

// A function-local static, built once on the first call. Its order is the order of the
// compatibility table.
const std::vector<TInteropServer>& interopServers() {
  static const std::vector<TInteropServer> rows = [] {
    const QString base = TestSupport::testBase();
    std::vector<TInteropServer> list;
    // The fields are, in order: Name, Product, Protocol, Server, Home, LoginRelative, Owner, Sftp,
    // Tls and Notes. ProxyType, Proxy and Behind keep their defaults, which mean no proxy.
    list.push_back({"pyftpdlib_FTP",
                    "pyftpdlib 1.5.7 (Debian 12, python3-pyftpdlib)",
                    "FTP",
                    Server("QH_FTP_PORT", "2121", "ftpuser", "ftppass"),
                    base + "/ftp/home",
                    "",
                    nullptr,
                    false,
                    false,
                    {}});
    list.push_back({"pyftpdlib_FTPS",
                    "pyftpdlib 1.5.7 with python3-openssl",
                    "FTPS, explicit TLS",
                    Server("QH_FTPS_PORT", "2990", "ftpuser", "ftppass"),
                    base + "/ftps/home",
                    "",
                    nullptr,
                    false,
                    true,
                    {}});
    // Home is the sftptest account's own folder. The test folders go under "upload/" below it and
    // are chowned to sftptest.
    list.push_back({"OpenSSH_SFTP",
                    "OpenSSH 9.2p1 (Debian 12, openssh-server), internal-sftp",
                    "SFTP",
                    Server("QH_SFTP_PORT", "2222", "sftptest", "sftppass"),
                    base + "/sftp/home/sftptest",
                    "upload/",
                    "sftptest",
                    true,
                    false,
                    {}});
    // The files of the ProFTPD rows are chowned to "nobody" so that the server's account can
    // handle them.
    list.push_back({"ProFTPD_FTP",
                    "ProFTPD 1.3.8 (Debian 12, proftpd-core)",
                    "FTP",
                    Server("QH_PROFTPD_FTP_PORT", "2992", "ftpuser", "ftppass"),
                    base + "/proftpd/home",
                    "",
                    "nobody",
                    false,
                    false,
                    {}});
    // Only rows with non-empty Notes fill the table's Notes column.
    list.push_back({"ProFTPD_FTPS", "ProFTPD 1.3.8 with mod_tls (proftpd-mod-crypto)",
                    "FTPS, explicit TLS 1.2/1.3 required, TLS session reuse required (the default)",
                    Server("QH_PROFTPD_FTPS_PORT", "2993", "ftpuser", "ftppass"), base + "/proftpd/home", "", "nobody",
                    false, true, QStringLiteral("FTPS runs at TLS 1.2 so every data connection resumes the session")});
    list.push_back({"ProFTPD_SFTP", "ProFTPD 1.3.8 with mod_sftp (proftpd-mod-crypto)", "SFTP (no limits@openssh.com)",
                    Server("QH_PROFTPD_SFTP_PORT", "2994", "ftpuser", "ftppass"), base + "/proftpd/home", "", "nobody",
                    true, false,
                    QStringLiteral("its default AllowOverwrite off refuses the further parallel writers (they reopen "
                                   "the file), so the first connection carries the whole file")});
    list.push_back({"vsftpd_FTPS", "vsftpd 3.0.3 (Debian 12, vsftpd)",
                    "FTPS, forced for login and data, require_ssl_reuse=YES (the default)",
                    Server("QH_VSFTPD_PORT", "2995", "vsftpuser", "ftppass"), base + "/vsftpd/home", "", "vsftpuser",
                    false, true, QStringLiteral("no MLSD: existence checks read LIST")});
    // The servers above, reached through the proxies a store network may impose.
    const auto behind = [&list](const char* name, const char* rowName, const char* product, const char* protocol,
                                const char* proxyType, const TestSupport::TServer& proxy) {
      // The named row must exist, because the find_if result is dereferenced without a check. The
      // copy inherits Server, Home, Owner, Sftp and Tls from the server behind.
      TInteropServer row = *std::find_if(list.begin(), list.end(), [name](const TInteropServer& server) {
        return QLatin1String(server.Name) == QLatin1String(name);
      });
      row.Name = rowName;
      row.Product = product;
      row.Protocol = protocol;
      // Notes are cleared, so proxied rows show an empty Notes cell even when the server behind
      // has notes.
      row.Notes.clear();
      row.ProxyType = proxyType;
      row.Proxy = proxy;
      // Behind lets Pins() find the certificate or host keys of the real server.
      row.Behind = name;
      return row;
    };
    const char* const tinyproxy = "tinyproxy 1.11.1 (Debian 12, tinyproxy)";
    const char* const microsocks = "microsocks 1.0.3 (Debian 12, microsocks)";
    // These are six rows: each of three servers behind each of two proxies. They are collected
    // first because behind() searches list, and then appended after the seven direct rows.
    const std::vector<TInteropServer> proxied{
        behind("pyftpdlib_FTP", "tinyproxy_FTP", tinyproxy, "HTTP CONNECT proxy with a login, before pyftpdlib's FTP",
               "HTTP", TestSupport::tinyproxy()),
        behind("pyftpdlib_FTPS", "tinyproxy_FTPS", tinyproxy,
               "HTTP CONNECT proxy with a login, before pyftpdlib's FTPS", "HTTP", TestSupport::tinyproxy()),
        behind("OpenSSH_SFTP", "tinyproxy_SFTP", tinyproxy, "HTTP CONNECT proxy with a login, before OpenSSH's SFTP",
               "HTTP", TestSupport::tinyproxy()),
        behind("pyftpdlib_FTP", "microsocks_FTP", microsocks, "SOCKS5 proxy with a login, before pyftpdlib's FTP",
               "SOCKS5", TestSupport::microsocks()),
        behind("pyftpdlib_FTPS", "microsocks_FTPS", microsocks, "SOCKS5 proxy with a login, before pyftpdlib's FTPS",
               "SOCKS5", TestSupport::microsocks()),
        behind("OpenSSH_SFTP", "microsocks_SFTP", microsocks, "SOCKS5 proxy with a login, before OpenSSH's SFTP",
               "SOCKS5", TestSupport::microsocks()),
    };
    list.insert(list.end(), proxied.begin(), proxied.end());
    return list;
  }();
  return rows;
}
