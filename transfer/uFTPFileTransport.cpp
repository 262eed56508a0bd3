#include "transfer/uFTPFileTransport.h"

#include "transfer/uFTPTransport.h"
#include "transfer/uTransferErrors.h"
#include "transfer/uUploadFolders.h"

#include <QFileInfo>

TFTPFileTransport::TFTPFileTransport(const TFileTransportOptions& options)
    : FFTP(std::make_unique<TFTPTransport>()), FOptions(options) {
  FFTP->OnBanner = [this](TFTPBannerKind kind, const QString& text) {
    if (FEvents.OnStatus)
      FEvents.OnStatus((kind == fbkBeforeLogin ? QStringLiteral("FTP BeforeLogin Banner: ")
                                               : QStringLiteral("FTP AfterLogin Banner: ")) +
                       text);
  };
  // A server that cannot tell an uploaded file's size: the upload stands, unchecked.
  FFTP->OnWarning = [this](const QString& text) { Log(text); };
}

TFTPFileTransport::~TFTPFileTransport() { FFTP->Disconnect(); }

void TFTPFileTransport::Log(const QString& text) const {
  if (FEvents.OnLog) FEvents.OnLog(text);
}

void TFTPFileTransport::BeforeChangeDirectory(const QString& folder) const {
  if (FEvents.OnBeforeChangeDirectory) FEvents.OnBeforeChangeDirectory(folder);
}

QString TFTPFileTransport::Description() const {
  return FOptions.UseTLS ? QStringLiteral("FTP over TLS") : QStringLiteral("FTP");
}

TTrustReport TFTPFileTransport::Trust() const {
  if (!FOptions.UseTLS) return {};
  return {QStringLiteral("TLS certificate"), FOptions.TLSCertificateFingerprint.trimmed().isEmpty()
                                                 ? QStringLiteral("verified by a trusted authority")
                                                 : QStringLiteral("matches the pinned fingerprint")};
}

// --- Connection -------------------------------------------------------------------

void TFTPFileTransport::Connect() {
  TFTPConnectOptions options;
  options.Host = FOptions.Host;
  options.Port = FOptions.Port == 0 ? 21 : FOptions.Port;
  options.Username = FOptions.Username;
  options.Password = FOptions.Password;
  options.Passive = FOptions.PassiveFTP;
  options.UseTLS = FOptions.UseTLS;
  options.CertificateFingerprints = FOptions.TLSCertificateFingerprint;
  options.ConnectTimeout = FOptions.ConnectTimeout;
  options.ResponseTimeout = FOptions.ResponseTimeout;
  options.TransferTimeout = FOptions.TransferTimeout;
  options.Proxy = FOptions.Proxy;
  if (!FOptions.UseTLS && !FPlainFTPWarned) {
    FPlainFTPWarned = true;
    if (FEvents.OnWarning)
      FEvents.OnWarning(
          QStringLiteral("FTP without TLS: the password and the files travel in clear text. "
                         "Switch on TLS in the FTP settings if the server offers it."));
  }
  if (FEvents.OnBeforeConnect) FEvents.OnBeforeConnect();
  try {
    FFTP->Connect(options);
  } catch (const std::exception& error) {
    Log(QStringLiteral("FTP Error Connecting: ") + ExceptionText(error));
    throw;
  }
  LogTLSVersion();
  if (FEvents.OnAfterConnect) FEvents.OnAfterConnect();
}

// Once per transport (one run): why FTPS stays at TLS 1.2, or that the server needed 1.3.
void TFTPFileTransport::LogTLSVersion() {
  if (!FOptions.UseTLS || FTLSVersionLogged) return;
  FTLSVersionLogged = true;
  Log(FFTP->TLSCapped()
          ? QStringLiteral("FTP with TLS 1.2: every data connection resumes the control connection's TLS session, "
                           "as servers that require session reuse expect; this FTP library cannot do so under TLS 1.3.")
          : QStringLiteral("FTP with TLS 1.3: the server refused TLS 1.2; a server that requires TLS session reuse "
                           "on data connections may refuse the second one."));
}

void TFTPFileTransport::Disconnect() {
  if (!FFTP->Connected()) {
    FFTP->Disconnect();  // a connection the server dropped: only the handle remains
    return;
  }
  if (FEvents.OnBeforeDisconnect) FEvents.OnBeforeDisconnect();
  FFTP->Disconnect();
  if (FEvents.OnAfterDisconnect) FEvents.OnAfterDisconnect();
}

bool TFTPFileTransport::Connected() const { return FFTP->Connected(); }

// --- Operations -------------------------------------------------------------------

void TFTPFileTransport::VerifyFolder(const QString& folder) { FFTP->ChangeDirectory(folder); }

// Names travel relative to the folder entered, as the server reports them in its errors;
// the folder is entered only when it is not the current one.
void TFTPFileTransport::Enter(const QString& folder) {
  if (FFTP->CurrentFolder() != FFTP->FromLoginFolder(folder)) FFTP->ChangeDirectory(folder);
}

// Servers that refuse to overwrite by default (ProFTPD's "AllowOverwrite off") keep what
// an interrupted upload left under the staging name. The refusal may not even come back as
// a reply (libcurl reads ProFTPD's 550 under TLS as a broken passive reply), so the
// leftover goes first, silently if absent.
void TFTPFileTransport::Upload(const QString& localFilename, const QString& folder, const QString& name) {
  FFTP->DeleteIfPresent(FFTP->FromLoginFolder(TUploadFolders::Join(folder, name)));
  Enter(folder);
  FFTP->Store(localFilename, name);
}

void TFTPFileTransport::Move(const QString& from, const QString& to) {
  FFTP->Rename(FFTP->FromLoginFolder(from), FFTP->FromLoginFolder(to));
}

