// The main window's registry of plug-ins: module loading, integrations as buttons and
// command-line options, help entries, configuration pages, and unloading.
#include "host/ufrmMain.h"

#include "host/uCategoryButtons.h"
#include "framework/uExceptions.h"
#include "framework/uHYModuleManager.h"
#include "framework/uPlatform.h"

#include <QAction>
#include <QFileInfo>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Source tag passed to LogMessage for every host-side message written from this file.
const QString kMain = QStringLiteral("main");
const QString kCategoryIntegrations = QStringLiteral("Integrations");
// Image-list index of the first integration-kind image: AddIntegrationPlugin adds the integration
// kind to it, and KindImage subtracts it again, so the switch there sees the kind value itself.
constexpr int kFirstKindImage = 13;

// Readable kind name for the loaded-plugins dialog; any kind other than the three listed falls
// back to "Unknown".
QString KindText(THYPluginKind kind) {
  switch (kind) {
    case THYPluginKind::pkNonVisual: return QStringLiteral("Non-Visual");
    case THYPluginKind::pkVisual: return QStringLiteral("Visual");
    case THYPluginKind::pkService: return QStringLiteral("Service");
    default: return QStringLiteral("Unknown");
  }
}

// Images 13 to 16 of the window's image list: import, export, support, tool.
QIcon KindImage(const QStyle* look, int imageIndex) {
  // Taking away the base turns the stored image index back into the integration kind; any value
  // that matches none of the three named kinds, including one out of range, gets the generic
  // computer icon.
  switch (imageIndex - kFirstKindImage) {
    case ikImport: return look->standardIcon(QStyle::SP_ArrowDown);
    case ikExport: return look->standardIcon(QStyle::SP_ArrowUp);
    case ikSupport: return look->standardIcon(QStyle::SP_MessageBoxInformation);
    default: return look->standardIcon(QStyle::SP_ComputerIcon);
  }
}

}  // namespace

// Creates the module manager with this window as its IProcessNotify, wires the load callbacks,
// then tries every file in FPluginPath that carries the platform's module suffix. Integrations,
// help entries and configuration pages are registered through the OnAfterLoadModule callback, so
// FCLHelp is only complete after the loop.
void TfrmQuayhostMain::LoadPlugins() {
  // The explicit cast picks the IProcessNotify base of this window, which implements several
  // interfaces (see QueryInterface); the same base is the identity QueryInterface hands out.
  FModuleManager = std::make_unique<THYModuleManager>(static_cast<IProcessNotify*>(this));
  FModuleManager->OnBeforeLoadModule = [this](const QString& fileName) { ModuleBeforeLoad(fileName); };
  FModuleManager->OnLoadModuleError = [this](const QString& fileName, const QString& message) {
    ModuleLoadError(fileName, message);
  };
  FModuleManager->OnAfterLoadModule = [this](const THYModule& module) { ModuleAfterLoad(module); };
  // The filter is "*" followed by the platform suffix, so only files of the platform's module type
  // are tried.
  const QStringList files =
      FModuleManager->GetModuleFileNames(FPluginPath, QStringLiteral("*") + Platform::moduleSuffix());
  for (const QString& file : files) {
    try {
      FModuleManager->LoadModule(file);
    } catch (const std::exception& error) {
      // A broken module costs its own line only.
      ModuleLoadError(file, ErrorMessage(error));
    }
  }
  // The command-line help action is shown only when at least one integration added a command-line
  // word or description through AddCLHelp.
  actCLHelp->setVisible(!FCLHelp.isEmpty());
}

// Only the file's base name is logged, not the whole plugin path.
void TfrmQuayhostMain::ModuleBeforeLoad(const QString& fileName) {
  LogMessage(QStringLiteral("Loading Module: ") + QFileInfo(fileName).fileName(), TLogLevel::llInfo, kMain);
}

// The file name is not used; only the message is logged. LoadPlugins also calls this directly when
// LoadModule throws.
void TfrmQuayhostMain::ModuleLoadError(const QString&, const QString& message) {
  LogMessage(QStringLiteral("Could not load plugin: ") + message, TLogLevel::llError, kMain);
}

