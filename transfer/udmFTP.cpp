#include "transfer/udmFTP.h"

#include "transfer/uFTPTransport.h"
#include "transfer/uKnownHosts.h"
#include "transfer/uSFTPTransport.h"
#include "transfer/uTransferErrors.h"

#include <QFileInfo>

namespace {

constexpr int kMinBlockSize = 1024;
constexpr int kMaxBlockSize = 64536;

QString ErrorText(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Exception*>(&error)) return own->Message();
  return QString::fromLocal8Bit(error.what());
}

QString FileNameOf(const QString& path) {
  const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(slash + 1);
}

// The keys stored for the host, to order the algorithms offered; a known_hosts that
// cannot be read is reported by the host-key check itself.
QList<TSSHPublicKey> KnownKeysOrNone(const TKnownHostsStore& store, const QString& host, int port) {
  try {
    return store.Find(host, port);
  } catch (const EKeyStorageError&) {
    return {};
  }
}

// Disconnects on leaving a single operation when that operation made the connection.
class TRestoreConnection {
public:
  TRestoreConnection(TdmFTP& client, bool wasConnected) : FClient(client), FWasConnected(wasConnected) {}
  ~TRestoreConnection() {
    if (!FWasConnected) FClient.Disconnect();
  }
  TRestoreConnection(const TRestoreConnection&) = delete;
  TRestoreConnection& operator=(const TRestoreConnection&) = delete;

private:
  TdmFTP& FClient;
  bool FWasConnected;
};

}  // namespace

TdmFTP::TdmFTP() : FFTP(std::make_unique<TFTPTransport>()), FSFTP(std::make_unique<TSFTPTransport>()) {
  FFTP->OnBanner = [this](TFTPBannerKind kind, const QString& text) {
    Raise(OnStatusMessage, (kind == fbkBeforeLogin ? QStringLiteral("FTP BeforeLogin Banner: ")
                                                   : QStringLiteral("FTP AfterLogin Banner: ")) + text);
  };
  FSFTP->OnBanner = [this](const QString& text) { Raise(OnStatusMessage, QStringLiteral("SSH Banner: ") + text); };
  FSFTP->OnDebugMessage = [this](const QString& text) { Raise(OnStatusMessage, text); };
  // A server that cannot tell an uploaded file's size: the upload stands, unchecked.
  FFTP->OnWarning = [this](const QString& text) { Log(text); };
  FSFTP->OnWarning = [this](const QString& text) { Log(text); };
  FSFTP->OnRequestError = [this](const QString& filename, int code, const QString& message) {
    Log(QStringLiteral("SFTP ERROR: Filename=%1, ErrorCode=%2, ErrorMessage=%3").arg(filename).arg(code).arg(message));
  };
}

TdmFTP::~TdmFTP() {
  FFTP->Disconnect();
  FSFTP->Disconnect();
}

void TdmFTP::Raise(const TNotifyEvent& event) {
  if (event) event(*this);
}

void TdmFTP::Raise(const TTextEvent& event, const QString& text) {
  if (event) event(*this, text);
}

void TdmFTP::Log(const QString& text) { Raise(OnLogMessage, text); }

bool TdmFTP::Connected() const { return FUseSFTP ? FSFTP->Active() : FFTP->Connected(); }

QString TdmFTP::TransferType() const {
  if (FUseSFTP) return QStringLiteral("UNKNOWN");
  return FFTP->Ascii() ? QStringLiteral("ASCII") : QStringLiteral("BINARY");
}

void TdmFTP::SetTransferType(const QString& value) {
  if (FUseSFTP) return;
  if (value.compare(QLatin1String("ASCII"), Qt::CaseInsensitive) == 0) FFTP->SetAscii(true);
  if (value.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) == 0) FFTP->SetAscii(false);
}

QString TdmFTP::IncludeTrailingFTPPathDelimiter(const QString& PathStr) {
  if (PathStr.isEmpty() || PathStr.endsWith(QLatin1Char('/'))) return PathStr;
  return PathStr + QLatin1Char('/');
}

QString TdmFTP::IncludeLeadingExtensionDelimiter(const QString& Extension) {
  return Extension.startsWith(QLatin1Char('.')) ? Extension : QLatin1Char('.') + Extension;
}

bool TdmFTP::IsDownloadMatch(const QString& Name) const {
  if (Name.startsWith(QLatin1Char('.'))) return false;
  return (FDownloadBaseFilename.isEmpty() || Name.startsWith(FDownloadBaseFilename, Qt::CaseInsensitive)) &&
         (FDownloadExtension.isEmpty() || Name.endsWith(FDownloadExtension, Qt::CaseInsensitive));
}

