// The FTP transport of the transfer client: one control connection through libcurl,
// with a working folder kept on our side. Every call has time limits; failures are
// exceptions: EFTPSocketError when the connection failed, EFTPReplyError when the server
// refused a command.
#pragma once

#include "transfer/uFTPListing.h"
#include "transfer/uTransferProxy.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

struct TFTPConnectOptions {
  QString Host;
  int Port = 21;
  QString Username;
  QString Password;
  bool Passive = true;
  // Explicit TLS (AUTH TLS) for the control and every data connection; the server's
  // certificate must chain to the system's trusted authorities and name Host, unless
  // CertificateFingerprints is set: then the certificate must be one of those (SHA-256,
  // hex pairs as "openssl x509 -fingerprint -sha256" prints, commas between several).
  bool UseTLS = false;
  QString CertificateFingerprints;
  int ConnectTimeout = 15;   // seconds for the TCP connect
  int ResponseTimeout = 30;  // seconds the server may take to answer a command
  int TransferTimeout = 30;  // seconds a transfer may go without moving a byte
  // The control and every data connection go through it; active mode cannot (the server
  // would have to connect back through it) and is refused.
  TTransferProxy Proxy;
};

enum TFTPBannerKind { fbkBeforeLogin, fbkAfterLogin };

class TFTPTransport {
public:
  TFTPTransport();
  ~TFTPTransport();
  TFTPTransport(const TFTPTransport&) = delete;
  TFTPTransport& operator=(const TFTPTransport&) = delete;

  // The server's greeting and its login reply, once per connection.
  std::function<void(TFTPBannerKind, const QString&)> OnBanner;
  // Something the administrator should know that fails nothing (a size not checked).
  std::function<void(const QString&)> OnWarning;

  // Connects and logs in; an earlier connection is closed first. Throws; with TLS an
  // untrusted certificate fails before the account name or password is sent.
  void Connect(const TFTPConnectOptions& options);
  // Says goodbye and closes the connection; never throws.
  void Disconnect();
  // Logged in, and the server has not closed the connection.
  bool Connected() const;

  // Enters Path: an absolute path as it is, a relative one from the login folder (never
  // from the folder entered before). Throws when the server has no such folder.
  void ChangeDirectory(const QString& path);
  // A path resolved from the login folder, absolute when the login folder is known.
  QString FromLoginFolder(const QString& path) const;
  // The folder entered last (the login folder after Connect), as FromLoginFolder gives it.
  const QString& CurrentFolder() const { return FCurrentFolder; }

  // Stores a local file as Name in the current folder (binary unless ASCII is set). A
  // binary upload is then checked with SIZE: a different size (or no such file) throws
  // EFTPReplyError; a server that cannot tell the size gets OnWarning. ASCII uploads
  // change line ends on the way and are not compared.
  void Store(const QString& localFilename, const QString& name);
  // The size the server reports for Name (SIZE, in binary mode); -1 when it cannot tell.
  // Throws EFTPReplyError when there is no such file.
  qint64 RemoteSize(const QString& name);
  // Fetches Name (relative to the current folder) into a local file.
  void Retrieve(const QString& name, const QString& localFilename, bool mayOverwrite);
  // Relative paths are taken from the current folder, as the server would.
  void Rename(const QString& from, const QString& to);
  void Delete(const QString& path);
  // Deletes Path where it exists; a refusal (no such file) is no error. Throws only when
  // the connection fails.
  void DeleteIfPresent(const QString& path);
  // The entries of the current folder, parsed from the server's listing.
  QList<TFTPListItem> List();
  // The first line of the last listing that was understood as nothing (empty: none).
  const QString& UnreadableListingLine() const { return FUnreadableListingLine; }

  bool Ascii() const { return FAscii; }
  // The server announced MLSD (or MLST) in its FEAT reply: List() asks for MLSD.
  bool MachineListing() const { return FMachineListing; }
  // This TLS connection is held to TLS 1.2 (false: TLS 1.3 allowed, the server refused 1.2).
  bool TLSCapped() const { return FTLSCapped; }
  // True when the FEAT reply's lines name MLST or MLSD.
  static bool OffersMachineListing(const QStringList& featureReply);
  void SetAscii(bool value) { FAscii = value; }

private:
  struct TState;
  void ConfigureTLS();
  void ConnectOnce(const TFTPConnectOptions& options);
  QString TLSDataRefusalHint(const QString& reply) const;
  QString Resolve(const QString& path, const QString& base) const;
  QByteArray Url(const QString& path) const;
  void Perform(const QString& what);
  void ResetRequest();
  void RunCommands(const QStringList& commands, const QString& what);
  static void CheckCommandText(const QString& path);

  std::unique_ptr<TState> FState;
  QString FHost;
  int FPort = 21;
  int FResponseTimeout = 30;
  TTransferProxy FProxy;
  QString FLoginFolder;
  QString FCurrentFolder;
  bool FConnected = false;
  bool FAscii = false;
  bool FMachineListing = false;
  bool FTLSCapped = false;
  bool FTLSInUse = false;
  int FLastCode = 0;  // libcurl's result of the last request
  QString FUnreadableListingLine;
};
