// The plug-in framework across a real module boundary: loading and its failures, the
// descriptors, creating and freeing plug-ins, strings, failure statuses and the host
// object's resolution to its owner.
#include "framework/uExceptions.h"
#include "framework/uHYModuleManager.h"
#include "framework/uIniFile.h"
#include "framework/uPluginIntf.h"
#include "tests/framework/TestProcessHost.h"

#include <gtest/gtest.h>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWidget>

namespace {

// The folder comes from the QUAYHOST_TEST_PLUGIN_DIR macro, and the listing test expects exactly
// four .so fixtures in it. kGoodModule is the only one of them that loads.
const QString kFixtureDir = QStringLiteral(QUAYHOST_TEST_PLUGIN_DIR);
const QString kGoodModule = kFixtureDir + QStringLiteral("/fixture_good.so");

// Each test gets a fresh temporary folder, test host and manager. The manager's callbacks append
// short "before", "after", "error", "unloading" and "unloaded" lines, each with the bare file
// name, to FEvents, so a test can compare the exact sequence. Error texts go to FErrors in the
// same order.
class TModuleManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Without a valid temporary folder, FIni and every INI-based test would point nowhere, so the
    // test stops here.
    ASSERT_TRUE(FTemp.isValid());
    FIni = FTemp.filePath(QStringLiteral("quayhost.ini"));
    // The test host becomes the manager's owner. HostObjectResolvesQueriesToItsOwner expects this
    // exact IProcessNotify pointer back.
    FManager = std::make_unique<THYModuleManager>(static_cast<IProcessNotify*>(&FHost));
    // Only the file name is logged, so the expected lists do not depend on where the fixture
    // folder lies.
    FManager->OnBeforeLoadModule = [this](const QString& f) { FEvents << "before " + QFileInfo(f).fileName(); };
    FManager->OnAfterLoadModule = [this](const THYModule& m) {
      FEvents << "after " + QFileInfo(m.FileName()).fileName();
    };
    FManager->OnLoadModuleError = [this](const QString& f, const QString& message) {
      FEvents << "error " + QFileInfo(f).fileName();
      FErrors << message;
    };
    FManager->OnBeforeUnloadModule = [this](const QString& f) { FEvents << "unloading " + QFileInfo(f).fileName(); };
    FManager->OnAfterUnloadModule = [this](const QString& f) { FEvents << "unloaded " + QFileInfo(f).fileName(); };
  }
  // Members are destroyed in reverse order, which would destroy FEvents and FErrors before
  // FManager. Resetting the manager here keeps both lists alive for any callback it fires while
  // going.
  void TearDown() override { FManager.reset(); }

  void LoadAll() {
    // The result of LoadModule is ignored. A broken module reports through OnLoadModuleError and
    // the loop goes on with the next file, in the sorted order GetModuleFileNames returns.
    for (const QString& file : FManager->GetModuleFileNames(kFixtureDir)) FManager->LoadModule(file);
  }
  // CreateNonVisualPlugin throws EHYModuleManager if no non-visual factory has this name, so
  // callers only need to check the query result.
  TIntegrationPluginRef CreateIntegration() {
    return TIntegrationPluginRef(
        FManager->CreateNonVisualPlugin(QStringLiteral("Test Integration")).Query<INonVisualIntegrationPlugin>());
  }

  QTemporaryDir FTemp;
  QString FIni;
  TTestProcessHost FHost;
  std::unique_ptr<THYModuleManager> FManager;
  QStringList FEvents;
  QStringList FErrors;
};

