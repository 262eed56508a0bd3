#include "export/uExportIntegrationCheck.h"

#include "export/uCustomFileExportIntegrationThread.h"
#include "export/uFileExportSettings.h"
#include "framework/uExceptions.h"
#include "framework/uPlatform.h"
#include "rpro9/uRPro9DBSettings.h"
#include "rpro9/uRPro9Query.h"
#include "rpro9/udmRPro9DBAccess.h"
#include "transfer/uFTPSettings.h"
#include "transfer/uFileTransportFactory.h"
#include "transfer/uTransferCheck.h"
#include "transfer/uUploadFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

namespace {

class TCheckReport {
public:
  void Ok(const QString& name, const QString& detail) { FLines << QStringLiteral("OK\t%1\t%2").arg(name, detail); }
  void Warn(const QString& name, const QString& detail) { FLines << QStringLiteral("WARN\t%1\t%2").arg(name, detail); }
  void Fail(const QString& name, const QString& reason) {
    FLines << QStringLiteral("FAIL\t%1\t%2").arg(name, QString(reason).replace(QLatin1Char('\n'), QLatin1Char(' ')));
  }
  // Runs one check; an exception becomes its failure. True when it passed.
  bool Run(const QString& name, const std::function<QString()>& check) {
    try {
      Ok(name, check());
      return true;
    } catch (const std::exception& error) {
      Fail(name, ExceptionText(error));
      return false;
    }
  }
  const QStringList& Lines() const { return FLines; }

private:
  QStringList FLines;
};

// Creates and removes a small file, as a run does with its export files.
QString CheckWritableFolder(const QString& folder) {
  if (!Platform::makePrivateFolder(folder))
    throw Exception(QStringLiteral("The folder %1 cannot be created").arg(folder));
  QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".quayhost-check-XXXXXX")));
  if (!probe.open() || probe.write("check\n") != 6 || !probe.flush())
    throw Exception(QStringLiteral("The folder %1 cannot be written: %2").arg(folder, probe.errorString()));
  return folder;
}

// The offset between the database's clock and this machine's. The watermark is the
// database's clock, so an offset loses nothing, but a large one usually means a clock
// or time zone set wrong on one of the two.
void CheckDatabaseClock(TCheckReport& report, const QString& appDataPath, const QString& iniFilename) {
  constexpr qint64 kWarnAboveSeconds = 5 * 60;
  const QString name = QStringLiteral("Database clock");
  try {
    TdmRPro9DBAccess database;
    database.SetAppDataPath(appDataPath);
    database.SetAppIniFilename(iniFilename);
    const TDateTime machine = DateTime::Now();
    const TDateTime db = database.DatabaseNow();
    const qint64 seconds = std::llround((db - machine) * 86400.0);
    const qint64 size = std::llabs(seconds);
    const QString offset = size < 1 ? QStringLiteral("the same as this machine's")
                                    : QStringLiteral("%1 s %2 this machine's (%3)")
                                          .arg(size)
                                          .arg(seconds > 0 ? QStringLiteral("ahead of") : QStringLiteral("behind"))
                                          .arg(DateTime::Format(QStringLiteral("yyyy-mm-dd hh:nn:ss"), db));
    if (size > kWarnAboveSeconds)
      report.Warn(name,
                  offset + QStringLiteral("; more than 5 minutes: check the clocks and time zones of both machines"));
    else
      report.Ok(name, offset);
  } catch (const std::exception& error) {
    report.Fail(name, ExceptionText(error));
  }
}

