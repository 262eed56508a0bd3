// Module side of the plug-in framework: the objects a module's factories create.
// THYNonVisualPlugin is a main-thread QObject behind IHYNonVisualPlugin; the visual base,
// a widget, is in uHYVisualPlugin (the widgets library). The module controller owns every
// plug-in object: the reference count only tells how many references the host holds and
// never frees.
#pragma once

#include "framework/uHYIntf.h"

#include <QObject>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

// What the module controller needs of every plug-in object it created, whatever its kind.
// Also carries the state the framework's IHYPlugin operations share (host, host
// parameters, instance id, last error text).
class THYPluginInstance {
public:
  THYPluginInstance();
  virtual ~THYPluginInstance();
  THYPluginInstance(const THYPluginInstance&) = delete;
  THYPluginInstance& operator=(const THYPluginInstance&) = delete;

  // The plug-in's identity (its IInterface, which is also its most derived contract
  // interface), not counted.
  virtual IInterface* PluginInterface() = 0;
  // The QObject the plug-in is. The controller watches it so that a widget already
  // destroyed by its Qt parent is not freed a second time.
  virtual QObject* PluginObject() = 0;

  // Called by the controller once, right after construction, on the main thread: keeps
  // the host and raises the create handler. An exception fails the creation; the
  // controller then frees the object and returns the failure to the host.
  void PluginCreated(IHYHost* host);
  // Called by the controller before it frees the plug-in at module unload, while the
  // whole object is still alive: stop background work and release resources here.
  // Exceptions are caught and ignored by the controller (the object is freed anyway).
  virtual void PluginFinalizing();

  // The framework's host object this plug-in was created for (GetHost); empty when the
  // host gave none. Queries on it reach the host's run control (IProcessNotify).
  TIntf<IHYHost> Host() const { return FHost; }
  // How many references the host holds right now (for diagnostics and tests).
  std::uint32_t RefCount() const { return FRefCount.load(); }

protected:
  // The create handler of the concrete base (OnCreate).
  virtual void DoCreate() = 0;

  // Runs one contract operation: any exception becomes E_FAIL, its text kept for
  // IErrorText. Nothing unwinds out of Guard.
  template <typename Operation>
  HRESULT Guard(Operation&& operation) noexcept {
    return FErrorText.Guard(std::forward<Operation>(operation));
  }

  // Shared implementations of IInterface/IHYPlugin/IErrorText for the two bases.
  HRESULT AnswerQuery(void* found, void** object) noexcept;  // AddRefs when found
  std::uint32_t DoAddRef() noexcept { return ++FRefCount; }
  std::uint32_t DoRelease() noexcept;
  HRESULT DoGetHostParameters(IInterface** parameters) noexcept;
  HRESULT DoSetHostParameters(IInterface* parameters) noexcept;
  HRESULT DoSetHost(IHYHost* host) noexcept;
  HRESULT DoGetHost(IHYHost** host) noexcept;
  HRESULT DoGetInstanceID(std::uint64_t* id) noexcept;
  HRESULT DoGetObject(void** object) noexcept;
  HRESULT DoGetPluginActions(IInterface** actions) noexcept;
  HRESULT DoGetLastErrorText(char16_t** text) noexcept { return FErrorText.GetLastErrorText(text); }

private:
  std::atomic<std::uint32_t> FRefCount{0};
  TIntf<IHYHost> FHost;
  TIntf<IInterface> FHostParameters;
  std::uint64_t FInstanceID;
  TErrorTextKeeper FErrorText;
};

// Base of every non-visual plug-in (the integrations). Lives on the main thread; the
// framework's Start, Stop, Pause and Resume raise OnStart, OnStop, OnPause, OnResume.
// An exception raised by a handler becomes a failure status with its text for the host.
class THYNonVisualPlugin : public QObject, public IHYNonVisualPlugin, public IErrorText, public THYPluginInstance {
  Q_OBJECT

public:
  THYNonVisualPlugin();
  ~THYNonVisualPlugin() override;

  // The interfaces a factory reports for this class (IHYPluginDescriptor::SupportsInterface).
  // A subclass that answers more interfaces in FindInterface hides this with its own list.
  static std::vector<TGUID> ImplementedInterfaces();

