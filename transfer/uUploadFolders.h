// The path rules of a delivery, shared by both protocols: how remote paths are joined, and
// where an upload is staged and where it ends (the temporary folder of its own, or a hidden
// ".<name>.part" beside its final place).
#pragma once

#include <QString>

class TUploadFolders {
public:
  TUploadFolders(const QString& uploadPath, const QString& tempUploadPath)
      : FUploadPath(uploadPath), FTempUploadPath(tempUploadPath) {}

  // Folder and name with one "/" between (the name alone when Folder is empty).
  static QString Join(const QString& folder, const QString& name);
  // Folder with a trailing "/" (empty stays empty).
  static QString WithTrailingDelimiter(const QString& folder);
  // The last part of a local or remote path ("/" or "\" before it).
  static QString FileNameOf(const QString& path);

  const QString& UploadPath() const { return FUploadPath; }
  const QString& TempUploadPath() const { return FTempUploadPath; }
  // Where uploads are written: the temporary folder, else the upload folder.
  QString WorkingFolder() const;
  // Uploads go through a temporary folder of their own when one is set apart from the
  // upload folder (folders that differ only in letter case count as the same).
  bool StagesUploads() const;
  // The name an upload is written under in the working folder: its own in a temporary
  // folder of its own, else ".<name>.part", so the receiver never reads a file that is
  // still arriving.
  QString StagedName(const QString& fileName) const;
  QString StagedPath(const QString& fileName) const { return Join(WorkingFolder(), StagedName(fileName)); }
  // Where a finished upload goes: the upload folder, or (with no temporary folder of its
  // own) the folder it was written to.
  QString FinalFolder() const;
  QString FinalPath(const QString& fileName) const { return Join(FinalFolder(), fileName); }
  // A temporary folder and no upload folder: the files end in the temporary folder, as
  // they always have there (a receiver may collect them from it), but nobody would guess.
  bool KeepsFilesInTemporaryFolder() const { return FUploadPath.isEmpty() && !FTempUploadPath.isEmpty(); }
  // The administrator's note on that; empty when the files reach an upload folder.
  QString KeptInTemporaryFolderNote() const;

private:
  QString FUploadPath;
  QString FTempUploadPath;
};
