/*
 * Replaces a file in one step. The bytes go to a uniquely named temporary file beside the target
 * and are synced to disk. A rename then puts them in place, so the target holds the old or the new
 * content.
 */
#include "transfer/uSecureFile.h"

#include "framework/uPlatform.h"
#include "transfer/uTransferErrors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

namespace SecureFile {

namespace {
[[noreturn]] void Fail(const QString& path, int error) {
  throw EKeyStorageError(
      QStringLiteral("Could not write the file %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
}
}  // namespace

void WriteReplacing(const QString& path, const QByteArray& bytes, int mode) {
  const QString temporary =
      path + QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
  const QByteArray temporaryName = QFile::encodeName(temporary);
  // O_EXCL refuses an existing file, so a name collision fails instead of writing into another
  // file.
  const int descriptor = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (descriptor < 0) Fail(path, errno);
  qsizetype written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(descriptor, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
    // Partial writes continue from where they stopped, and an interrupted call is retried.
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      const int error = errno;
      ::close(descriptor);
      ::unlink(temporaryName.constData());
      Fail(path, error);
    }
    written += count;
  }
  // The mode asked for, whatever the process's umask took away or left.
  ::fchmod(descriptor, static_cast<mode_t>(mode));
  // Synced before the rename, so the new name never shows content not yet on disk.
  Platform::syncFile(descriptor);
  ::close(descriptor);
  if (::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
    const int error = errno;
    ::unlink(temporaryName.constData());
    Fail(path, error);
  }
}

}  // namespace SecureFile
