#include "host/uMainWindowLoop.h"

#include "framework/uPlatform.h"
#include "host/ufrmMain.h"

#include <QApplication>
#include <QTimer>

int RunMainWindow(TfrmQuayhostMain& window) {
  window.show();
  // Looked at from the event loop: a signal handler may only note the request. The timer
  // also fires inside a question's own loop, so an open question does not hold the exit.
  QTimer terminationWatch;
  QObject::connect(&terminationWatch, &QTimer::timeout, &window, [&window] {
    if (Platform::terminationRequested()) window.close();
  });
  terminationWatch.start(250);
  return QApplication::exec();
}
