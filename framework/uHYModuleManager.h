// Host side of the plug-in framework: finds module files, loads them, lists their
// plug-in factories, creates plug-ins by name and unloads everything at shutdown.
// Main thread only.
#pragma once

#include "framework/uExceptions.h"
#include "framework/uHYIntf.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QLibrary;
class QWidget;

// The module manager could not do what was asked (unknown plug-in name, wrong kind).
class EHYModuleManager : public Exception {
  using Exception::Exception;
};

// What a loaded module's factory tells about its plug-in. Valid while the module is
// loaded.
class THYFactoryInfo {
public:
  QString Name;
  THYPluginKind Kind = THYPluginKind::pkOther;
  QString Description;
  int MajorVersion = 0;
  int MinorVersion = 0;

  // Whether the plug-in class implements the interface iid. Raises EPluginCallFailed
  // when the module fails to answer.
  bool SupportsInterface(const TGUID& iid) const;
  IHYPluginDescriptor* Descriptor() const { return FDescriptor.Get(); }

private:
  friend class THYModuleManager;
  TIntf<IHYPluginDescriptor> FDescriptor;
};

// One loaded module.
class THYModule {
public:
  THYModule();
  ~THYModule();
  THYModule(const THYModule&) = delete;
  THYModule& operator=(const THYModule&) = delete;

  const QString& FileName() const { return FFileName; }  // full path as given to LoadModule
  const QString& ModuleName() const { return FModuleName; }
  const QString& Description() const { return FDescription; }
  int MajorVersion() const { return FMajorVersion; }
  int MinorVersion() const { return FMinorVersion; }
  int GetFactoryCount() const { return static_cast<int>(FFactories.size()); }
  // Factory index in registration order; raises std::out_of_range for a bad index.
  const THYFactoryInfo& GetPluginDescriptor(int index) const { return FFactories.at(static_cast<std::size_t>(index)); }
  IHYCrossPlatformModule* ModuleInterface() const { return FModule.Get(); }

private:
  friend class THYModuleManager;
  QString FFileName;
  QString FModuleName;
  QString FDescription;
  int FMajorVersion = 0;
  int FMinorVersion = 0;
  std::vector<THYFactoryInfo> FFactories;
  TIntf<IHYCrossPlatformModule> FModule;
  std::unique_ptr<QLibrary> FLibrary;
};

class THYModuleManager {
public:
  // owner: the object that answers queries made on the manager's host object when
  // ResolveInterfacesToOwner is on (the host's run control, for IProcessNotify). Not counted;
  // it must outlive the loaded modules. May be null.
  explicit THYModuleManager(IInterface* owner = nullptr);
  // Unloads what is still loaded (with the unload events).
  ~THYModuleManager();
  THYModuleManager(const THYModuleManager&) = delete;
  THYModuleManager& operator=(const THYModuleManager&) = delete;

  // Events. Each is optional; an exception thrown by a handler reaches the caller of
  // LoadModule/UnloadModules.
  std::function<void(const QString& fileName)> OnBeforeLoadModule;
  std::function<void(const THYModule& module)> OnAfterLoadModule;
  // fileName: the file that failed; message: why, ready for the log ("... is not a
  // loadable module: ...", "... has no entry point ...", "... failed to register its
  // plug-ins: ...").
  std::function<void(const QString& fileName, const QString& message)> OnLoadModuleError;
  std::function<void(const QString& fileName)> OnBeforeUnloadModule;
  std::function<void(const QString& fileName)> OnAfterUnloadModule;

  // The manager never loads modules by itself.
  bool AutoLoad() const { return false; }
  // On (the default): a query on the host object for anything but IInterface/IHYHost is
  // answered by the owner.
  bool ResolveInterfacesToOwner() const { return FResolveInterfacesToOwner; }
  void SetResolveInterfacesToOwner(bool value) { FResolveInterfacesToOwner = value; }

  // "*" followed by the platform's module suffix ("*.so", "*.dll").
  static QString DefaultModuleMask();
  // Full paths of the files in folder matching mask (wildcards, case-sensitive as the
  // file system is), sorted by file name. A missing folder gives an empty list.
  QStringList GetModuleFileNames(const QString& folder, const QString& mask = DefaultModuleMask()) const;

  // Loads one module: raises OnBeforeLoadModule, then OnAfterLoadModule when the module
  // loaded and registered, or OnLoadModuleError (a file that is not a module, a missing
  // entry point, a failed registration, a file already loaded). Never throws for a bad
  // module; returns whether it loaded.
  bool LoadModule(const QString& fileName);

  int ModuleCount() const { return static_cast<int>(FModules.size()); }
  const THYModule& Module(int index) const { return *FModules.at(static_cast<std::size_t>(index)); }

  // A new plug-in from the first loaded factory of that name and kind, handed the
  // manager's host object. Raises EHYModuleManager when no such factory is loaded and
  // EPluginCallFailed with the module's text when the module fails to create it. The
  // module owns the plug-in; drop every reference before UnloadModules.
  TIntf<IHYNonVisualPlugin> CreateNonVisualPlugin(const QString& name);
  // As above for a visual plug-in; with a parent it is shown embedded there
  // (ShowParented), without one it stays hidden until the host shows it.
  TIntf<IHYVisualPlugin> CreateVisualPlugin(const QString& name, QWidget* parent = nullptr);

  // Every loaded factory, module by module in load order.
  int GetPluginDescriptorCount() const;
  const THYFactoryInfo& GetPluginDescriptor(int index) const;  // std::out_of_range when bad

  // Unloads every module, newest first: OnBeforeUnloadModule(file name), the module
  // frees its plug-ins and controller, the library is closed, OnAfterUnloadModule(file
  // name). The host must hold no plug-in reference any more.
  void UnloadModules();

  // The host object plug-ins receive (not counted; lives as long as the manager).
  IHYHost* Host() const;

private:
  class THost;

  TIntf<IInterface> CreatePlugin(const QString& name, THYPluginKind kind);
  void ReportLoadError(const QString& fileName, const QString& message);

  IInterface* FOwner;
  bool FResolveInterfacesToOwner = true;
  std::unique_ptr<THost> FHost;
  std::vector<std::unique_ptr<THYModule>> FModules;
};
