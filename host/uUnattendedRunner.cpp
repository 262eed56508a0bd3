/*
 * Runs the integrations named by the command-line parameters through TRunControl, waiting for each
 * to stop before the next parameter is looked at. Before any run, Run records whether every module
 * loaded and checks --since against each named integration's watermark; a refusal ends the run
 * before anything starts. The exit code is derived from the services' run-failed flag, the
 * unknown-parameter flag and the since-refused flag, which are set along the way.
 */
#include "host/uUnattendedRunner.h"

#include "framework/uDateTime.h"
#include "framework/uExceptions.h"
#include "framework/uPlatform.h"
#include "host/uAppServices.h"
#include "host/uCommandLine.h"
#include "host/uHostPrivate.h"
#include "host/uRunControl.h"
#include "host/uRunRecord.h"

#include <QDateTime>

using namespace HostPrivate;

TUnattendedRunner::TUnattendedRunner(TAppServices& services, TRunControl& runControl, TUnattendedOptions options)
    : FServices(services), FRunControl(runControl), FOptions(std::move(options)) {}

void TUnattendedRunner::AnnounceDryRun(TAppServices& services) {
  services.LogMessage(QStringLiteral("DRY RUN: the files go to Exports/Preview; nothing is uploaded or archived "
                                     "and no last-export time moves"),
                      TLogLevel::llInfo, kMain);
}

// A module that did not load fails the run and is recorded, so monitoring does not go by
// the last good run of an integration that could not even be offered; the entry goes
// again once every module loads.
void TUnattendedRunner::RecordModuleLoad() {
  const QStringList& failures = FServices.Registry().LoadFailures();
  const QString fileName = RunRecord::FileName(FServices.AppDataPath());
  TRunRecordEntry entry;
  entry.Integration = QStringLiteral("Module loading");
  try {
    if (failures.isEmpty()) {
      // The entry is removed by the same key it would be stored under, so a clean load clears a
      // failure recorded by an earlier run.
      RunRecord::Remove(fileName, entry.Key());
      return;
    }
    // This makes ExitCode return ecRunFailed, unless --since is refused later.
    FServices.NoteRunFailed();
    entry.Started = entry.Ended = QDateTime::currentDateTime();
    entry.Status = QStringLiteral("ABORTED");
    entry.AbortReason = failures.join(QStringLiteral("; "));
    RunRecord::Store(fileName, entry);
  } catch (const Exception& error) {
    FServices.LogMessage(error.Message(), TLogLevel::llError, kMain);
  }
}

QString TUnattendedRunner::SinceRefusal() {
  // A Since of 0 or below means --since was not given, so nothing is checked.
  if (FOptions.Since <= 0) return QString();
  const auto& words = FServices.Registry().CommandLineWords();
  const auto& integrations = FServices.Registry().IntegrationPlugins();
  for (const QString& parameter : FOptions.Parameters)
    for (const TCommandLineWord& entry : words) {
      // This uses the same case-insensitive "-word" match as RunCommandLineParam, so exactly the
      // integrations that would run are checked.
      if ((QStringLiteral("-") + entry.Word).compare(parameter, Qt::CaseInsensitive) != 0) continue;
      if (entry.Integration < 0 || static_cast<std::size_t>(entry.Integration) >= integrations.size()) continue;
      const TIntegrationPluginRef& integration = integrations[static_cast<std::size_t>(entry.Integration)];
      const TIntf<IIntegrationWatermark> watermark =
          TIntf<INonVisualIntegrationPlugin>(integration.Get()).Query<IIntegrationWatermark>();
      // An integration without a watermark interface cannot be checked and does not block the
      // start.
      if (!watermark) continue;
      double stored = 0;
      bool read = false;
      try {
        integration.setAppDataPath(FServices.AppDataPath());
        integration.setAppIniFilename(FServices.AppConfigFilename());
        read = Succeeded(watermark->GetWatermark(&stored));
      } catch (const std::exception&) {
      }
      // A read that throws and a read that fails both refuse the whole run.
      if (!read)
        return QStringLiteral("--since: the last-export time of %1 cannot be read").arg(integration.displayName());
      // A stored value of 0 means the integration never exported, so any --since given is later
      // and refused, and the message shows "never". The first refusal returns at once, so later
      // parameters are not checked.
      if (FOptions.Since > stored)
        return QStringLiteral(
                   "--since %1 is later than the last export of %2 (%3): the records between the two "
                   "would never be sent. Give a date at or before it.")
            .arg(
                DateTime::Format(QStringLiteral("yyyy-mm-dd hh:nn:ss"), FOptions.Since), integration.displayName(),
                stored > 0 ? DateTime::Format(QStringLiteral("yyyy-mm-dd hh:nn:ss"), stored) : QStringLiteral("never"));
    }
  return QString();
}

