// The non-visual plug-in base of the framework and the state both plug-in bases share.
#include "framework/uHYPlugins.h"

#include "framework/uExceptions.h"

// ---- THYPluginInstance

THYPluginInstance::THYPluginInstance() : FInstanceID(reinterpret_cast<std::uintptr_t>(this)) {}

THYPluginInstance::~THYPluginInstance() = default;

// The host is stored before DoCreate, so OnCreate can already reach Host(); an exception from
// DoCreate goes on to the controller.
void THYPluginInstance::PluginCreated(IHYHost* host) {
  FHost = TIntf<IHYHost>(host);
  DoCreate();
}

void THYPluginInstance::PluginFinalizing() {}

// The found pointer, null or not, is written first, so a miss leaves the output null; a hit is
// treated as an IInterface so it can be counted for the caller.
HRESULT THYPluginInstance::AnswerQuery(void* found, void** object) noexcept {
  if (!object) return E_POINTER;
  *object = found;
  if (!found) return E_NOINTERFACE;
  static_cast<IInterface*>(found)->AddRef();
  return S_OK;
}

std::uint32_t THYPluginInstance::DoRelease() noexcept {
  // The controller owns the object, so a count at zero only means a host bug; never wrap.
  std::uint32_t count = FRefCount.load();
  // When compare_exchange_weak fails, it reloads count and the loop retries, so a concurrent
  // change is never lost. Count 1 stores 0 and returns 0; count 0 skips the loop, stays 0 and
  // returns 0 instead of wrapping.
  while (count > 0 && !FRefCount.compare_exchange_weak(count, count - 1)) {
  }
  return count > 0 ? count - 1 : 0;
}

HRESULT THYPluginInstance::DoGetHostParameters(IInterface** parameters) noexcept {
  // S_OK even when no parameters were set; the output is then null, and otherwise it carries a
  // reference the caller must release.
  if (!parameters) return E_POINTER;
  *parameters = FHostParameters.Get();
  if (*parameters) (*parameters)->AddRef();
  return S_OK;
}

HRESULT THYPluginInstance::DoSetHostParameters(IInterface* parameters) noexcept {
  // A null pointer is accepted and clears the stored parameters.
  FHostParameters = TIntf<IInterface>(parameters);
  return S_OK;
}

HRESULT THYPluginInstance::DoSetHost(IHYHost* host) noexcept {
  // Replaces the host kept by PluginCreated.
  FHost = TIntf<IHYHost>(host);
  return S_OK;
}

HRESULT THYPluginInstance::DoGetHost(IHYHost** host) noexcept {
  if (!host) return E_POINTER;
  *host = FHost.Get();
  if (*host) (*host)->AddRef();
  return S_OK;
}

HRESULT THYPluginInstance::DoGetInstanceID(std::uint64_t* id) noexcept {
  // The object's address at construction, so no two live instances share an id.
  if (!id) return E_POINTER;
  *id = FInstanceID;
  return S_OK;
}

HRESULT THYPluginInstance::DoGetObject(void** object) noexcept {
  if (!object) return E_POINTER;
  *object = PluginObject();
  return S_OK;
}

HRESULT THYPluginInstance::DoGetPluginActions(IInterface** actions) noexcept {
  if (!actions) return E_POINTER;
  *actions = nullptr;  // plug-ins of this system contribute no actions
  return S_OK;
}

// ---- THYNonVisualPlugin

THYNonVisualPlugin::THYNonVisualPlugin() = default;

THYNonVisualPlugin::~THYNonVisualPlugin() = default;

std::vector<TGUID> THYNonVisualPlugin::ImplementedInterfaces() {
  // Must match what FindInterface answers below, since a factory reports this list.
  return {IInterface::IID, IHYNonVisualPlugin::IID, IErrorText::IID};
}

HRESULT THYNonVisualPlugin::QueryInterface(const TGUID& iid, void** object) noexcept {
  return AnswerQuery(FindInterface(iid), object);
}

void* THYNonVisualPlugin::FindInterface(const TGUID& iid) {
  // IInterface and IHYNonVisualPlugin share one pointer, which is what PluginInterface returns as
  // the identity.
  if (iid == IInterface::IID || iid == IHYNonVisualPlugin::IID) return static_cast<IHYNonVisualPlugin*>(this);
  if (iid == IErrorText::IID) return static_cast<IErrorText*>(this);
  return nullptr;
}

HRESULT THYNonVisualPlugin::Start() noexcept {
  // Guard turns an exception from the handler into E_FAIL and keeps its text for GetLastErrorText.
  return Guard([this] { OnStart(); });
}

HRESULT THYNonVisualPlugin::Stop() noexcept {
  return Guard([this] { OnStop(); });
}

HRESULT THYNonVisualPlugin::Pause() noexcept {
  return Guard([this] { OnPause(); });
}

HRESULT THYNonVisualPlugin::Resume() noexcept {
  return Guard([this] { OnResume(); });
}
