// The host's module manager. QLibrary is the one spot that opens and closes module
// files (dlopen with RTLD_NOW | RTLD_LOCAL here), so no other code calls the loader.
#include "framework/uHYModuleManager.h"

#include "framework/uPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <exception>

// The framework's host object handed to every plug-in. Queries for anything but itself go
// to the manager's owner when ResolveInterfacesToOwner is on.
class THYModuleManager::THost : public IHYHost {
public:
  explicit THost(const THYModuleManager& manager) : FManager(manager) {}
  virtual ~THost() = default;

  // Answers IInterface and IHYHost itself. Any other interface is passed to the owner only when
  // forwarding is on and an owner exists, and the owner then decides both the result and the
  // reference.
  HRESULT QueryInterface(const TGUID& iid, void** object) noexcept override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IInterface::IID || iid == IHYHost::IID) {
      *object = static_cast<IHYHost*>(this);
      AddRef();
      return S_OK;
    }
    if (FManager.FResolveInterfacesToOwner && FManager.FOwner) return FManager.FOwner->QueryInterface(iid, object);
    return E_NOINTERFACE;
  }
  // The manager owns the host object; counting never frees it.
  std::uint32_t AddRef() noexcept override { return ++FRefCount; }
  // Stops at zero instead of wrapping, so an extra Release cannot turn the count into a huge
  // value.
  std::uint32_t Release() noexcept override { return FRefCount > 0 ? --FRefCount : 0; }

private:
  const THYModuleManager& FManager;
  std::uint32_t FRefCount = 0;
};

namespace {

// One text out of the module, checked.
template <typename Getter>
QString readModuleText(IInterface* object, Getter getter, const char* operation) {
  // Shared by every text getter in LoadModule, so each module and descriptor text gets the same
  // status check, labelled with its operation name.
  TWideStringHolder text;
  CheckStatus(getter(text.Out()), object, operation);
  return text.Text();
}

}  // namespace

// ---- THYFactoryInfo, THYModule

bool THYFactoryInfo::SupportsInterface(const TGUID& iid) const {
  // A factory info without a descriptor answers false without calling into any module.
  if (!FDescriptor) return false;
  bool supported = false;
  CheckStatus(FDescriptor->SupportsInterface(iid, &supported), FDescriptor.Get(), "SupportsInterface");
  return supported;
}

THYModule::THYModule() = default;

THYModule::~THYModule() = default;

// ---- THYModuleManager

THYModuleManager::THYModuleManager(IInterface* owner) : FOwner(owner), FHost(std::make_unique<THost>(*this)) {}

THYModuleManager::~THYModuleManager() {
  // UnloadModules rethrows only after every module is gone, so swallowing the exception here still
  // leaves nothing loaded.
  try {
    UnloadModules();
  } catch (...) {
    // A failing unload handler cannot be reported from a destructor; every module has
    // been finalized and closed regardless.
  }
}

IHYHost* THYModuleManager::Host() const { return FHost.get(); }

// On a platform whose module suffix is ".so" this gives "*.so".
QString THYModuleManager::DefaultModuleMask() { return QStringLiteral("*") + Platform::moduleSuffix(); }

QStringList THYModuleManager::GetModuleFileNames(const QString& folder, const QString& mask) const {
  QDir directory(folder);
  QStringList result;
  if (!directory.exists()) return result;
  // QDir::Files skips folders; sorting is left to the next line.
  QStringList names = directory.entryList(QStringList{mask}, QDir::Files | QDir::CaseSensitive, QDir::NoSort);
  // For example, "Zeta.so" sorts before "alpha.so" because 'Z' has a lower code point than 'a',
  // whatever the locale.
  names.sort(Qt::CaseSensitive);  // plain code-point order: the same on every machine
  for (const QString& name : names) result.append(directory.absoluteFilePath(name));
  return result;
}

void THYModuleManager::ReportLoadError(const QString& fileName, const QString& message) {
  if (OnLoadModuleError) OnLoadModuleError(fileName, message);
}

