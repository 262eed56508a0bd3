// The real main window run as the program runs it in window mode, with a person's first
// click done for it: starts the integration named on the command line once the window is
// up, and writes "question: <title>" on standard output when a question opens, so a test
// can act while it is on screen.
// Usage: quayhost_window_driver <program file in its folder> <integration display name>
#include "framework/uPlatform.h"
#include "host/uAppServices.h"
#include "host/uMainWindowLoop.h"
#include "host/ufrmMain.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quayhost_window_driver <program file> <integration>\n");
    return 2;
  }
  Platform::catchTerminationRequests();
  QApplication application(argc, argv);
  TStartOptions options;
  options.ProgramFile = QString::fromLocal8Bit(argv[1]);
  const QString integration = QString::fromLocal8Bit(argv[2]);
  TfrmQuayhostMain window(options);

  QTimer click;
  QObject::connect(&click, &QTimer::timeout, &window, [&] {
    if (!window.StartedUp()) return;
    click.stop();
    const auto& plugins = window.IntegrationPlugins();
    for (std::size_t i = 0; i < plugins.size(); ++i)
      if (plugins[i].displayName() == integration)
        if (auto* action = window.findChild<QAction*>(QStringLiteral("actIntegration%1").arg(i))) action->trigger();
  });
  click.start(50);
  QTimer questions;
  QWidget* reported = nullptr;
  QObject::connect(&questions, &QTimer::timeout, &window, [&reported] {
    QWidget* question = QApplication::activeModalWidget();
    if (!question || question == reported) return;
    reported = question;
    std::printf("question: %s\n", qPrintable(question->windowTitle()));
    std::fflush(stdout);
  });
  questions.start(50);
  return RunMainWindow(window);
}
