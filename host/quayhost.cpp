// The program: answers --help and --version, makes sure a display exists (offscreen when
// none), then creates the main window, which does the rest.
#include "host/uCommandLine.h"
#include "framework/uPlatform.h"
#include "host/ufrmMain.h"

#include <spdlog/spdlog.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

namespace {

void printText(const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
  std::fflush(stdout);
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
  const TCommandLineRequest request = ParseCommandLine(parameters);
  const QString version = TAppServices::ShortVersion(QStringLiteral(QUAYHOST_VERSION));
  if (request == TCommandLineRequest::clVersion) {
    printText(VersionText(version) + QLatin1Char('\n'));
    return ecSuccess;
  }

  prepareDisplay(request == TCommandLineRequest::clHelp);
  Platform::catchTerminationRequests();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quayhost"));
  QApplication::setOrganizationName(QStringLiteral("Quayhost"));
  QApplication::setApplicationVersion(version);

  int exitCode = ecSuccess;
  {
    TStartOptions options;
    options.ProgramFile = QCoreApplication::applicationFilePath();
    // Qt has taken its own options out of the list by now.
    options.Parameters = QCoreApplication::arguments().mid(1);
    options.ListOptionsOnly = request == TCommandLineRequest::clHelp;
    TfrmQuayhostMain window(options);
    if (options.ListOptionsOnly) {
      printText(CommandLineHelpText(QFileInfo(options.ProgramFile).fileName(), version, window.CLHelp()));
    } else if (window.TerminateRequested()) {
      exitCode = window.ExitCode();
    } else {
      window.show();
      // A termination request closes the window, which stops a run in order first.
      QTimer terminationWatch;
      QObject::connect(&terminationWatch, &QTimer::timeout, &window, [&window] {
        if (Platform::terminationRequested()) window.close();
      });
      terminationWatch.start(250);
      const int loopResult = application.exec();
      exitCode = window.TerminateRequested() ? window.ExitCode() : loopResult;
    }
  }
  // Every queued log line is written before the process ends.
  spdlog::shutdown();
  return exitCode;
}
