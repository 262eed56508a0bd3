// The window's configuration area: the list of sections, the "General" page (style and
// data folder) and one page per configuration plug-in, loaded on entry and saved
// together.
#pragma once

#include "framework/uPluginIntf.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QListWidget;
class QTabWidget;
class TAppServices;

class TConfigurationArea : public QWidget {
  Q_OBJECT

public:
  // services must outlive the area.
  TConfigurationArea(TAppServices& services, QWidget* parent = nullptr);

  // Hides the page tabs (the section list chooses the page).
  void HideTabs();
  // Fills the style list and applies the saved style.
  void LoadStyles();
  // Shows "General" and loads every page with the current paths. Failures are logged.
  void Enter();
  // Saves the host's settings and every page, then reloads the log settings. Failures
  // are logged; the other pages are still saved.
  void Save();
  // A page for a configuration plug-in, shown embedded; throws when the plug-in cannot
  // show itself (the page is then removed again).
  void AddPage(const QString& factoryName, const QString& caption, const TIntf<IHYVisualPlugin>& plugin);

private:
  QWidget* CreateGeneralPage();
  void StyleChosen(const QString& styleName);
  void ShowServiceCredentials();

  TAppServices& FServices;
  QListWidget* lbConfigSections = nullptr;
  QTabWidget* pgcConfig = nullptr;
  QComboBox* cmbStyles = nullptr;
  QLabel* lnkAppDataPath = nullptr;
  QLabel* lblServiceCredentials = nullptr;  // shown when the service has passwords of its own
};
