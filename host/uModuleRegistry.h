// The host's registry of plug-ins: loads every module of the plug-ins folder and files
// each plug-in by the contract interfaces it offers (integration, help entry,
// configuration page, command-line word). No widgets: whoever shows the plug-ins (the
// window) hears of each through the hooks.
#pragma once

#include "framework/uPluginIntf.h"
#include "host/uAppLogger.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class THYModule;
class THYModuleManager;

// Optional observers of the registry; each may be left empty.
struct TRegistryHooks {
  // An integration became entry index of IntegrationPlugins().
  std::function<void(int index, const QString& caption, TIntegrationKind kind)> IntegrationAdded;
  // A help file became entry helpIndex of HelpFiles().
  std::function<void(int helpIndex, const QString& caption)> HelpAdded;
  // Shows a configuration plug-in as a page; throws when it cannot. Without this hook
  // configuration plug-ins are not created at all.
  std::function<void(const QString& factoryName, const QString& caption, const TIntf<IHYVisualPlugin>& plugin)>
      ConfigPageAdded;
};

// One command-line word and the integration it runs.
struct TCommandLineWord {
  QString Word;     // without the dash; may be empty
  int Integration;  // index into IntegrationPlugins()
};

class TModuleRegistry {
public:
  using TLogFunction = std::function<void(const QString& text, TLogLevel level)>;

  // log: how the registry reports (tag "main").
  explicit TModuleRegistry(TLogFunction log);
  ~TModuleRegistry();
  TModuleRegistry(const TModuleRegistry&) = delete;
  TModuleRegistry& operator=(const TModuleRegistry&) = delete;

  // Loads every module of pluginPath. host answers the plug-ins' queries on the host
  // object (IProcessNotify and friends) and must outlive the modules. A module or a
  // plug-in that fails costs its own log line only; never throws.
  void LoadModules(const QString& pluginPath, IInterface* host, TRegistryHooks hooks);
  // Drops every plug-in reference and unloads the modules, newest first. Failures are
  // logged. Safe to call twice.
  void UnloadModules();
  // What failed to load at the last LoadModules, one text per module or plug-in.
  const QStringList& LoadFailures() const { return FLoadFailures; }

  const std::vector<TIntegrationPluginRef>& IntegrationPlugins() const { return FIntegrationPluginList; }
  const std::vector<TConfigurationPluginRef>& ConfigPlugins() const { return FConfigPluginList; }
  // Help file names as the plug-ins gave them (relative to the plug-ins folder).
  const QStringList& HelpFiles() const { return FPluginHelpList; }
  // One entry per integration, in load order.
  const std::vector<TCommandLineWord>& CommandLineWords() const { return FCLActionList; }
  // The command-line words of one integration plug-in (none when it is not listed).
  QStringList CommandLineWordsOf(const INonVisualIntegrationPlugin* plugin) const;
  // The lines of the unattended help text.
  const QStringList& CLHelp() const { return FCLHelp; }
  // Null before loading and after unloading.
  const THYModuleManager* ModuleManager() const { return FModuleManager.get(); }

private:
  void ModuleAfterLoad(const THYModule& module);
  void NoteLoadFailure(const QString& text);
  void AddIntegrationPlugin(const QString& factoryName, const TIntf<INonVisualIntegrationPlugin>& plugin);
  void AddHelpPlugin(const TIntf<IIntegrationHelpPlugin>& plugin);
  void AddConfigPlugin(const QString& factoryName, const TIntf<IHYVisualPlugin>& plugin);
  void AddCLHelp(const QString& word, const QString& description);

  TLogFunction FLog;
  TRegistryHooks FHooks;
  std::unique_ptr<THYModuleManager> FModuleManager;
  std::vector<TIntegrationPluginRef> FIntegrationPluginList;
  std::vector<TConfigurationPluginRef> FConfigPluginList;
  QStringList FPluginHelpList;
  std::vector<TCommandLineWord> FCLActionList;
  QStringList FCLHelp;
  QStringList FLoadFailures;
};
