// Module side of the plug-in framework: one factory per plug-in a module offers. It
// knows the plug-in's name, kind, versions, description and interfaces, and makes new
// instances; as IHYPluginDescriptor it tells the host about the plug-in.
#pragma once

#include "framework/uHYPlugins.h"

#include <QString>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

// The visual base lives in the widgets library; a module that makes visual plug-ins
// includes framework/uHYVisualPlugin.h itself.
class THYVisualPlugin;

// Constructs one plug-in object without owner (the controller takes it).
using THYPluginCreator = std::function<std::unique_ptr<THYPluginInstance>()>;

class THYPluginFactory : public IHYPluginDescriptor {
public:
  // interfaces: the IIDs the plug-in class answers (reported by SupportsInterface).
  THYPluginFactory(const QString& pluginName, THYPluginKind kind, THYPluginCreator creator,
                   std::vector<TGUID> interfaces, int majorVersion, int minorVersion, const QString& description);
  virtual ~THYPluginFactory();
  THYPluginFactory(const THYPluginFactory&) = delete;
  THYPluginFactory& operator=(const THYPluginFactory&) = delete;

  // A factory for TPlugin (a THYNonVisualPlugin or THYVisualPlugin descendant with a
  // default constructor): the kind follows the base class, the interfaces come from
  // TPlugin::ImplementedInterfaces().
  template <class TPlugin>
  static std::unique_ptr<THYPluginFactory> Make(const QString& pluginName, int majorVersion, int minorVersion,
                                                const QString& description) {
    static_assert(std::is_base_of_v<THYNonVisualPlugin, TPlugin> || std::is_base_of_v<THYVisualPlugin, TPlugin>,
                  "a plug-in derives from THYNonVisualPlugin or THYVisualPlugin");
    constexpr THYPluginKind kind =
        std::is_base_of_v<THYVisualPlugin, TPlugin> ? THYPluginKind::pkVisual : THYPluginKind::pkNonVisual;
    return std::make_unique<THYPluginFactory>(
        pluginName, kind, [] { return std::unique_ptr<THYPluginInstance>(new TPlugin()); },
        TPlugin::ImplementedInterfaces(), majorVersion, minorVersion, description);
  }

  const QString& PluginName() const { return FPluginName; }
  THYPluginKind Kind() const { return FKind; }
  const QString& Description() const { return FDescription; }
  int MajorVersion() const { return FMajorVersion; }
  int MinorVersion() const { return FMinorVersion; }
  bool Supports(const TGUID& iid) const;

  // A new instance from the creator routine. Raises whatever the constructor raises, and
  // EProgrammingError when the creator returns nothing.
  std::unique_ptr<THYPluginInstance> CreateInstance() const;

  // IHYPluginDescriptor. The factory belongs to its controller: counting never frees.
  HRESULT QueryInterface(const TGUID& iid, void** object) noexcept override;
  std::uint32_t AddRef() noexcept override { return ++FRefCount; }
  std::uint32_t Release() noexcept override { return --FRefCount; }
  HRESULT GetName(char16_t** name) noexcept override;
  HRESULT GetKind(THYPluginKind* kind) noexcept override;
  HRESULT GetDescription(char16_t** description) noexcept override;
  HRESULT GetVersion(std::int32_t* major, std::int32_t* minor) noexcept override;
  HRESULT SupportsInterface(const TGUID& iid, bool* supported) noexcept override;

private:
  QString FPluginName;
  THYPluginKind FKind;
  THYPluginCreator FCreator;
  std::vector<TGUID> FInterfaces;
  int FMajorVersion;
  int FMinorVersion;
  QString FDescription;
  std::atomic<std::uint32_t> FRefCount{0};
};
