#include "tests/host/HostTestSupport.h"

#include "tests/support/TestSupport.h"
#include "framework/uIniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QThread>

namespace HostTest {

TSandbox::TSandbox(const QStringList& modules) : FOldDataDir(qgetenv("QUAYHOST_DATA_DIR")) {
  QDir().mkpath(PluginFolder());
  QDir().mkpath(DataFolder());
  const QString source = TestSupport::buildDir() + QStringLiteral("/tests/host-plugins/");
  for (const QString& module : modules) {
    const QString file = module + QStringLiteral(".so");
    if (!QFile::copy(source + file, PluginFolder() + QLatin1Char('/') + file))
      ADD_FAILURE() << "test module missing: " << qPrintable(source + file);
  }
  qputenv("QUAYHOST_DATA_DIR", QFile::encodeName(DataFolder()));
  // The window keeps its layout per user: never in the real user's settings.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FDir.filePath(QStringLiteral("settings")));
}

TSandbox::~TSandbox() {
  if (FOldDataDir.isEmpty())
    qunsetenv("QUAYHOST_DATA_DIR");
  else
    qputenv("QUAYHOST_DATA_DIR", FOldDataDir);
}

QString TSandbox::LogFile(const QString& tag, int number) const {
  return QStringLiteral("%1/log/quayhost.%2.%3.log").arg(DataFolder()).arg(number, 2, 10, QLatin1Char('0')).arg(tag);
}

QString TSandbox::ReadLog(const QString& tag, int number) const {
  return QString::fromUtf8(TestSupport::readFile(LogFile(tag, number)));
}

void TSandbox::SetIni(const QString& section, const QString& key, const QString& value) const {
  TIniFile(IniFile()).WriteString(section, key, value);
}

QString TSandbox::Ini(const QString& section, const QString& key) const {
  return TIniFile(IniFile()).ReadString(section, key, QStringLiteral("<missing>"));
}

void TSandbox::AddBrokenModule(const QString& name) const {
  TestSupport::writeFile(PluginFolder() + QLatin1Char('/') + name + QStringLiteral(".so"), "not a module\n");
}

TStartOptions TSandbox::Options(const QStringList& parameters) const {
  TStartOptions options;
  options.ProgramFile = ProgramFile();
  options.Parameters = parameters;
  return options;
}

void TSandbox::CopyProgram() const {
  QFile::remove(ProgramFile());
  if (!QFile::copy(TestSupport::buildDir() + QStringLiteral("/quayhost"), ProgramFile()))
    ADD_FAILURE() << "build/quayhost missing";
}

QProcessEnvironment TSandbox::ProgramEnvironment() const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // As under cron or SSH: no display, and no platform chosen for the program.
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  environment.insert(QStringLiteral("QUAYHOST_DATA_DIR"), DataFolder());
  return environment;
}

int TSandbox::RunProgram(const QStringList& arguments, QString* output, int timeoutMs) const {
  QProcess process;
  process.setProcessEnvironment(ProgramEnvironment());
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start(ProgramFile(), arguments);
  if (!process.waitForStarted(10000)) return -1;
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished();
    return -1;
  }
  if (output) *output = QString::fromUtf8(process.readAllStandardOutput());
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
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
