// Helpers of the host tests: a program folder whose plugins/ holds the test modules, and
// waiting while the event loop runs.
#pragma once

#include "host/ufrmMain.h"
#include "tests/support/TestProgramFolder.h"

#include <QProcess>
#include <QString>
#include <QStringList>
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

// The shared program folder with copies of the chosen test modules in plugins/.
class TSandbox : public TestSupport::TProgramFolder {
public:
  explicit TSandbox(const QStringList& modules = {kAlpha, kBeta});

  // Start options for this folder: a window, or the headless host running parameters.
  TStartOptions Options(const QStringList& parameters = {}) const;
};

// Lets the event loop run until done() or the time is up; returns done().
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 30000);

// Lines of a text that contain needle.
QStringList LinesWith(const QString& text, const QString& needle);

}  // namespace HostTest
