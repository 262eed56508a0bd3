// The bars share one panel, so a splitter width given to the panel holds for all three.
#include "host/uMainButtonBars.h"
#include "host/uHostPrivate.h"
#include "host/uLayoutSaver.h"

#include "host/uCategoryButtonBar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>

namespace {

// The same string names the category when buttons are added and when RemoveIntegrations clears
// them, so the two must stay equal.
const QString kCategoryApplication = QStringLiteral("Application");
const QString kCategoryIntegrations = QStringLiteral("Integrations");

}  // namespace

// The three bars are built in a row inside one margin-free layout, so each can use the whole panel
// width when shown alone.
TMainButtonBars::TMainButtonBars(const TMainActions& actions, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pnlButtonBars"));
  auto* barsLayout = new QHBoxLayout(this);
  barsLayout->setContentsMargins(0, 0, 0, 0);
  catMenuItems = new TCategoryButtonBar(this);
  catMenuItems->setObjectName(QStringLiteral("catMenuItems"));
  catMenuItems->AddCategory(kCategoryApplication);
  for (QAction* action : {actions.actFileExit, actions.actPopupHelp, actions.actFileConfig, actions.actViewLogs})
    catMenuItems->AddButton(kCategoryApplication, action);
  catMenuItems->AddCategory(kCategoryIntegrations);
  // The main bar reports where it was pressed; PopupHelpMenu reuses that point, so the help menu
  // opens at the last press.
  connect(catMenuItems, &TCategoryButtonBar::pressed, this, [this](QPoint point) { FPressPoint = point; });
  catConfig = new TCategoryButtonBar(this);
  catConfig->setObjectName(QStringLiteral("catConfig"));
  catConfig->AddButton(QStringLiteral("Configuration"), actions.actConfigSave);
  catConfig->AddButton(QStringLiteral("Configuration"), actions.actConfigCancel);
  catIntegration = new TCategoryButtonBar(this);
  catIntegration->setObjectName(QStringLiteral("catIntegration"));
  for (QAction* action : {actions.actPluginStop, actions.actPluginPause, actions.actPluginResume})
    catIntegration->AddButton(QStringLiteral("Integration"), action);
  for (TCategoryButtonBar* bar : {catMenuItems, catConfig, catIntegration}) barsLayout->addWidget(bar);
  // Only the main bar is visible at start; the other two wait for ShowBarFor.
  catConfig->hide();
  catIntegration->hide();

  pmHelp = new QMenu(this);
  pmHelp->setObjectName(QStringLiteral("pmHelp"));
  pmHelp->addAction(actions.actHelpAbout);
  pmHelp->addSeparator();
  pmHelp->addAction(actions.actHelpContents);
  pmHelp->addAction(actions.actCLHelp);
  // The trailing separator divides the fixed help entries from those AddHelpEntry appends later.
  pmHelp->addSeparator();
}

void TMainButtonBars::AddIntegration(QAction* action) { catMenuItems->AddButton(kCategoryIntegrations, action); }
void TMainButtonBars::RemoveIntegrations() { catMenuItems->RemoveButtons(kCategoryIntegrations); }
void TMainButtonBars::AddHelpEntry(QAction* action) { pmHelp->addAction(action); }
// FPressPoint is in the main bar's coordinates and mapped to the screen here; before any press it
// is (0,0), the bar's top-left corner.
void TMainButtonBars::PopupHelpMenu() { pmHelp->popup(catMenuItems->mapToGlobal(FPressPoint)); }

void TMainButtonBars::ShowBarFor(TIntegrationAppState state) {
  switch (state) {
    case wapConfig:
      ShowOnly(catConfig);
      break;
    case wapStopped:
      ShowOnly(catMenuItems);
      break;
    case wapPaused:
      // Paused changes nothing, so whichever bar was shown for the run stays.
      break;
    case wapRunning:
      ShowOnly(catIntegration);
      break;
  }
}

// Only the configuration and main bars are touched; the integration bar keeps whatever visibility
// it had.
void TMainButtonBars::LeaveConfiguration() {
  catConfig->hide();
  catMenuItems->show();
}

void TMainButtonBars::ShowOnly(QWidget* bar) {
  // The others go first: two bars shown at once would share the panel's width, and the
  // one that stays would keep half of it.
  for (QWidget* each :
       {static_cast<QWidget*>(catMenuItems), static_cast<QWidget*>(catConfig), static_cast<QWidget*>(catIntegration)})
    if (each != bar) each->hide();
  bar->show();
}

// Reads the width under the program title's layout section, falling back to kDesignedWidth (140)
// when nothing was stored.
int TMainButtonBars::SavedWidth() {
  const TLayoutSaver saver(HostPrivate::kProgramTitle, HostPrivate::kProgramTitle);
  return saver.ReadInteger(QStringLiteral("MainButtonBarWidth"), kDesignedWidth);
}

void TMainButtonBars::SaveWidth(int width) {
  // A collapsed splitter reports zero, and storing that would restore an invisible panel next
  // time.
  if (width <= 0) return;
  TLayoutSaver saver(HostPrivate::kProgramTitle, HostPrivate::kProgramTitle);
  saver.WriteInteger(QStringLiteral("MainButtonBarWidth"), width);
}
