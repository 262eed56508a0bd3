/*
 * Runs the transfer client over a replaceable file transport. Settings collect in FOptions and the
 * client's own fields; Connect hands FOptions to the transport, and each operation raises the
 * client's events around the transport's calls. The transport's events reach the client's events
 * through lambdas set in CreateTransport. Single operations connect when needed, and
 * TRestoreConnection disconnects only what they connected. Uploads go through a TUploadDelivery
 * that is built anew from the folder settings on every call.
 */
#include "transfer/udmFTP.h"

#include "transfer/uFileTransportFactory.h"
#include "transfer/uTransferErrors.h"
#include "transfer/uUploadDelivery.h"

namespace {

// Disconnects on leaving a single operation when that operation made the connection.
class TRestoreConnection {
public:
  TRestoreConnection(TdmFTP& client, bool wasConnected) : FClient(client), FWasConnected(wasConnected) {}
  // This runs on a normal return and when an exception leaves the operation, so a connection made
  // for one operation never stays open after it.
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

TdmFTP::TdmFTP() { CreateTransport(); }

TdmFTP::~TdmFTP() = default;

void TdmFTP::CreateTransport() {
  // The assignment destroys any earlier transport. A new one has no handlers and no transfer type,
  // so both are set again below.
  FTransport = CreateFileTransport(FOptions);
  if (!FTransferType.isEmpty()) FTransport->SetTransferType(FTransferType);
  TFileTransportEvents& events = FTransport->Events();
  events.OnBeforeConnect = [this] { Raise(OnBeforeConnect); };
  events.OnAfterConnect = [this] { Raise(OnAfterConnect); };
  events.OnBeforeDisconnect = [this] { Raise(OnBeforeDisconnect); };
  events.OnAfterDisconnect = [this] { Raise(OnAfterDisconnect); };
  events.OnBeforeChangeDirectory = [this](const QString& folder) { Raise(OnBeforeChangeDirectory, folder); };
  events.OnStatus = [this](const QString& text) { Raise(OnStatusMessage, text); };
  events.OnLog = [this](const QString& text) { Log(text); };
  events.OnWarning = [this](const QString& text) { Raise(OnWarningMessage, text); };
}

void TdmFTP::SetUseSFTP(bool value) {
  // An unchanged value keeps the transport and its open connection.
  if (value == FOptions.UseSFTP) return;
  FOptions.UseSFTP = value;
  CreateTransport();
}

QString TdmFTP::Protocol() const { return FTransport->Protocol(); }

void TdmFTP::Raise(const TNotifyEvent& event) {
  if (event) event(*this);
}

void TdmFTP::Raise(const TTextEvent& event, const QString& text) {
  if (event) event(*this, text);
}

void TdmFTP::Log(const QString& text) { Raise(OnLogMessage, text); }

bool TdmFTP::Connected() const { return FTransport->Connected(); }

QString TdmFTP::TransferType() const { return FTransport->TransferType(); }

void TdmFTP::SetTransferType(const QString& value) {
  FTransferType = value;
  FTransport->SetTransferType(value);
}

QString TdmFTP::IncludeTrailingFTPPathDelimiter(const QString& PathStr) {
  return TUploadFolders::WithTrailingDelimiter(PathStr);
}

QString TdmFTP::IncludeLeadingExtensionDelimiter(const QString& Extension) {
  // "txt" becomes ".txt"; ".txt" stays as it is.
  return Extension.startsWith(QLatin1Char('.')) ? Extension : QLatin1Char('.') + Extension;
}

bool TdmFTP::IsDownloadMatch(const QString& Name) const {
  // Hidden names never match, so staging files named ".<name>.part" are never listed or
  // downloaded.
  if (Name.startsWith(QLatin1Char('.'))) return false;
  return (FDownloadBaseFilename.isEmpty() || Name.startsWith(FDownloadBaseFilename, Qt::CaseInsensitive)) &&
         (FDownloadExtension.isEmpty() || Name.endsWith(FDownloadExtension, Qt::CaseInsensitive));
}

int TdmFTP::UploadMode() const {
  // With both flags set this is 0644 | 0020 | 0002 = 0666; with only the group flag it is 0664.
  return 0644 | (FUploadReadWriteGroup ? 0020 : 0) | (FUploadReadWriteOther ? 0002 : 0);
}

TUploadDelivery TdmFTP::Delivery() {
  // The delivery holds a reference to the current transport, so it must not outlive a transport
  // change made by SetUseSFTP.
  return TUploadDelivery(*FTransport, TUploadFolders(FUploadPath, FTempUploadPath), FOverwriteUploads);
}

// --- Connection -------------------------------------------------------------------

void TdmFTP::Connect() {
  // The block size is clamped and stored back, so BlockSize() then reports the value that is in
  // use.
  FOptions.BlockSize = UsableBlockSize(FOptions.BlockSize);
  // The upload mode and the host-key question are read from the client at each connect, so changes
  // take effect on the next Connect.
  FOptions.UploadMode = UploadMode();
  FOptions.ConfirmHostKey = OnConfirmHostKey;
  FTransport->SetOptions(FOptions);
  FTransport->Connect();
}

void TdmFTP::Disconnect() { FTransport->Disconnect(); }

// --- Single-file operations -------------------------------------------------------

bool TdmFTP::UploadStaged(const QString& FullFilename) { return Delivery().Staged(FullFilename); }

bool TdmFTP::UploadDelivered(const QString& FullFilename) { return Delivery().Delivered(FullFilename); }

void TdmFTP::UploadFile(const QString& FullFilename) {
  const bool wasConnected = Connected();
  // Connect runs before the guard exists, so a failed connect throws out of the method and no
  // Disconnect follows.
  if (!wasConnected) Connect();
  TRestoreConnection restore(*this, wasConnected);
  Raise(OnBeforeUploadFile, FullFilename);
  try {
    TUploadDelivery delivery = Delivery();
    Raise(OnBeforeChangeDirectory, delivery.Folders().WorkingFolder());
    // An exception from OnBeforeMoveUploaded leaves Deliver before the move, and it is logged
    // below as an upload failure.
    delivery.Deliver(FullFilename, [&] { Raise(OnBeforeMoveUploaded, FullFilename); });
    Raise(OnAfterUploadFile, FullFilename);
  } catch (const EUploadFailed& error) {
    // The message of EUploadFailed already carries the protocol and "ERROR Uploading"; other
    // errors get that prefix in the next handler.
    Log(error.Message());
  } catch (const std::exception& error) {
    Log(Protocol() + QStringLiteral(" ERROR Uploading: ") + ExceptionText(error));
  }
}

void TdmFTP::DownloadFile(const QString& RemoteFilename, const QString& LocalFilename) {
  Raise(OnBeforeDownloadFile, RemoteFilename);
  const bool wasConnected = Connected();
  if (!wasConnected) Connect();
  TRestoreConnection restore(*this, wasConnected);
  // If the connection still reads as closed after connecting, the method returns without logging
  // anything.
  if (!Connected()) return;
  const QString fileName = TUploadFolders::FileNameOf(RemoteFilename);
  try {
    // DownloadPath is checked only on a connection made here; a connection that was already open
    // skips the check.
    if (!wasConnected && !FDownloadPath.isEmpty()) {
      Raise(OnBeforeChangeDirectory, FDownloadPath);
      FTransport->VerifyFolder(FDownloadPath);
    }
    FTransport->Download(FDownloadPath, fileName, LocalFilename, FOverwriteDownloads);
    Raise(OnAfterDownloadFile, RemoteFilename);
    // Deletion takes precedence over archiving. A failed RemoveFile throws into the handler below
    // and is logged as a download error.
    if (FDeleteAfterDownload)
      RemoveFile(RemoteFilename);
    else if (!FArchivePath.isEmpty())
      ArchiveFile(RemoteFilename, FArchivePath, fileName);
  } catch (const std::exception& error) {
    Log(Protocol() + QStringLiteral(" ERROR downloading ") + RemoteFilename + QStringLiteral(": ") +
        ExceptionText(error));
  }
}

void TdmFTP::ArchiveFile(const QString& RemoteFilename, const QString& ArchivePath, const QString& NewRemoteFilename) {
  Raise(OnBeforeArchiveFile, RemoteFilename);
  // Only the last part of NewRemoteFilename is used, so any folders in it are dropped.
  const QString target = TUploadFolders::Join(ArchivePath, TUploadFolders::FileNameOf(NewRemoteFilename));
  try {
    FTransport->Move(TUploadFolders::Join(FDownloadPath, TUploadFolders::FileNameOf(RemoteFilename)),
                     FTransport->PathFromFolder(FDownloadPath, target));
    Raise(OnAfterArchiveFile, RemoteFilename);
  } catch (const std::exception&) {
    Log(Protocol() + QStringLiteral(" ERROR archiving file: ") + RemoteFilename);
  }
}

void TdmFTP::RemoveFile(const QString& RemoteFilename) {
  Raise(OnBeforeDeleteFile, RemoteFilename);
  Log(Protocol() + QStringLiteral(" Deleting File: ") + RemoteFilename);
  // RemoteFilename is joined as given: a name that holds folders is taken below DownloadPath.
  FTransport->Remove(TUploadFolders::Join(FDownloadPath, RemoteFilename));
  Raise(OnAfterDeleteFile, RemoteFilename);
}

void TdmFTP::ListFiles(bool Detailed) {
  const bool wasConnected = Connected();
  if (!wasConnected) Connect();
  TRestoreConnection restore(*this, wasConnected);
  Raise(OnBeforeListFiles, FDownloadPath);
  // The server gets a pattern, for example "INV*.xml" for base "INV" and extension ".xml"; each
  // name is then filtered again by IsDownloadMatch.
  FTransport->ListDownloads(
      FDownloadPath, Detailed, FDownloadBaseFilename + QLatin1Char('*') + FDownloadExtension,
      [this](const QString& name) { return IsDownloadMatch(name); },
      [this](const QString& name) { Raise(OnListFile, name); });
  Raise(OnAfterListFiles);
}

// --- Batch upload -----------------------------------------------------------------

void TdmFTP::UploadFiles(const QStringList& Files) {
  const bool wasConnected = Connected();
  if (!wasConnected) Connect();
  TRestoreConnection restore(*this, wasConnected);
  Raise(OnBeforeUploadFiles);
  try {
    TUploadDelivery delivery = Delivery();
    const QString folder = delivery.Folders().WorkingFolder();
    if (!folder.isEmpty()) {
      Raise(OnBeforeChangeDirectory, folder);
      try {
        FTransport->VerifyFolder(folder);
      } catch (const std::exception&) {
        Log(Protocol() + QStringLiteral(" Error: Directory ") + folder + QStringLiteral(" could not be found"));
      }
    }
    const TBatchUploadHooks hooks{[this](const QString& file) { Raise(OnBeforeUploadFile, file); },
                                  [this](const QString& file) { Raise(OnAfterUploadFile, file); }};
    QStringList uploaded;
    // Each file that UploadInBatch reports as uploaded is collected for the move; the others are
    // skipped.
    for (const QString& file : Files)
      if (FTransport->UploadInBatch(file, folder, delivery.Folders().StagedName(TUploadFolders::FileNameOf(file)),
                                    hooks))
        uploaded.append(file);
    // Only files uploaded now are moved: a file that failed or was missing may still
    // have an older or partial namesake in the temporary folder, which must not be
    // delivered in its place.
    for (const QString& file : uploaded) delivery.MoveIntoPlace(TUploadFolders::FileNameOf(file));
    Raise(OnAfterUploadFiles);
  } catch (const std::exception& error) {
    // A failed move ends the batch here, so uploaded files later in the list stay under their
    // staging names.
    Log(QStringLiteral("%1 Error Uploading Files. Message: %2").arg(Protocol(), ExceptionText(error)));
  }
}
