/*
 * Builds the main window's fixed actions through one helper that sets the object name, caption,
 * optional shortcut and a split hint, then gives most of them an icon from the window's style.
 * Every action is parented to the window, so the window's lifetime decides theirs, and nothing
 * here connects them to slots. The two free functions turn an integration kind into an image index
 * offset by kFirstKindImage and that index back into a style icon, so an index made by
 * integrationImageIndex is what integrationImage expects.
 */
#include "host/uMainActions.h"

#include <QAction>
#include <QStyle>
#include <QWidget>

namespace {

// Offset between an integration kind and its image index; integrationImageIndex adds it and
// integrationImage subtracts it, so both must use the same value.
constexpr int kFirstKindImage = 13;

// Parenting to owner makes the owner delete the action; empty hint and empty shortcut arguments
// leave those properties untouched.
QAction* makeAction(QObject* owner, const QString& name, const QString& caption, const QString& hint = QString(),
                    const QKeySequence& shortcut = QKeySequence()) {
  auto* action = new QAction(caption, owner);
  action->setObjectName(name);
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  if (!hint.isEmpty()) {
    // A short hint and a long hint, separated by a vertical bar.
    const QStringList parts = hint.split(QLatin1Char('|'));
    // For "Exit|Quits the application" the tool tip is "Exit" and the status tip "Quits the
    // application"; a hint without a bar gives both the whole text, and parts after the second are
    // dropped.
    action->setToolTip(parts.value(0));
    action->setStatusTip(parts.value(1, parts.value(0)));
    // The unsplit hint is kept as a dynamic property, so later readers can see both halves.
    action->setProperty("hint", hint);
  }
  return action;
}

}  // namespace

TMainActions::TMainActions(QWidget* window) {
  actFileExit = makeAction(window, QStringLiteral("actFileExit"), QStringLiteral("E&xit"),
                           QStringLiteral("Exit|Quits the application"), QKeySequence(Qt::CTRL | Qt::Key_F4));
  actPopupHelp =
      makeAction(window, QStringLiteral("actPopupHelp"), QStringLiteral("Help"), QString(), QKeySequence(Qt::Key_F1));
  actFileConfig = makeAction(window, QStringLiteral("actFileConfig"), QStringLiteral("Configuration"),
                             QStringLiteral("Configure|Setup options for this application"), QKeySequence(Qt::Key_F2));
  actViewLogs = makeAction(window, QStringLiteral("actViewLogs"), QStringLiteral("View Logs"));
  actHelpAbout = makeAction(window, QStringLiteral("actHelpAbout"), QStringLiteral("About"),
                            QStringLiteral("About|About this program"));
  actHelpContents = makeAction(window, QStringLiteral("actHelpContents"), QStringLiteral("User Guide"),
                               QStringLiteral("Help|Documentation"), QKeySequence(Qt::Key_F1));
  actCLHelp = makeAction(window, QStringLiteral("actCLHelp"), QStringLiteral("Unattended Help"));
  actShowLoadedPlugins =
      makeAction(window, QStringLiteral("actShowLoadedPlugins"), QStringLiteral("Show Loaded Plugins"),
                 QStringLiteral("Show Loaded Plugins|Display information about each of the modules and plugins."));
  actConfigSave = makeAction(window, QStringLiteral("actConfigSave"), QStringLiteral("Save"));
  actConfigCancel = makeAction(window, QStringLiteral("actConfigCancel"), QStringLiteral("Cancel"));
  actPluginStop = makeAction(window, QStringLiteral("actPluginStop"), QStringLiteral("Stop"),
                             QStringLiteral("Stop|Terminate the integration"));
  actPluginPause = makeAction(window, QStringLiteral("actPluginPause"), QStringLiteral("Pause"),
                              QStringLiteral("Pause|Pause the integration"));
  actPluginResume = makeAction(window, QStringLiteral("actPluginResume"), QStringLiteral("Resume"),
                               QStringLiteral("Resume|Resume the integration process"));
  // Resume starts disabled because nothing is paused when the window is built.
  actPluginResume->setEnabled(false);

  // Icons come from the window's current style, so they follow the platform look; About, User
  // Guide, Unattended Help and Show Loaded Plugins get none here.
  const QStyle* look = window->style();
  actFileExit->setIcon(look->standardIcon(QStyle::SP_DialogCloseButton));
  actPopupHelp->setIcon(look->standardIcon(QStyle::SP_DialogHelpButton));
  actFileConfig->setIcon(look->standardIcon(QStyle::SP_FileDialogDetailedView));
  actViewLogs->setIcon(look->standardIcon(QStyle::SP_FileDialogContentsView));
  actConfigSave->setIcon(look->standardIcon(QStyle::SP_DialogSaveButton));
  actConfigCancel->setIcon(look->standardIcon(QStyle::SP_DialogCancelButton));
  actPluginStop->setIcon(look->standardIcon(QStyle::SP_MediaStop));
  actPluginPause->setIcon(look->standardIcon(QStyle::SP_MediaPause));
  actPluginResume->setIcon(look->standardIcon(QStyle::SP_MediaPlay));
}

// A kind with value 2 gives index 15, and integrationImage subtracts 13 to reach 2 again.
int integrationImageIndex(TIntegrationKind kind) { return kFirstKindImage + kind; }

QIcon integrationImage(const QStyle* look, int imageIndex) {
  // Any index whose kind is not import, export or support, including indexes outside the kinds'
  // range, falls to the generic computer icon.
  switch (imageIndex - kFirstKindImage) {
    case ikImport:
      return look->standardIcon(QStyle::SP_ArrowDown);
    case ikExport:
      return look->standardIcon(QStyle::SP_ArrowUp);
    case ikSupport:
      return look->standardIcon(QStyle::SP_MessageBoxInformation);
    default:
      return look->standardIcon(QStyle::SP_ComputerIcon);
  }
}
