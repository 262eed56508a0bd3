// The one sandbox of the tests: a temporary program folder with the program's layout
// (<dir>/quayhost, <dir>/plugins, <dir>/data holding quayhost.ini), its INI file, its
// logs, and the real program run headless from it the way a scheduler runs it.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace TestSupport {

// What RunProgram hands back.
enum TProgramOutput { poStandardOutput, poAllOutput };

class TProgramFolder {
public:
  // While the folder lives, its data folder is this process's (QUAYHOST_DATA_DIR) and
  // per-user settings (the window's layout) go to <dir>/settings, never to the real
  // user's.
  TProgramFolder();
  ~TProgramFolder();
  TProgramFolder(const TProgramFolder&) = delete;
  TProgramFolder& operator=(const TProgramFolder&) = delete;

  QString Folder() const { return FDir.path(); }
  QString ProgramFile() const { return FDir.filePath(QStringLiteral("quayhost")); }
  QString PluginFolder() const { return FDir.filePath(QStringLiteral("plugins")); }
  QString DataFolder() const { return FDir.filePath(QStringLiteral("data")); }
  QString DataFile(const QString& name) const { return DataFolder() + QLatin1Char('/') + name; }
  QString IniFile() const { return DataFile(QStringLiteral("quayhost.ini")); }

  void SetIni(const QString& section, const QString& key, const QString& value) const;
  // The stored text, or "<missing>" when the key is not there.
  QString Ini(const QString& section, const QString& key) const;
  bool HasIni(const QString& section, const QString& key) const;

  // "<data>/log/quayhost.<number, two digits>.<tag>.log" and its text.
  QString LogFile(const QString& tag, int number = 0) const;
  QString ReadLog(const QString& tag, int number = 0) const;

  // Copies modules (base names) from folder into plugins/; a missing one fails the test.
  void AddModules(const QString& folder, const QStringList& modules) const;
  // A file with the module suffix that is no module.
  void AddBrokenModule(const QString& name) const;

  // The real program, copied next to plugins/ (the host finds its plug-ins beside the
  // program file it runs from, so a link would lead back to the build folder).
  void CopyProgram() const;
  // The runs that follow see the program's clock this many seconds ahead of the real one
  // (a new export file time stamp without waiting a second).
  void SetClockOffset(int seconds) { FClockOffset = seconds; }
  // As under cron or SSH: no display, no platform chosen, this data folder, the clock set.
  QProcessEnvironment ProgramEnvironment() const;
  // Runs the copied program; returns its exit code (-1 on a crash or timeout). The
  // chosen output goes to *output when given.
  int RunProgram(const QStringList& arguments, QString* output = nullptr, TProgramOutput what = poStandardOutput,
                 int timeoutMs = 120000) const;

private:
  QTemporaryDir FDir;
  QByteArray FOldDataDir;
  int FClockOffset = 0;
};

}  // namespace TestSupport
