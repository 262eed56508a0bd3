#include "transfer/uSFTPFileTransport.h"

#include "transfer/uKnownHosts.h"
#include "transfer/uSFTPTransport.h"
#include "transfer/uTransferErrors.h"
#include "transfer/uUploadFolders.h"

#include <QFileInfo>

namespace {

// The keys stored for the host, to order the algorithms offered; a known_hosts that
// cannot be read is reported by the host-key check itself.
QList<TSSHPublicKey> KnownKeysOrNone(const TKnownHostsStore& store, const QString& host, int port) {
  try {
    return store.Find(host, port);
  } catch (const EKeyStorageError&) {
    return {};
  }
}

}  // namespace

TSFTPFileTransport::TSFTPFileTransport(const TFileTransportOptions& options)
    : FSFTP(std::make_unique<TSFTPTransport>()), FOptions(options) {
  FSFTP->OnBanner = [this](const QString& text) {
    if (FEvents.OnStatus) FEvents.OnStatus(QStringLiteral("SSH Banner: ") + text);
  };
  FSFTP->OnDebugMessage = [this](const QString& text) {
    if (FEvents.OnStatus) FEvents.OnStatus(text);
  };
  // A server that cannot tell an uploaded file's size: the upload stands, unchecked.
  FSFTP->OnWarning = [this](const QString& text) { Log(text); };
  FSFTP->OnRequestError = [this](const QString& filename, int code, const QString& message) {
    Log(QStringLiteral("SFTP ERROR: Filename=%1, ErrorCode=%2, ErrorMessage=%3").arg(filename).arg(code).arg(message));
  };
}

TSFTPFileTransport::~TSFTPFileTransport() { FSFTP->Disconnect(); }

void TSFTPFileTransport::Log(const QString& text) const {
  if (FEvents.OnLog) FEvents.OnLog(text);
}

TTrustReport TSFTPFileTransport::Trust() const {
  return {QStringLiteral("Host key"), FOptions.HostKeyFingerprint.trimmed().isEmpty()
                                          ? QStringLiteral("known for this server")
                                          : QStringLiteral("matches HostKeyFingerprint")};
}

// --- Connection -------------------------------------------------------------------

void TSFTPFileTransport::Connect() {
  const int port = FOptions.Port == 0 ? 22 : FOptions.Port;
  TSSHKeyStorage storage;
  storage.SetPath(FOptions.KeyFolder);
  storage.SetCipher(FOptions.KeyCipher);
  storage.SetPassword(FOptions.KeyPassword);
  const TKnownHostsStore knownHosts(FOptions.KeyFolder);
  const THostKeyVerifier verifier(
      knownHosts, {FOptions.Host, port, FOptions.HostKeyFingerprint, FOptions.Unattended, FOptions.ConfirmHostKey},
      [this](const QString& text) { Log(text); });

  TSFTPConnectOptions options;
  options.Host = FOptions.Host;
  options.Port = port;
  options.Username = FOptions.Username;
  options.Password = FOptions.Password;
  options.KeyStorage = &storage;
  options.ConnectTimeout = FOptions.ConnectTimeout;
  options.ResponseTimeout = FOptions.ResponseTimeout;
  options.BlockSize = UsableBlockSize(FOptions.BlockSize);
  options.Proxy = FOptions.Proxy;
  if (FEvents.OnBeforeConnect) FEvents.OnBeforeConnect();
  try {
    // Without the folder there is nowhere to keep or look up host keys: trust nothing.
    if (FOptions.KeyFolder.isEmpty())
      throw ESSHError(QStringLiteral("The key storage folder is not set, so the host key of %1 cannot be checked.")
                          .arg(FOptions.Host));
    options.HostKeyAlgorithms = THostKeyVerifier::PreferredAlgorithms(KnownKeysOrNone(knownHosts, FOptions.Host, port));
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
    Log(QStringLiteral("SFTP Error Connecting: ") + ExceptionText(error));
    throw;
  }
  if (FEvents.OnAfterConnect) FEvents.OnAfterConnect();
}

// A connection the server broke still holds its session: it is closed, and told closed.
void TSFTPFileTransport::Disconnect() {
  if (!FSFTP->SessionOpen()) return;
  if (FSFTP->Active() && FEvents.OnBeforeDisconnect) FEvents.OnBeforeDisconnect();
  FSFTP->Disconnect();
  if (FEvents.OnAfterDisconnect) FEvents.OnAfterDisconnect();
}

bool TSFTPFileTransport::Connected() const { return FSFTP->Active(); }

// --- Operations -------------------------------------------------------------------

void TSFTPFileTransport::VerifyFolder(const QString& folder) { FSFTP->VerifyDirectory(folder); }

