#include "export/uExportIntegrationCheck.h"

#include "export/uCustomFileExportIntegrationThread.h"
#include "export/uFileExportSettings.h"
#include "framework/uPlatform.h"
#include "framework/uExceptions.h"
#include "rpro9/uRPro9DBSettings.h"
#include "rpro9/uRPro9Query.h"
#include "rpro9/udmRPro9DBAccess.h"
#include "transfer/uFTPSettings.h"
#include "transfer/uTransferCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <functional>

namespace {

QString ErrorText(const std::exception& error) {
  if (const auto* known = dynamic_cast<const Exception*>(&error)) return known->Message();
  return QString::fromUtf8(error.what());
}

class TCheckReport {
public:
  void Ok(const QString& name, const QString& detail) { FLines << QStringLiteral("OK\t%1\t%2").arg(name, detail); }
  void Fail(const QString& name, const QString& reason) {
    FLines << QStringLiteral("FAIL\t%1\t%2").arg(name, QString(reason).replace(QLatin1Char('\n'), QLatin1Char(' ')));
  }
  // Runs one check; an exception becomes its failure. True when it passed.
  bool Run(const QString& name, const std::function<QString()>& check) {
    try {
      Ok(name, check());
      return true;
    } catch (const std::exception& error) {
      Fail(name, ErrorText(error));
      return false;
    }
  }
  const QStringList& Lines() const { return FLines; }

private:
  QStringList FLines;
};

// Creates and removes a small file, as a run does with its export files.
QString CheckWritableFolder(const QString& folder) {
  if (!Platform::makePrivateFolder(folder)) throw Exception(QStringLiteral("The folder %1 cannot be created").arg(folder));
  QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".quayhost-check-XXXXXX")));
  if (!probe.open() || probe.write("check\n") != 6 || !probe.flush())
    throw Exception(QStringLiteral("The folder %1 cannot be written: %2").arg(folder, probe.errorString()));
  return folder;
}

QString CheckDatabase(const QString& appDataPath, const QString& iniFilename) {
  TdmRPro9DBAccess database;
  database.SetAppDataPath(appDataPath);
  database.SetAppIniFilename(iniFilename);
  const TRPro9DBSettings& settings = *database.RPro9DBSettings();
  TdmRPro9DBAccess::DriverFromName(settings.Driver());  // an unknown driver is named before connecting
  // The test connection masks passwords in its reason; the query then runs on a new one.
  QString reason;
  if (!database.TestConnect(reason)) throw Exception(reason);
  database.Connect();
  TRPro9Query query(QStringLiteral("SELECT sbs_no FROM subsidiary_v WHERE sbs_no = :SbsNo"));
  query.SetConnection(&database);
  query.SetParamInteger(QStringLiteral("SbsNo"), settings.SBSNum());
  query.Open();
  const bool found = !query.Eof();
  query.Close();
  const QString where = settings.Driver().isEmpty() ? QStringLiteral("Oracle") : settings.Driver();
  if (!found)
    throw Exception(QStringLiteral("Connected (%1), but the subsidiary %2 is not in the database").arg(where).arg(settings.SBSNum()));
  return QStringLiteral("connected (%1), subsidiary %2 found").arg(where).arg(settings.SBSNum());
}

// Logs in and sends a probe file through the temporary folder into the upload folder,
// then removes it: both folders exist and can be written. A failure names its step.
QString CheckTransferServer(const TFTPSettings& s, const QString& appDataPath) {
  TTransferCheck check(s, appDataPath);  // an unknown server key is refused, never asked about
  if (!check.Run({})) throw Exception(check.Summary());
  return check.Summary();
}

}  // namespace

QStringList CheckFileExport(const QString& appDataPath, const QString& iniFilename, const QString& fileExportSection,
                            const QString& displayName) {
  TCheckReport report;
  report.Run(QStringLiteral("Data folder"), [&] { return CheckWritableFolder(appDataPath); });
  report.Run(QStringLiteral("Database"), [&] { return CheckDatabase(appDataPath, iniFilename); });

  TFileExportSettings fileSettings(fileExportSection);
  TFTPSettings ftpSettings;
  for (TBaseCustomConfigSettings* settings : std::initializer_list<TBaseCustomConfigSettings*>{&fileSettings, &ftpSettings}) {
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
  const QString serverName = (ftpSettings.UseSFTP() ? QStringLiteral("SFTP server") : QStringLiteral("FTP server"));
  if (report.Run(serverName + QStringLiteral(" settings"), [&] {
        CheckTransferSettings(ftpSettings);
        return QStringLiteral("%1:%2").arg(ftpSettings.HostName()).arg(ftpSettings.Port());
      }))
    report.Run(serverName, [&] { return CheckTransferServer(ftpSettings, appDataPath); });
  return report.Lines();
}

HRESULT TFileExportIntegrationPlugin::CheckIntegration(char16_t** report) noexcept {
  if (!report) return E_POINTER;
  return Guard([&] {
    const QString name = IntegrationKindWord(IntegrationKind()) + QLatin1Char(' ') + ItemsName();
    *report = WideStringAlloc(
        CheckFileExport(AppDataPath(), AppIniFilename(), FileExportSection(), name).join(QLatin1Char('\n')));
  });
}

void* TFileExportIntegrationPlugin::FindInterface(const TGUID& iid) {
  if (iid == IIntegrationCheck::IID) return static_cast<IIntegrationCheck*>(this);
  return TCustomIntegrationPlugin::FindInterface(iid);
}