// Walks the module's factories and creates instances only of those the host uses: non-visual ones
// that offer the integration or help interface, and visual ones that offer the configuration
// interface. Every factory is logged, and each sits in its own try, so one failing factory does
// not stop the rest of the module.
void TfrmQuayhostMain::ModuleAfterLoad(const THYModule& module) {
  LogMessage(QString::asprintf("  Module version %d.%d", module.MajorVersion(), module.MinorVersion()),
             TLogLevel::llInfo, kMain);
  for (int i = 0; i < module.GetFactoryCount(); ++i) {
    try {
      const THYFactoryInfo& factory = module.GetPluginDescriptor(i);
      LogMessage(QStringLiteral("  Plugin: ") + factory.Name, TLogLevel::llInfo, kMain);
      if (factory.Kind == THYPluginKind::pkNonVisual) {
        if (!factory.SupportsInterface(INonVisualIntegrationPlugin::IID) &&
            !factory.SupportsInterface(IIntegrationHelpPlugin::IID))
          continue;
        // One non-visual instance may fill both roles: it is queried for each interface separately
        // and registered once for each interface it answers.
        const TIntf<IHYNonVisualPlugin> plugin = FModuleManager->CreateNonVisualPlugin(factory.Name);
        if (auto integration = plugin.Query<INonVisualIntegrationPlugin>()) AddIntegrationPlugin(factory.Name, integration);
        if (auto help = plugin.Query<IIntegrationHelpPlugin>()) AddHelpPlugin(help);
      } else if (factory.Kind == THYPluginKind::pkVisual) {
        // A visual factory without a configuration page is skipped before anything is created.
        if (!factory.SupportsInterface(IIntegrationConfiguration::IID)) continue;
        // The visual plugin is created without a parent; AddConfigPlugin places it on a new tab
        // page.
        AddConfigPlugin(factory.Name, FModuleManager->CreateVisualPlugin(factory.Name, nullptr));
      }
    } catch (const std::exception& error) {
      LogMessage(QStringLiteral("    Could not load module: ") + ErrorMessage(error), TLogLevel::llError, kMain);
    }
  }
}

// Registers one integration: appends it to FIntegrationPluginList, makes an action whose tag is
// its index, shows that action as a button in the Integrations category, maps its command-line
// word to the action and adds its help lines.
void TfrmQuayhostMain::AddIntegrationPlugin(const QString& factoryName,
                                            const TIntf<INonVisualIntegrationPlugin>& plugin) {
  const TIntegrationPluginRef integration(plugin);
  // Every text first, so a plug-in that fails to answer leaves no half-registered entry.
  const TIntegrationKind kind = integration.integrationKind();
  const QString caption = integration.displayName();
  const QString word = integration.commandLineName();
  const QString description = integration.description();

  FIntegrationPluginList.push_back(integration);
  // The new entry's position is the tag SelectIntegration uses to find it again; the third
  // integration registered gets tag 2. Entries must only be appended while actions hold these
  // tags.
  const int index = static_cast<int>(FIntegrationPluginList.size()) - 1;
  // The image index is the kind offset by kFirstKindImage, which KindImage reverses to choose the
  // icon.
  QAction* action = CreateIntegrationAction(caption, index, kFirstKindImage + kind);
  catMenuItems->AddButton(kCategoryIntegrations, action);
  AddCLAction(action, word);
  AddCLHelp(factoryName, word, description);
}

// The tag goes into the action's data and the image index into a dynamic property; the action is
// owned by this window and also kept in FPluginActions.
QAction* TfrmQuayhostMain::CreateIntegrationAction(const QString& caption, int tag, int imageIndex) {
  auto* action = new QAction(caption, this);
  action->setObjectName(QStringLiteral("actIntegration%1").arg(tag));
  action->setData(tag);
  action->setProperty("imageIndex", imageIndex);
  action->setIcon(KindImage(style(), imageIndex));
  // The lambda captures the action itself, so SelectIntegration reads its tag and caption when it
  // fires, whether from a button or from RunCommandLineParam.
  connect(action, &QAction::triggered, this, [this, action] { SelectIntegration(action); });
  FPluginActions.append(action);
  return action;
}

// A help plugin with an empty file name adds nothing. Otherwise the name is stored in
// FPluginHelpList, its index becomes the action's data, and the action goes into the help menu.
void TfrmQuayhostMain::AddHelpPlugin(const TIntf<IIntegrationHelpPlugin>& plugin) {
  const THelpPluginRef help(plugin);
  const QString fileName = help.helpFileName();
  if (fileName.isEmpty()) return;
  const QString caption = help.helpCaption();
  auto* action = new QAction(caption, this);
  FPluginHelpList.append(fileName);
  action->setData(static_cast<int>(FPluginHelpList.size()) - 1);
  connect(action, &QAction::triggered, this, [this, action] {
    const int tag = action->data().toInt();
    // The tag is checked on every trigger because UnloadPlugins clears FPluginHelpList; a stale
    // action then does nothing instead of reading outside the list.
    if (tag < 0 || tag >= FPluginHelpList.size()) return;
    // The name is taken relative to the plugin folder, so "guide.pdf" becomes that file inside
    // FPluginPath; QDir::filePath keeps an absolute name as it is.
    FHelpFile = QDir(FPluginPath).filePath(FPluginHelpList.at(tag));
    Platform::openWithDesktop(FHelpFile);
  });
  FPluginActions.append(action);
  pmHelp->addAction(action);
  LogMessage(QStringLiteral("Added module help: ") + caption, TLogLevel::llInfo, kMain);
}

