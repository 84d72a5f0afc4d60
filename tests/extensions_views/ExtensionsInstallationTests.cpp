/*
 * Checks how the program joins its extension parts: installExtensions() fills the launch hooks and
 * the slots for the settings pane and the banner, and the test then calls them as a launch would.
 * The list has to be read before the enabled extensions are loaded, and both steps work on the
 * shared store, which reads its file from the test profile.
 */
#include "ViewsTestSupport.h"

#include <gtkmm/box.h>

#include "browser/BrowserTab.h"
#include "extensions/ChromeStoreBanner.h"
#include "extensions/ExtensionEngine.h"
#include "extensions/ExtensionsInstallation.h"
#include "extensions/ExtensionRow.h"
#include "extensions/ExtensionsSettings.h"
#include "shell/LaunchHooks.h"
#include "shell/WindowSlots.h"
#include "storage/DataFolders.h"

namespace vantrel {
namespace {

using namespace test;

// The program's own wiring, over the shared store of this test program's
// profile: the only test here that touches the shared instances.
TEST(ExtensionsInstallation, theLaunchReadsTheListThenLoadsTheEnabledExtensionsAndThePaneAndBannerTakeTheirPlaces)
{
    ensureExtensionViews();
    // Static because the installed pointer is not taken back at the end of the test; it also lets
    // the lambda below use the engine without a capture.
    static RecordingEngine engine;
    ExtensionEngine::install(&engine);
    std::string folder = joinPath(dataRoot(), "Extensions/abc");
    ensureDirectory(folder);
    // Written before the first hook runs, as that is when the list is read. "Deux" is disabled, so
    // that the load step has something to skip.
    writeBytes(joinPath(dataRoot(), "extensions.json"),
        R"([{"id":"one","name":"Un","enabled":true,"folder":"\/x"},{"id":"two","name":"Deux","enabled":false,"folder":"\/y"},{"id":"three","name":"Trois","enabled":true,"folder":"\/z"}])");

    EXPECT_FALSE(ExtensionStore::sharedExists());
    installExtensions();
    ASSERT_TRUE(LaunchHooks::loadExtensionList);
    ASSERT_TRUE(LaunchHooks::loadEnabledExtensions);
    LaunchHooks::loadExtensionList();
    EXPECT_TRUE(ExtensionStore::sharedExists());
    EXPECT_EQ(ExtensionStore::shared().items.get().size(), 3u);
    // Reading the list must not start anything yet; the next hook then loads "one" and "three", in
    // list order.
    EXPECT_TRUE(engine.calls.empty());
    LaunchHooks::loadEnabledExtensions();
    EXPECT_TRUE(runUntil([] { return engine.calls.size() == 2; }, 5));
    EXPECT_EQ(engine.calls, (std::vector<std::string> { "load:one", "load:three" }));

    // The settings window's pane and the pane's banner.
    SettingsWorld world;
    ASSERT_TRUE(SettingsPanes::extensions);
    Gtk::Widget* pane = SettingsPanes::extensions(world.context);
    ASSERT_TRUE(pane);
    auto* settings = dynamic_cast<ExtensionsSettings*>(pane);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->rows().size(), 3u);
    EXPECT_TRUE(settings->rows()[0]->optionsButton());
    // The views belong to a box of the test's, as to a window.
    Gtk::Box holder;
    holder.append(*pane);
    ASSERT_TRUE(WindowSlots::chromeStoreBanner);
    auto tab = BrowserTab::create({ .url = Url::parse(std::string("https://chromewebstore.google.com/detail/x/") + helloExtensionID) });
    Gtk::Widget* banner = WindowSlots::chromeStoreBanner(tab);
    ASSERT_TRUE(dynamic_cast<ChromeStoreBanner*>(banner));
    EXPECT_EQ(dynamic_cast<ChromeStoreBanner*>(banner)->extensionID(), std::string(helloExtensionID));
    holder.append(*banner);
    // Without a tab the slot gives no widget, so a caller has to accept null.
    EXPECT_EQ(WindowSlots::chromeStoreBanner(nullptr), nullptr);
}

}
}
