// What "quayhost --check" asks of an export integration: its settings are read and
// validated, the database answers a trivial query and, with uploading on, the transfer
// server accepts the login and a probe file in its temporary and upload folders. Nothing
// is exported, nothing stays on the server and no watermark changes.
#pragma once

#include <QString>
#include <QStringList>

// One line per check: "OK" or "FAIL", a tab, the check's name, a tab, the detail or the
// reason. Never raises; passwords never appear.
QStringList CheckFileExport(const QString& appDataPath, const QString& iniFilename, const QString& fileExportSection,
                            const QString& displayName);
