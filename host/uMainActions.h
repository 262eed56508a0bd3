// The main window's fixed actions (names, captions, hints, shortcuts, icons) and the
// images of the integration kinds.
#pragma once

#include "framework/uPluginIntf.h"

#include <QIcon>

class QAction;
class QStyle;
class QWidget;

struct TMainActions {
  // Creates every action, owned by window, not yet connected or added to it.
  explicit TMainActions(QWidget* window);

  QAction* actFileExit = nullptr;
  QAction* actPopupHelp = nullptr;
  QAction* actFileConfig = nullptr;
  QAction* actViewLogs = nullptr;
  QAction* actHelpAbout = nullptr;
  QAction* actHelpContents = nullptr;
  QAction* actCLHelp = nullptr;
  QAction* actShowLoadedPlugins = nullptr;
  QAction* actConfigSave = nullptr;
  QAction* actConfigCancel = nullptr;
  QAction* actPluginStop = nullptr;
  QAction* actPluginPause = nullptr;
  QAction* actPluginResume = nullptr;
};

// The image index of an integration kind (13 to 16: import, export, support, tool), and
// its icon.
int integrationImageIndex(TIntegrationKind kind);
QIcon integrationImage(const QStyle* look, int imageIndex);