QString CheckDatabase(const QString& appDataPath, const QString& iniFilename) {
  TdmRPro9DBAccess database;
  database.SetAppDataPath(appDataPath);
  database.SetAppIniFilename(iniFilename);
  const TRPro9DBSettings& settings = *database.RPro9DBSettings();
  TdmRPro9DBAccess::DriverFromName(settings.Driver());  // an unknown driver is named before connecting
  // The test connection masks passwords in its reason; the query then runs on a new one.
  database.CheckConnection();
  database.Connect();
  TRPro9Query query(QStringLiteral("SELECT sbs_no FROM subsidiary_v WHERE sbs_no = :SbsNo"));
  query.SetConnection(&database);
  query.SetParamInteger(QStringLiteral("SbsNo"), settings.SBSNum());
  query.Open();
  const bool found = !query.Eof();
  query.Close();
  const QString where = settings.Driver().isEmpty() ? QStringLiteral("Oracle") : settings.Driver();
  if (!found)
    throw Exception(QStringLiteral("Connected (%1), but the subsidiary %2 is not in the database")
                        .arg(where)
                        .arg(settings.SBSNum()));
  return QStringLiteral("connected (%1), subsidiary %2 found").arg(where).arg(settings.SBSNum());
}

// Logs in and sends a probe file through the temporary folder into the upload folder,
// then removes it: both folders exist and can be written. A failure names its step.
// Where a proxy is set, it gets its own line before the server's: a proxy that refuses is
// not the server.
void CheckTransferServer(TCheckReport& report, const QString& serverName, const TFTPSettings& s,
                         const QString& appDataPath) {
  TTransferCheck check(s, appDataPath);  // an unknown server key is refused, never asked about
  std::optional<TTransferCheckStep> proxy;
  const bool passed = check.Run([&proxy](const TTransferCheckStep& step) {
    if (step.Name == QLatin1String("Proxy")) proxy = step;
  });
  if (proxy && !proxy->Ok) {
    report.Fail(proxy->Name, proxy->Detail);
    return;
  }
  if (proxy) report.Ok(proxy->Name, proxy->Detail);
  if (passed)
    report.Ok(serverName, check.Summary());
  else
    report.Fail(serverName, check.Summary());
}

}  // namespace

QStringList CheckFileExport(const QString& appDataPath, const QString& iniFilename, const QString& fileExportSection,
                            const QString& displayName) {
  TCheckReport report;
  report.Run(QStringLiteral("Data folder"), [&] { return CheckWritableFolder(appDataPath); });
  if (report.Run(QStringLiteral("Database"), [&] { return CheckDatabase(appDataPath, iniFilename); }))
    CheckDatabaseClock(report, appDataPath, iniFilename);

  TFileExportSettings fileSettings(fileExportSection);
  TFTPSettings ftpSettings;
  for (TBaseCustomConfigSettings* settings :
       std::initializer_list<TBaseCustomConfigSettings*>{&fileSettings, &ftpSettings}) {
    settings->SetAppDataPath(appDataPath);
    settings->SetConfigFilename(iniFilename);
  }
  const QString uploadName = displayName + QStringLiteral(" upload");
  if (!report.Run(QStringLiteral("Settings of ") + displayName, [&] {
        fileSettings.Load();
        ftpSettings.Load();
        return fileSettings.UploadAfter ? QStringLiteral("upload on") : QStringLiteral("upload off");
      }))
    return report.Lines();
  if (!fileSettings.UploadAfter) return report.Lines();
  const QString serverName =
      CreateFileTransport(FileTransportOptions(ftpSettings, appDataPath))->Protocol() + QStringLiteral(" server");
  if (report.Run(serverName + QStringLiteral(" settings"), [&] {
        CheckTransferSettings(ftpSettings);
        return QStringLiteral("%1:%2").arg(ftpSettings.HostName()).arg(ftpSettings.Port());
      }))
    CheckTransferServer(report, serverName, ftpSettings, appDataPath);
  const QString kept =
      TUploadFolders(ftpSettings.UploadPath(), ftpSettings.TempUploadPath()).KeptInTemporaryFolderNote();
  if (!kept.isEmpty()) report.Warn(serverName + QStringLiteral(" upload folder"), kept);
  return report.Lines();
}
