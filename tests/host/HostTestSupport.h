// Helpers of the host tests: a program folder with a plugins/ folder holding the test
// modules, its data folder, and waiting while the event loop runs.
#pragma once

#include "host/ufrmMain.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <ostream>

// Readable values in assertion messages.
inline void PrintTo(const QString& text, std::ostream* stream) { *stream << '"' << text.toStdString() << '"'; }

namespace HostTest {

// The test modules (tests/host-plugins in the build folder): Alpha is an export shown as
// "Export Alphas", Beta a tool shown as "Beta Tool".
inline const QString kAlpha = QStringLiteral("qhtest_alpha");
inline const QString kBeta = QStringLiteral("qhtest_beta");
inline const QString kAlphaName = QStringLiteral("Export Alphas");
inline const QString kBetaName = QStringLiteral("Beta Tool");

// A temporary program folder: <dir>/quayhost (the name the host takes its base name
// from), <dir>/plugins with copies of the chosen modules, and <dir>/data as the data
// folder (QUAYHOST_DATA_DIR is set for this process while the sandbox lives); per-user
// settings (the window's layout) go to <dir>/settings.
class TSandbox {
public:
  explicit TSandbox(const QStringList& modules = {kAlpha, kBeta});
  ~TSandbox();
  TSandbox(const TSandbox&) = delete;
  TSandbox& operator=(const TSandbox&) = delete;

  QString Folder() const { return FDir.path(); }
  QString ProgramFile() const { return FDir.filePath(QStringLiteral("quayhost")); }
  QString PluginFolder() const { return FDir.filePath(QStringLiteral("plugins")); }
  QString DataFolder() const { return FDir.filePath(QStringLiteral("data")); }
  QString IniFile() const { return DataFolder() + QStringLiteral("/quayhost.ini"); }
  QString LogFile(const QString& tag, int number = 0) const;
  QString ReadLog(const QString& tag, int number = 0) const;

  void SetIni(const QString& section, const QString& key, const QString& value) const;
  QString Ini(const QString& section, const QString& key) const;
  // A file with the module suffix that is no module.
  void AddBrokenModule(const QString& name) const;

  // Start options for a window in this folder.
  TStartOptions Options(const QStringList& parameters = {}) const;

  // The real program, copied next to plugins/ (the host finds its plug-ins beside the
  // program file it runs from, so a link would lead back to the build folder).
  void CopyProgram() const;
  // Runs the copied program without a display; returns its exit code (-1 on a crash or
  // timeout). Standard output goes to *output when given.
  int RunProgram(const QStringList& arguments, QString* output = nullptr, int timeoutMs = 60000) const;
  QProcessEnvironment ProgramEnvironment() const;

private:
  QTemporaryDir FDir;
  QByteArray FOldDataDir;
};

// Lets the event loop run until done() or the time is up; returns done().
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 30000);

// Lines of a text that contain needle.
QStringList LinesWith(const QString& text, const QString& needle);

}  // namespace HostTest
