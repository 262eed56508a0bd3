// The program without a window: start-up, the unattended run, the option list and the
// checks, and the close-down, in the order the log has always shown them.
#include "host/uHeadlessHost.h"

#include "host/uRunControl.h"
#include "host/uUnattendedRunner.h"

THeadlessHost::THeadlessHost(const TStartOptions& options)
    : FOptions(options), FServices(std::make_unique<TAppServices>(options.ProgramFile)) {
  // Unattended: runs may not wait for a person's answer (IHostRunMode), with or without
  // integrations named.
  FRunControl = std::make_unique<TRunControl>(*FServices, nullptr, true);
  FRunControl->SetRunOptions(options.RunOptions());
  FServices->LoadAppSettings();
}

THeadlessHost::~THeadlessHost() {
  FRunControl->StatusTimer().stop();
  FRunControl->StopAllIntegrationsAndWait();
  FRunControl->Clear();
  FServices->Registry().UnloadModules();
  FRunner.reset();
  FServices.reset();  // logs "Close down" and writes every queued line
}

void THeadlessHost::LoadModules() {
  // No hooks: nothing shows the plug-ins, and without a page hook no configuration
  // plug-in (a widget) is created at all.
  FServices->Registry().LoadModules(FServices->PluginPath(), static_cast<IProcessNotify*>(FRunControl.get()), {});
}

int THeadlessHost::RunUnattended() {
  FServices->StartLogger(true, {});
  FServices->LogStartup();
  if (FOptions.DryRun) TUnattendedRunner::AnnounceDryRun(*FServices);
  if (!FServices->AcquireInstanceLock()) {
    FServices->NoteRunFailed();
    return TUnattendedRunner::ExitCodeFor(FServices->RunFailed(), false);
  }
  LoadModules();
  FRunner = std::make_unique<TUnattendedRunner>(
      *FServices, *FRunControl, TUnattendedOptions{FOptions.Parameters, FOptions.DryRun, FOptions.RunOptions().Since});
  return FRunner->Run();
}

QStringList THeadlessHost::CommandLineHelp() {
  LoadModules();
  return FServices->Registry().CLHelp();
}

TCheckOutcome THeadlessHost::Check() {
  LoadModules();
  return RunIntegrationChecks(FServices->Registry().IntegrationPlugins(), FServices->AppDataPath(),
                              FServices->AppConfigFilename());
}
