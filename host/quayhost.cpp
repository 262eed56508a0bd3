// The program: answers --help, --version, --status and --check, refuses unusable options,
// makes sure a display exists (offscreen when none), then creates the main window, which
// does the rest.
#include "host/uCommandLine.h"
#include "framework/uExceptions.h"
#include "framework/uPlatform.h"
#include "host/uAppServices.h"
#include "host/uIntegrationCheck.h"
#include "host/uMainWindowLoop.h"
#include "host/uRunControl.h"
#include "host/uRunRecord.h"
#include "host/ufrmMain.h"

#include <spdlog/spdlog.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

void printText(const QString& text, std::FILE* stream = stdout) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
  std::fflush(stream);
}

// "--status": the run record as a table; exit 1 unless every integration's last run
// finished (also when nothing is recorded or the record cannot be read). While another
// instance holds the lock its runs show as RUNNING and count as the run before them;
// without the lock a RUNNING entry is a run that died.
int printStatus(const QString& programFile) {
  const QString baseName = QFileInfo(programFile).completeBaseName();
  const QString dataFolder = Platform::applicationDataFolder(baseName);
  const QString fileName = RunRecord::FileName(dataFolder);
  try {
    const bool runInProgress = Platform::fileLockHeld(TAppServices::InstanceLockFileName(dataFolder, baseName));
    const std::vector<TRunRecordEntry> entries = RunRecord::AsSeenNow(RunRecord::Load(fileName), runInProgress);
    if (entries.empty()) {
      printText(QStringLiteral("No run recorded yet (%1)\n").arg(fileName));
      return ecRunFailed;
    }
    printText(RunRecord::StatusTable(entries));
    return RunRecord::StatusExitCode(entries);
  } catch (const Exception& error) {
    printText(error.Message() + QLatin1Char('\n'), stderr);
    return ecRunFailed;
  }
}

// "--check": loads the modules (no log, no lock, no run) and prints every check.
int runChecks(const QString& programFile) {
  TAppServices services(programFile);
  services.LoadAppSettings();
  TRunControl host(services, nullptr, true);
  services.Registry().LoadModules(services.PluginPath(), static_cast<IProcessNotify*>(&host), {});
  const TCheckOutcome outcome =
      RunIntegrationChecks(services.Registry().IntegrationPlugins(), services.AppDataPath(), services.AppConfigFilename());
  printText(outcome.Text);
  services.Registry().UnloadModules();
  return outcome.Passed ? ecSuccess : ecRunFailed;
}

// Scheduled runs have no display (cron, systemd timers, SSH): Qt's offscreen platform
// takes over when the usual one cannot start (also when DISPLAY names a dead server).
// Help needs no window at all.
void prepareDisplay(bool helpOnly) {
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    // Qt wants a private runtime folder and complains on every start without one.
    const QString folder = QDir::tempPath() + QStringLiteral("/runtime-") +
                           qEnvironmentVariable("USER", QStringLiteral("quayhost"));
    if (QDir().mkpath(folder) &&
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
      qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
  }
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
  const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  qputenv("QT_QPA_PLATFORM", helpOnly || noDisplay ? "offscreen" : "xcb;offscreen");
}

}  // namespace

int main(int argc, char** argv) {
  QStringList parameters;
  for (int i = 1; i < argc; ++i) parameters << QString::fromLocal8Bit(argv[i]);
  const TCommandLine commandLine = ParseCommandLine(parameters);
  const TCommandLineRequest request = commandLine.Request;
  const QString version = TAppServices::ShortVersion(QStringLiteral(QUAYHOST_VERSION));
  if (request == TCommandLineRequest::clVersion) {
    printText(VersionText(version) + QLatin1Char('\n'));
    return ecSuccess;
  }
  if (!commandLine.Error.isEmpty()) {
    // Nothing runs: a resend from a wrong date would send too much or too little.
    printText(commandLine.Error + QStringLiteral("\nNothing was run.\n"), stderr);
    return ecUnknownParameter;
  }

  Platform::makeNewFilesPrivate();
  prepareDisplay(request != TCommandLineRequest::clRun);
  Platform::catchTerminationRequests();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quayhost"));
  QApplication::setOrganizationName(QStringLiteral("Quayhost"));
  QApplication::setApplicationVersion(version);

  if (request == TCommandLineRequest::clStatus) return printStatus(QCoreApplication::applicationFilePath());
  if (request == TCommandLineRequest::clCheck) {
    const int checked = runChecks(QCoreApplication::applicationFilePath());
    spdlog::shutdown();
    return checked;
  }

  int exitCode = ecSuccess;
  {
    TStartOptions options;
    options.ProgramFile = QCoreApplication::applicationFilePath();
    // Qt has taken its own options out of the list by now.
    options.Parameters = ParseCommandLine(QCoreApplication::arguments().mid(1)).Parameters;
    options.ListOptionsOnly = request == TCommandLineRequest::clHelp;
    options.DryRun = commandLine.DryRun;
    options.Since = commandLine.Since;
    TfrmQuayhostMain window(options);
    if (options.ListOptionsOnly) {
      printText(CommandLineHelpText(QFileInfo(options.ProgramFile).fileName(), version, window.CLHelp()));
    } else if (window.TerminateRequested()) {
      exitCode = window.ExitCode();
    } else {
      exitCode = RunMainWindow(window);
    }
  }
  // Every queued log line is written before the process ends.
  spdlog::shutdown();
  return exitCode;
}