// Servers that refuse to overwrite by default (ProFTPD's "AllowOverwrite off") keep what
// an interrupted upload left under the staging name: that leftover, and no other name, is
// removed and the upload made again.
void TSFTPFileTransport::Upload(const QString& localFilename, const QString& folder, const QString& name) {
  const QString remoteName = TUploadFolders::Join(folder, name);
  const bool overwrite = true;  // the staging name is ours
  try {
    FSFTP->Upload(localFilename, remoteName, overwrite, FOptions.UploadMode);
  } catch (const ESFTPError&) {
    if (!FSFTP->Exists(remoteName)) throw;
    Log(QStringLiteral("SFTP: replacing the leftover %1 of an earlier upload").arg(remoteName));
    FSFTP->Remove(remoteName);
    FSFTP->Upload(localFilename, remoteName, overwrite, FOptions.UploadMode);
  }
}

void TSFTPFileTransport::Move(const QString& from, const QString& to) { FSFTP->Rename(from, to); }

bool TSFTPFileTransport::Exists(const QString& folder, const QString& name) {
  return FSFTP->Exists(TUploadFolders::Join(folder, name));
}

void TSFTPFileTransport::Remove(const QString& path) { FSFTP->Remove(path); }

void TSFTPFileTransport::List(const QString& folder, const std::function<void(const TRemoteEntry&)>& onEntry) {
  FSFTP->ListDirectory(folder.isEmpty() ? QStringLiteral(".") : folder, [&onEntry](const TSFTPEntry& entry) {
    if (!entry.Name.isEmpty()) onEntry({entry.Name, !entry.IsDirectory});
  });
}

void TSFTPFileTransport::Download(const QString& folder, const QString& name, const QString& localFilename,
                                  bool overwrite) {
  FSFTP->Download(TUploadFolders::Join(folder, name), localFilename, overwrite);
}

// --- The SFTP client's own conduct ------------------------------------------------

QString TSFTPFileTransport::StagingFailure(const QString& localFilename, const QString& remotePath,
                                           const QString& reason) const {
  return QStringLiteral("SFTP ERROR Uploading %1 to %2: %3").arg(localFilename, remotePath, reason);
}

void TSFTPFileTransport::ListDownloads(const QString& folder, bool detailed, const QString& pattern,
                                       const std::function<bool(const QString&)>& match,
                                       const std::function<void(const QString&)>& onFile) {
  const QString where = folder.isEmpty() ? QStringLiteral(".") : folder;
  FSFTP->VerifyDirectory(where);  // reaches the caller
  try {
    if (detailed) Log(QStringLiteral("SFTP Searching for: ") + pattern);
    FSFTP->ListDirectory(where, [&](const TSFTPEntry& entry) {
      if (entry.Name.isEmpty()) return;
      try {
        if (!entry.IsDirectory && match(entry.Name)) onFile(entry.Name);
      } catch (const std::exception& error) {
        Log(QStringLiteral("SFTP ERROR listing file: ") + ExceptionText(error));
      }
    });
  } catch (const std::exception& error) {
    Log(QStringLiteral("SFTP ERROR: ") + ExceptionText(error));
  }
}

// Connects again and makes sure the folder is there; a missing folder is only logged, as
// the uploads into it will tell the rest.
void TSFTPFileTransport::Reconnect(const QString& folder) {
  Connect();
  if (folder.isEmpty()) return;
  try {
    VerifyFolder(folder);
  } catch (const std::exception&) {
    Log(QStringLiteral("SFTP Directory ") + folder + QStringLiteral(" could not be found"));
  }
}

// One upload, and on a broken SSH connection one reconnect and one more attempt.
void TSFTPFileTransport::UploadWithRetry(const QString& localFilename, const QString& folder, const QString& name) {
  try {
    Upload(localFilename, folder, name);
  } catch (const ESSHError&) {
    Log(QStringLiteral("SFTP Error: Re-connecting..."));
    Reconnect(folder);
    Upload(localFilename, folder, name);
  }
}

// Any failure is tried once more over a new connection; a reconnect that fails ends the
// batch.
bool TSFTPFileTransport::UploadInBatch(const QString& localFilename, const QString& folder, const QString& stagedName,
                                       const TBatchUploadHooks& hooks) {
  const auto attempt = [&] {
    if (hooks.OnBeforeUploadFile) hooks.OnBeforeUploadFile(localFilename);
    UploadWithRetry(localFilename, folder, stagedName);
    if (hooks.OnAfterUploadFile) hooks.OnAfterUploadFile(localFilename);
  };
  try {
    if (!FSFTP->Active()) {
      Log(QStringLiteral("SFTP Error: Re-connecting..."));
      Reconnect(folder);
    }
    if (!QFileInfo::exists(localFilename)) {
      Log(QStringLiteral("SFTP Error: Could not find upload file \"%1\"").arg(localFilename));
      return false;
    }
    attempt();
    return true;
  } catch (const std::exception& error) {
    const QString reason = ExceptionText(error);
    Log(QStringLiteral("SFTP Error: Attempting to reconnect: ") + reason);
    Disconnect();
    Reconnect(folder);
    if (!FSFTP->Active()) {
      Log(QStringLiteral("SFTP Error: Could not reconnect to Server."));
      return false;
    }
    try {
      attempt();
      return true;
    } catch (const std::exception&) {
      Log(QStringLiteral("SFTP Error Uploading %1 to %2: %3")
              .arg(localFilename, TUploadFolders::Join(folder, stagedName), reason));
      return false;
    }
  }
}
