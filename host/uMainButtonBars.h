// The window's button panel: three bars side by side, one visible at a time (the main
// bar with the integrations, the configuration bar, the running integration's bar), and
// the help menu that pops up where the main bar was pressed.
#pragma once

#include "host/uMainActions.h"
#include "host/uRunControl.h"

#include <QPoint>
#include <QWidget>

class QMenu;
class TCategoryButtonBar;

class TMainButtonBars : public QWidget {
  Q_OBJECT

public:
  // Fills the bars and the help menu with the window's fixed actions.
  TMainButtonBars(const TMainActions& actions, QWidget* parent);

  void AddIntegration(QAction* action);
  void RemoveIntegrations();
  void AddHelpEntry(QAction* action);
  void PopupHelpMenu();

  // The bar of state; a paused run keeps the integration's bar.
  void ShowBarFor(TIntegrationAppState state);
  // Back from the configuration to the main bar.
  void LeaveConfiguration();

  // The panel's width as the user left it ("MainButtonBarWidth" in the layout store).
  static constexpr int kDesignedWidth = 140;
  static int SavedWidth();
  static void SaveWidth(int width);  // ignored when not positive (a collapsed panel)

private:
  void ShowOnly(QWidget* bar);

  TCategoryButtonBar* catMenuItems = nullptr;
  TCategoryButtonBar* catConfig = nullptr;
  TCategoryButtonBar* catIntegration = nullptr;
  QMenu* pmHelp = nullptr;
  QPoint FPressPoint;  // where the main bar was last pressed
};