// A listing, not a SIZE or MDTM request: servers answer those differently (some refuse
// SIZE in ASCII mode), while every server lists a folder.
bool TFTPFileTransport::Exists(const QString& folder, const QString& name) {
  const QString current = FFTP->CurrentFolder();
  FFTP->ChangeDirectory(folder);
  bool found = false;
  for (const TFTPListItem& item : FFTP->List()) found = found || item.Name == name;
  // A line read as nothing may be the very entry: "not there" would be a guess.
  const QString unreadable = FFTP->UnreadableListingLine();
  FFTP->ChangeDirectory(current);
  if (!found && !unreadable.isEmpty())
    throw EFTPReplyError(QStringLiteral("The listing of the folder \"%1\" on the server could not be read, so whether "
                                        "it holds %2 is not known (a line of unknown form: \"%3\")")
                             .arg(folder, name, unreadable));
  return found;
}

void TFTPFileTransport::Remove(const QString& path) { FFTP->Delete(FFTP->FromLoginFolder(path)); }

void TFTPFileTransport::List(const QString& folder, const std::function<void(const TRemoteEntry&)>& onEntry) {
  FFTP->ChangeDirectory(folder);
  for (const TFTPListItem& item : FFTP->List()) onEntry({item.Name, item.ItemType == fitFile});
}

void TFTPFileTransport::Download(const QString& folder, const QString& name, const QString& localFilename,
                                 bool overwrite) {
  Enter(folder);
  FFTP->Retrieve(name, localFilename, overwrite);
}

QString TFTPFileTransport::TransferType() const {
  return FFTP->Ascii() ? QStringLiteral("ASCII") : QStringLiteral("BINARY");
}

void TFTPFileTransport::SetTransferType(const QString& value) {
  if (value.compare(QLatin1String("ASCII"), Qt::CaseInsensitive) == 0) FFTP->SetAscii(true);
  if (value.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) == 0) FFTP->SetAscii(false);
}

QString TFTPFileTransport::PathFromFolder(const QString& folder, const QString& path) const {
  return path.startsWith(QLatin1Char('/')) ? path : TUploadFolders::Join(folder, path);
}

// --- The FTP client's own conduct -------------------------------------------------

QString TFTPFileTransport::StagingFailure(const QString&, const QString&, const QString& reason) const {
  return QStringLiteral("FTP ERROR Uploading: ") + reason;
}

void TFTPFileTransport::ListDownloads(const QString& folder, bool detailed, const QString& pattern,
                                      const std::function<bool(const QString&)>& match,
                                      const std::function<void(const QString&)>& onFile) {
  try {
    BeforeChangeDirectory(folder);
    FFTP->ChangeDirectory(folder);
    const QList<TFTPListItem> items = FFTP->List();
    if (detailed) Log(QStringLiteral("FTP Searching for: ") + pattern);
    Log(QStringLiteral("FTP: found %1 entries--searching for matching files").arg(items.size()));
    for (const TFTPListItem& item : items) {
      if (detailed) Log(QStringLiteral(" Checking: ") + item.Name);
      if (item.ItemType == fitFile && match(item.Name)) onFile(item.Name);
    }
  } catch (const std::exception& error) {
    Log(QStringLiteral("FTP ERROR: ") + ExceptionText(error));
  }
}

// Connects again and enters the folder; a missing folder is only logged, as the uploads
// into it will tell the rest.
void TFTPFileTransport::Reconnect(const QString& folder) {
  Connect();
  if (folder.isEmpty()) return;
  try {
    BeforeChangeDirectory(folder);
    VerifyFolder(folder);
  } catch (const std::exception&) {
    Log(QStringLiteral("FTP Directory ") + folder + QStringLiteral(" could not be found"));
  }
}

// Only a broken connection is tried again (once, after a reconnect); a refusal by the
// server is thrown and ends the batch.
bool TFTPFileTransport::UploadInBatch(const QString& localFilename, const QString& folder, const QString& stagedName,
                                      const TBatchUploadHooks& hooks) {
  if (!FFTP->Connected()) {
    Log(QStringLiteral(" FTP Error: Re-connecting..."));
    Reconnect(folder);
  }
  if (!QFileInfo::exists(localFilename)) {
    Log(QStringLiteral("FTP Error: Could not find upload file \"%1\"").arg(localFilename));
    return false;
  }
  const auto attempt = [&] {
    if (hooks.OnBeforeUploadFile) hooks.OnBeforeUploadFile(localFilename);
    Upload(localFilename, folder, stagedName);
    if (hooks.OnAfterUploadFile) hooks.OnAfterUploadFile(localFilename);
  };
  try {
    attempt();
    return true;
  } catch (const EFTPSocketError& error) {
    Log(QStringLiteral("FTP Error: Attempting to reconnect to Server: ") + error.Message());
    try {
      Disconnect();
      Connect();
    } catch (const std::exception& reconnectError) {
      Log(QStringLiteral("FTP Error Reconnecting to Server: ") + ExceptionText(reconnectError));
    }
    if (!folder.isEmpty() && FFTP->Connected()) {
      BeforeChangeDirectory(folder);
      FFTP->ChangeDirectory(folder);
    }
    if (!FFTP->Connected()) {
      Log(QStringLiteral("FTP Error: Could not reconnect to Server"));
      return false;
    }
    Log(QStringLiteral("FTP Error: %1. Could not upload file: %2. Retrying Upload.")
            .arg(error.Code())
            .arg(localFilename));
    try {
      attempt();
      return true;
    } catch (const std::exception&) {
      Log(QStringLiteral("FTP Error Uploading %1 to %2: %3")
              .arg(localFilename, TUploadFolders::Join(folder, stagedName), error.Message()));
      return false;
    }
  }
}
