// A module's plug-in factory and its descriptor interface.
#include "framework/uHYPluginFactory.h"

#include "framework/uExceptions.h"

#include <algorithm>

// Takes ownership of the creator and the interface list by moving them; the reference count starts
// at zero.
THYPluginFactory::THYPluginFactory(const QString& pluginName, THYPluginKind kind, THYPluginCreator creator,
                                   std::vector<TGUID> interfaces, int majorVersion, int minorVersion,
                                   const QString& description)
    : FPluginName(pluginName),
      FKind(kind),
      FCreator(std::move(creator)),
      FInterfaces(std::move(interfaces)),
      FMajorVersion(majorVersion),
      FMinorVersion(minorVersion),
      FDescription(description) {}

THYPluginFactory::~THYPluginFactory() = default;

// A linear search of the list given at construction: an empty list answers false for every IID,
// and a duplicate entry changes nothing.
bool THYPluginFactory::Supports(const TGUID& iid) const {
  return std::find(FInterfaces.begin(), FInterfaces.end(), iid) != FInterfaces.end();
}

std::unique_ptr<THYPluginInstance> THYPluginFactory::CreateInstance() const {
  // An empty creator counts the same as one that returned null, so both reach the exception below
  // instead of calling an empty function.
  std::unique_ptr<THYPluginInstance> instance = FCreator ? FCreator() : nullptr;
  if (!instance)
    throw EProgrammingError(QStringLiteral("The factory of plug-in \"%1\" made no object").arg(FPluginName));
  return instance;
}

HRESULT THYPluginFactory::QueryInterface(const TGUID& iid, void** object) noexcept {
  if (!object) return E_POINTER;
  // IInterface and IHYPluginDescriptor get the same pointer, so the descriptor has one identity;
  // AddRef here only counts and never frees the factory.
  if (iid == IInterface::IID || iid == IHYPluginDescriptor::IID) {
    *object = static_cast<IHYPluginDescriptor*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT THYPluginFactory::GetName(char16_t** name) noexcept {
  if (!name) return E_POINTER;
  // The allocation may throw; catching it keeps the exception from leaving a noexcept method, and
  // the output is nulled on failure.
  try {
    *name = WideStringAlloc(FPluginName);
    return S_OK;
  } catch (...) {
    *name = nullptr;
    return E_FAIL;
  }
}

HRESULT THYPluginFactory::GetKind(THYPluginKind* kind) noexcept {
  if (!kind) return E_POINTER;
  *kind = FKind;
  return S_OK;
}

HRESULT THYPluginFactory::GetDescription(char16_t** description) noexcept {
  if (!description) return E_POINTER;
  try {
    *description = WideStringAlloc(FDescription);
    return S_OK;
  } catch (...) {
    *description = nullptr;
    return E_FAIL;
  }
}

HRESULT THYPluginFactory::GetVersion(std::int32_t* major, std::int32_t* minor) noexcept {
  // Both outputs are required; when either is null, neither is written.
  if (!major || !minor) return E_POINTER;
  *major = FMajorVersion;
  *minor = FMinorVersion;
  return S_OK;
}

HRESULT THYPluginFactory::SupportsInterface(const TGUID& iid, bool* supported) noexcept {
  // Reports the list given at construction, which can differ from what the plug-in's own
  // QueryInterface answers.
  if (!supported) return E_POINTER;
  *supported = Supports(iid);
  return S_OK;
}
