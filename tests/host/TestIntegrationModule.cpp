// A small integration module for the host tests only, built once per test name
// (QHTEST_NAME) so that two modules offer two integrations. Its worker processes the
// number of records its INI section asks for, with optional delays, warnings, error
// messages, an abort or an exception, and reports what it saw back into the INI file.
// Section "Test<Name>": Records, DelayMs, Warnings, Errors, Abort, AbortMessage, Throw,
// ThrowAt; written back: ErrorCountAtStart, LastProcessedSeen, ErrorCounts, ErrorCountAtEnd.
#include "framework/uHYModuleController.h"
#include "framework/uIniFile.h"
#include "framework/uIntegrationConfigPage.h"
#include "framework/uPluginBase.h"

#include <QLineEdit>
#include <QThread>
#include <QVBoxLayout>
#include <stdexcept>

#ifndef QHTEST_NAME
#error "QHTEST_NAME names the test integration"
#endif

namespace {

const QString kName = QStringLiteral(QHTEST_NAME);
// The INI section and the command-line name (Test plus kName) are the same string, so a test sets
// keys under the section named like the parameter it passes, such as -TestAlpha and [TestAlpha].
const QString kSection = QStringLiteral("Test") + kName;

// Alpha is an export ("Export Alphas"); Beta a tool shown by its caption ("Beta Tool").
constexpr bool kIsTool = QHTEST_TOOL;

// These defaults match the defaults StartIntegration passes to each INI read, so a missing key
// gives the same value either way.
struct TTestRunSettings {
  int Records = 10;
  int DelayMs = 0;
  int Warnings = 0;
  int Errors = 0;
  bool Abort = false;
  QString AbortMessage;
  bool Throw = false;
  // ThrowAt is a zero-based record index. A value the loop never reaches makes the worker throw
  // after the loop instead.
  int ThrowAt = 0;
};

class TTestWorker : public TCustomIntegrationThread {
public:
  // FSettings is a value member, so the worker keeps its own copy after StartIntegration's local
  // settings go out of scope.
  TTestWorker(TCustomIntegrationPlugin* plugin, const TTestRunSettings& settings)
      : TCustomIntegrationThread(plugin), FSettings(settings) {}

protected:
  // Calls on the plugin go through Synchronize, while log, error and debug messages are sent from
  // the worker thread directly.
  void Execute() override {
    TCustomIntegrationPlugin* plugin = IntegrationPlugin();
    // The maximum is reset before it is added to, so the progress total is this run's Records
    // alone.
    Synchronize([&] {
      plugin->ResetMaxProcessCount();
      plugin->AddMaxProcessCount(FSettings.Records);
      plugin->SendCurrStatusMessage(QStringLiteral("Processing %1 records").arg(FSettings.Records));
    });
    SendLogMessage(QStringLiteral("Processing %1 records").arg(FSettings.Records));
    for (int i = 0; i < FSettings.Records; ++i) {
      // Pause and termination are checked before each record. A stop request returns without
      // SetCompleted or SetAborted, after at most one more record and its delay.
      WaitWhilePaused();
      if (Terminated()) return;
      // With ThrowAt=2, records 0 and 1 are counted and the throw comes before the third.
      if (FSettings.Throw && i == FSettings.ThrowAt) throw std::runtime_error("test worker failure");
      Synchronize([plugin] { plugin->IncProcessCount(1); });
      if (FSettings.DelayMs > 0) QThread::msleep(static_cast<unsigned long>(FSettings.DelayMs));
    }
    // This catches a ThrowAt at or past Records, including Records=0. Such a run counts every
    // record and then throws.
    if (FSettings.Throw && FSettings.ThrowAt >= FSettings.Records) throw std::runtime_error("test worker failure");
    // Warnings and errors are numbered from 1; for example, Warnings=2 sends "Test warning 1" and
    // "Test warning 2".
    for (int i = 1; i <= FSettings.Warnings; ++i)
      Synchronize([plugin, i] { plugin->SendWarningMessage(QStringLiteral("Test warning %1").arg(i)); });
    for (int i = 1; i <= FSettings.Errors; ++i) SendErrorMessage(QStringLiteral("Test error %1").arg(i));
    SendDebugMessage(QStringLiteral("Test detail message"));
    // The abort comes after the messages, so an aborted run still reports its warnings and errors.
    // The return skips SetCompleted.
    if (FSettings.Abort) {
      SetAbortMsg(FSettings.AbortMessage);
      SetAborted(true);
      return;
    }
    SetCompleted(true);
  }

private:
  TTestRunSettings FSettings;
};

class TTestIntegration : public TCustomIntegrationPlugin {
protected:
  QString ItemName() const override { return QStringLiteral("Record"); }
  // For Alpha this gives "Alphas", which the tests find as "Export Alphas" in logs and status.
  QString ItemsName() const override { return kName + QStringLiteral("s"); }
  QString Caption() const override { return kName + QStringLiteral(" Tool"); }
  std::uint8_t EntityCode() const override { return 7; }
  QString CommandLineName() const override { return QStringLiteral("Test") + kName; }
  QString Description() const override { return QStringLiteral("Test integration ") + kName; }
  TIntegrationKind IntegrationKind() const override { return kIsTool ? ikTool : ikExport; }
  // Alpha offers a help file, Beta none (no help menu entry).
  QString HelpCaption() const override { return kIsTool ? QString() : kName + QStringLiteral(" Help"); }
  QString HelpFileName() const override { return kIsTool ? QString() : QStringLiteral("alpha-help.txt"); }

