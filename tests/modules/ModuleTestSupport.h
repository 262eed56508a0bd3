// Helpers of the configuration page tests: an application data folder with its INI file,
// the page driven through its contract, a demo store in SQLite, and a stand-in for the
// person who answers modal dialogs.
#pragma once

#include "framework/uIntegrationConfigPage.h"
#include "tests/support/TestProgramFolder.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>

class QComboBox;
class QFileDialog;

namespace ModuleTest {

// The shared program folder; its data folder holds "quayhost.ini".
class TDataFolder : public TestSupport::TProgramFolder {
public:
  // Points the "RetailPro9DB" section at a demo store in SQLite (written once per run).
  void UseDemoDatabase() const;
  // Points it at a database that cannot be reached.
  void UseMissingDatabase() const;
};

// The demo store's SQLite file, written on first use.
QString DemoDatabaseFile();

// The host's calls: paths, then Load; Save. Each throws EPluginCallFailed with the page's
// failure text, exactly as the host would see it.
void Load(TIntegrationConfigPage& page, const TDataFolder& folder);
void Save(TIntegrationConfigPage& page);
QString Caption(TIntegrationConfigPage& page);

QStringList Items(const QComboBox* list);

// Answers the modal dialogs that open while it lives: each new modal widget goes to the
// handler, which returns true when it dealt with it. Message boxes that the handler
// leaves alone are recorded (Texts) and closed with their default button.
class TDialogAnswerer {
public:
  using THandler = std::function<bool(QWidget* modal)>;
  explicit TDialogAnswerer(THandler handler = {});
  ~TDialogAnswerer();
  const QStringList& Texts() const { return FTexts; }
  const QStringList& Titles() const { return FTitles; }

private:
  void Poll();
  THandler FHandler;
  QTimer FTimer;
  QPointer<QWidget> FLastModal;
  QStringList FTexts;
  QStringList FTitles;
};

// Chooses path in an open file dialog and accepts it, trying again until it closes.
void AcceptFileDialog(QFileDialog* dialog, const QString& path);

// Lets the event loop run until done() or the time is up; returns done().
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000);

}  // namespace ModuleTest
