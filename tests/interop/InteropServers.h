// The servers receivers run, as the interoperability tests meet them: one row per server
// and protocol, with where its files land on this machine and how the client trusts it.
// The same rows feed the README's compatibility table (interop_tests --table).
#pragma once

#include "tests/support/TestSupport.h"

#include <QString>
#include <ostream>
#include <vector>

struct TInteropServer {
  const char* Name;      // the test's name for the row: "ProFTPD_FTPS"
  const char* Product;   // "ProFTPD 1.3.8 (Debian 12, proftpd-core)"
  const char* Protocol;  // "FTPS, explicit TLS 1.2/1.3, TLS session reuse required"
  TestSupport::TServer Server;
  QString Home;           // the login folder on this machine's disk
  QString LoginRelative;  // where the test folders go below it ("upload/")
  const char* Owner;      // the account that owns the server's files; null: root
  bool Sftp = false;
  bool Tls = false;
  QString Pins() const;  // the certificate's or the host keys' SHA-256 fingerprints
  QString Notes;         // what an administrator should know, for the table
  // A row that reaches its server through a proxy: "HTTP" or "SOCKS5", the proxy, and the
  // name of the row of the server behind it (its pins). Null: straight to the server.
  const char* ProxyType = nullptr;
  TestSupport::TServer Proxy{};
  const char* Behind = nullptr;
};

inline void PrintTo(const TInteropServer& row, std::ostream* out) { *out << row.Name; }

// Every row, in the order of the compatibility table.
const std::vector<TInteropServer>& interopServers();
