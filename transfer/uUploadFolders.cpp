/*
 * Works out the remote paths of a delivery from the upload folder and the temporary folder:
 * whether uploads are staged in a folder of their own, the name and folder an upload is written
 * under, and the folder it ends in.
 */
#include "transfer/uUploadFolders.h"

#include <algorithm>

QString TUploadFolders::WithTrailingDelimiter(const QString& folder) {
  if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder;
  return folder + QLatin1Char('/');
}

QString TUploadFolders::Join(const QString& folder, const QString& name) {
  return WithTrailingDelimiter(folder) + name;
}

QString TUploadFolders::FileNameOf(const QString& path) {
  // lastIndexOf gives -1 when neither delimiter occurs, so mid(0) returns the whole path;
  // "C:\out/a.txt" gives max(6, 2) = 6 and so "a.txt".
  const auto slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(slash + 1);
}

QString TUploadFolders::WorkingFolder() const { return FTempUploadPath.isEmpty() ? FUploadPath : FTempUploadPath; }

bool TUploadFolders::StagesUploads() const {
  if (FUploadPath.isEmpty() || FTempUploadPath.isEmpty()) return false;
  // Both folders get a trailing "/" before the comparison, so "/in" and "/IN/" count as one folder
  // and nothing is staged apart.
  return WithTrailingDelimiter(FTempUploadPath).compare(WithTrailingDelimiter(FUploadPath), Qt::CaseInsensitive) != 0;
}

QString TUploadFolders::StagedName(const QString& fileName) const {
  // Without a folder of its own, "a.txt" is written as ".a.txt.part".
  return StagesUploads() ? fileName : QLatin1Char('.') + fileName + QStringLiteral(".part");
}

QString TUploadFolders::FinalFolder() const { return StagesUploads() ? FUploadPath : WorkingFolder(); }

QString TUploadFolders::KeptInTemporaryFolderNote() const {
  if (!KeepsFilesInTemporaryFolder()) return {};
  return QStringLiteral(
             "No upload folder is set (UploadPath is empty): the files stay in the temporary folder %1 on "
             "the server (TempUploadPath) and are not moved on")
      .arg(FTempUploadPath);
}
