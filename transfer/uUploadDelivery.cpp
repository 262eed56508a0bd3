#include "transfer/uUploadDelivery.h"

#include "transfer/uFileTransport.h"
#include "transfer/uTransferErrors.h"

void TUploadDelivery::Deliver(const QString& localFilename, const std::function<void()>& beforeMove) {
  const QString fileName = TUploadFolders::FileNameOf(localFilename);
  const QString folder = FFolders.WorkingFolder();
  try {
    if (!folder.isEmpty()) FTransport.VerifyFolder(folder);
    try {
      FTransport.Upload(localFilename, folder, FFolders.StagedName(fileName));
    } catch (const std::exception& error) {
      // Nothing of ours reached the staging name: moving whatever file has that name there
      // would deliver an older file in place of this one.
      throw EUploadFailed(
          FTransport.StagingFailure(localFilename, FFolders.StagedPath(fileName), ExceptionText(error)));
    }
    if (beforeMove) beforeMove();
    MoveOrWithdraw(fileName);
  } catch (const EUploadFailed&) {
    throw;
  } catch (const std::exception& error) {
    throw EUploadFailed(FTransport.Protocol() + QStringLiteral(" ERROR Uploading: ") + ExceptionText(error));
  }
}

// Whether the final folder holds a file of that name. A server that will not tell (an SFTP
// server refusing stat) is left to its plain rename, which never replaces a file there.
bool TUploadDelivery::NamesakeInFinalFolder(const QString& fileName) {
  try {
    return FTransport.Exists(FFolders.FinalFolder(), fileName);
  } catch (const ERemoteRefusal&) {
    if (FFolders.StagesUploads()) throw;
    return false;
  }
}

// A file of that name in the upload folder is not ours to replace unless OverwriteUploads
// says so; the servers refuse or replace silently, so look first. A move that replaces
// anyway (FTP) within the upload folder keeps the server's rules, as a store there always
// had.
void TUploadDelivery::MoveIntoPlace(const QString& fileName) {
  const QString to = FFolders.FinalPath(fileName);
  if ((FFolders.StagesUploads() || !FTransport.MoveReplaces()) && NamesakeInFinalFolder(fileName)) {
    if (!FOverwriteUploads)
      throw Exception(QStringLiteral("The upload folder %1 on the server already holds a file named %2; it is not "
                                     "replaced because uploads may not overwrite files")
                          .arg(FFolders.FinalFolder(), fileName));
    FTransport.Remove(to);
  }
  FTransport.Move(FFolders.StagedPath(fileName), to);
}

// A staged copy in a temporary folder of our own may stay; a hidden one beside the final
// place may not.
void TUploadDelivery::MoveOrWithdraw(const QString& fileName) {
  try {
    MoveIntoPlace(fileName);
  } catch (...) {
    if (!FFolders.StagesUploads()) {
      try {
        FTransport.Remove(FFolders.StagedPath(fileName));
      } catch (const std::exception&) {
        // The move's own failure is the one to report.
      }
    }
    throw;
  }
}

bool TUploadDelivery::Staged(const QString& localFilename) {
  return FTransport.Exists(FFolders.WorkingFolder(), FFolders.StagedName(TUploadFolders::FileNameOf(localFilename)));
}

bool TUploadDelivery::Delivered(const QString& localFilename) {
  return FTransport.Exists(FFolders.FinalFolder(), TUploadFolders::FileNameOf(localFilename));
}