  // IInterface: answers what FindInterface finds. AddRef/Release only count.
  HRESULT QueryInterface(const TGUID& iid, void** object) noexcept override;
  std::uint32_t AddRef() noexcept override { return DoAddRef(); }
  std::uint32_t Release() noexcept override { return DoRelease(); }
  // IHYPlugin
  HRESULT GetHostParameters(IInterface** parameters) noexcept override { return DoGetHostParameters(parameters); }
  HRESULT SetHostParameters(IInterface* parameters) noexcept override { return DoSetHostParameters(parameters); }
  HRESULT SetHost(IHYHost* host) noexcept override { return DoSetHost(host); }
  HRESULT GetHost(IHYHost** host) noexcept override { return DoGetHost(host); }
  HRESULT GetInstanceID(std::uint64_t* id) noexcept override { return DoGetInstanceID(id); }
  HRESULT GetObject(void** object) noexcept override { return DoGetObject(object); }
  HRESULT GetPluginActions(IInterface** actions) noexcept override { return DoGetPluginActions(actions); }
  // IHYNonVisualPlugin: raise the handlers below on the calling (main) thread.
  HRESULT Start() noexcept override;
  HRESULT Stop() noexcept override;
  HRESULT Pause() noexcept override;
  HRESULT Resume() noexcept override;
  // IErrorText: the text of the last failure this plug-in returned.
  HRESULT GetLastErrorText(char16_t** text) noexcept override { return DoGetLastErrorText(text); }

  // The object's identity: what it answers for IInterface.
  IInterface* PluginInterface() override { return static_cast<IInterface*>(FindInterface(IInterface::IID)); }
  QObject* PluginObject() override { return this; }

protected:
  // The interface pointer that answers iid, or nullptr. A subclass that adds interfaces
  // answers those and calls the inherited version for the rest.
  virtual void* FindInterface(const TGUID& iid);

  // Event handlers; the defaults do nothing.
  virtual void OnCreate() {}
  virtual void OnStart() {}
  virtual void OnStop() {}
  virtual void OnPause() {}
  virtual void OnResume() {}

  void DoCreate() override { OnCreate(); }
};

// A class that adds a contract interface extending IHYNonVisualPlugin or IHYVisualPlugin
// inherits a second copy of the framework's slots; these macros give that copy the
// base's implementation, so both paths reach the same code. Put the matching one in the
// public part of such a class (see TCustomIntegrationPlugin, TIntegrationConfigPage);
// HY_FORWARD_VISUAL_PLUGIN is beside the visual base.
#define HY_FORWARD_IINTERFACE(Base)                                           \
  HRESULT QueryInterface(const TGUID& iid, void** object) noexcept override { \
    return Base::QueryInterface(iid, object);                                 \
  }                                                                           \
  std::uint32_t AddRef() noexcept override { return Base::AddRef(); }         \
  std::uint32_t Release() noexcept override { return Base::Release(); }

#define HY_FORWARD_IHYPLUGIN(Base)                                                                                     \
  HY_FORWARD_IINTERFACE(Base)                                                                                          \
  HRESULT GetHostParameters(IInterface** parameters) noexcept override { return Base::GetHostParameters(parameters); } \
  HRESULT SetHostParameters(IInterface* parameters) noexcept override { return Base::SetHostParameters(parameters); }  \
  HRESULT SetHost(IHYHost* host) noexcept override { return Base::SetHost(host); }                                     \
  HRESULT GetHost(IHYHost** host) noexcept override { return Base::GetHost(host); }                                    \
  HRESULT GetInstanceID(std::uint64_t* id) noexcept override { return Base::GetInstanceID(id); }                       \
  HRESULT GetObject(void** object) noexcept override { return Base::GetObject(object); }                               \
  HRESULT GetPluginActions(IInterface** actions) noexcept override { return Base::GetPluginActions(actions); }

#define HY_FORWARD_NONVISUAL_PLUGIN(Base)                     \
  HY_FORWARD_IHYPLUGIN(Base)                                  \
  HRESULT Start() noexcept override { return Base::Start(); } \
  HRESULT Stop() noexcept override { return Base::Stop(); }   \
  HRESULT Pause() noexcept override { return Base::Pause(); } \
  HRESULT Resume() noexcept override { return Base::Resume(); }