// Paths come back absolute and sorted by file name. A folder that does not exist yields an empty
// list rather than an exception.
TEST_F(TModuleManagerTest, ListsModuleFilesSortedByNameAndNothingForAMissingFolder) {
  const QStringList files = FManager->GetModuleFileNames(kFixtureDir);
  QStringList names;
  for (const QString& file : files) {
    EXPECT_TRUE(QFileInfo(file).isAbsolute()) << file.toStdString();
    names << QFileInfo(file).fileName();
  }
  EXPECT_EQ(names, (QStringList{"fixture_good.so", "fixture_noentry.so", "fixture_text.so", "fixture_throws.so"}));
  EXPECT_EQ(THYModuleManager::DefaultModuleMask(), QStringLiteral("*.so"));
  EXPECT_TRUE(FManager->GetModuleFileNames(FTemp.filePath(QStringLiteral("no-such-folder"))).isEmpty());
}

TEST_F(TModuleManagerTest, LoadsGoodModulesReportsBrokenOnesAndGoesOn) {
  LoadAll();
  // Each file gets "before" followed by exactly one "after" or "error". A failing module does not
  // stop the next one from being tried.
  EXPECT_EQ(FEvents, (QStringList{"before fixture_good.so", "after fixture_good.so",        //
                                  "before fixture_noentry.so", "error fixture_noentry.so",  //
                                  "before fixture_text.so", "error fixture_text.so",        //
                                  "before fixture_throws.so", "error fixture_throws.so"}));
  ASSERT_EQ(FErrors.size(), 3);
  struct TCase {
    const char* Name;
    QString Expected;
  };
  // Only prefixes are compared. For the text fixture, the loader's own reason follows the colon
  // and is not checked. The thrown message, with its non-ASCII text, must pass through intact.
  const TCase cases[] = {
      {"missing entry point",
       "fixture_noentry.so is not a plug-in module: the entry point HYGetCrossPlatformModule is missing"},
      {"not a module", "fixture_text.so is not a loadable module: "},
      {"registration throws",
       "Module fixture_throws.so failed to register its plug-ins: Registrierung verweigert: the fixture refuses to "
       "register"},
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].Name);
    EXPECT_TRUE(FErrors[i].startsWith(cases[i].Expected)) << FErrors[i].toStdString();
  }
  // The three failures leave nothing registered, so only fixture_good counts.
  ASSERT_EQ(FManager->ModuleCount(), 1);

  FEvents.clear();
  // Only modules that loaded are reported while unloading, and their descriptors go with them.
  FManager->UnloadModules();
  EXPECT_EQ(FEvents, (QStringList{"unloading fixture_good.so", "unloaded fixture_good.so"}));
  EXPECT_EQ(FManager->ModuleCount(), 0);
  EXPECT_EQ(FManager->GetPluginDescriptorCount(), 0);
}

TEST_F(TModuleManagerTest, DescribesTheModuleAndItsFactories) {
  ASSERT_TRUE(FManager->LoadModule(kGoodModule));
  const THYModule& module = FManager->Module(0);
  // The non-ASCII module name also checks that the module's strings cross the boundary correctly.
  EXPECT_EQ(module.ModuleName(), QStringLiteral("Fixture Güt"));
  EXPECT_EQ(module.MajorVersion(), 3);
  EXPECT_EQ(module.MinorVersion(), 7);
  ASSERT_EQ(module.GetFactoryCount(), 2);
  ASSERT_EQ(FManager->GetPluginDescriptorCount(), 2);
  // An index equal to the count is out of range and throws instead of reading past the descriptor
  // list.
  EXPECT_THROW(FManager->GetPluginDescriptor(2), std::out_of_range);

  // In this fixture, descriptor 0 is the integration and descriptor 1 is the configuration page.
  const THYFactoryInfo& integration = FManager->GetPluginDescriptor(0);
  const THYFactoryInfo& page = FManager->GetPluginDescriptor(1);
  EXPECT_EQ(integration.Name, QStringLiteral("Test Integration"));
  EXPECT_EQ(integration.Kind, THYPluginKind::pkNonVisual);
  EXPECT_EQ(integration.Description, QStringLiteral("Runs test records"));
  EXPECT_EQ(integration.MajorVersion, 1);
  EXPECT_EQ(integration.MinorVersion, 2);
  EXPECT_EQ(page.Name, QStringLiteral("Test Configuration"));
  EXPECT_EQ(page.Kind, THYPluginKind::pkVisual);

  struct TCase {
    const char* Name;
    const THYFactoryInfo& Factory;
    TGUID Interface;
    bool Expected;
  };
  // A factory supports its own interfaces plus its kind's base interface (IHYNonVisualPlugin or
  // IHYVisualPlugin), but not the other factory's interface.
  const TCase cases[] = {
      {"integration / INonVisualIntegrationPlugin", integration, INonVisualIntegrationPlugin::IID, true},
      {"integration / IIntegrationHelpPlugin", integration, IIntegrationHelpPlugin::IID, true},
      {"integration / IHYNonVisualPlugin", integration, IHYNonVisualPlugin::IID, true},
      {"integration / IIntegrationConfiguration", integration, IIntegrationConfiguration::IID, false},
      {"page / IIntegrationConfiguration", page, IIntegrationConfiguration::IID, true},
      {"page / IHYVisualPlugin", page, IHYVisualPlugin::IID, true},
      {"page / INonVisualIntegrationPlugin", page, INonVisualIntegrationPlugin::IID, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Factory.SupportsInterface(c.Interface), c.Expected);
  }
}

