#include "host/uUnattendedRunner.h"

#include "framework/uPlatform.h"
#include "host/uAppServices.h"
#include "host/uCommandLine.h"
#include "host/uHostPrivate.h"
#include "host/uRunControl.h"

using namespace HostPrivate;

TUnattendedRunner::TUnattendedRunner(TAppServices& services, TRunControl& runControl, TUnattendedOptions options)
    : FServices(services), FRunControl(runControl), FOptions(std::move(options)) {}

void TUnattendedRunner::AnnounceDryRun(TAppServices& services) {
  services.LogMessage(QStringLiteral("DRY RUN: the files go to Exports/Preview; nothing is uploaded or archived "
                                     "and no last-export time moves"),
                      TLogLevel::llInfo, kMain);
}

int TUnattendedRunner::Run() {
  for (const QString& parameter : FOptions.Parameters) {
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
  for (std::size_t i = 0; i < words.size(); ++i) {
    const TCommandLineWord entry = words[i];
    if ((QStringLiteral("-") + entry.Word).compare(parameter, Qt::CaseInsensitive) != 0) continue;
    matched = true;
    if (FirstCLAction) {
      FServices.LogMessage(QStringLiteral("Running UNATTENDED"), TLogLevel::llInfo, kMain);
      FirstCLAction = false;
    }
    FRunControl.SelectIntegration(entry.Integration);
    const TIntegrationPluginRef current = FRunControl.CurrentIntegration();
    if (current) FRunControl.WaitUntilStopped(current);
  }
  if (!matched) {
    FUnknownParameter = true;
    FServices.LogMessage(QStringLiteral("Unknown command-line parameter: ") + parameter, TLogLevel::llWarning, kMain);
  }
  return matched;
}

int TUnattendedRunner::ExitCode() const { return ExitCodeFor(FServices.RunFailed(), FUnknownParameter); }

int TUnattendedRunner::ExitCodeFor(bool runFailed, bool unknownParameter) {
  if (runFailed) return ecRunFailed;
  if (unknownParameter) return ecUnknownParameter;
  return ecSuccess;
}