int TUnattendedRunner::Run() {
  RecordModuleLoad();
  // The module-load record is already written at this point, so a refused run still leaves it
  // behind.
  if (const QString refusal = SinceRefusal(); !refusal.isEmpty()) {
    FServices.LogMessage(refusal + QStringLiteral(" Nothing was run."), TLogLevel::llError, kMain);
    FSinceRefused = true;
    return ExitCode();
  }
  for (const QString& parameter : FOptions.Parameters) {
    // This is checked only between parameters, so an integration already running is not
    // interrupted here.
    if (Platform::terminationRequested()) {
      // The remaining integrations are not started once the program is being ended.
      FServices.NoteRunFailed();
      break;
    }
    RunCommandLineParam(parameter);
  }
  if (FOptions.DryRun)
    FServices.LogMessage(QStringLiteral("DRY RUN ended: nothing was uploaded or archived and no last-export time "
                                        "moved"),
                         TLogLevel::llInfo, kMain);
  return ExitCode();
}

bool TUnattendedRunner::RunCommandLineParam(const QString& parameter) {
  bool matched = false;
  // By index: the list does not change during a run, and a word may be registered twice.
  const auto& words = FServices.Registry().CommandLineWords();
  // Every matching word is run, so a word registered for two integrations runs both, one after the
  // other.
  for (std::size_t i = 0; i < words.size(); ++i) {
    const TCommandLineWord entry = words[i];
    if ((QStringLiteral("-") + entry.Word).compare(parameter, Qt::CaseInsensitive) != 0) continue;
    matched = true;
    // The banner is logged only once, before the first matching run.
    if (FirstCLAction) {
      FServices.LogMessage(QStringLiteral("Running UNATTENDED"), TLogLevel::llInfo, kMain);
      FirstCLAction = false;
    }
    FRunControl.SelectIntegration(entry.Integration);
    const TIntegrationPluginRef current = FRunControl.CurrentIntegration();
    // Waiting here keeps the runs sequential. When selection leaves no current integration, the
    // loop goes on to the next word.
    if (current) FRunControl.WaitUntilStopped(current);
  }
  if (!matched) {
    // A parameter that matches nothing does not stop the parameters after it from running.
    FUnknownParameter = true;
    FServices.LogMessage(QStringLiteral("Unknown command-line parameter: ") + parameter, TLogLevel::llWarning, kMain);
  }
  return matched;
}

int TUnattendedRunner::ExitCode() const {
  // A refused --since yields ecUnknownParameter even when a module failed to load and
  // NoteRunFailed was already called.
  if (FSinceRefused) return ecUnknownParameter;
  return ExitCodeFor(FServices.RunFailed(), FUnknownParameter);
}

int TUnattendedRunner::ExitCodeFor(bool runFailed, bool unknownParameter) {
  // A failed run outranks an unknown parameter: ExitCodeFor(true, true) returns ecRunFailed.
  if (runFailed) return ecRunFailed;
  if (unknownParameter) return ecUnknownParameter;
  return ecSuccess;
}
