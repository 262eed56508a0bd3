// The program without a window: start-up, the unattended run, the option list and the
// checks, and the close-down, in the order the log has always shown them.
#include "host/uHeadlessHost.h"

#include "framework/uExceptions.h"
#include "framework/uPlatform.h"
#include "framework/uSafeText.h"
#include "host/uCommandLine.h"
#include "host/uHostPrivate.h"
#include "host/uMonitoringSettings.h"
#include "host/uRunControl.h"
#include "host/uRunPing.h"
#include "host/uRunRecord.h"
#include "host/uUnattendedRunner.h"

#include <QDateTime>

using namespace HostPrivate;

namespace {
const QString kRefusedReason = QStringLiteral("Refused: another process holds the data folder");
// A reason can quote a server's long answer; a ping carries its start.
constexpr qsizetype kPingReasonLength = 300;
}  // namespace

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
  QString problem;
  const TMonitoringSettings monitoring = TMonitoringSettings::Load(FServices->AppConfigFilename(), &problem);
  if (!problem.isEmpty()) FServices->LogMessage(problem, TLogLevel::llWarning, kMain);
  // A dry run is no scheduled run: its outcome must not tell the check that one ran.
  TRunPing ping(FOptions.DryRun ? QString() : monitoring.PingUrl, monitoring.PingTimeoutSeconds);
  if (FOptions.DryRun) TUnattendedRunner::AnnounceDryRun(*FServices);
  if (!FServices->AcquireInstanceLock()) {
    FServices->NoteRunFailed();
    const int exitCode = TUnattendedRunner::ExitCodeFor(FServices->RunFailed(), false);
    const QString summary = RecordRefusal();
    LogPingProblem(QStringLiteral("fail"), ping.Fail(exitCode, summary));
    return exitCode;
  }
  LogPingProblem(QStringLiteral("start"), ping.Start());
  LoadModules();
  if (!FOptions.DryRun) ForgetRefusalsOfUnknownParameters();
  FRunner = std::make_unique<TUnattendedRunner>(
      *FServices, *FRunControl, TUnattendedOptions{FOptions.Parameters, FOptions.DryRun, FOptions.RunOptions().Since});
  const int exitCode = FRunner->Run();
  if (ping.Enabled()) {
    const QString summary = RunSummary();
    LogPingProblem(exitCode == ecSuccess ? QStringLiteral("success") : QStringLiteral("fail"),
                   exitCode == ecSuccess ? ping.Success(summary) : ping.Fail(exitCode, summary));
  }
  return exitCode;
}

QStringList THeadlessHost::NamedIntegrations() const {
  QStringList names;
  const auto& integrations = FServices->Registry().IntegrationPlugins();
  for (const QString& parameter : FOptions.Parameters)
    for (const TCommandLineWord& entry : FServices->Registry().CommandLineWords()) {
      if ((QStringLiteral("-") + entry.Word).compare(parameter, Qt::CaseInsensitive) != 0) continue;
      if (entry.Integration < 0 || static_cast<std::size_t>(entry.Integration) >= integrations.size()) continue;
      const QString name = integrations[static_cast<std::size_t>(entry.Integration)].displayName();
      if (!names.contains(name)) names << name;
    }
  return names;
}

QString THeadlessHost::RecordRefusal() {
  // No module is loaded while another process holds the data folder, so the refusal is
  // named by the parameter; the holder's files stay untouched (the refusal has a file and
  // a lock of its own).
  QStringList summary;
  const QString refusedFile = RunRecord::RefusedFileName(FServices->AppDataPath());
  for (const QString& parameter : FOptions.Parameters) {
    summary << QStringLiteral("%1: REFUSED").arg(parameter);
    if (FOptions.DryRun) continue;  // dry runs never count
    TRunRecordEntry entry;
    entry.Integration = parameter;
    entry.Started = entry.Ended = QDateTime::currentDateTime();
    entry.Status = QStringLiteral("REFUSED");
    entry.AbortReason = kRefusedReason;
    try {
      RunRecord::StoreRefused(refusedFile, entry);
    } catch (const Exception& error) {
      FServices->LogMessage(error.Message(), TLogLevel::llError, kMain);
    }
  }
  if (!FOptions.DryRun) FServices->PublishRunMetrics();
  summary << QStringLiteral("Reason: ") + kRefusedReason;
  return summary.join(QLatin1Char('\n'));
}

void THeadlessHost::ForgetRefusalsOfUnknownParameters() {
  const TModuleRegistry& registry = FServices->Registry();
  // Only with every module loaded may an unknown word be told from a module that is missing.
  if (!registry.LoadFailures().isEmpty()) return;
  QStringList known;
  for (const TIntegrationPluginRef& integration : registry.IntegrationPlugins()) known << integration.displayName();
  for (const TCommandLineWord& entry : registry.CommandLineWords()) known << QLatin1Char('-') + entry.Word;
  try {
    RunRecord::RemoveRefused(RunRecord::RefusedFileName(FServices->AppDataPath()),
                             [&known](const QString& key) { return !known.contains(key, Qt::CaseInsensitive); });
  } catch (const Exception& error) {
    FServices->LogMessage(error.Message(), TLogLevel::llError, kMain);
  }
}

QString THeadlessHost::RunSummary() const {
  std::vector<TRunRecordEntry> entries;
  try {
    entries = RunRecord::Load(RunRecord::FileName(FServices->AppDataPath()));
  } catch (const Exception&) {
    return QStringLiteral("The run record cannot be read");
  }
  QStringList wanted = NamedIntegrations();
  wanted << QStringLiteral("Module loading");
  QStringList lines;
  for (const TRunRecordEntry& e : entries) {
    if (e.DryRun || !wanted.contains(e.Integration)) continue;
    lines << QStringLiteral("%1: %2, %3 records exported, %4 files written, %5 delivered")
                 .arg(e.Integration, e.Status)
                 .arg(e.RecordsExported)
                 .arg(e.FilesWritten)
                 .arg(e.FilesDelivered);
    // The reason, never a log line: reasons are written for the administrator and carry
    // no password; a long one is cut.
    if (!e.AbortReason.isEmpty())
      lines << QStringLiteral("Reason: ") + SafeText::EscapeControlCharacters(e.AbortReason).left(kPingReasonLength);
  }
  return lines.join(QLatin1Char('\n'));
}

void THeadlessHost::LogPingProblem(const QString& ping, const QString& problem) {
  if (problem.isEmpty()) return;
  // Never the URL: it is the check's secret.
  FServices->LogMessage(
      QStringLiteral("The monitoring ping (%1) was not delivered: %2. The run is not affected.").arg(ping, problem),
      TLogLevel::llWarning, kMain);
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
