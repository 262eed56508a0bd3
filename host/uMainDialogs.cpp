/*
 * Builds the plain TTaskDialogSpec values for the main window's About, missing User Guide,
 * unattended help and loaded plug-ins dialogs. Each function fills caption, title, text, buttons
 * and an optional expanded section and returns the spec by value, so none of them needs a window.
 * The loaded plug-ins spec is the only one that reads live state, walking the module manager's
 * factories and modules.
 */
#include "host/uMainDialogs.h"

#include "framework/uHYModuleManager.h"
#include "host/uCommandLine.h"
#include "host/uHostPrivate.h"

using namespace HostPrivate;

namespace {

const QString kDeveloperText = QStringLiteral(
    "Quayhost was written for DivAzur Retail to carry customers and sales from Retail Pro 9 stores to the "
    "Vavozerizez clienteling service. Questions and suggestions go to the DivAzur Retail integration team.");

// Kinds outside the three known ones read "Unknown" instead of failing.
QString kindText(THYPluginKind kind) {
  switch (kind) {
    case THYPluginKind::pkNonVisual:
      return QStringLiteral("Non-Visual");
    case THYPluginKind::pkVisual:
      return QStringLiteral("Visual");
    case THYPluginKind::pkService:
      return QStringLiteral("Service");
    default:
      return QStringLiteral("Unknown");
  }
}

}  // namespace

// The second button returns kShowLoadedModulesResult rather than a standard result, so the caller
// can tell it apart from OK and open the plug-in list.
TTaskDialogSpec aboutDialogSpec(const QString& appVersion, bool showDev) {
  TTaskDialogSpec spec;
  spec.Caption = QStringLiteral("About this Application");
  spec.Title = kProgramTitle;
  spec.Text = QStringLiteral("Version: ") + appVersion;
  spec.Buttons = {{QStringLiteral("OK"), mrOk}, {QStringLiteral("Show Loaded Modules"), kShowLoadedModulesResult}};
  spec.ExpandedCaption = QStringLiteral("Developer");
  // With showDev false the expanded section's text is empty while its caption stays.
  spec.ExpandedText = showDev ? kDeveloperText : QString();
  return spec;
}

TTaskDialogSpec userGuideMissingSpec() {
  TTaskDialogSpec spec;
  spec.Caption = kProgramTitle;
  spec.Title = QStringLiteral("Sorry");
  spec.Text = QStringLiteral("No User Guide was found.");
  spec.Buttons = {{QStringLiteral("OK"), mrOk}};
  return spec;
}

TTaskDialogSpec unattendedHelpSpec(const QStringList& helpLines) {
  TTaskDialogSpec spec;
  spec.Caption = CommandLineText::kHelpCaption;
  spec.Title = CommandLineText::kHelpTitle;
  // Registry help lines become one text joined by line breaks; AllowCancel lets Escape close the
  // dialog.
  spec.Text = helpLines.join(QLatin1Char('\n'));
  spec.Footer = CommandLineText::kHelpFooter;
  spec.ExpandedCaption = CommandLineText::kSchedulerCaption;
  spec.ExpandedText = CommandLineText::kSchedulerText;
  spec.Buttons = {{QStringLiteral("OK"), mrOk}};
  spec.AllowCancel = true;
  return spec;
}

TTaskDialogSpec loadedPluginsSpec(const THYModuleManager* manager) {
  QStringList lines;
  QStringList modules;
  if (manager) {
    // Each factory adds three lines: its name and kind, its description, and a blank line that
    // separates it from the next.
    for (int i = 0; i < manager->GetPluginDescriptorCount(); ++i) {
      const THYFactoryInfo& info = manager->GetPluginDescriptor(i);
      lines << QString::asprintf("Plugin Name: %s (%s)", qUtf8Printable(info.Name), qUtf8Printable(kindText(info.Kind)))
            << QStringLiteral("Description: ") + info.Description << QString();
    }
    for (int i = 0; i < manager->ModuleCount(); ++i) {
      const THYModule& module = manager->Module(i);
      modules << QStringLiteral("%1 %2.%3: %4")
                     .arg(module.ModuleName())
                     .arg(module.MajorVersion())
                     .arg(module.MinorVersion())
                     .arg(module.FileName());
    }
  }
  // A null manager still yields a complete dialog, with empty text and an empty modules section.
  TTaskDialogSpec spec;
  spec.Caption = QStringLiteral("List of Plug-ins");
  spec.Title = QStringLiteral("Application Plugins");
  spec.Text = lines.join(QLatin1Char('\n'));
  spec.Buttons = {{QStringLiteral("Close"), mrClose}};
  spec.ExpandedCaption = QStringLiteral("Show Modules");
  spec.ExpandedText = modules.join(QLatin1Char('\n'));
  return spec;
}
