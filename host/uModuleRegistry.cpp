/*
 * Loads every module file of the plug-ins folder through a THYModuleManager and sorts each factory
 * it announces into integration, help and configuration lists. The manager's after-load callback
 * drives the sorting, so plug-ins are registered while LoadModules runs, and each new entry is
 * passed to the matching hook. Failures are logged and kept in FLoadFailures per module or factory
 * instead of ending the load. UnloadModules clears the lists and hooks before it unloads the
 * modules and drops the manager; the destructor calls it.
 */
#include "host/uModuleRegistry.h"

#include "framework/uExceptions.h"
#include "framework/uHYModuleManager.h"
#include "framework/uPlatform.h"
#include "host/uHostPrivate.h"

#include <QFileInfo>

using namespace HostPrivate;

TModuleRegistry::TModuleRegistry(TLogFunction log) : FLog(std::move(log)) {}

TModuleRegistry::~TModuleRegistry() { UnloadModules(); }

void TModuleRegistry::LoadModules(const QString& pluginPath, IInterface* host, TRegistryHooks hooks) {
  // The hooks and the failure list belong to this load; a new manager replaces any earlier one.
  FHooks = std::move(hooks);
  FLoadFailures.clear();
  FModuleManager = std::make_unique<THYModuleManager>(host);
  // The callbacks capture this, which holds because the registry owns the manager and destroys it
  // in UnloadModules.
  FModuleManager->OnBeforeLoadModule = [this](const QString& fileName) {
    FLog(QStringLiteral("Loading Module: ") + QFileInfo(fileName).fileName(), TLogLevel::llInfo);
  };
  FModuleManager->OnLoadModuleError = [this](const QString&, const QString& message) {
    NoteLoadFailure(QStringLiteral("Could not load plugin: ") + message);
  };
  FModuleManager->OnAfterLoadModule = [this](const THYModule& module) { ModuleAfterLoad(module); };
  const QStringList files =
      FModuleManager->GetModuleFileNames(pluginPath, QStringLiteral("*") + Platform::moduleSuffix());
  for (const QString& file : files) {
    // Each file has its own try, so a module that throws while loading does not stop the files
    // after it.
    try {
      FModuleManager->LoadModule(file);
    } catch (const std::exception& error) {
      // A broken module costs its own line only.
      NoteLoadFailure(QStringLiteral("Could not load plugin: ") + ExceptionText(error));
    }
  }
}

void TModuleRegistry::NoteLoadFailure(const QString& text) {
  FLog(text, TLogLevel::llError);
  FLoadFailures << text;
}

void TModuleRegistry::ModuleAfterLoad(const THYModule& module) {
  FLog(QString::asprintf("  Module version %d.%d", module.MajorVersion(), module.MinorVersion()), TLogLevel::llInfo);
  // The try sits inside the loop, so one failing factory costs only itself and the module's other
  // factories are still registered.
  for (int i = 0; i < module.GetFactoryCount(); ++i) {
    try {
      const THYFactoryInfo& factory = module.GetPluginDescriptor(i);
      FLog(QStringLiteral("  Plugin: ") + factory.Name, TLogLevel::llInfo);
      if (factory.Kind == THYPluginKind::pkNonVisual) {
        // A non-visual factory is created only when it claims one of the two interfaces; one
        // plug-in can then register both as an integration and as a help entry.
        if (!factory.SupportsInterface(INonVisualIntegrationPlugin::IID) &&
            !factory.SupportsInterface(IIntegrationHelpPlugin::IID))
          continue;
        const TIntf<IHYNonVisualPlugin> plugin = FModuleManager->CreateNonVisualPlugin(factory.Name);
        if (auto integration = plugin.Query<INonVisualIntegrationPlugin>())
          AddIntegrationPlugin(factory.Name, integration);
        if (auto help = plugin.Query<IIntegrationHelpPlugin>()) AddHelpPlugin(help);
      } else if (factory.Kind == THYPluginKind::pkVisual) {
        // Without a ConfigPageAdded hook, configuration factories are never created.
        if (!factory.SupportsInterface(IIntegrationConfiguration::IID) || !FHooks.ConfigPageAdded) continue;
        AddConfigPlugin(factory.Name, FModuleManager->CreateVisualPlugin(factory.Name, nullptr));
      }
    } catch (const std::exception& error) {
      // The log line is indented under its module's lines, while the failure list keeps the text
      // without the indent.
      FLog(QStringLiteral("    Could not load module: ") + ExceptionText(error), TLogLevel::llError);
      FLoadFailures << QStringLiteral("Could not load module: ") + ExceptionText(error);
    }
  }
}