bool THYModuleManager::LoadModule(const QString& fileName) {
  // Raised for every attempt, including one that later fails or turns out to be a duplicate.
  if (OnBeforeLoadModule) OnBeforeLoadModule(fileName);
  const QString shownName = QFileInfo(fileName).fileName();

  // canonicalFilePath resolves links and relative parts, so two paths to one file are caught. It
  // is empty for a missing file, which skips this check and lets load() report the error.
  const QString canonical = QFileInfo(fileName).canonicalFilePath();
  for (const auto& loaded : FModules)
    if (!canonical.isEmpty() && QFileInfo(loaded->FFileName).canonicalFilePath() == canonical) {
      ReportLoadError(fileName, QStringLiteral("Module %1 is already loaded").arg(shownName));
      return false;
    }

  auto library = std::make_unique<QLibrary>(fileName);
  // Asks the loader to bind all symbols now, so a module with unresolved symbols fails here rather
  // than at its first call.
  library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
  if (!library->load()) {
    ReportLoadError(fileName, QStringLiteral("%1 is not a loadable module: %2").arg(shownName, library->errorString()));
    return false;
  }

  const auto getModule =
      reinterpret_cast<THYGetCrossPlatformModuleFunc>(library->resolve(kHYGetCrossPlatformModuleName));
  const auto getController = reinterpret_cast<THYGetModuleControllerFunc>(library->resolve(kHYGetModuleControllerName));
  if (!getModule || !getController) {
    // When both entry points are missing, the module entry point is the one named.
    const char* missing = getModule ? kHYGetModuleControllerName : kHYGetCrossPlatformModuleName;
    library->unload();
    ReportLoadError(fileName, QStringLiteral("%1 is not a plug-in module: the entry point %2 is missing")
                                  .arg(shownName, QLatin1String(missing)));
    return false;
  }

  TIntf<IHYCrossPlatformModule> moduleInterface;
  WideString errorText = nullptr;
  // The module may hand back a text even on success; it is copied and freed right away in either
  // case.
  const HRESULT status = getModule(moduleInterface.Out(), &errorText);
  const QString reason = WideStringToQString(errorText);
  WideStringFree(errorText);
  // A success status with no interface also counts as failure. The library is closed because
  // nothing from it is kept.
  if (!Succeeded(status) || !moduleInterface) {
    library->unload();
    ReportLoadError(fileName, QStringLiteral("Module %1 failed to register its plug-ins: %2")
                                  .arg(shownName, reason.isEmpty() ? QStringLiteral("no reason given") : reason));
    return false;
  }

  // Built on the side and added to FModules only after every query succeeds, so a failing module
  // leaves the list untouched.
  auto module = std::make_unique<THYModule>();
  module->FFileName = fileName;
  try {
    IHYCrossPlatformModule* intf = moduleInterface.Get();
    module->FModuleName = readModuleText(
        intf, [&](char16_t** out) { return intf->GetModuleName(out); }, "GetModuleName");
    module->FDescription = readModuleText(
        intf, [&](char16_t** out) { return intf->GetDescription(out); }, "GetDescription");
    std::int32_t major = 0, minor = 0, count = 0;
    CheckStatus(intf->GetVersion(&major, &minor), intf, "GetVersion");
    module->FMajorVersion = major;
    module->FMinorVersion = minor;
    CheckStatus(intf->GetFactoryCount(&count), intf, "GetFactoryCount");
    // A zero or negative count means no factories are read.
    for (std::int32_t i = 0; i < count; ++i) {
      THYFactoryInfo info;
      CheckStatus(intf->GetPluginDescriptor(i, info.FDescriptor.Out()), intf, "GetPluginDescriptor");
      IHYPluginDescriptor* descriptor = info.FDescriptor.Get();
      info.Name = readModuleText(
          descriptor, [&](char16_t** out) { return descriptor->GetName(out); }, "GetName");
      info.Description = readModuleText(
          descriptor, [&](char16_t** out) { return descriptor->GetDescription(out); }, "GetDescription");
      CheckStatus(descriptor->GetKind(&info.Kind), descriptor, "GetKind");
      CheckStatus(descriptor->GetVersion(&major, &minor), descriptor, "GetVersion");
      info.MajorVersion = major;
      info.MinorVersion = minor;
      module->FFactories.push_back(std::move(info));
    }
  } catch (const Exception& error) {
    // The descriptors and our module reference are dropped before Finalize, because Finalize frees
    // the controller they point into; only after that is the library closed.
    module->FFactories.clear();
    IHYCrossPlatformModule* intf = moduleInterface.Get();
    moduleInterface.Reset();
    intf->Finalize();
    library->unload();
    ReportLoadError(fileName,
                    QStringLiteral("Module %1 could not describe its plug-ins: %2").arg(shownName, error.Message()));
    return false;
  }

  module->FModule = std::move(moduleInterface);
  module->FLibrary = std::move(library);
  FModules.push_back(std::move(module));
  // The module is already stored, so a throw from this handler still leaves it loaded.
  if (OnAfterLoadModule) OnAfterLoadModule(*FModules.back());
  return true;
}

