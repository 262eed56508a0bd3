// Writing a whole small file so that readers see the old or the new content, never a
// half-written one, with the file mode set before the content appears (key files).
#pragma once

#include <QByteArray>
#include <QString>

namespace SecureFile {

// Writes Bytes to a temporary file beside Path with the given mode, flushes it and moves
// it over Path. Throws EKeyStorageError with the system's reason when that fails; Path is
// then unchanged.
void WriteReplacing(const QString& path, const QByteArray& bytes, int mode);

}  // namespace SecureFile