void TModuleRegistry::AddIntegrationPlugin(const QString&, const TIntf<INonVisualIntegrationPlugin>& plugin) {
  // Reading every text before push_back means a plug-in call that throws leaves the lists, the
  // hook and the command-line entries unchanged.
  const TIntegrationPluginRef integration(plugin);
  // Every text first, so a plug-in that fails to answer leaves no half-registered entry.
  const TIntegrationKind kind = integration.integrationKind();
  const QString caption = integration.displayName();
  const QString word = integration.commandLineName();
  const QString description = integration.description();

  FIntegrationPluginList.push_back(integration);
  // The new entry's position: the third integration gets index 2, shared by the hook and the
  // command-line word.
  const int index = static_cast<int>(FIntegrationPluginList.size()) - 1;
  if (FHooks.IntegrationAdded) FHooks.IntegrationAdded(index, caption, kind);
  // The entry is added even for an empty word, so CommandLineWords has exactly one entry per
  // integration.
  FCLActionList.push_back({word, index});
  AddCLHelp(word, description);
}

void TModuleRegistry::AddHelpPlugin(const TIntf<IIntegrationHelpPlugin>& plugin) {
  const THelpPluginRef help(plugin);
  const QString fileName = help.helpFileName();
  // A help plug-in without a file name is skipped, with no list entry, hook call or log line.
  if (fileName.isEmpty()) return;
  const QString caption = help.helpCaption();
  FPluginHelpList.append(fileName);
  if (FHooks.HelpAdded) FHooks.HelpAdded(static_cast<int>(FPluginHelpList.size()) - 1, caption);
  FLog(QStringLiteral("Added module help: ") + caption, TLogLevel::llInfo);
}

void TModuleRegistry::AddConfigPlugin(const QString& factoryName, const TIntf<IHYVisualPlugin>& plugin) {
  const TConfigurationPluginRef config(plugin.Query<IIntegrationConfiguration>());
  // The hook runs before push_back, so a page that cannot be shown, whether the hook throws or the
  // interface is missing, adds nothing to FConfigPluginList.
  if (!config) throw EPluginCallFailed(factoryName + QStringLiteral(" does not offer a configuration page"));
  FHooks.ConfigPageAdded(factoryName, config.configCaption(), plugin);
  FConfigPluginList.push_back(config);
}

void TModuleRegistry::AddCLHelp(const QString& word, const QString& description) {
  if (!word.isEmpty()) {
    // The word "sales" with description "Sends sales" adds "", "-sales" and "Description: Sends
    // sales"; the blank line separates options.
    FCLHelp << QString() << QStringLiteral("-") + word;
    FLog(QStringLiteral("    Added command-line option: ") + word, TLogLevel::llDebug);
  }
  if (!description.isEmpty()) FCLHelp << QStringLiteral("Description: ") + description;
}

void TModuleRegistry::UnloadModules() {
  // The references are released before the modules unload, so none held here outlives its module's
  // code; the hooks are cleared so no observer hears of the unload.
  FIntegrationPluginList.clear();
  FConfigPluginList.clear();
  FPluginHelpList.clear();
  FCLHelp.clear();
  FCLActionList.clear();
  FHooks = TRegistryHooks();
  // After a first call the manager is gone, so a second call stops here.
  if (!FModuleManager) return;
  FModuleManager->OnBeforeUnloadModule = [this](const QString& fileName) {
    FLog(QStringLiteral("Unloading module: ") + fileName, TLogLevel::llDebug);
  };
  FModuleManager->OnAfterUnloadModule = [this](const QString& fileName) {
    FLog(QStringLiteral("Unloaded module: ") + fileName, TLogLevel::llDebug);
  };
  try {
    // If unloading fails, the error is logged and the manager is still released below.
    FModuleManager->UnloadModules();
  } catch (const Exception& error) {
    FLog(QStringLiteral("Problem unloading plugins: ") + error.Message(), TLogLevel::llError);
  }
  FModuleManager.reset();
}

// Entries whose index is out of range are skipped; an integration registered with an empty word
// adds an empty string to the result.
QStringList TModuleRegistry::CommandLineWordsOf(const INonVisualIntegrationPlugin* plugin) const {
  QStringList words;
  for (const TCommandLineWord& entry : FCLActionList)
    if (entry.Integration >= 0 && static_cast<std::size_t>(entry.Integration) < FIntegrationPluginList.size() &&
        FIntegrationPluginList[static_cast<std::size_t>(entry.Integration)].Is(plugin))
      words << entry.Word;
  return words;
}
