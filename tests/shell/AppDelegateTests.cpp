/*
 * Checks what the application delegate does at launch and at quit, and in which order. The first
 * tests give it services that only write down their names, so the order can be compared as a list
 * of strings. The later ones use the standard services on a test world and look at the files, tabs
 * and hooks that result. Launch has two phases: a synchronous part, then tasks that need the main
 * loop to run. Quit is synchronous, so its effects are checked right after the call.
 */
#include "ShellTestSupport.h"
#include "TestWaits.h"

#include "shell/AppDelegate.h"
#include "shell/LaunchHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

using Steps = std::vector<std::string>;

// Services that only write their names down. The content rules finish when
// the test says so.
AppDelegate::Services recordingServices(Steps& steps, std::function<void()>& finishRules, bool& resetting)
{
    // Makes one recorder for each service. The inner function copies the name, since it outlives
    // this call, but holds steps by reference, so the caller's list must outlive the services.
    auto record = [&steps](const char* name) { return [&steps, name] { steps.push_back(name); }; };
    AppDelegate::Services services;
    services.startJournal = record("journal");
    // The callback is kept instead of being called, which lets a test hold the launch between the
    // start of the rules and their end.
    services.startContentRules = [&steps, &finishRules](std::function<void()> finished) {
        steps.push_back("contentRules");
        finishRules = std::move(finished);
    };
    services.autoCheckForUpdates = record("updateCheck");
    services.startHousekeeping = record("housekeeping");
    services.startMemoryMonitor = record("memoryMonitor");
    services.observeScreensAndControllers = record("screensAndControllers");
    services.startRemoteServer = record("remoteServer");
    services.applyAppIcon = record("appIcon");
    services.applyAppearance = record("appearance");
    services.loadExtensionList = record("extensionList");
    services.loadEnabledExtensions = record("enabledExtensions");
    services.endSession = record("endSession");
    // Reads the caller's variable each time it is asked, not a value fixed when the services were
    // built.
    services.factoryResetRunning = [&resetting] { return resetting; };
    services.saveSession = record("saveSession");
    services.saveHistory = record("saveHistory");
    services.removeDropzoneSessionFolder = record("dropzone");
    services.installReadyUpdate = record("update");
    services.setInstalledIcon = record("icon");
    services.flushSaves = record("flushSaves");
    services.synchronizeDefaults = record("synchronizeDefaults");
    services.drainJournal = record("drainJournal");
    return services;
}

TEST(AppDelegateTest, launchStartsTheServicesInOrderAndChecksForUpdatesOnlyAfterTheRules)
{
    Steps steps;
    std::function<void()> finishRules;
    bool resetting = false;
    AppDelegate delegate(recordingServices(steps, finishRules, resetting));

    delegate.applicationDidFinishLaunching();
    // The handler waits for nothing: the two tasks start after it returned.
    EXPECT_EQ(steps, (Steps { "journal", "housekeeping", "memoryMonitor", "screensAndControllers", "remoteServer", "appIcon", "appearance", "extensionList" }));

    // Eight steps were recorded synchronously, and the two tasks bring the list to ten.
    ASSERT_TRUE(test::runUntil([&] { return steps.size() == 10; }));
    // Nothing else starts until the rules are in.
    ASSERT_TRUE(test::runPast(0.05));
    // Compares just the two entries after the first eight; the check for updates must not be among
    // them yet.
    EXPECT_EQ(Steps(steps.begin() + 8, steps.end()), (Steps { "contentRules", "enabledExtensions" }));
    // A stored callback shows that the delegate passed one on; calling an empty std::function
    // would throw.
    ASSERT_TRUE(finishRules);
    finishRules();
    EXPECT_EQ(steps.back(), "updateCheck");

    // A second call starts nothing twice.
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(test::runPast(0.05));
    // 8 synchronous steps, 2 tasks and 1 update check make 11, and the second launch call leaves
    // that number as it was.
    EXPECT_EQ(steps.size(), 11u);
}

TEST(AppDelegateTest, quitPutsEverythingAwayInOrderOnce)
{
    Steps steps;
    std::function<void()> finishRules;
    bool resetting = false;
    AppDelegate delegate(recordingServices(steps, finishRules, resetting));
    delegate.applicationWillTerminate();
    // The second call must add nothing: the list below holds each of the nine steps once. The
    // journal is drained last, after the steps that could still write to it.
    delegate.applicationWillTerminate();
    EXPECT_EQ(steps, (Steps { "endSession", "saveSession", "saveHistory", "dropzone", "update", "icon", "flushSaves", "synchronizeDefaults", "drainJournal" }));
}