TEST_F(TModuleManagerTest, RefusesToLoadTheSameModuleTwice) {
  ASSERT_TRUE(FManager->LoadModule(kGoodModule));
  EXPECT_FALSE(FManager->LoadModule(kGoodModule));
  ASSERT_EQ(FErrors.size(), 1);
  EXPECT_EQ(FErrors[0], QStringLiteral("Module fixture_good.so is already loaded"));
  EXPECT_EQ(FManager->ModuleCount(), 1);
}

// Lookup needs both the name and the kind. The right name passed to the wrong Create call throws,
// just like an unknown name.
TEST_F(TModuleManagerTest, CreatesPluginsByNameAndKindOnly) {
  ASSERT_TRUE(FManager->LoadModule(kGoodModule));
  EXPECT_TRUE(FManager->CreateNonVisualPlugin(QStringLiteral("Test Integration")));
  EXPECT_TRUE(FManager->CreateVisualPlugin(QStringLiteral("Test Configuration")));
  EXPECT_THROW(FManager->CreateNonVisualPlugin(QStringLiteral("No Such Plugin")), EHYModuleManager);
  EXPECT_THROW(FManager->CreateNonVisualPlugin(QStringLiteral("Test Configuration")), EHYModuleManager);
  EXPECT_THROW(FManager->CreateVisualPlugin(QStringLiteral("Test Integration")), EHYModuleManager);
}

TEST_F(TModuleManagerTest, StringsRoundTripAcrossTheBoundary) {
  ASSERT_TRUE(FManager->LoadModule(kGoodModule));
  const TIntegrationPluginRef plugin = CreateIntegration();
  ASSERT_TRUE(plugin);
  EXPECT_EQ(plugin.itemName(), QStringLiteral("Tëst Record"));
  EXPECT_EQ(plugin.itemsName(), QStringLiteral("Tëst Records"));
  // The caption holds BMP and astral characters, so surrogate pairs must come back whole.
  EXPECT_EQ(plugin.caption(), QStringLiteral("Tëst Integration ✓ 😀"));
  EXPECT_EQ(plugin.commandLineName(), QStringLiteral("RunTest"));
  EXPECT_EQ(plugin.entityCode(), 7);
  EXPECT_EQ(plugin.pluginState(), nvpStopped);

  struct TCase {
    const char* Name;
    QString Text;
  };
  // The embedded-NUL case passes only if text crosses with its length, not cut off at the first
  // zero. The long case (20000 characters) rules out a fixed-size buffer.
  const TCase cases[] = {
      {"empty", QString()},
      {"ASCII", QStringLiteral("/var/lib/quayhost")},
      {"Latin-1, BMP and astral", QStringLiteral("/daten/Grüße – ✓ 日本語 😀")},
      {"embedded NUL", QString::fromUtf16(u"a\0b", 3)},
      {"long", QString(20000, QChar(u'é'))},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    plugin.setAppIniFilename(c.Text + QStringLiteral(".ini"));
    plugin.setAppDataPath(c.Text);
    // The description echoes both settings, so one comparison checks two strings going in and
    // their combination coming back.
    EXPECT_EQ(plugin.description(), QStringLiteral("Data: %1 | INI: %1.ini").arg(c.Text));
  }
}

