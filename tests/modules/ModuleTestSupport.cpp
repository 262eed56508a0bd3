/*
 * Helpers that drive configuration pages as the host does, through a TConfigurationPluginRef
 * wrapped around the page's IIntegrationConfiguration interface. They also point the INI database
 * section at a generated SQLite store or at an unreachable path. Load sets the data path, then the
 * INI name, then calls load(); Save and Caption follow it. TDialogAnswerer polls on a timer for
 * the active modal widget while an event loop runs, passes each new one to a handler, and
 * otherwise records and closes message boxes. AcceptFileDialog fills in and accepts a file dialog,
 * and WaitFor pumps events until a condition holds.
 */
#include "tests/modules/ModuleTestSupport.h"

#include "framework/uExceptions.h"
#include "framework/uPluginIntf.h"
#include "rpro9/demo/uRPro9DemoStore.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>

namespace ModuleTest {

namespace {

const QString kDatabaseSection = QStringLiteral("RetailPro9DB");

// Each helper builds a fresh reference to the page through its interface.
TConfigurationPluginRef Ref(TIntegrationConfigPage& page) {
  return TConfigurationPluginRef(TIntf<IIntegrationConfiguration>(static_cast<IIntegrationConfiguration*>(&page)));
}

}  // namespace

void TDataFolder::UseDemoDatabase() const {
  SetIni(kDatabaseSection, QStringLiteral("Driver"), QStringLiteral("SQLite"));
  SetIni(kDatabaseSection, QStringLiteral("Database"), DemoDatabaseFile());
}

void TDataFolder::UseMissingDatabase() const {
  SetIni(kDatabaseSection, QStringLiteral("Driver"), QStringLiteral("SQLite"));
  // The parent folder does not exist, so SQLite can neither open nor create this file.
  SetIni(kDatabaseSection, QStringLiteral("Database"), DataFile(QStringLiteral("no-such-folder/store.sqlite")));
}

QString DemoDatabaseFile() {
  // Function statics keep one file per process. file is set only after the write succeeds, so a
  // throwing write leaves it empty and the next call tries again.
  static QTemporaryDir folder;
  static QString file;
  if (file.isEmpty()) {
    TRPro9DemoOptions options;
    // The demo store is written with no customers or receipts.
    options.Customers = 0;
    options.Receipts = 0;
    const QString path = folder.filePath(QStringLiteral("demo.sqlite"));
    TRPro9DemoStore(options).WriteSqliteFile(path);
    file = path;
  }
  return file;
}

void Load(TIntegrationConfigPage& page, const TDataFolder& folder) {
  const TConfigurationPluginRef ref = Ref(page);
  // Both paths must be set before load(); a load without the INI file name fails.
  ref.setAppDataPath(folder.DataFolder());
  ref.setAppIniFilename(folder.IniFile());
  ref.load();
}

void Save(TIntegrationConfigPage& page) { Ref(page).save(); }

QString Caption(TIntegrationConfigPage& page) { return Ref(page).configCaption(); }

QStringList Items(const QComboBox* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
  return items;
}

TDialogAnswerer::TDialogAnswerer(THandler handler) : FHandler(std::move(handler)) {
  QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
  // The timer fires every 10 ms, but only while an event loop runs, such as a modal dialog's own
  // loop or WaitFor.
  FTimer.start(10);
}

TDialogAnswerer::~TDialogAnswerer() { FTimer.stop(); }

void TDialogAnswerer::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  // FLastModal keeps one widget from being answered twice. Being a QPointer, it clears when that
  // widget is destroyed.
  if (!modal || modal == FLastModal) return;
  // A dialog may take a moment to be shown; answer it once it is.
  if (!modal->isVisible()) return;
  FLastModal = modal;
  // The handler gets the first chance; returning true means the widget is dealt with.
  if (FHandler && FHandler(modal)) return;
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    FTexts << box->text();
    FTitles << box->windowTitle();
    // The default button is clicked, otherwise the first button, otherwise the box is rejected.
    // Modal widgets that are not message boxes are left open.
    QAbstractButton* button = box->defaultButton();
    if (!button) button = box->buttons().value(0);
    if (button)
      button->click();
    else
      box->reject();
  }
}

void AcceptFileDialog(QFileDialog* dialog, const QString& path) {
  if (!dialog || !dialog->isVisible()) return;
  // Typed as a person would: the dialog takes a full path from its name box at once,
  // while a selection waits until it has listed the folder on its own thread.
  if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
    name->setText(path);
  else
    dialog->selectFile(path);
  static_cast<QDialog*>(dialog)->accept();
  // Should it still refuse, try again shortly while it stays open.
  QPointer<QFileDialog> guard(dialog);
  // With the dialog as the timer's context, no retry runs after it is destroyed. A null guard or a
  // hidden dialog ends the retries at the first check.
  QTimer::singleShot(50, dialog, [guard, path] { AcceptFileDialog(guard, path); });
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

}  // namespace ModuleTest