// --- Connection -------------------------------------------------------------------

void TdmFTP::Connect() {
  if (FUseSFTP)
    ConnectSFTP();
  else
    ConnectFTP();
}

void TdmFTP::ConnectFTP() {
  FSFTP->Disconnect();
  TFTPConnectOptions options;
  options.Host = FHost;
  options.Port = FPort == 0 ? 21 : FPort;
  options.Username = FUsername;
  options.Password = FPassword;
  options.Passive = FPassiveFTP;
  options.UseTLS = FUseTLS;
  options.CertificateFingerprints = FTLSCertificateFingerprint;
  options.ConnectTimeout = FConnectTimeout;
  options.ResponseTimeout = FResponseTimeout;
  options.TransferTimeout = FTransferTimeout;
  if (!FUseTLS && !FPlainFTPWarned) {
    FPlainFTPWarned = true;
    Raise(OnWarningMessage, QStringLiteral("FTP without TLS: the password and the files travel in clear text. "
                                           "Switch on TLS in the FTP settings if the server offers it."));
  }
  Raise(OnBeforeConnect);
  try {
    FFTP->Connect(options);
  } catch (const std::exception& error) {
    Log(QStringLiteral("FTP Error Connecting: ") + ErrorText(error));
    throw;
  }
  LogTLSVersion();
  Raise(OnAfterConnect);
}

// Once per client (one run): why FTPS stays at TLS 1.2, or that the server needed 1.3.
void TdmFTP::LogTLSVersion() {
  if (!FUseTLS || FTLSVersionLogged) return;
  FTLSVersionLogged = true;
  Log(FFTP->TLSCapped()
          ? QStringLiteral("FTP with TLS 1.2: every data connection resumes the control connection's TLS session, "
                           "as servers that require session reuse expect; this FTP library cannot do so under TLS 1.3.")
          : QStringLiteral("FTP with TLS 1.3: the server refused TLS 1.2; a server that requires TLS session reuse "
                           "on data connections may refuse the second one."));
}

void TdmFTP::ConnectSFTP() {
  FFTP->Disconnect();
  const int port = FPort == 0 ? 22 : FPort;
  if (FBlockSize < kMinBlockSize || FBlockSize > kMaxBlockSize) FBlockSize = kMaxBlockSize;
  TSSHKeyStorage storage;
  storage.SetPath(FFileStorePath);
  storage.SetCipher(FFileStoreAlgorithm);
  storage.SetPassword(FFileStorePassword);
  const TKnownHostsStore knownHosts(FFileStorePath);
  const THostKeyVerifier verifier(knownHosts, {FHost, port, FHostKeyFingerprint, FUnattended, OnConfirmHostKey},
                                  [this](const QString& text) { Log(text); });

  TSFTPConnectOptions options;
  options.Host = FHost;
  options.Port = port;
  options.Username = FUsername;
  options.Password = FPassword;
  options.KeyStorage = &storage;
  options.ConnectTimeout = FConnectTimeout;
  options.ResponseTimeout = FResponseTimeout;
  options.BlockSize = FBlockSize;
  Raise(OnBeforeConnect);
  try {
    // Without the folder there is nowhere to keep or look up host keys: trust nothing.
    if (FFileStorePath.isEmpty())
      throw ESSHError(QStringLiteral("The key storage folder is not set, so the host key of %1 cannot be checked.").arg(FHost));
    options.HostKeyAlgorithms = THostKeyVerifier::PreferredAlgorithms(KnownKeysOrNone(knownHosts, FHost, port));
    FSFTP->OnVerifyHostKey = [&verifier](const TSSHPublicKey& key) { verifier.Verify(key); };
    FSFTP->Connect(options);
    FSFTP->OnVerifyHostKey = nullptr;
  } catch (const ESSHError& error) {
    FSFTP->OnVerifyHostKey = nullptr;
    Log(QStringLiteral("SFTP Error Connecting: ") + error.Message());
    Log(QStringLiteral("SFTP Server Version: ") + FSFTP->ServerVersion());
    throw;
  } catch (const std::exception& error) {
    FSFTP->OnVerifyHostKey = nullptr;
    Log(QStringLiteral("SFTP Error Connecting: ") + ErrorText(error));
    throw;
  }
  Raise(OnAfterConnect);
}