TEST_F(TModuleManagerTest, DisplayNameFollowsTheKind) {
  ASSERT_TRUE(FManager->LoadModule(kGoodModule));
  const TIntegrationPluginRef plugin = CreateIntegration();
  plugin.setAppIniFilename(FIni);
  struct TCase {
    TIntegrationKind Kind;
    QString Expected;
  };
  // Import and export prefix a word to itemsName, for example "Import " + "Tëst Records". Support
  // and tool fall back to the caption.
  const TCase cases[] = {
      {ikImport, "Import Tëst Records"},
      {ikExport, "Export Tëst Records"},
      {ikSupport, "Tëst Integration ✓ 😀"},
      {ikTool, "Tëst Integration ✓ 😀"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(IntegrationKindWord(c.Kind).toStdString());
    // The kind is rewritten in the INI file between calls and read without recreating the plug-in.
    // integrationKind must therefore reflect the file's current value.
    TIniFile(FIni).WriteInteger(QStringLiteral("TestIntegration"), QStringLiteral("Kind"), c.Kind);
    EXPECT_EQ(plugin.integrationKind(), c.Kind);
    EXPECT_EQ(plugin.displayName(), c.Expected);
  }
}

TEST_F(TModuleManagerTest, ExceptionInAPluginOperationReRaisesInTheCaller) {
  ASSERT_TRUE(FManager->LoadModule(kGoodModule));
  const TConfigurationPluginRef page(
      FManager->CreateVisualPlugin(QStringLiteral("Test Configuration")).Query<IIntegrationConfiguration>());
  ASSERT_TRUE(page);
  // The raw status is a failure, not an unwinding exception.
  EXPECT_FALSE(Succeeded(page.Get()->Load()));
  try {
    // The wrapper turns the failing status into EPluginCallFailed, whose Message carries the
    // plug-in's text.
    page.load();
    FAIL() << "Load without an INI file name should fail";
  } catch (const EPluginCallFailed& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("Lädt ohne INI-Datei: SetAppIniFilename first"));
  }
  // The plug-in stays usable after a failure.
  page.setAppIniFilename(FIni);
  EXPECT_NO_THROW(page.load());
}

TEST_F(TModuleManagerTest, ConfigurationPageLoadsSavesAndFillsItsHostWidget) {
  ASSERT_TRUE(FManager->LoadModule(kGoodModule));
  // The INI file is in the ANSI code page: test with characters it holds.
  TIniFile(FIni).WriteString(QStringLiteral("TestPage"), QStringLiteral("Text"), QStringLiteral("Grüße €"));
  QWidget container;
  container.resize(400, 300);
  // Passing the container makes the page a child widget of it. Its edit control is then found by
  // object name below.
  const TConfigurationPluginRef page(FManager->CreateVisualPlugin(QStringLiteral("Test Configuration"), &container)
                                         .Query<IIntegrationConfiguration>());
  ASSERT_TRUE(page);
  EXPECT_EQ(page.configCaption(), QStringLiteral("Tëst Page ✓"));
  page.setAppDataPath(FTemp.path());
  page.setAppIniFilename(FIni);
  page.load();

  auto* edit = container.findChild<QLineEdit*>(QStringLiteral("edtText"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), QStringLiteral("Grüße €"));
  edit->setText(QStringLiteral("Neu – Œuvre"));
  page.save();
  EXPECT_EQ(TIniFile(FIni).ReadString(QStringLiteral("TestPage"), QStringLiteral("Text"), QString()),
            QStringLiteral("Neu – Œuvre"));

  container.show();
  // The page must be the container's only direct child. After each resize, events are pumped so
  // the page can follow, and it must then fill the container exactly.
  const QList<QWidget*> pages = container.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_EQ(pages.size(), 1);
  for (const QSize size : {QSize(400, 300), QSize(640, 120)}) {
    container.resize(size);
    PumpFor(30);
    EXPECT_EQ(pages[0]->geometry(), container.rect());
  }
}

