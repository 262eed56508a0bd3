/*
 * Implements the host test helpers: a sandbox program folder holding copies of the test modules
 * from the build's tests/host-plugins, start options for its program, a wait that keeps the event
 * loop running, and a filter for lines of a text.
 */
#include "tests/host/HostTestSupport.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace HostTest {

TSandbox::TSandbox(const QStringList& modules) {
  AddModules(TestSupport::buildDir() + QStringLiteral("/tests/host-plugins"), modules);
}

TStartOptions TSandbox::Options(const QStringList& parameters) const {
  TStartOptions options;
  options.ProgramFile = ProgramFile();
  options.Parameters = parameters;
  return options;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  // The condition is checked before the time, so one that is already true returns true at once,
  // even with a timeout of zero.
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

QStringList LinesWith(const QString& text, const QString& needle) {
  QStringList found;
  for (const QString& line : text.split(QLatin1Char('\n')))
    if (line.contains(needle)) found << line;
  return found;
}

}  // namespace HostTest
