// A module's controller: its factories, the plug-ins it created, and the entry points'
// shared work.
#include "framework/uHYModuleController.h"

#include "framework/uExceptions.h"

namespace {

HRESULT ReturnText(const QString& value, char16_t** text) noexcept {
  if (!text) return E_POINTER;
  try {
    *text = WideStringAlloc(value);
    return S_OK;
  } catch (...) {
    *text = nullptr;
    return E_FAIL;
  }
}

}  // namespace

THYCrossPlatformModuleController::THYCrossPlatformModuleController(const QString& moduleName, int majorVersion,
                                                                   int minorVersion, const QString& description)
    : FModuleName(moduleName), FMajorVersion(majorVersion), FMinorVersion(minorVersion), FDescription(description) {}

// After Finalize the plug-in list is already empty and this does nothing; otherwise it frees
// whatever plug-ins are left.
THYCrossPlatformModuleController::~THYCrossPlatformModuleController() { FreePlugins(); }

void THYCrossPlatformModuleController::AddFactory(std::unique_ptr<THYPluginFactory> factory) {
  // The checks run in order: null factory, empty name, then duplicate name. The duplicate test
  // uses exact QString comparison, so "Db" and "db" count as different names.
  if (!factory)
    throw EProgrammingError(QStringLiteral("Module %1 registered an empty plug-in factory").arg(FModuleName));
  if (factory->PluginName().isEmpty())
    throw EProgrammingError(QStringLiteral("Module %1 registered a plug-in without a name").arg(FModuleName));
  if (FindFactory(factory->PluginName()))
    throw EProgrammingError(
        QStringLiteral("Module %1 registered the plug-in name \"%2\" twice").arg(FModuleName, factory->PluginName()));
  FFactories.push_back(std::move(factory));
}

THYPluginFactory* THYCrossPlatformModuleController::FindFactory(const QString& pluginName) const {
  // A linear search that returns the first exact match; AddFactory keeps names unique, so at most
  // one factory can match.
  for (const auto& factory : FFactories)
    if (factory->PluginName() == pluginName) return factory.get();
  return nullptr;
}

void THYCrossPlatformModuleController::Initialize() { RegisterFactories(); }

HRESULT THYCrossPlatformModuleController::QueryInterface(const TGUID& iid, void** object) noexcept {
  if (!object) return E_POINTER;
  // IInterface and IHYCrossPlatformModule map to the same module interface. Each static_cast
  // selects the matching base subobject, whose address can differ under multiple inheritance.
  if (iid == IInterface::IID || iid == IHYCrossPlatformModule::IID)
    *object = static_cast<IHYCrossPlatformModule*>(this);
  else if (iid == IErrorText::IID)
    *object = static_cast<IErrorText*>(this);
  else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Each successful query adds a reference, but Release only decrements, so these counts never
  // free the controller.
  AddRef();
  return S_OK;
}

HRESULT THYCrossPlatformModuleController::GetModuleName(char16_t** name) noexcept {
  return ReturnText(FModuleName, name);
}

HRESULT THYCrossPlatformModuleController::GetDescription(char16_t** description) noexcept {
  return ReturnText(FDescription, description);
}

HRESULT THYCrossPlatformModuleController::GetVersion(std::int32_t* major, std::int32_t* minor) noexcept {
  if (!major || !minor) return E_POINTER;
  *major = FMajorVersion;
  *minor = FMinorVersion;
  return S_OK;
}

HRESULT THYCrossPlatformModuleController::GetFactoryCount(std::int32_t* count) noexcept {
  if (!count) return E_POINTER;
  *count = FactoryCount();
  return S_OK;
}

HRESULT THYCrossPlatformModuleController::GetPluginDescriptor(std::int32_t index,
                                                              IHYPluginDescriptor** descriptor) noexcept {
  if (!descriptor) return E_POINTER;
  *descriptor = nullptr;
  // Guard runs the lambda. A throw inside becomes the returned failure, and the exception's text
  // is what GetLastErrorText later reports.
  return FErrorText.Guard([&] {
    if (index < 0 || index >= FactoryCount())
      throw EProgrammingError(QStringLiteral("Module %1 has no plug-in factory number %2").arg(FModuleName).arg(index));
    // The factory itself serves as the descriptor; the added reference belongs to the caller.
    IHYPluginDescriptor* found = &Factory(index);
    found->AddRef();
    *descriptor = found;
  });
}

