// The plug-in framework's own interfaces: the host object a plug-in asks for, the
// plug-in bases the contract extends, and a module's registration interface.
#pragma once

#include "framework/uInterface.h"

// The host as a plug-in sees it. Queries on it are answered by the module manager's
// owner (the host's run control), which is how an integration reaches IProcessNotify.
struct IHYHost : IInterface {
  static constexpr TGUID IID = TGUID::Parse("{7A0F2C1E-5B3D-4E8A-9C61-2D4B8F0E1A37}");

protected:
  ~IHYHost() = default;
};

// Operations common to every plug-in, in slot order.
struct IHYPlugin : IInterface {
  virtual HRESULT GetHostParameters(IInterface** parameters) noexcept = 0;
  virtual HRESULT SetHostParameters(IInterface* parameters) noexcept = 0;
  virtual HRESULT SetHost(IHYHost* host) noexcept = 0;
  virtual HRESULT GetHost(IHYHost** host) noexcept = 0;
  virtual HRESULT GetInstanceID(std::uint64_t* id) noexcept = 0;
  virtual HRESULT GetObject(void** object) noexcept = 0;  // only meaningful inside its module
  virtual HRESULT GetPluginActions(IInterface** actions) noexcept = 0;

protected:
  ~IHYPlugin() = default;
};

struct IHYNonVisualPlugin : IHYPlugin {
  static constexpr TGUID IID = TGUID::Parse("{C4E9A1B2-3D5F-4A6B-8E7C-9F0A1B2C3D4E}");
  virtual HRESULT Start() noexcept = 0;
  virtual HRESULT Stop() noexcept = 0;
  virtual HRESULT Pause() noexcept = 0;
  virtual HRESULT Resume() noexcept = 0;

protected:
  ~IHYNonVisualPlugin() = default;
};

struct IHYVisualPlugin : IHYPlugin {
  static constexpr TGUID IID = TGUID::Parse("{CF712FAF-8E6E-4055-90F4-51AE27AA1EC3}");
  virtual HRESULT GetVisible(bool* visible) noexcept = 0;
  virtual HRESULT SetVisible(bool visible) noexcept = 0;
  // Embeds the plug-in's widget in a host widget (a QWidget*; modules share Qt).
  virtual HRESULT ShowParented(void* parentWidget) noexcept = 0;
  virtual HRESULT ShowWindowed() noexcept = 0;
  virtual HRESULT Hide() noexcept = 0;
  virtual HRESULT Show() noexcept = 0;

protected:
  ~IHYVisualPlugin() = default;
};

enum class THYPluginKind : std::int32_t { pkNonVisual = 0, pkVisual = 1, pkService = 2, pkOther = 3 };

// What a factory tells about the plug-in it makes.
struct IHYPluginDescriptor : IInterface {
  static constexpr TGUID IID = TGUID::Parse("{E6A0C3D4-5F71-4C8D-A09E-1B2C3D4E5F60}");
  virtual HRESULT GetName(char16_t** name) noexcept = 0;
  virtual HRESULT GetKind(THYPluginKind* kind) noexcept = 0;
  virtual HRESULT GetDescription(char16_t** description) noexcept = 0;
  virtual HRESULT GetVersion(std::int32_t* major, std::int32_t* minor) noexcept = 0;
  virtual HRESULT SupportsInterface(const TGUID& iid, bool* supported) noexcept = 0;

protected:
  ~IHYPluginDescriptor() = default;
};

// A loaded module's controller as the host sees it.
struct IHYCrossPlatformModule : IInterface {
  static constexpr TGUID IID = TGUID::Parse("{52CEA3A5-7AAF-4BFA-97E4-7E77A9E086F6}");
  virtual HRESULT GetModuleName(char16_t** name) noexcept = 0;
  virtual HRESULT GetDescription(char16_t** description) noexcept = 0;
  virtual HRESULT GetVersion(std::int32_t* major, std::int32_t* minor) noexcept = 0;
  virtual HRESULT GetFactoryCount(std::int32_t* count) noexcept = 0;
  virtual HRESULT GetPluginDescriptor(std::int32_t index, IHYPluginDescriptor** descriptor) noexcept = 0;
  // A new plug-in from the factory of that name, owned by the module until it unloads.
  virtual HRESULT CreatePlugin(const char16_t* name, IHYHost* host, IInterface** plugin) noexcept = 0;
  // Frees every plug-in and the controller; the host calls it just before unloading.
  virtual HRESULT Finalize() noexcept = 0;

protected:
  ~IHYCrossPlatformModule() = default;
};

// The two entry points every module exports with C linkage.
extern "C" {
using THYGetModuleControllerFunc = void* (*)();
// On failure returns a status and, when it can, the reason in *errorText.
using THYGetCrossPlatformModuleFunc = HRESULT (*)(IHYCrossPlatformModule** module, char16_t** errorText);
}
inline constexpr const char* kHYGetModuleControllerName = "HYGetModuleController";
inline constexpr const char* kHYGetCrossPlatformModuleName = "HYGetCrossPlatformModule";
