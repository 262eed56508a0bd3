// The export tests' program folder: the real quayhost next to plugins/ with the real
// quayexport module, a demo store and its INI settings; and reading exported files back.
#pragma once

#include "tests/support/TestProgramFolder.h"

#include <QString>
#include <QStringList>
#include <vector>

struct TRPro9DemoOptions;
namespace TestSupport {
struct TServer;
}

// One exported file read back as records of fields (the delimited format with quotes).
using TRecords = std::vector<QStringList>;
TRecords ReadDelimited(const QByteArray& bytes, QChar separator = QLatin1Char('\t'), QChar quote = QLatin1Char('"'));

// The shared program folder with the real program and the real quayexport module.
class TExportSandbox : public TestSupport::TProgramFolder {
public:
  TExportSandbox();

  QString ExportFolder() const { return DataFolder() + QStringLiteral("/Exports"); }
  QString ArchiveFolder() const { return ExportFolder() + QStringLiteral("/Archive"); }

  // Writes a demo store to data/store.db and points "RetailPro9DB" at it.
  void UseSqliteStore(const TRPro9DemoOptions& options) const;
  QString StoreFile() const { return DataFolder() + QStringLiteral("/store.db"); }

  // Files of a folder matching a name pattern, sorted.
  static QStringList Files(const QString& folder, const QString& pattern);
};

// Lines of a program's output that contain needle.
QStringList LinesWith(const QString& text, const QString& needle);

// A folder pair on a test server, unique to this test process: the final folder and the
// temporary upload folder, created on disk (the servers run on this machine).
struct TRemoteFolders {
  QString Local;      // the server's folder on disk holding both
  QString FinalPath;  // as the client names it
  QString TempPath;
  QString LocalFinal() const { return Local + "/final"; }
  QString LocalTemp() const { return Local + "/tmp"; }
};
// owner: the account the folders are given to (the SFTP user), or null.
TRemoteFolders MakeRemoteFolders(const QString& serverHome, const QString& loginRelative, const char* owner);
// Points the sandbox's transfer settings at server:port and those folders, uploads on.
void UseFtp(const TExportSandbox& box, const TestSupport::TServer& server, int port, const TRemoteFolders& folders);
// A loopback port nothing listens on.
int ClosedPort();
// The SHA-256 fingerprints of the test SFTP server's host keys, comma-separated.
QString HostKeyFingerprints();
