// Module side of the plug-in framework: the controller each module creates at load. It
// holds the module's plug-in factories, creates plug-ins for the host, owns every
// plug-in it created and frees them all (widgets included) when the host unloads it.
//
// A module declares its controller and its two entry points like this:
//
//   class TQuaydbController : public THYCrossPlatformModuleController {
//   public:
//     TQuaydbController() : THYCrossPlatformModuleController("Quaydb", 1, 0, "Database settings") {}
//   protected:
//     void RegisterFactories() override {
//       RegisterPlugin<TfrmRPro9DBConfig>("Retail Pro 9 Configuration", 1, 0, "Database page");
//     }
//   };
//   HY_EXPORT_MODULE(TQuaydbController)
#pragma once

#include "framework/uHYPluginFactory.h"

#include <QPointer>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class THYCrossPlatformModuleController : public IHYCrossPlatformModule, public IErrorText {
public:
  THYCrossPlatformModuleController(const QString& moduleName, int majorVersion, int minorVersion,
                                   const QString& description);
  virtual ~THYCrossPlatformModuleController();
  THYCrossPlatformModuleController(const THYCrossPlatformModuleController&) = delete;
  THYCrossPlatformModuleController& operator=(const THYCrossPlatformModuleController&) = delete;

  // Adds a factory. Raises EProgrammingError for an empty or already registered name.
  void AddFactory(std::unique_ptr<THYPluginFactory> factory);
  // AddFactory(THYPluginFactory::Make<TPlugin>(...)).
  template <class TPlugin>
  void RegisterPlugin(const QString& pluginName, int majorVersion, int minorVersion, const QString& description) {
    AddFactory(THYPluginFactory::Make<TPlugin>(pluginName, majorVersion, minorVersion, description));
  }

  const QString& ModuleName() const { return FModuleName; }
  const QString& Description() const { return FDescription; }
  int MajorVersion() const { return FMajorVersion; }
  int MinorVersion() const { return FMinorVersion; }
  int FactoryCount() const { return static_cast<int>(FFactories.size()); }
  THYPluginFactory& Factory(int index) const { return *FFactories.at(static_cast<std::size_t>(index)); }
  // The factory of that plug-in name (exact match), or nullptr.
  THYPluginFactory* FindFactory(const QString& pluginName) const;
  // Plug-ins created and not yet freed.
  int PluginCount() const { return static_cast<int>(FPlugins.size()); }

  // Runs RegisterFactories once; called by the entry point right after construction.
  void Initialize();

  // IHYCrossPlatformModule and IErrorText. The controller belongs to its module:
  // counting never frees.
  HRESULT QueryInterface(const TGUID& iid, void** object) noexcept override;
  std::uint32_t AddRef() noexcept override { return ++FRefCount; }
  std::uint32_t Release() noexcept override { return --FRefCount; }
  HRESULT GetModuleName(char16_t** name) noexcept override;
  HRESULT GetDescription(char16_t** description) noexcept override;
  HRESULT GetVersion(std::int32_t* major, std::int32_t* minor) noexcept override;
  HRESULT GetFactoryCount(std::int32_t* count) noexcept override;
  // The descriptor of factory index (0-based); E_INVALIDARG-like failure when out of range.
  HRESULT GetPluginDescriptor(std::int32_t index, IHYPluginDescriptor** descriptor) noexcept override;
  // A new plug-in from the factory of that name, created on the calling (main) thread,
  // handed the host, its create handler run; *plugin is its main interface, counted.
  // Failure (no such factory, constructor or create handler raised) returns E_FAIL with
  // the text for IErrorText; nothing is left behind then.
  HRESULT CreatePlugin(const char16_t* name, IHYHost* host, IInterface** plugin) noexcept override;
  // Frees every plug-in (newest first, each told first through PluginFinalizing, widgets
  // deleted unless their Qt parent already did) and then the controller itself. The
  // host calls it once, just before it closes the library, and uses no reference after.
  HRESULT Finalize() noexcept override;
  HRESULT GetLastErrorText(char16_t** text) noexcept override;

protected:
  // Registers the module's plug-ins (RegisterPlugin/AddFactory). A throw fails the
  // module's load; the host gets the exception's text. Factories may also be added in
  // the constructor.
  virtual void RegisterFactories() {}

private:
  struct TOwnedPlugin {
    std::unique_ptr<THYPluginInstance> Instance;
    QPointer<QObject> Alive;  // null once a Qt parent destroyed the widget
  };
  void FreePlugins() noexcept;

  QString FModuleName;
  int FMajorVersion;
  int FMinorVersion;
  QString FDescription;
  std::vector<std::unique_ptr<THYPluginFactory>> FFactories;
  std::vector<TOwnedPlugin> FPlugins;
  std::atomic<std::uint32_t> FRefCount{0};
  TErrorTextKeeper FErrorText;
};

// The entry points' work, kept in the framework so every module behaves the same.
namespace HYModule {

using TControllerMaker = std::unique_ptr<THYCrossPlatformModuleController> (*)();

// The module's controller, or nullptr before the first HYGetCrossPlatformModule.
void* Controller();
// Creates the controller on first call (constructor and RegisterFactories), and returns
// its counted module interface. A throw while creating or registering gives E_FAIL, the
// exception's text in *errorText (the caller frees it with WideStringFree) and no
// controller. Later calls return the same controller.
HRESULT GetCrossPlatformModule(TControllerMaker make, IHYCrossPlatformModule** module, char16_t** errorText) noexcept;
// Called by Finalize: forgets and frees the controller.
void ReleaseController(THYCrossPlatformModuleController* controller) noexcept;

}  // namespace HYModule

// Defines the module's two exported entry points for controller class ControllerClass.
#define HY_EXPORT_MODULE(ControllerClass)                                                                            \
  extern "C" Q_DECL_EXPORT void* HYGetModuleController() { return HYModule::Controller(); }                          \
  extern "C" Q_DECL_EXPORT HRESULT HYGetCrossPlatformModule(IHYCrossPlatformModule** module, char16_t** errorText) { \
    return HYModule::GetCrossPlatformModule(                                                                         \
        []() -> std::unique_ptr<THYCrossPlatformModuleController> { return std::make_unique<ControllerClass>(); },   \
        module, errorText);                                                                                          \
  }
