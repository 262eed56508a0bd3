// The batch upload of the transfer client: many files over one connection, reconnecting
// and retrying a file when the connection breaks, then moving the uploaded files from
// where they were staged to their final names together.
#include "transfer/udmFTP.h"

#include "transfer/uFTPTransport.h"
#include "transfer/uSFTPTransport.h"
#include "transfer/uTransferErrors.h"

#include <QFileInfo>

namespace {

QString ErrorText(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Exception*>(&error)) return own->Message();
  return QString::fromLocal8Bit(error.what());
}

QString FileNameOf(const QString& path) {
  const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(slash + 1);
}

}  // namespace

// Connects again and makes sure the working folder is there; a missing folder is only
// logged, as the uploads into it will tell the rest.
void TdmFTP::ReconnectToWorkingFolder(const QString& notFoundPrefix) {
  Connect();
  const QString folder = WorkingFolder();
  if (folder.isEmpty()) return;
  try {
    if (!FUseSFTP) Raise(OnBeforeChangeDirectory, folder);
    VerifyFolder(folder);
  } catch (const std::exception&) {
    Log(notFoundPrefix + folder + QStringLiteral(" could not be found"));
  }
}

// One upload, and on a broken SSH connection one reconnect and one more attempt. The
// staged name is ours, so a leftover there is replaced.
void TdmFTP::UploadSFTPWithRetry(const QString& file, const QString& remoteName) {
  try {
    FSFTP->Upload(file, remoteName, true, UploadMode());
  } catch (const ESSHError&) {
    Log(QStringLiteral("SFTP Error: Re-connecting..."));
    ReconnectToWorkingFolder(QStringLiteral("SFTP Directory "));
    FSFTP->Upload(file, remoteName, true, UploadMode());
  }
}

// True when the file reached the server.
bool TdmFTP::UploadOneSFTP(const QString& file) {
  const QString remoteName = RemoteUploadName(FileNameOf(file));
  try {
    if (!FSFTP->Active()) {
      Log(QStringLiteral("SFTP Error: Re-connecting..."));
      ReconnectToWorkingFolder(QStringLiteral("SFTP Directory "));
    }
    if (!QFileInfo::exists(file)) {
      Log(QStringLiteral("SFTP Error: Could not find upload file \"%1\"").arg(file));
      return false;
    }
    Raise(OnBeforeUploadFile, file);
    UploadSFTPWithRetry(file, remoteName);
    Raise(OnAfterUploadFile, file);
    return true;
  } catch (const std::exception& error) {
    const QString reason = ErrorText(error);
    Log(QStringLiteral("SFTP Error: Attempting to reconnect: ") + reason);
    Disconnect();
    ReconnectToWorkingFolder(QStringLiteral("SFTP Directory "));  // a failure here ends the batch
    if (!FSFTP->Active()) {
      Log(QStringLiteral("SFTP Error: Could not reconnect to Server."));
      return false;
    }
    try {
      Raise(OnBeforeUploadFile, file);
      UploadSFTPWithRetry(file, remoteName);
      Raise(OnAfterUploadFile, file);
      return true;
    } catch (const std::exception&) {
      Log(QStringLiteral("SFTP Error Uploading %1 to %2: %3").arg(file, remoteName, reason));
      return false;
    }
  }
}

// True when the file reached the server. Refusals other than a broken connection are
// thrown and end the batch.
bool TdmFTP::UploadOneFTP(const QString& file) {
  if (!FFTP->Connected()) {
    Log(QStringLiteral(" FTP Error: Re-connecting..."));
    ReconnectToWorkingFolder(QStringLiteral("FTP Directory "));
  }
  const QString fileName = FileNameOf(file);
  const QString remoteName = RemoteUploadName(fileName);
  if (!QFileInfo::exists(file)) {
    Log(QStringLiteral("FTP Error: Could not find upload file \"%1\"").arg(file));
    return false;
  }
  try {
    Raise(OnBeforeUploadFile, file);
    FFTP->Store(file, StagedName(fileName));
    Raise(OnAfterUploadFile, file);
    return true;
  } catch (const EFTPSocketError& error) {
    Log(QStringLiteral("FTP Error: Attempting to reconnect to Server: ") + error.Message());
    try {
      Disconnect();
      Connect();
    } catch (const std::exception& reconnectError) {
      Log(QStringLiteral("FTP Error Reconnecting to Server: ") + ErrorText(reconnectError));
    }
    const QString folder = WorkingFolder();
    if (!folder.isEmpty() && FFTP->Connected()) {
      Raise(OnBeforeChangeDirectory, folder);
      FFTP->ChangeDirectory(folder);
    }
    if (!FFTP->Connected()) {
      Log(QStringLiteral("FTP Error: Could not reconnect to Server"));
      return false;
    }
    Log(QStringLiteral("FTP Error: %1. Could not upload file: %2. Retrying Upload.").arg(error.Code()).arg(file));
    try {
      Raise(OnBeforeUploadFile, file);
      FFTP->Store(file, StagedName(fileName));
      Raise(OnAfterUploadFile, file);
      return true;
    } catch (const std::exception&) {
      Log(QStringLiteral("FTP Error Uploading %1 to %2: %3").arg(file, remoteName, error.Message()));
      return false;
    }
  }
}

void TdmFTP::UploadFiles(const QStringList& Files) {
  const bool wasConnected = Connected();
  if (!wasConnected) Connect();
  struct TRestore {
    TdmFTP& Client;
    bool WasConnected;
    ~TRestore() {
      if (!WasConnected) Client.Disconnect();
    }
  } restore{*this, wasConnected};
  Raise(OnBeforeUploadFiles);
  const QString protocol = FUseSFTP ? QStringLiteral("SFTP") : QStringLiteral("FTP");
  try {
    const QString folder = WorkingFolder();
    if (!folder.isEmpty()) {
      Raise(OnBeforeChangeDirectory, folder);
      try {
        VerifyFolder(folder);
      } catch (const std::exception&) {
        Log(protocol + QStringLiteral(" Error: Directory ") + folder + QStringLiteral(" could not be found"));
      }
    }
    QStringList uploaded;
    for (const QString& file : Files)
      if (FUseSFTP ? UploadOneSFTP(file) : UploadOneFTP(file)) uploaded.append(file);
    // Only files uploaded now are moved: a file that failed or was missing may still
    // have an older or partial namesake in the temporary folder, which must not be
    // delivered in its place.
    for (const QString& file : uploaded) RenameUploaded(FileNameOf(file));
    Raise(OnAfterUploadFiles);
  } catch (const std::exception& error) {
    Log(QStringLiteral("%1 Error Uploading Files. Message: %2").arg(protocol, ErrorText(error)));
  }
}
