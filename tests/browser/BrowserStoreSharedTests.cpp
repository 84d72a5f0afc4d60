/*
 * Checks that the program-wide browser store reacts to the ad-block setting and saves its session
 * on quitting, using recorded controllers in place of real web views.
 */
#include "BrowserTestSupport.h"

#include "platform/AppLifecycle.h"
#include "platform/FileSystem.h"
#include "storage/DataFolders.h"

namespace vantrel {
namespace {

// The shared store lives for the whole test program, in the program's own
// fresh data folder.
TEST(BrowserStoreShared, isWiredToTheShieldSettingAndToQuitting)
{
    test::RecordingControllers controllers;
    auto& browser = BrowserStore::shared();
    EXPECT_EQ(browser.dataFolder(), dataRoot());
    EXPECT_EQ(&BrowserStore::shared(), &browser);

    browser.openCommandBarText("https://shield.test/", true);
    controllers.commands().clear();
    // Setting the same value again still notifies, so the rules are reapplied without changing the
    // setting.
    SettingsStore::shared().adblockEnabled.set(SettingsStore::shared().adblockEnabled.get());
    EXPECT_EQ(controllers.commands(), (std::vector<std::string> { "shield.test: applyContentRules" }));

    ASSERT_TRUE(browser.sessionSaver.hasPending());
    AppLifecycle::flushForQuit();
    EXPECT_FALSE(browser.sessionSaver.hasPending());
    // The file is read directly, so flushForQuit must have written it before it returns.
    auto saved = decodeSessionWorkspaces(readFile(joinPath(dataRoot(), "workspaces.json")).value_or(""));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->front().tabs.size(), 2u);
    EXPECT_EQ(saved->front().tabs[1].title, "shield.test");
}

}
}