void TdmFTP::Disconnect() {
  if (FSFTP->SessionOpen()) {
    if (FSFTP->Active()) Raise(OnBeforeDisconnect);
    FSFTP->Disconnect();
    Raise(OnAfterDisconnect);
  }
  if (FFTP->Connected()) {
    Raise(OnBeforeDisconnect);
    FFTP->Disconnect();
    Raise(OnAfterDisconnect);
  } else {
    FFTP->Disconnect();  // a connection the server dropped: only the handle remains
  }
}

// --- Single-file operations -------------------------------------------------------

QString TdmFTP::WorkingFolder() const {
  if (!FTempUploadPath.isEmpty()) return FTempUploadPath;
  return FUploadPath;
}

QString TdmFTP::RemoteUploadName(const QString& fileName) const {
  return IncludeTrailingFTPPathDelimiter(WorkingFolder()) + StagedName(fileName);
}

// Without a temporary folder of its own an upload is written under a hidden name beside
// its final place, so the receiver never reads a file that is still arriving.
QString TdmFTP::StagedName(const QString& fileName) const {
  return StagesUploads() ? fileName : QLatin1Char('.') + fileName + QStringLiteral(".part");
}

// Where a finished upload goes: the upload folder, or (with no temporary folder of its
// own) the folder it was written to, as folders are compared for StagesUploads.
QString TdmFTP::FinalFolder() const { return StagesUploads() ? FUploadPath : WorkingFolder(); }

int TdmFTP::UploadMode() const {
  return 0644 | (FUploadReadWriteGroup ? 0020 : 0) | (FUploadReadWriteOther ? 0002 : 0);
}

void TdmFTP::VerifyFolder(const QString& folder) {
  if (FUseSFTP)
    FSFTP->VerifyDirectory(folder);
  else
    FFTP->ChangeDirectory(folder);
}

// Uploads go through a temporary folder of their own when one is set apart from the
// upload folder (folders that differ only in letter case count as the same).
bool TdmFTP::StagesUploads() const {
  if (FUploadPath.isEmpty() || FTempUploadPath.isEmpty()) return false;
  return IncludeTrailingFTPPathDelimiter(FTempUploadPath).compare(IncludeTrailingFTPPathDelimiter(FUploadPath),
                                                                  Qt::CaseInsensitive) != 0;
}

bool TdmFTP::RemoteFileExists(const QString& folder, const QString& fileName) {
  if (FUseSFTP) return FSFTP->Exists(IncludeTrailingFTPPathDelimiter(folder) + fileName);
  // A listing, not a SIZE or MDTM request: servers answer those differently (some refuse
  // SIZE in ASCII mode), while every server lists a folder.
  FFTP->ChangeDirectory(folder);
  bool found = false;
  for (const TFTPListItem& item : FFTP->List()) found = found || item.Name == fileName;
  // A line read as nothing may be the very entry: "not there" would be a guess.
  const QString unreadable = FFTP->UnreadableListingLine();
  FFTP->ChangeDirectory(WorkingFolder());
  if (!found && !unreadable.isEmpty())
    throw EFTPReplyError(QStringLiteral("The listing of the folder \"%1\" on the server could not be read, so whether "
                                        "it holds %2 is not known (a line of unknown form: \"%3\")")
                             .arg(folder, fileName, unreadable));
  return found;
}

bool TdmFTP::UploadStaged(const QString& FullFilename) {
  return RemoteFileExists(WorkingFolder(), StagedName(FileNameOf(FullFilename)));
}

bool TdmFTP::UploadDelivered(const QString& FullFilename) {
  return RemoteFileExists(FinalFolder(), FileNameOf(FullFilename));
}

// Whether the final folder holds a file of that name. An SFTP server that will not tell
// (it refuses stat) is left to its plain rename, which never replaces a file.
bool TdmFTP::NamesakeInFinalFolder(const QString& fileName) {
  try {
    return RemoteFileExists(FinalFolder(), fileName);
  } catch (const ESFTPError&) {
    if (StagesUploads()) throw;
    return false;
  }
}

// Moves an uploaded file from where it was staged to its final name, both taken from the
// login folder. A file of that name in the upload folder is not ours to replace unless
// OverwriteUploads says so; the servers refuse or replace silently, so look first. Plain
// FTP without a temporary folder keeps the server's rules, as a store there always had.
void TdmFTP::RenameUploaded(const QString& fileName) {
  const QString from = IncludeTrailingFTPPathDelimiter(WorkingFolder()) + StagedName(fileName);
  const QString to = IncludeTrailingFTPPathDelimiter(FinalFolder()) + fileName;
  if ((StagesUploads() || FUseSFTP) && NamesakeInFinalFolder(fileName)) {
    if (!FOverwriteUploads)
      throw Exception(QStringLiteral("The upload folder %1 on the server already holds a file named %2; it is not "
                                     "replaced because uploads may not overwrite files")
                          .arg(FinalFolder(), fileName));
    if (FUseSFTP)
      FSFTP->Remove(to);
    else
      FFTP->Delete(FFTP->FromLoginFolder(to));
  }
  if (FUseSFTP)
    FSFTP->Rename(from, to);
  else
    FFTP->Rename(FFTP->FromLoginFolder(from), FFTP->FromLoginFolder(to));
}