HRESULT THYCrossPlatformModuleController::CreatePlugin(const char16_t* name, IHYHost* host,
                                                       IInterface** plugin) noexcept {
  if (!plugin) return E_POINTER;
  *plugin = nullptr;
  return FErrorText.Guard([&] {
    const QString pluginName = WideStringToQString(name);
    const THYPluginFactory* factory = FindFactory(pluginName);
    if (!factory)
      throw EProgrammingError(QStringLiteral("Module %1 has no plug-in named \"%2\"").arg(FModuleName, pluginName));
    // Until the push into FPlugins, the unique_ptr alone owns the instance, so any throw before
    // the push deletes it while unwinding.
    std::unique_ptr<THYPluginInstance> instance = factory->CreateInstance();
    instance->PluginCreated(host);  // a throw here frees the half-made plug-in
    IInterface* created = instance->PluginInterface();
    // QPointer turns null once its QObject is destroyed; FreePlugins checks it to learn whether a
    // Qt parent deleted the widget first.
    QPointer<QObject> alive(instance->PluginObject());
    FPlugins.push_back(TOwnedPlugin{std::move(instance), alive});
    // The caller's reference is taken only after the plug-in is recorded, so any plug-in handed
    // out is one that FreePlugins will free.
    created->AddRef();
    *plugin = created;
  });
}

HRESULT THYCrossPlatformModuleController::Finalize() noexcept {
  FreePlugins();
  HYModule::ReleaseController(this);  // frees this object: touch nothing after
  return S_OK;
}

HRESULT THYCrossPlatformModuleController::GetLastErrorText(char16_t** text) noexcept {
  return FErrorText.GetLastErrorText(text);
}

void THYCrossPlatformModuleController::FreePlugins() noexcept {
  while (!FPlugins.empty()) {
    // Taken from the back, so plug-ins go newest first, and removed from the list before any call
    // into it.
    TOwnedPlugin owned = std::move(FPlugins.back());
    FPlugins.pop_back();
    if (!owned.Alive) {
      // Its Qt parent (a host widget) already destroyed it.
      (void)owned.Instance.release();
      continue;
    }
    // Each live plug-in is told through PluginFinalizing before reset() deletes its instance.
    try {
      owned.Instance->PluginFinalizing();
    } catch (...) {
      // The plug-in goes anyway; a failing clean-up must not keep the module loaded.
    }
    owned.Instance.reset();
  }
}

// ---- entry points

namespace HYModule {

namespace {
// The module's one controller, created by the first HYGetCrossPlatformModule.
std::unique_ptr<THYCrossPlatformModuleController>& Holder() {
  // A function-local static constructed on first use; if Finalize never runs, it is destroyed
  // along with the module's other statics.
  static std::unique_ptr<THYCrossPlatformModuleController> controller;
  return controller;
}
}  // namespace

// An untyped pointer for the exported C entry point; it stays null until GetCrossPlatformModule
// first succeeds.
void* Controller() { return Holder().get(); }

HRESULT GetCrossPlatformModule(TControllerMaker make, IHYCrossPlatformModule** module, char16_t** errorText) noexcept {
  // Out-parameters are cleared first, so the caller sees null for anything that is not filled in.
  if (errorText) *errorText = nullptr;
  if (!module) return E_POINTER;
  *module = nullptr;
  QString failure;
  try {
    auto& holder = Holder();
    // The holder is set only after Initialize returns. A throw from make, the constructor or
    // RegisterFactories therefore leaves no controller, and the next call starts over.
    if (!holder) {
      std::unique_ptr<THYCrossPlatformModuleController> controller = make();
      if (!controller) throw EProgrammingError(QStringLiteral("The module made no controller"));
      controller->Initialize();
      holder = std::move(controller);
    }
    IHYCrossPlatformModule* result = holder.get();
    // Every call, first or later, adds one reference to the same controller.
    result->AddRef();
    *module = result;
    return S_OK;
  } catch (const std::exception& error) {
    failure = ExceptionText(error);
  } catch (...) {
    failure = QStringLiteral("Unknown error");
  }
  // If copying the text fails, ReturnText leaves *errorText null; the call still returns E_FAIL.
  if (errorText) ReturnText(failure, errorText);
  return E_FAIL;
}

void ReleaseController(THYCrossPlatformModuleController* controller) noexcept {
  auto& holder = Holder();
  // The pointer is compared first, so a call with some other controller frees nothing. reset
  // destroys the controller, which is why Finalize touches nothing after this call.
  if (holder.get() == controller) holder.reset();
}

}  // namespace HYModule
