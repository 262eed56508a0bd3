// Renders the real host window with the real modules to PNG files for review and the
// README: the log area, the configuration area with each section (and each further tab
// of a section's page), then the window during a customer export (paused, so the
// picture is the same each time). Run by scripts/screenshots.sh.
//
//   quayscreenshots OUTDIR PROGRAMFILE
//
// PROGRAMFILE is the built program; its plugins/ folder supplies the modules. The data
// folder is a temporary one, filled with example settings and the demo store.
#include "framework/uDateTime.h"
#include "framework/uIniFile.h"
#include "host/ufrmMain.h"
#include "rpro9/demo/uRPro9DemoStore.h"

#include <spdlog/spdlog.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {

void Settle(int ms = 250) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QString Slug(QString text) {
  text = text.toLower();
  text.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
  return text.remove(QRegularExpression(QStringLiteral("^-|-$")));
}

// Example settings, so every page shows something an administrator would enter.
void WriteExampleSettings(const QString& iniFile, const QString& database) {
  TIniFile ini(iniFile);
  const auto set = [&ini](const char* section, const char* key, const QString& value) {
    ini.WriteString(QString::fromLatin1(section), QString::fromLatin1(key), value);
  };
  set("RetailPro9DB", "Driver", QStringLiteral("SQLite"));
  set("RetailPro9DB", "Database", database);
  set("RetailPro9DB", "ECMImportPath", QStringLiteral("/srv/ecm/import"));
  set("FTP", "HostName", QStringLiteral("sftp.divazur.example"));
  set("FTP", "UseSFTP", QStringLiteral("1"));
  set("FTP", "Port", QStringLiteral("22"));
  set("FTP", "UserName", QStringLiteral("store042"));
  set("FTP", "UploadPath", QStringLiteral("/upload/final"));
  set("FTP", "TempUploadPath", QStringLiteral("/upload/tmp"));
  set("CustomerExportOptions", "BirthdayField", QStringLiteral("UDF 1 (Birthday)"));
  set("CustomerExportOptions", "AnniversaryField", QStringLiteral("UDF 2 (Anniversary)"));
  set("CustomerExportOptions", "PreferredAssocCodeField", QStringLiteral("UDF 5 (Pref Assoc Code)"));
  set("CustomerExportOptions", "PreferredAssocNameField", QStringLiteral("UDF 6 (Pref Assoc Name)"));
  const QString lastExport =
      DateTime::ToIso8601(DateTime::FromQDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))));
  set("CustomerFileExport", "LastExportDateTime", lastExport);
  set("SalesFileExport", "LastExportDateTime", lastExport);
}

class TShooter {
public:
  explicit TShooter(const QString& folder) : FFolder(folder) {}
  bool Shoot(QWidget& window, const QString& name) {
    Settle();
    const QString file =
        QDir(FFolder).filePath(QStringLiteral("%1-%2.png").arg(++FCount, 2, 10, QLatin1Char('0')).arg(name));
    if (!window.grab().save(file)) {
      std::fprintf(stderr, "could not write %s\n", qPrintable(file));
      return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
  }

private:
  QString FFolder;
  int FCount = 0;
};

// The SFTP key manager over the window, opened from the FTP page with keys chosen.
void ShootKeyManager(QWidget& window, QAbstractButton& manageKeys, TShooter& shooter, const QString& name) {
  auto* authKeys = window.findChild<QAbstractButton*>(QStringLiteral("btnAuthKeys"));
  if (!authKeys || !authKeys->isEnabled()) return;
  authKeys->click();
  QTimer::singleShot(300, [&] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      shooter.Shoot(*dialog, name + QStringLiteral("-key-manager"));
      dialog->reject();
    }
  });
  manageKeys.click();
}

bool WaitUntil(const std::function<bool()>& done, int ms = 30000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) Settle(20);
  return done();
}