// Servers that refuse to overwrite by default (ProFTPD's "AllowOverwrite off", for FTP
// and SFTP alike) keep what an interrupted upload left under the staged name (in our
// temporary folder, or the hidden ".<name>.part"): that leftover is removed. No other
// name is ever removed.
void TdmFTP::StoreReplacingLeftover(const QString& FullFilename, const QString& fileName) {
  // Under FTP the refusal may not even come back as a reply (libcurl reads ProFTPD's 550
  // under TLS as a broken passive reply), so the leftover goes first, silently if absent.
  FFTP->DeleteIfPresent(FFTP->FromLoginFolder(RemoteUploadName(fileName)));
  FFTP->Store(FullFilename, StagedName(fileName));
}

void TdmFTP::UploadReplacingLeftover(const QString& FullFilename, const QString& remoteName) {
  const bool overwrite = true;  // the staged name is ours
  try {
    FSFTP->Upload(FullFilename, remoteName, overwrite, UploadMode());
  } catch (const ESFTPError&) {
    if (!FSFTP->Exists(remoteName)) throw;
    Log(QStringLiteral("SFTP: replacing the leftover %1 of an earlier upload").arg(remoteName));
    FSFTP->Remove(remoteName);
    FSFTP->Upload(FullFilename, remoteName, overwrite, UploadMode());
  }
}

// The move of one upload; a refused or failed move takes the hidden upload out of the
// upload folder again (a staged copy in a temporary folder of our own may stay).
void TdmFTP::MoveUploaded(const QString& fileName) {
  try {
    RenameUploaded(fileName);
  } catch (...) {
    if (!StagesUploads()) {
      try {
        const QString staged = IncludeTrailingFTPPathDelimiter(WorkingFolder()) + StagedName(fileName);
        if (FUseSFTP)
          FSFTP->Remove(staged);
        else
          FFTP->Delete(FFTP->FromLoginFolder(staged));
      } catch (const std::exception&) {
        // The move's own failure is the one to report.
      }
    }
    throw;
  }
}

void TdmFTP::UploadFile(const QString& FullFilename) {
  const bool wasConnected = Connected();
  if (!wasConnected) Connect();
  TRestoreConnection restore(*this, wasConnected);
  Raise(OnBeforeUploadFile, FullFilename);
  try {
    const QString folder = WorkingFolder();
    Raise(OnBeforeChangeDirectory, folder);
    if (!folder.isEmpty()) VerifyFolder(folder);
    const QString fileName = FileNameOf(FullFilename);
    if (FUseSFTP) {
      const QString remoteName = RemoteUploadName(fileName);
      try {
        // A namesake in our own temporary folder is what an interrupted upload left.
        UploadReplacingLeftover(FullFilename, remoteName);
      } catch (const std::exception& error) {
        // Nothing of ours reached the temporary folder: moving whatever file has that
        // name there would deliver an older file in place of this one.
        Log(QStringLiteral("SFTP ERROR Uploading %1 to %2: %3").arg(FullFilename, remoteName, ErrorText(error)));
        return;
      }
    } else {
      StoreReplacingLeftover(FullFilename, fileName);
    }
    Raise(OnBeforeMoveUploaded, FullFilename);
    MoveUploaded(fileName);
    Raise(OnAfterUploadFile, FullFilename);
  } catch (const std::exception& error) {
    Log((FUseSFTP ? QStringLiteral("SFTP ERROR Uploading: ") : QStringLiteral("FTP ERROR Uploading: ")) + ErrorText(error));
  }
}