TIntf<IInterface> THYModuleManager::CreatePlugin(const QString& name, THYPluginKind kind) {
  for (const auto& module : FModules)
    for (const THYFactoryInfo& factory : module->FFactories) {
      // Modules are searched in load order, so the first loaded factory with a matching name and
      // kind wins.
      if (factory.Name != name || factory.Kind != kind) continue;
      IHYCrossPlatformModule* intf = module->FModule.Get();
      TIntf<IInterface> plugin;
      const WideString text = WideStringAlloc(name);
      const HRESULT status = intf->CreatePlugin(text, FHost.get(), plugin.Out());
      // Freed before the status check, because that check may leave this function by a throw.
      WideStringFree(text);
      CheckStatus(status, intf, "CreatePlugin");
      if (!plugin)
        throw EPluginCallFailed(
            QStringLiteral("Module %1 returned no plug-in for \"%2\"").arg(module->FModuleName, name));
      return plugin;
    }
  throw EHYModuleManager(
      QStringLiteral("No loaded module offers a %1 plug-in named \"%2\"")
          .arg(kind == THYPluginKind::pkVisual ? QStringLiteral("visual") : QStringLiteral("non-visual"), name));
}

TIntf<IHYNonVisualPlugin> THYModuleManager::CreateNonVisualPlugin(const QString& name) {
  // A null result from Query means the plug-in lacks the interface its kind promises.
  TIntf<IHYNonVisualPlugin> plugin = CreatePlugin(name, THYPluginKind::pkNonVisual).Query<IHYNonVisualPlugin>();
  if (!plugin) throw EHYModuleManager(QStringLiteral("Plug-in \"%1\" is not a non-visual plug-in").arg(name));
  return plugin;
}

TIntf<IHYVisualPlugin> THYModuleManager::CreateVisualPlugin(const QString& name, QWidget* parent) {
  TIntf<IHYVisualPlugin> plugin = CreatePlugin(name, THYPluginKind::pkVisual).Query<IHYVisualPlugin>();
  if (!plugin) throw EHYModuleManager(QStringLiteral("Plug-in \"%1\" is not a visual plug-in").arg(name));
  // Without a parent, nothing is shown here.
  if (parent) CheckStatus(plugin->ShowParented(parent), plugin.Get(), "ShowParented");
  return plugin;
}

int THYModuleManager::GetPluginDescriptorCount() const {
  int count = 0;
  for (const auto& module : FModules) count += module->GetFactoryCount();
  return count;
}

const THYFactoryInfo& THYModuleManager::GetPluginDescriptor(int index) const {
  // Walks the modules, subtracting each module's count. For counts 2 and 3 and index 3: 3 is not
  // below 2, so index becomes 1 and module two returns its factory 1. Index 5, or any negative
  // index, throws.
  if (index >= 0)
    for (const auto& module : FModules) {
      if (index < module->GetFactoryCount()) return module->GetPluginDescriptor(index);
      index -= module->GetFactoryCount();
    }
  throw std::out_of_range("plug-in descriptor index out of range");
}

void THYModuleManager::UnloadModules() {
  std::exception_ptr firstFailure;
  // Runs an optional handler, keeps the first exception any handler throws and drops later ones,
  // so one failing handler cannot stop the remaining modules from unloading.
  auto raise = [&](const std::function<void(const QString&)>& handler, const QString& fileName) {
    if (!handler) return;
    try {
      handler(fileName);
    } catch (...) {
      if (!firstFailure) firstFailure = std::current_exception();
    }
  };
  while (!FModules.empty()) {
    // Taken from the back, so modules go newest first, and removed from FModules before any event
    // runs.
    std::unique_ptr<THYModule> module = std::move(FModules.back());
    FModules.pop_back();
    const QString fileName = module->FFileName;
    raise(OnBeforeUnloadModule, fileName);
    // The factory descriptors belong to the module, so they are released while its code is still
    // loaded.
    module->FFactories.clear();
    // Our reference goes first: Finalize frees the controller.
    IHYCrossPlatformModule* intf = module->FModule.Get();
    module->FModule.Reset();
    intf->Finalize();
    // Objects of the module waiting for deferred deletion must go while its code is loaded.
    if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The library is closed only after Finalize and the pending deletions, when none of its
    // objects should still need its code.
    module->FLibrary->unload();
    module.reset();
    raise(OnAfterUnloadModule, fileName);
  }
  // Rethrown only after every module has been finalized and closed.
  if (firstFailure) std::rethrow_exception(firstFailure);
}