// Starts the customer export from its button and pauses it as soon as the progress bar
// shows its total; shoots the paused run, then stops it.
bool ShootRun(TfrmQuayhostMain& window, TShooter& shooter) {
  QAction* exportCustomers = nullptr;
  for (QAction* action : window.findChildren<QAction*>())
    if (action->objectName().startsWith(QStringLiteral("actIntegration")) &&
        action->text().contains(QStringLiteral("Customer")))
      exportCustomers = action;
  auto* progress = window.findChild<QProgressBar*>(QStringLiteral("pbProgress"));
  auto* pause = window.findChild<QAction*>(QStringLiteral("actPluginPause"));
  auto* stop = window.findChild<QAction*>(QStringLiteral("actPluginStop"));
  if (!exportCustomers || !progress || !pause || !stop) {
    std::fprintf(stderr, "the window has no customer export button or run controls\n");
    return false;
  }
  exportCustomers->trigger();
  if (!WaitUntil([&] { return progress->isVisible() && progress->value() > 0; })) {
    std::fprintf(stderr, "the customer export did not show its progress\n");
    return false;
  }
  pause->trigger();
  WaitUntil([&] { return window.AppState() == wapPaused; }, 5000);
  const bool shot = shooter.Shoot(window, QStringLiteral("main-run"));
  stop->trigger();
  WaitUntil([&] { return window.AppState() == wapStopped; });
  return shot;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: quayscreenshots OUTDIR PROGRAMFILE\n");
    return 1;
  }
  const QString outFolder = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
  const QString programFile = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
  QDir().mkpath(outFolder);

  QTemporaryDir data;
  qputenv("QUAYHOST_DATA_DIR", QFile::encodeName(data.path()));
  TRPro9DemoOptions demo;
  demo.Customers = 20000;  // a run long enough to be caught in progress
  demo.Receipts = 0;
  const QString database = data.filePath(QStringLiteral("demo.sqlite"));
  TRPro9DemoStore(demo).WriteSqliteFile(database);
  QFileInfo programInfo(programFile);
  WriteExampleSettings(data.filePath(programInfo.completeBaseName() + QStringLiteral(".ini")), database);

  int exitCode = 0;
  {
    TStartOptions options;
    options.ProgramFile = programFile;
    TfrmQuayhostMain window(options);
    window.resize(1180, 760);
    window.show();
    QElapsedTimer started;
    started.start();
    while (!window.StartedUp() && started.elapsed() < 30000) Settle(50);
    TShooter shooter(outFolder);
    if (!shooter.Shoot(window, QStringLiteral("main-log"))) exitCode = 1;

    window.SetAppState(wapConfig);
    auto* sections = window.findChild<QListWidget*>(QStringLiteral("lbConfigSections"));
    auto* pages = window.findChild<QTabWidget*>(QStringLiteral("pgcConfig"));
    if (!sections || !pages) return 1;
    for (int row = 0; row < sections->count(); ++row) {
      sections->setCurrentRow(row);
      const QString name = QStringLiteral("config-") + Slug(sections->item(row)->text());
      if (!shooter.Shoot(window, name)) exitCode = 1;
      if (auto* keys = pages->currentWidget()->findChild<QAbstractButton*>(QStringLiteral("btnManageKeys")))
        ShootKeyManager(window, *keys, shooter, name);
      // Further tabs of the page (download paths, ECM, record filter).
      for (QTabWidget* tabs : pages->currentWidget()->findChildren<QTabWidget*>()) {
        for (int tab = 1; tab < tabs->count(); ++tab) {
          if (!tabs->isTabVisible(tab)) continue;
          tabs->setCurrentIndex(tab);
          if (!shooter.Shoot(window, name + QLatin1Char('-') + Slug(tabs->tabText(tab)))) exitCode = 1;
        }
        tabs->setCurrentIndex(0);
      }
    }
    if (sections->count() < 6) {
      std::fprintf(stderr, "only %d configuration sections: a module is missing from %s\n", sections->count(),
                   qPrintable(programInfo.absolutePath() + QStringLiteral("/plugins")));
      exitCode = 2;
    }
    window.CancelConfiguration();
    // Last: the finished run's progress and status stay in the window.
    if (!ShootRun(window, shooter)) exitCode = 1;
  }
  spdlog::shutdown();
  return exitCode;
}