void TdmFTP::DownloadFile(const QString& RemoteFilename, const QString& LocalFilename) {
  Raise(OnBeforeDownloadFile, RemoteFilename);
  const bool wasConnected = Connected();
  if (!wasConnected) Connect();
  TRestoreConnection restore(*this, wasConnected);
  if (!Connected()) return;
  const QString fileName = FileNameOf(RemoteFilename);
  try {
    if (!wasConnected && !FDownloadPath.isEmpty()) {
      Raise(OnBeforeChangeDirectory, FDownloadPath);
      VerifyFolder(FDownloadPath);
    }
    if (FUseSFTP)
      FSFTP->Download(IncludeTrailingFTPPathDelimiter(FDownloadPath) + fileName, LocalFilename, FOverwriteDownloads);
    else
      FFTP->Retrieve(fileName, LocalFilename, FOverwriteDownloads);
    Raise(OnAfterDownloadFile, RemoteFilename);
    if (FDeleteAfterDownload)
      RemoveFile(RemoteFilename);
    else if (!FArchivePath.isEmpty())
      ArchiveFile(RemoteFilename, FArchivePath, fileName);
  } catch (const std::exception& error) {
    Log((FUseSFTP ? QStringLiteral("SFTP ERROR downloading ") : QStringLiteral("FTP ERROR downloading ")) +
        RemoteFilename + QStringLiteral(": ") + ErrorText(error));
  }
}

void TdmFTP::ArchiveFile(const QString& RemoteFilename, const QString& ArchivePath, const QString& NewRemoteFilename) {
  Raise(OnBeforeArchiveFile, RemoteFilename);
  const QString target = IncludeTrailingFTPPathDelimiter(ArchivePath) + FileNameOf(NewRemoteFilename);
  try {
    if (FUseSFTP)
      FSFTP->Rename(IncludeTrailingFTPPathDelimiter(FDownloadPath) + FileNameOf(RemoteFilename), target);
    else
      FFTP->Rename(RemoteFilename, target);
    Raise(OnAfterArchiveFile, RemoteFilename);
  } catch (const std::exception&) {
    Log((FUseSFTP ? QStringLiteral("SFTP ERROR archiving file: ") : QStringLiteral("FTP ERROR archiving file: ")) +
        RemoteFilename);
  }
}

void TdmFTP::RemoveFile(const QString& RemoteFilename) {
  Raise(OnBeforeDeleteFile, RemoteFilename);
  if (FUseSFTP) {
    Log(QStringLiteral("SFTP Deleting File: ") + RemoteFilename);
    FSFTP->Remove(IncludeTrailingFTPPathDelimiter(FDownloadPath) + RemoteFilename);
  } else {
    Log(QStringLiteral("FTP Deleting File: ") + RemoteFilename);
    FFTP->Delete(RemoteFilename);
  }
  Raise(OnAfterDeleteFile, RemoteFilename);
}

void TdmFTP::ListFiles(bool Detailed) {
  const bool wasConnected = Connected();
  if (!wasConnected) Connect();
  TRestoreConnection restore(*this, wasConnected);
  Raise(OnBeforeListFiles, FDownloadPath);
  const QString pattern = FDownloadBaseFilename + QLatin1Char('*') + FDownloadExtension;
  if (FUseSFTP) {
    FSFTP->VerifyDirectory(FDownloadPath.isEmpty() ? QStringLiteral(".") : FDownloadPath);  // reaches the caller
    try {
      if (Detailed) Log(QStringLiteral("SFTP Searching for: ") + pattern);
      FSFTP->ListDirectory(FDownloadPath.isEmpty() ? QStringLiteral(".") : FDownloadPath, [this](const TSFTPEntry& entry) {
        if (entry.Name.isEmpty()) return;
        try {
          if (!entry.IsDirectory && IsDownloadMatch(entry.Name)) Raise(OnListFile, entry.Name);
        } catch (const std::exception& error) {
          Log(QStringLiteral("SFTP ERROR listing file: ") + ErrorText(error));
        }
      });
    } catch (const std::exception& error) {
      Log(QStringLiteral("SFTP ERROR: ") + ErrorText(error));
    }
  } else {
    try {
      Raise(OnBeforeChangeDirectory, FDownloadPath);
      FFTP->ChangeDirectory(FDownloadPath);
      const QList<TFTPListItem> items = FFTP->List();
      if (Detailed) Log(QStringLiteral("FTP Searching for: ") + pattern);
      Log(QStringLiteral("FTP: found %1 entries--searching for matching files").arg(items.size()));
      for (const TFTPListItem& item : items) {
        if (Detailed) Log(QStringLiteral(" Checking: ") + item.Name);
        if (item.ItemType == fitFile && IsDownloadMatch(item.Name)) Raise(OnListFile, item.Name);
      }
    } catch (const std::exception& error) {
      Log(QStringLiteral("FTP ERROR: ") + ErrorText(error));
    }
  }
  Raise(OnAfterListFiles);
}
