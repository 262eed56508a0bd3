// One file's way onto the server through a file transport: uploaded under its staging
// name, then moved to its final name, a namesake there replaced only when uploads may
// overwrite; and whether an earlier delivery is still staged or arrived.
#pragma once

#include "transfer/uUploadFolders.h"

#include <QString>
#include <functional>

class IFileTransport;

class TUploadDelivery {
public:
  // Uses Transport, which must be connected for every operation.
  TUploadDelivery(IFileTransport& transport, const TUploadFolders& folders, bool overwriteUploads)
      : FTransport(transport), FFolders(folders), FOverwriteUploads(overwriteUploads) {}

  const TUploadFolders& Folders() const { return FFolders; }

  // Checks the working folder, uploads the local file to its staging name, calls
  // BeforeMove (an exception from it stops the move) and moves the file to its final name.
  // A refused or failed move takes a hidden ".part" upload out of the upload folder again.
  // Throws EUploadFailed, its text the client's log line with the server's words.
  void Deliver(const QString& localFilename, const std::function<void()>& beforeMove = {});
  // Moves an uploaded file from its staging name to its final name. Throws the
  // transport's errors, and Exception when a namesake there may not be replaced.
  void MoveIntoPlace(const QString& fileName);
  // Whether the staged upload of this local file is still there. Throws the transport's
  // errors (under FTP also a listing with a line of unknown form).
  bool Staged(const QString& localFilename);
  // Whether the upload folder holds a file of this local file's name. As Staged.
  bool Delivered(const QString& localFilename);

private:
  void MoveOrWithdraw(const QString& fileName);
  bool NamesakeInFinalFolder(const QString& fileName);

  IFileTransport& FTransport;
  TUploadFolders FFolders;
  bool FOverwriteUploads;
};
