/*
 * Builds the configuration screen: a section list beside a tab widget, with one list row per tab.
 * It starts with the General page built here and gains one tab per plug-in added through AddPage.
 * Choosing a row switches to the tab at that index, so rows and tabs must be appended in the same
 * order. Enter loads every configuration plug-in and the host's settings, then refreshes the data
 * folder link and the service credential note. Save writes them back and reloads the log settings,
 * logging each failure and going on with the next step.
 */
#include "host/uConfigurationArea.h"

#include "framework/uExceptions.h"
#include "framework/uPlatform.h"
#include "host/uAppServices.h"
#include "host/uAppSettings.h"
#include "host/uHostPrivate.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

using namespace HostPrivate;

namespace {

// The hourglass for the duration of a scope.
class TWaitCursor {
public:
  // Qt stacks override cursors, so each constructor needs its destructor to remove the cursor
  // again. Copying is deleted so that no copy can remove it a second time.
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

TConfigurationArea::TConfigurationArea(TAppServices& services, QWidget* parent) : QWidget(parent), FServices(services) {
  setObjectName(QStringLiteral("shtConfiguration"));
  auto* layout = new QHBoxLayout(this);
  lbConfigSections = new QListWidget(this);
  lbConfigSections->setObjectName(QStringLiteral("lbConfigSections"));
  lbConfigSections->setMaximumWidth(200);
  pgcConfig = new QTabWidget(this);
  pgcConfig->setObjectName(QStringLiteral("pgcConfig"));
  layout->addWidget(lbConfigSections);
  layout->addWidget(pgcConfig, 1);
  lbConfigSections->addItem(QStringLiteral("General"));
  pgcConfig->addTab(CreateGeneralPage(), QStringLiteral("General"));
  // The row is also the tab index. Qt signals -1 when the selection is cleared, and the range
  // check ignores it.
  connect(lbConfigSections, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && row < pgcConfig->count()) pgcConfig->setCurrentIndex(row);
  });
}

void TConfigurationArea::HideTabs() { pgcConfig->tabBar()->hide(); }

QWidget* TConfigurationArea::CreateGeneralPage() {
  // The page is created without a parent; addTab in the constructor reparents it to the tab
  // widget.
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("shtGeneral"));
  auto* layout = new QVBoxLayout(page);

  auto* grpMisc = new QGroupBox(QStringLiteral("Miscellaneous"), page);
  auto* miscLayout = new QGridLayout(grpMisc);
  // The ampersand makes S the mnemonic, and setBuddy sends that shortcut to the combo box.
  auto* lblStyle = new QLabel(QStringLiteral("&Style:"), grpMisc);
  cmbStyles = new QComboBox(grpMisc);
  cmbStyles->setObjectName(QStringLiteral("cmbStyles"));
  lblStyle->setBuddy(cmbStyles);
  auto* lblStyleHint =
      new QLabel(QStringLiteral("The style of menus, buttons, and the application in general."), grpMisc);
  miscLayout->addWidget(lblStyle, 0, 0);
  miscLayout->addWidget(cmbStyles, 0, 1);
  miscLayout->addWidget(lblStyleHint, 1, 0, 1, 2);
  miscLayout->setColumnStretch(1, 1);

  auto* grpData = new QGroupBox(QStringLiteral("Application Data"), page);
  auto* dataLayout = new QGridLayout(grpData);
  // The placeholder text stays until Enter replaces it with a link to the data folder.
  lnkAppDataPath = new QLabel(QStringLiteral("Loading ..."), grpData);
  lnkAppDataPath->setObjectName(QStringLiteral("lnkAppDataPath"));
  lnkAppDataPath->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(lnkAppDataPath, &QLabel::linkActivated, this,
          [](const QString& link) { Platform::openWithDesktop(QUrl(link).toLocalFile()); });
  dataLayout->addWidget(new QLabel(QStringLiteral("Path:"), grpData), 0, 0);
  dataLayout->addWidget(lnkAppDataPath, 0, 1);
  dataLayout->addWidget(new QLabel(QStringLiteral("The location of the configuration and temporary files."), grpData),
                        1, 0, 1, 2);
  lblServiceCredentials = new QLabel(grpData);
  lblServiceCredentials->setObjectName(QStringLiteral("lblServiceCredentials"));
  lblServiceCredentials->setWordWrap(true);
  // The label stays hidden until ShowServiceCredentials finds a service credential.
  lblServiceCredentials->setVisible(false);
  dataLayout->addWidget(lblServiceCredentials, 2, 0, 1, 2);
  dataLayout->setColumnStretch(1, 1);

  layout->addWidget(grpMisc);
  layout->addWidget(grpData);
  layout->addStretch(1);
  return page;
}

void TConfigurationArea::LoadStyles() {
  QStringList styles = QStyleFactory::keys();
  styles.sort(Qt::CaseInsensitive);
  cmbStyles->addItems(styles);
  // Nothing is selected at first, so a saved style that is not installed leaves the box empty
  // instead of showing the first style.
  cmbStyles->setCurrentIndex(-1);
  const QString saved = FServices.AppSettings().StyleName();
  // MatchFixedString compares without case, so a saved name in a different case still matches, and
  // the item's own text is what gets applied.
  const int found = saved.isEmpty() ? -1 : cmbStyles->findText(saved, Qt::MatchFixedString);
  if (found >= 0) {
    cmbStyles->setCurrentIndex(found);
    QApplication::setStyle(cmbStyles->itemText(found));
  }
  // activated fires only on a user's choice, not on setCurrentIndex above, so loading never saves
  // the style again.
  connect(cmbStyles, &QComboBox::activated, this, [this](int index) { StyleChosen(cmbStyles->itemText(index)); });
}

