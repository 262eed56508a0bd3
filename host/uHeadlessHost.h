// The program without a window: the unattended runs, "--help" and "--check" on the
// program's services, the module registry, run control and the unattended runner alone.
// It creates no widget and needs no display (a QCoreApplication is enough): plug-ins are
// loaded without their configuration pages, which only the window asks for.
#pragma once

#include "host/uAppServices.h"
#include "host/uIntegrationCheck.h"

#include <QStringList>
#include <memory>

class TRunControl;
class TUnattendedRunner;

class THeadlessHost {
public:
  // Fixes the paths and reads the host's own settings; nothing is logged yet. An
  // unattended run takes the integrations, --dry-run and --since from options.
  explicit THeadlessHost(const TStartOptions& options);
  // Stops a running integration and waits for it, unloads the modules, logs "Close down"
  // when the logger ran, and writes every queued log line.
  ~THeadlessHost();
  THeadlessHost(const THeadlessHost&) = delete;
  THeadlessHost& operator=(const THeadlessHost&) = delete;

  // The unattended run: the start-up lines, the data folder's lock (held to the end),
  // the modules, then every integration named in the options, in order. Returns the
  // program's exit code (TExitCode); a lock held by another instance ends it at once
  // with ecRunFailed and records the refusal of each named integration. Real runs ping
  // the monitoring URL when there is one (start, then success or failure with the exit
  // code and a summary); a ping that fails is logged and changes nothing.
  int RunUnattended();
  // "--help": loads the modules (no log, no lock, no run) and returns the lines of the
  // unattended help, one option and its description after the other.
  QStringList CommandLineHelp();
  // "--check": loads the modules (no log, no lock, no run) and runs every check.
  TCheckOutcome Check();

  TAppServices& Services() { return *FServices; }

private:
  void LoadModules();
  // The display names of the integrations the parameters name (modules loaded).
  QStringList NamedIntegrations() const;
  // Records the refusal of every integration parameter and returns the ping's summary.
  QString RecordRefusal();
  // Takes out refusals of parameters that name no integration (a mistyped unit corrected
  // since): no run of theirs will ever start to clear them.
  void ForgetRefusalsOfUnknownParameters();
  // Each named integration's last run as the record holds it: outcome, figures, reason.
  QString RunSummary() const;
  void LogPingProblem(const QString& ping, const QString& problem);

  TStartOptions FOptions;
  std::unique_ptr<TAppServices> FServices;
  std::unique_ptr<TRunControl> FRunControl;  // answers the plug-ins' queries while modules are loaded
  std::unique_ptr<TUnattendedRunner> FRunner;
};