  // What the host hands over is written back before the settings are read. ErrorCounts is emptied
  // so that ErrorCountChanged appends only this run's changes.
  void StartIntegration() override {
    TIniFile ini(AppIniFilename());
    SetProcessName(kSection);
    ini.WriteInteger(kSection, QStringLiteral("ErrorCountAtStart"), ErrorCount());
    ini.WriteString(kSection, QStringLiteral("LastProcessedSeen"),
                    LastProcessed() == 0 ? QStringLiteral("0") : DateTime::ToHistoryText(LastProcessed()));
    ini.WriteString(kSection, QStringLiteral("ErrorCounts"), QString());
    TTestRunSettings settings;
    // The settings are read on each start, so a test can change the INI between runs of the same
    // program.
    settings.Records = ini.ReadInteger(kSection, QStringLiteral("Records"), 10);
    settings.DelayMs = ini.ReadInteger(kSection, QStringLiteral("DelayMs"), 0);
    settings.Warnings = ini.ReadInteger(kSection, QStringLiteral("Warnings"), 0);
    settings.Errors = ini.ReadInteger(kSection, QStringLiteral("Errors"), 0);
    settings.Abort = ini.ReadBool(kSection, QStringLiteral("Abort"), false);
    settings.AbortMessage = ini.ReadString(kSection, QStringLiteral("AbortMessage"), QString());
    settings.Throw = ini.ReadBool(kSection, QStringLiteral("Throw"), false);
    settings.ThrowAt = ini.ReadInteger(kSection, QStringLiteral("ThrowAt"), 0);
    StartIntegrationThread(std::make_unique<TTestWorker>(this, settings));
  }

  // Each new count is appended: a change to 1 and then to 2 leaves "1,2".
  void ErrorCountChanged(int newCount) override {
    TIniFile ini(AppIniFilename());
    QString counts = ini.ReadString(kSection, QStringLiteral("ErrorCounts"), QString());
    if (!counts.isEmpty()) counts += QLatin1Char(',');
    ini.WriteString(kSection, QStringLiteral("ErrorCounts"), counts + QString::number(newCount));
  }

  void IntegrationThreadTerminated(TCustomIntegrationThread* sender) override {
    // The base handler runs first, so the count written is the one after the base class has
    // handled the thread's end.
    TCustomIntegrationPlugin::IntegrationThreadTerminated(sender);
    TIniFile(AppIniFilename()).WriteInteger(kSection, QStringLiteral("ErrorCountAtEnd"), ErrorCount());
  }
};

// One text value of the section, edited in a line edit.
class TTestConfigPage : public TIntegrationConfigPage {
public:
  // FValue is parented to the page, so Qt deletes it with the page. Its object name, such as
  // edtTestAlphaValue, lets tests find it.
  TTestConfigPage() : FValue(new QLineEdit(this)) {
    FValue->setObjectName(QStringLiteral("edt") + kSection + QStringLiteral("Value"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FValue);
  }

protected:
  QString ConfigCaptionText() const override { return kName + QStringLiteral(" Settings"); }
  // The page loads and saves the Value key of the same section the worker reads.
  void DoLoad() override {
    FValue->setText(TIniFile(AppIniFilename()).ReadString(kSection, QStringLiteral("Value"), QString()));
  }
  void DoSave() override { TIniFile(AppIniFilename()).WriteString(kSection, QStringLiteral("Value"), FValue->text()); }

private:
  QLineEdit* FValue;
};

class TTestModuleController : public THYCrossPlatformModuleController {
public:
  TTestModuleController()
      : THYCrossPlatformModuleController(QStringLiteral("QhTest") + kName, 1, 2, QStringLiteral("Host test module")) {}

protected:
  // Both names are built from kName, so two builds of this file register distinct plugins.
  void RegisterFactories() override {
    RegisterPlugin<TTestIntegration>(kName + QStringLiteral(" Integration"), 1, 0, QStringLiteral("Test integration"));
    RegisterPlugin<TTestConfigPage>(kName + QStringLiteral(" Configuration"), 1, 0,
                                    QStringLiteral("Test settings page"));
  }
};

}  // namespace

HY_EXPORT_MODULE(TTestModuleController)