void TConfigurationArea::StyleChosen(const QString& styleName) {
  // setStyle returns null for a name the style factory does not know; in that case nothing is
  // stored or saved.
  if (!QApplication::setStyle(styleName)) return;
  FServices.AppSettings().SetStyleName(styleName);
  // If saving fails, the error is logged and the style stays applied for this session.
  try {
    FServices.AppSettings().Save();
  } catch (const std::exception& error) {
    FServices.LogMessage(ExceptionText(error), TLogLevel::llError, kMain);
  }
}

void TConfigurationArea::Enter() {
  // Row 0 is General; through the currentRowChanged connection it also selects the first tab.
  lbConfigSections->setCurrentRow(0);
  // The wait cursor stays until Enter returns, covering the plug-in loads and the settings load.
  const TWaitCursor waitCursor;
  for (const TConfigurationPluginRef& page : FServices.Registry().ConfigPlugins()) {
    try {
      // The paths are handed to each page before its load call.
      page.setAppDataPath(FServices.AppDataPath());
      page.setAppIniFilename(FServices.AppConfigFilename());
      page.load();
    } catch (const std::exception& error) {
      FServices.LogMessage(QStringLiteral("Could not load configuration page: ") + ExceptionText(error),
                           TLogLevel::llError, kMain);
    }
  }
  try {
    // The host's settings are loaded after the pages. A failure is logged, and the values already
    // in memory remain.
    FServices.AppSettings().Load();
  } catch (const std::exception& error) {
    FServices.LogMessage(ExceptionText(error), TLogLevel::llError, kMain);
  }
  const QString url = QUrl::fromLocalFile(FServices.AppDataPath()).toString();
  // Both the URL and the path are HTML-escaped because the label renders rich text.
  lnkAppDataPath->setText(
      QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), FServices.AppDataPath().toHtmlEscaped()));
  ShowServiceCredentials();
}

// The window runs outside the service: a password typed here is not the one the
// scheduled runs use when the service is handed one of its own.
void TConfigurationArea::ShowServiceCredentials() {
  QStringList used;
  // Only the three password credential names are reported; any other credential the unit carries
  // is ignored.
  for (const QString& name : Platform::unitCredentialNames(QStringLiteral("quayhost-export.service")))
    if (name == Platform::kFtpPasswordCredential || name == Platform::kDatabasePasswordCredential ||
        name == Platform::kProxyPasswordCredential)
      used.append(name);
  lblServiceCredentials->setText(
      QStringLiteral("The scheduled runs (quayhost-export.service) use the credentials %1 instead of the matching "
                     "passwords saved here.")
          .arg(used.join(QStringLiteral(", "))));
  // With no credential found the label is hidden, so its text with an empty list never shows.
  lblServiceCredentials->setVisible(!used.isEmpty());
}

void TConfigurationArea::Save() {
  const TWaitCursor waitCursor;
  // The host's settings are saved first, then each page in registry order; one failure does not
  // stop the rest.
  try {
    FServices.AppSettings().Save();
  } catch (const std::exception& error) {
    FServices.LogMessage(ExceptionText(error), TLogLevel::llError, kMain);
  }
  for (const TConfigurationPluginRef& page : FServices.Registry().ConfigPlugins()) {
    try {
      page.save();
    } catch (const std::exception& error) {
      FServices.LogMessage(QStringLiteral("Could not save configuration page: ") + ExceptionText(error),
                           TLogLevel::llError, kMain);
    }
  }
  // The debug switch takes effect now; folder, size and retention at the next start.
  FServices.ReloadLogSettings();
  FServices.LogMessage(QStringLiteral("Configuration settings saved."), TLogLevel::llInfo, kMain);
}

void TConfigurationArea::AddPage(const QString& factoryName, const QString& caption,
                                 const TIntf<IHYVisualPlugin>& plugin) {
  auto* page = new QWidget;
  // Blanks are removed and the current tab count is appended, so pages from one factory get
  // distinct names. For example, a factory named My Page added while two tabs exist gets
  // shtMyPage2.
  QString pageName = factoryName;
  pageName.remove(QLatin1Char(' '));
  page->setObjectName(QStringLiteral("sht") + pageName + QString::number(pgcConfig->count()));
  auto* border = new QVBoxLayout(page);
  border->setContentsMargins(10, 10, 10, 10);
  // The tab exists before the plug-in shows itself in the page. If that fails, deleting the page
  // also removes its tab, and the exception goes on to the caller.
  pgcConfig->addTab(page, caption);
  try {
    // When the plug-in offers no visual interface, the page stays empty but still gets its tab and
    // list row.
    if (auto visual = plugin.Query<IHYVisualPlugin>())
      CheckStatus(visual->ShowParented(page), visual.Get(), "ShowParented");
  } catch (...) {
    delete page;
    throw;
  }
  // The row is added only after the page is shown, so list rows and tabs stay aligned.
  lbConfigSections->addItem(caption);
  // As wide as its longest caption: the pages get the rest, so their lists show whole
  // at the window's default size.
  lbConfigSections->setMaximumWidth(
      qBound(120, lbConfigSections->sizeHintForColumn(0) + 2 * lbConfigSections->frameWidth() + 12, 200));
}
