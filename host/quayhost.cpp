// The program: answers --version and --status, refuses unusable options, runs the
// unattended runs, --help and --check without a window (on a QCoreApplication, no display
// needed), and only without parameters makes sure a display exists (offscreen when none)
// and opens the main window.
#include "framework/uExceptions.h"
#include "framework/uPlatform.h"
#include "host/uAppServices.h"
#include "host/uCommandLine.h"
#include "host/uHeadlessHost.h"
#include "host/uMainWindowLoop.h"
#include "host/uStatusReport.h"
#include "host/ufrmMain.h"

#include <spdlog/spdlog.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>

namespace {

void printText(const QString& text, std::FILE* stream = stdout) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
  std::fflush(stream);
}

// "--status": the run record and the refused runs as a table (or JSON); exit 1 unless
// every integration's last run finished and its last success is recent (also when
// nothing is recorded or the record cannot be read). While another instance holds the
// lock its runs show as RUNNING and count as the run before them; without the lock a
// RUNNING entry is a run that died. Reads a data folder it cannot write (a monitoring
// account in the service's group) and writes nothing.
int printStatus(const QString& programFile, bool json, bool all) {
  const QString baseName = QFileInfo(programFile).completeBaseName();
  const QString dataFolder = Platform::readableDataFolder(baseName);
  const QDateTime now = QDateTime::currentDateTime();
  const QStringList folders = all ? StatusReport::StoreFolders(dataFolder) : QStringList{dataFolder};
  std::vector<TFolderStatus> stores;
  int exitCode = ecSuccess;
  for (const QString& folder : folders) {
    stores.push_back(StatusReport::Read(folder, baseName, now));
    exitCode = std::max(exitCode, stores.back().ExitCode);
  }
  if (json) {
    QJsonArray array;
    for (const TFolderStatus& store : stores) array.append(StatusReport::Json(store, now));
    const QJsonObject document =
        all ? QJsonObject{{QStringLiteral("exitCode"), exitCode}, {QStringLiteral("stores"), array}}
            : array.first().toObject();
    printText(QString::fromUtf8(QJsonDocument(document).toJson()));
  } else if (all) {
    printText(StatusReport::AllText(stores, now));
  } else {
    const TFolderStatus& store = stores.front();
    printText(StatusReport::Text(store, now),
              store.Entries.empty() && !store.Problem.startsWith(QLatin1String("No run")) ? stderr : stdout);
  }
  return exitCode;
}

// "--check": loads the modules (no log, no lock, no run) and prints every check.
int runChecks(const TStartOptions& options) {
  THeadlessHost host(options);
  const TCheckOutcome outcome = host.Check();
  printText(outcome.Text);
  return outcome.Passed ? ecSuccess : ecRunFailed;
}

// "--help": the options the loaded modules offer, and the exit codes.
int printHelp(const TStartOptions& options, const QString& version) {
  THeadlessHost host(options);
  printText(CommandLineHelpText(QFileInfo(options.ProgramFile).fileName(), version, host.CommandLineHelp()));
  return ecSuccess;
}

// Everything but the window runs here, on a QCoreApplication: no display, no window
// system, no widget.
int runHeadless(const TCommandLine& commandLine, const TStartOptions& options, const QString& version) {
  const TCommandLineRequest request = commandLine.Request;
  if (request == TCommandLineRequest::clStatus)
    return printStatus(options.ProgramFile, commandLine.Json, commandLine.All);
  if (request == TCommandLineRequest::clCheck) return runChecks(options);
  if (request == TCommandLineRequest::clHelp) return printHelp(options, version);
  THeadlessHost host(options);
  return host.RunUnattended();
}

// Without a display (a session over SSH) the window falls back to Qt's offscreen platform
// when the usual one cannot start (also when DISPLAY names a dead server).
void prepareDisplay() {
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    // Qt wants a private runtime folder and complains on every start without one.
    const QString folder =
        QDir::tempPath() + QStringLiteral("/runtime-") + qEnvironmentVariable("USER", QStringLiteral("quayhost"));
    if (QDir().mkpath(folder) &&
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
      qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
  }
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
  const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  qputenv("QT_QPA_PLATFORM", noDisplay ? "offscreen" : "xcb;offscreen");
}

void nameApplication(const QString& version) {
  QCoreApplication::setApplicationName(QStringLiteral("Quayhost"));
  QCoreApplication::setOrganizationName(QStringLiteral("Quayhost"));
  QCoreApplication::setApplicationVersion(version);
}

// The window until it closes.
int runWindow() {
  TStartOptions options;
  options.ProgramFile = QCoreApplication::applicationFilePath();
  TfrmQuayhostMain window(options);
  return RunMainWindow(window);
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
  Platform::catchTerminationRequests();
  int exitCode = ecSuccess;
  // Any parameter means no window: only "quayhost" alone is the interactive program.
  if (request != TCommandLineRequest::clRun || !commandLine.Parameters.isEmpty()) {
    QCoreApplication application(argc, argv);
    nameApplication(version);
    TStartOptions options;
    options.ProgramFile = QCoreApplication::applicationFilePath();
    options.Parameters = commandLine.Parameters;
    options.DryRun = commandLine.DryRun;
    options.Since = commandLine.Since;
    exitCode = runHeadless(commandLine, options, version);
  } else {
    prepareDisplay();
    QApplication application(argc, argv);
    nameApplication(version);
    exitCode = runWindow();
  }
  // Every queued log line is written before the process ends.
  spdlog::shutdown();
  return exitCode;
}
