// The texts of the main window's task dialogs, built from plain data so they can be
// checked (and reused) without a window.
#pragma once

#include "host/uTaskDialog.h"

#include <QStringList>

class THYModuleManager;

// The About dialog's "Show Loaded Modules" button.
inline constexpr int kShowLoadedModulesResult = 101;

// showDev false empties the developer section.
TTaskDialogSpec aboutDialogSpec(const QString& appVersion, bool showDev);
TTaskDialogSpec userGuideMissingSpec();
// helpLines: the registry's unattended help lines.
TTaskDialogSpec unattendedHelpSpec(const QStringList& helpLines);
// Every loaded factory and module; manager may be null (nothing loaded).
TTaskDialogSpec loadedPluginsSpec(const THYModuleManager* manager);