TEST(AppDelegateTest, aQuitDuringAFactoryResetSavesNothingButStillEndsTheSession)
{
    Steps steps;
    std::function<void()> finishRules;
    bool resetting = true;
    AppDelegate delegate(recordingServices(steps, finishRules, resetting));
    delegate.applicationWillTerminate();
    // Six of the nine quit steps drop out, from saveSession to flushSaves, so that the data being
    // erased is not written again. Ending the session, the defaults and the journal remain.
    EXPECT_EQ(steps, (Steps { "endSession", "synchronizeDefaults", "drainJournal" }));
}

TEST(AppDelegateTest, aQuitRightAfterOpeningAnAddressFindsItOnDiskWithTheQuitLine)
{
    test::ShellWorld world;
    AppDelegate delegate(AppDelegate::standardServices(world.browser, &world.history, world.journal, world.memory, world.defaults));
    delegate.applicationDidFinishLaunching();
    world.history.recordVisit(*Url::parse("https://visited.test/secret-page"), "Un titre privé");

    AppDelegate::openURLs(world.browser, { *Url::parse("https://opened.test/page") });
    // The session save is still waiting here. Without this check the address could have reached
    // the disk through an ordinary delayed save, and the test would prove nothing about quitting.
    ASSERT_TRUE(world.browser.sessionSaver.hasPending());
    delegate.applicationWillTerminate();

    auto workspaces = world.dataFile("workspaces.json").value_or("");
    // The file writes each slash of an address as "\/", so the search text has to carry the
    // backslashes as well.
    EXPECT_NE(workspaces.find(R"(https:\/\/opened.test\/page)"), std::string::npos) << workspaces;
    auto history = world.dataFile("history.json").value_or("");
    EXPECT_NE(history.find("visited.test"), std::string::npos) << history;
    // A second Defaults object on the same file reads what was really written, not the values that
    // the first one holds in memory.
    Defaults reread(world.defaults.filePath());
    EXPECT_FALSE(reread.boolForKey(SessionJournal::runningKey));

    // The journal holds its own lines only: no address and no title.
    std::string journal = world.journalText();
    EXPECT_NE(journal.find("] Lancement de Vantrel "), std::string::npos);
    // The closing line must be the very last one, so nothing may be logged after it.
    EXPECT_TRUE(journal.ends_with("] Fermeture normale.\n")) << journal;
    for (const char* secret : { "opened.test", "visited.test", "Un titre privé" })
        EXPECT_EQ(journal.find(secret), std::string::npos) << secret;
}

TEST(AppDelegateTest, openedAddressesGoToTheFrontAndTheLastOneIsSelected)
{
    test::ShellWorld world;
    // The same expectations run twice, first on the normal tabs and then, once private mode is on,
    // on the private ones.
    for (bool isPrivate : { false, true }) {
        if (isPrivate)
            world.browser.enterPrivateMode();
        AppDelegate::openURLs(world.browser, { *Url::parse("https://first.test/"), *Url::parse("https://second.test/") });
        auto tabs = world.browser.currentTabs();
        ASSERT_GE(tabs.size(), 2u);
        // Each address goes in at the front, so the last one given ends up first: [first, second]
        // becomes second, first.
        EXPECT_EQ(tabs[0]->url.get()->absoluteString(), "https://second.test/");
        EXPECT_EQ(tabs[1]->url.get()->absoluteString(), "https://first.test/");
        EXPECT_EQ(tabs[0]->isPrivate, isPrivate);
        EXPECT_EQ(world.browser.activeTab(), tabs[0]);
    }
}

TEST(AppDelegateTest, laterSubsystemsJoinThroughTheirHooks)
{
    test::ShellWorld world;
    Steps steps;
    // Hooks are static and capture the local steps, so they are emptied at the end of the test; a
    // later launch would otherwise call into a dead variable.
    LaunchHooks::startContentRules = [&steps](std::function<void()> finished) {
        steps.push_back("rules");
        // Finishing at once lets the update check follow in the same run, which gives "rules" then
        // "update".
        finished();
    };
    LaunchHooks::autoCheckForUpdates = [&steps] { steps.push_back("update"); };
    LaunchHooks::removeDropzoneSessionFolder = [&steps] { steps.push_back("dropzone"); };
    {
        // The inner scope destroys the delegate before the hooks are emptied.
        AppDelegate delegate(AppDelegate::standardServices(world.browser, &world.history, world.journal, world.memory, world.defaults));
        delegate.applicationDidFinishLaunching();
        EXPECT_TRUE(world.memory.isStarted());
        EXPECT_TRUE(world.browser.housekeeping.has_value());
        // Both hooks run from the main loop, so wait for the two entries before quitting adds the
        // third.
        ASSERT_TRUE(test::runUntil([&] { return steps.size() == 2; })) << testing::PrintToString(steps);
        delegate.applicationWillTerminate();
    }
    EXPECT_EQ(steps, (Steps { "rules", "update", "dropzone" }));
    LaunchHooks::startContentRules = {};
    LaunchHooks::autoCheckForUpdates = {};
    LaunchHooks::removeDropzoneSessionFolder = {};
}

}
}