// A page whose parent widget was destroyed went with that parent, so UnloadModules must not free
// it again. The page in kept must be freed, leaving no children.
TEST_F(TModuleManagerTest, UnloadFreesEmbeddedPagesAndSkipsPagesTheirParentDestroyed) {
  ASSERT_TRUE(FManager->LoadModule(kGoodModule));
  QWidget kept;
  auto destroyed = std::make_unique<QWidget>();
  FManager->CreateVisualPlugin(QStringLiteral("Test Configuration"), &kept);
  FManager->CreateVisualPlugin(QStringLiteral("Test Configuration"), destroyed.get());
  ASSERT_EQ(kept.findChildren<QLineEdit*>().size(), 1);
  destroyed.reset();  // takes its page with it
  FManager->UnloadModules();
  EXPECT_TRUE(kept.findChildren<QWidget*>().isEmpty());
}

TEST_F(TModuleManagerTest, HostObjectResolvesQueriesToItsOwner) {
  IHYHost* host = FManager->Host();
  struct TCase {
    const char* Name;
    bool Resolve;
    TGUID Interface;
    void* Expected;
  };
  // With resolution on, IProcessNotify is forwarded to FHost. With it off, the host answers only
  // for IHYHost itself. The unknown interface fails either way, because FHost's QueryInterface
  // refuses it too.
  const TCase cases[] = {
      {"IProcessNotify through the owner", true, IProcessNotify::IID, static_cast<IProcessNotify*>(&FHost)},
      {"IProcessNotify without resolution", false, IProcessNotify::IID, nullptr},
      {"IHYHost is the host itself", false, IHYHost::IID, host},
      {"unknown interface", true, IIntegrationConfiguration::IID, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FManager->SetResolveInterfacesToOwner(c.Resolve);
    void* found = nullptr;
    const HRESULT status = host->QueryInterface(c.Interface, &found);
    EXPECT_EQ(found, c.Expected);
    EXPECT_EQ(Succeeded(status), c.Expected != nullptr);
    // Every successful query adds a reference. Releasing each one lets the final check prove that
    // resolved queries leave FHost's count at zero.
    if (found) static_cast<IInterface*>(found)->Release();
  }
  EXPECT_EQ(FHost.RefCount(), 0u);
}

TEST_F(TModuleManagerTest, UnloadStopsARunningIntegration) {
  ASSERT_TRUE(FManager->LoadModule(kGoodModule));
  TIniFile ini(FIni);
  // A million records at 1 ms each keeps the run going far longer than the test lasts.
  ini.WriteInteger(QStringLiteral("TestIntegration"), QStringLiteral("Records"), 1000000);
  ini.WriteInteger(QStringLiteral("TestIntegration"), QStringLiteral("DelayMs"), 1);
  {
    const TIntegrationPluginRef plugin = CreateIntegration();
    plugin.setAppIniFilename(FIni);
    plugin.start();
    // This waits until records are really being processed. The reference then goes out of scope
    // while the run continues.
    ASSERT_TRUE(PumpUntil([&] { return plugin.processCount() > 2; }));
  }
  // Unloading must cancel the running integration: the last event is "Canceled" and no "Finished"
  // appears.
  FManager->UnloadModules();
  ASSERT_FALSE(FHost.Events.isEmpty());
  EXPECT_EQ(FHost.Events.last(), QStringLiteral("Canceled"));
  EXPECT_EQ(FHost.CountOf(QStringLiteral("Finished")), 0);
}

}  // namespace
