#include "ShellTestSupport.h"

#include "shell/CommandActions.h"
#include "shell/CommandCatalog.h"
#include "shell/ShortcutAction.h"

#include <gtest/gtest.h>

#include <set>

namespace vantrel {
namespace {

std::optional<CommandItem> findItem(const SettingsStore& settings, const std::string& action)
{
    for (const auto& menu : commandMenus(settings)) {
        for (const auto& section : menu.sections) {
            for (const auto& item : section) {
                if (item.action == action)
                    return item;
            }
        }
    }
    return std::nullopt;
}

class CommandActionsTest : public testing::Test {
protected:
    test::ShellWorld world;
    CommandActions actions { world.browser, world.settings };

    std::string label(const std::string& action) { return findItem(world.settings, action).value().label; }
};

TEST_F(CommandActionsTest, everyItemButFourCarriesItsShortcutRowAndEachActionIsListedOnce)
{
    std::set<std::string> seen;
    std::vector<std::string> withoutShortcut;
    for (const auto& action : commandActionNames(world.settings)) {
        EXPECT_TRUE(seen.insert(action).second) << action;
        auto item = findItem(world.settings, action).value();
        if (!item.shortcutID)
            withoutShortcut.push_back(action);
        else
            EXPECT_NE(ShortcutAction::find(*item.shortcutID), nullptr) << action;
    }
    EXPECT_EQ(withoutShortcut, (std::vector<std::string> { "closeDuplicates", "reportProblem", "revealJournal", "replayIntro" }));
}

TEST_F(CommandActionsTest, closeTabClosesTheOpenCommandBarFirst)
{
    actions.run("newEmptyTab");
    size_t tabs = world.browser.currentTabs().size();
    world.browser.openCommandBar(true);
    actions.run("closeTab");
    EXPECT_FALSE(world.browser.commandBar.get().has_value());
    EXPECT_EQ(world.browser.currentTabs().size(), tabs);
    actions.run("closeTab");
    EXPECT_EQ(world.browser.currentTabs().size(), tabs - 1);
}

TEST_F(CommandActionsTest, threadModeFlipsItsLabelAndSaysSo)
{
    EXPECT_EQ(label("thread"), "Mode Fil");
    actions.run("thread");
    EXPECT_TRUE(world.defaults.boolForKey("threadMode"));
    EXPECT_EQ(label("thread"), "Quitter le mode Fil");
    ASSERT_FALSE(world.browser.toasts.get().empty());
    EXPECT_EQ(world.browser.toasts.get().back().title, "Mode Fil activé");
    EXPECT_TRUE(world.browser.toasts.get().back().subtitle.has_value());

    actions.run("thread");
    EXPECT_EQ(label("thread"), "Mode Fil");
    EXPECT_EQ(world.browser.toasts.get().back().title, "Mode Fil désactivé");
    EXPECT_FALSE(world.browser.toasts.get().back().subtitle.has_value());
}

TEST_F(CommandActionsTest, theSideAndSimpleLabelsNameWhatTheyWillDo)
{
    EXPECT_EQ(label("sideSwap"), "Barre des onglets à droite");
    actions.run("sideSwap");
    EXPECT_EQ(label("sideSwap"), "Barre des onglets à gauche");
    EXPECT_TRUE(world.defaults.boolForKey("sidebarOnRight"));

    EXPECT_EQ(label("simple"), "Mode simple");
    actions.run("simple");
    EXPECT_EQ(label("simple"), "Quitter le mode simple");

    actions.run("layout");
    actions.run("layout");
    EXPECT_EQ(world.defaults.string("layout"), "sidebar");
}

TEST_F(CommandActionsTest, aNewEmptyTabInPrivateModeIsPrivateFirstAndSelected)
{
    world.browser.enterPrivateMode();
    actions.run("newEmptyTab");
    auto tabs = world.browser.currentTabs();
    ASSERT_FALSE(tabs.empty());
    EXPECT_TRUE(tabs.front()->isPrivate);
    EXPECT_EQ(world.browser.activeTab(), tabs.front());
}

TEST_F(CommandActionsTest, pageCommandsWaitForTheirSubsystemAndNeedAWebPage)
{
    EXPECT_FALSE(actions.isAvailable("mediaPin"));
    EXPECT_FALSE(actions.isAvailable("cinema"));
    EXPECT_TRUE(actions.isAvailable("reload"));

    int pinned = 0;
    CommandActions::setHandler("mediaPin", [&](BrowserStore&) { ++pinned; });
    EXPECT_TRUE(actions.isAvailable("mediaPin"));
    // The active tab is a new-tab page: no web page to act on.
    size_t toasts = world.browser.toasts.get().size();
    actions.run("mediaPin");
    EXPECT_EQ(pinned, 0);
    ASSERT_EQ(world.browser.toasts.get().size(), toasts + 1);
    EXPECT_EQ(world.browser.toasts.get().back().title, "Ouvrez d'abord une page web.");
    CommandActions::removeHandler("mediaPin");
}

TEST_F(CommandActionsTest, findOnlyShowsTheFindBarAndTheAgentsNeedAI)
{
    actions.run("find");
    actions.run("find");
    EXPECT_TRUE(world.browser.showFind.get());

    world.settings.aiEnabled.set(false);
    actions.run("agents");
    EXPECT_FALSE(world.browser.showAgents.get());
    EXPECT_EQ(world.browser.toasts.get().back().title, "Les Narvés sont désactivés");
    world.settings.aiEnabled.set(true);
    actions.run("agents");
    EXPECT_TRUE(world.browser.showAgents.get());
}

}
}
