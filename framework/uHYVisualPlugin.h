// Module side of the plug-in framework, the visual kind: THYVisualPlugin, a QWidget behind
// IHYVisualPlugin (a configuration page). Kept apart from the non-visual base so that
// whatever runs without a window needs no widget library.
#pragma once

#include "framework/uHYPlugins.h"

#include <QWidget>

// Base of every visual plug-in (the configuration pages): a widget the host embeds with
// ShowParented. OnCreate runs once after construction, OnShow each time the widget is
// shown, OnDestroy before the controller frees it at module unload.
class THYVisualPlugin : public QWidget, public IHYVisualPlugin, public IErrorText, public THYPluginInstance {
  Q_OBJECT

public:
  THYVisualPlugin();
  ~THYVisualPlugin() override;

  static std::vector<TGUID> ImplementedInterfaces();

  HRESULT QueryInterface(const TGUID& iid, void** object) noexcept override;
  std::uint32_t AddRef() noexcept override { return DoAddRef(); }
  std::uint32_t Release() noexcept override { return DoRelease(); }
  HRESULT GetHostParameters(IInterface** parameters) noexcept override { return DoGetHostParameters(parameters); }
  HRESULT SetHostParameters(IInterface* parameters) noexcept override { return DoSetHostParameters(parameters); }
  HRESULT SetHost(IHYHost* host) noexcept override { return DoSetHost(host); }
  HRESULT GetHost(IHYHost** host) noexcept override { return DoGetHost(host); }
  HRESULT GetInstanceID(std::uint64_t* id) noexcept override { return DoGetInstanceID(id); }
  HRESULT GetObject(void** object) noexcept override { return DoGetObject(object); }
  HRESULT GetPluginActions(IInterface** actions) noexcept override { return DoGetPluginActions(actions); }
  // IHYVisualPlugin
  HRESULT GetVisible(bool* visible) noexcept override;
  HRESULT SetVisible(bool visible) noexcept override;
  // Embeds this widget in parentWidget (a QWidget*): adds it to the parent's layout (a
  // zero-margin one is made when the parent has none) so that it fills the parent and
  // follows its size, then shows it. E_POINTER when parentWidget is null.
  HRESULT ShowParented(void* parentWidget) noexcept override;
  // Shows the widget as a window of its own, out of any parent.
  HRESULT ShowWindowed() noexcept override;
  HRESULT Hide() noexcept override;
  HRESULT Show() noexcept override;
  HRESULT GetLastErrorText(char16_t** text) noexcept override { return DoGetLastErrorText(text); }

  IInterface* PluginInterface() override { return static_cast<IInterface*>(FindInterface(IInterface::IID)); }
  QObject* PluginObject() override { return this; }
  void PluginFinalizing() override;  // raises OnDestroy

protected:
  virtual void* FindInterface(const TGUID& iid);

  virtual void OnCreate() {}
  virtual void OnDestroy() {}
  virtual void OnShow() {}

  void DoCreate() override { OnCreate(); }
  void showEvent(QShowEvent* event) override;
};

#define HY_FORWARD_VISUAL_PLUGIN(Base)                                                                    \
  HY_FORWARD_IHYPLUGIN(Base)                                                                              \
  HRESULT GetVisible(bool* visible) noexcept override { return Base::GetVisible(visible); }               \
  HRESULT SetVisible(bool visible) noexcept override { return Base::SetVisible(visible); }                \
  HRESULT ShowParented(void* parentWidget) noexcept override { return Base::ShowParented(parentWidget); } \
  HRESULT ShowWindowed() noexcept override { return Base::ShowWindowed(); }                               \
  HRESULT Hide() noexcept override { return Base::Hide(); }                                               \
  HRESULT Show() noexcept override { return Base::Show(); }