// Builds a tab in pgcConfig, lets the plugin show itself inside it, and only after that succeeds
// appends to FConfigPluginList and lbConfigSections together, so a list-box row and a list entry
// share one position.
void TfrmQuayhostMain::AddConfigPlugin(const QString& factoryName, const TIntf<IHYVisualPlugin>& plugin) {
  const TConfigurationPluginRef config(plugin.Query<IIntegrationConfiguration>());
  // Throws rather than returning, so the catch in ModuleAfterLoad logs a factory that lacks the
  // interface.
  if (!config)
    throw EPluginCallFailed(factoryName + QStringLiteral(" does not offer a configuration page"));
  const QString caption = config.configCaption();

  auto* page = new QWidget;
  QString pageName = factoryName;
  pageName.remove(QLatin1Char(' '));
  // Spaces are removed from the factory name and the current tab count is added: factory "DB
  // Config" added while pgcConfig holds 2 tabs gives "shtDBConfig2", which keeps repeated
  // factories apart.
  page->setObjectName(QStringLiteral("sht") + pageName + QString::number(pgcConfig->count()));
  auto* border = new QVBoxLayout(page);
  border->setContentsMargins(10, 10, 10, 10);
  // The tab is added before ShowParented, so the page already sits in the tab widget when the
  // plugin places itself in it.
  pgcConfig->addTab(page, caption);
  try {
    if (auto visual = plugin.Query<IHYVisualPlugin>())
      CheckStatus(visual->ShowParented(page), visual.Get(), "ShowParented");
  } catch (...) {
    // Deleting the page also removes its tab, so a failed page leaves neither a tab nor a list
    // entry; the exception then goes on to ModuleAfterLoad.
    delete page;
    throw;
  }
  FConfigPluginList.push_back(config);
  lbConfigSections->addItem(caption);
}

// Releases the current integration and every list of plugin references, help files and
// command-line entries before the modules are unloaded, then destroys the manager and removes the
// Integrations buttons.
void TfrmQuayhostMain::UnloadPlugins() {
  FCurrentIntegrationPlugin = TIntegrationPluginRef();
  FIntegrationPluginList.clear();
  FConfigPluginList.clear();
  FPluginHelpList.clear();
  FCLHelp.clear();
  FCLActionList.clear();
  if (FModuleManager) {
    // The unload callbacks are set only here, just before unloading, and log at debug level.
    FModuleManager->OnBeforeUnloadModule = [this](const QString& fileName) {
      LogMessage(QStringLiteral("Unloading module: ") + fileName, TLogLevel::llDebug, kMain);
    };
    FModuleManager->OnAfterUnloadModule = [this](const QString& fileName) {
      LogMessage(QStringLiteral("Unloaded module: ") + fileName, TLogLevel::llDebug, kMain);
    };
    try {
      FModuleManager->UnloadModules();
    } catch (const Exception& error) {
      LogMessage(QStringLiteral("Problem unloading plugins: ") + error.Message(), TLogLevel::llError, kMain);
    }
    FModuleManager.reset();
  }
  catMenuItems->RemoveButtons(kCategoryIntegrations);
}

void TfrmQuayhostMain::ShowLoadedPlugins() { ExecuteTaskDialog(this, LoadedPluginsSpec()); }

TTaskDialogSpec TfrmQuayhostMain::LoadedPluginsSpec() const {
  QStringList lines;
  QStringList modules;
  if (FModuleManager) {
    for (int i = 0; i < FModuleManager->GetPluginDescriptorCount(); ++i) {
      const THYFactoryInfo& info = FModuleManager->GetPluginDescriptor(i);
      lines << QString::asprintf("Plugin Name: %s (%s)", qUtf8Printable(info.Name), qUtf8Printable(KindText(info.Kind)))
            << QStringLiteral("Description: ") + info.Description << QString();
    }
    for (int i = 0; i < FModuleManager->ModuleCount(); ++i) {
      const THYModule& module = FModuleManager->Module(i);
      modules << QStringLiteral("%1 %2.%3: %4")
                     .arg(module.ModuleName())
                     .arg(module.MajorVersion())
                     .arg(module.MinorVersion())
                     .arg(module.FileName());
    }
  }
  TTaskDialogSpec spec;
  spec.Caption = QStringLiteral("List of Plug-ins");
  spec.Title = QStringLiteral("Application Plugins");
  spec.Text = lines.join(QLatin1Char('\n'));
  spec.Buttons = {{QStringLiteral("Close"), mrClose}};
  spec.ExpandedCaption = QStringLiteral("Show Modules");
  spec.ExpandedText = modules.join(QLatin1Char('\n'));
  return spec;
}

// The same word may be added more than once, and an empty word is stored too; RunCommandLineParam
// runs every matching entry, and an empty word matches only the bare parameter "-".
void TfrmQuayhostMain::AddCLAction(QAction* action, const QString& word) {
  auto entry = std::make_unique<TCLAction>();
  entry->CommandLine = word;
  entry->CLAction = action;
  FCLActionList.push_back(std::move(entry));
}

// Word "sync" with description "x" adds "", "-sync" and "Description: x"; an empty word adds only
// the description line, and both empty add nothing.
void TfrmQuayhostMain::AddCLHelp(const QString&, const QString& word, const QString& description) {
  if (!word.isEmpty()) {
    FCLHelp << QString() << QStringLiteral("-") + word;
    LogMessage(QStringLiteral("    Added command-line option: ") + word, TLogLevel::llDebug, kMain);
  }
  if (!description.isEmpty()) FCLHelp << QStringLiteral("Description: ") + description;
}
