/*
 * Builds a throwaway copy of the program's install layout inside a temporary folder and points
 * this process and the program's child runs at it. The constructor redirects QUAYHOST_DATA_DIR and
 * the per-user QSettings path into the folder, and the destructor puts the data-folder variable
 * back. The INI helpers open the folder's quayhost.ini afresh on each call, so every read sees the
 * latest write. The program must be copied in with CopyProgram before RunProgram, which starts it
 * with the environment built by ProgramEnvironment.
 */
#include "tests/support/TestProgramFolder.h"

#include "framework/uIniFile.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>

namespace TestSupport {

// The old value is captured in the initializer list, before the body overwrites the variable, so
// the destructor can restore it.
TProgramFolder::TProgramFolder() : FOldDataDir(qgetenv("QUAYHOST_DATA_DIR")) {
  EXPECT_TRUE(FDir.isValid());
  QDir().mkpath(PluginFolder());
  QDir().mkpath(DataFolder());
  qputenv("QUAYHOST_DATA_DIR", QFile::encodeName(DataFolder()));
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FDir.filePath(QStringLiteral("settings")));
}

TProgramFolder::~TProgramFolder() {
  // An empty saved value is treated as "was not set", so the variable is removed rather than set
  // to an empty string.
  if (FOldDataDir.isEmpty())
    qunsetenv("QUAYHOST_DATA_DIR");
  else
    qputenv("QUAYHOST_DATA_DIR", FOldDataDir);
}

void TProgramFolder::SetIni(const QString& section, const QString& key, const QString& value) const {
  TIniFile(IniFile()).WriteString(section, key, value);
}

QString TProgramFolder::Ini(const QString& section, const QString& key) const {
  // A key whose stored text is literally "<missing>" reads the same as an absent key; HasIni tells
  // the two apart.
  return TIniFile(IniFile()).ReadString(section, key, QStringLiteral("<missing>"));
}

bool TProgramFolder::HasIni(const QString& section, const QString& key) const {
  return TIniFile(IniFile()).ValueExists(section, key);
}

QString TProgramFolder::LogFile(const QString& tag, int number) const {
  // Arguments fill %1 to %3 in order, so tag "export" with number 3 gives
  // "<data>/log/quayhost.03.export.log"; numbers of three digits are not cut.
  return QStringLiteral("%1/log/quayhost.%2.%3.log").arg(DataFolder()).arg(number, 2, 10, QLatin1Char('0')).arg(tag);
}

QString TProgramFolder::ReadLog(const QString& tag, int number) const {
  return QString::fromUtf8(readFile(LogFile(tag, number)));
}

void TProgramFolder::AddModules(const QString& folder, const QStringList& modules) const {
  for (const QString& module : modules) {
    const QString file = module + QStringLiteral(".so");
    // QFile::copy does not overwrite, so adding a module already in plugins/ also fails the test.
    if (!QFile::copy(folder + QLatin1Char('/') + file, PluginFolder() + QLatin1Char('/') + file))
      ADD_FAILURE() << "module missing: " << qPrintable(folder + QLatin1Char('/') + file);
  }
}

void TProgramFolder::AddBrokenModule(const QString& name) const {
  writeFile(PluginFolder() + QLatin1Char('/') + name + QStringLiteral(".so"), "not a module\n");
}

void TProgramFolder::CopyProgram() const {
  // Removed first because QFile::copy refuses an existing target, which would make a second
  // CopyProgram fail.
  QFile::remove(ProgramFile());
  if (!QFile::copy(buildDir() + QStringLiteral("/quayhost"), ProgramFile())) ADD_FAILURE() << "build/quayhost missing";
}

QProcessEnvironment TProgramFolder::ProgramEnvironment() const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  environment.insert(QStringLiteral("QUAYHOST_DATA_DIR"), DataFolder());
  // Cleared before the conditional insert, so an offset inherited from the test process never
  // reaches the program and an offset of zero means no variable at all.
  environment.remove(QStringLiteral("QUAYHOST_CLOCK_OFFSET"));
  if (FClockOffset != 0) environment.insert(QStringLiteral("QUAYHOST_CLOCK_OFFSET"), QString::number(FClockOffset));
  return environment;
}

int TProgramFolder::RunProgram(const QStringList& arguments, QString* output, TProgramOutput what,
                               int timeoutMs) const {
  QProcess process;
  process.setProcessEnvironment(ProgramEnvironment());
  // With merged channels the program's error output is read back through readAllStandardOutput
  // below.
  process.setProcessChannelMode(what == poAllOutput ? QProcess::MergedChannels : QProcess::SeparateChannels);
  process.start(ProgramFile(), arguments);
  if (!process.waitForStarted(10000)) return -1;
  // On a timeout the process is killed and reaped before returning -1, and *output is left
  // untouched.
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished();
    return -1;
  }
  if (output) *output = QString::fromUtf8(process.readAllStandardOutput());
  // A crash reports -1 even when exitCode holds some value, so callers can tell it from any normal
  // exit code.
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

}  // namespace TestSupport
