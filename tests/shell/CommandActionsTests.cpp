/*
 * Checks the commands behind the menus: how they are listed, what their labels say and what
 * running one does. Commands are known by string names, which tie together the catalog, the
 * shortcut table and the handlers. Tests run a name through the actions object, then read the
 * browser store, the settings or the toasts. Labels depend on the settings, so they are looked up
 * again after each change. Handlers and window slots are static and are removed by the test that
 * sets them.
 */
#include "ShellTestSupport.h"

#include "browser/TabController.h"
#include "shell/CommandActions.h"
#include "shell/CommandCatalog.h"
#include "shell/ShortcutAction.h"
#include "shell/WindowSlots.h"

#include <gtest/gtest.h>

#include <set>

namespace vantrel {
namespace {

// Walks menus, sections and items and returns a copy of the first one with this action, or
// nothing. The menus are built anew from the settings on each call, so the label is that of the
// moment.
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

// Stands for a live web view.
class InertController final : public TabController {
public:
    // All calls are swallowed, because the tests need only a tab that has a controller and not
    // what the controller does.
    void loadRequest(const Url&) override { }
    void loadFileURL(const Url&, const Url&) override { }
    void goBack() override { }
    void goForward() override { }
    void reload() override { }
    void stop() override { }
    void setPageZoom(double) override { }
    void evaluateScript(const std::string&) override { }
    void applyContentRules() override { }
    void tearDown() override { }
};

class CommandActionsTest : public testing::Test {
protected:
    test::ShellWorld world;
    CommandActions actions { world.browser, world.settings };

    // An action that is not listed makes value() throw, so a misspelt name fails the test at once
    // instead of being compared as an empty label.
    std::string label(const std::string& action) { return findItem(world.settings, action).value().label; }
};

TEST_F(CommandActionsTest, everyItemButFourCarriesItsShortcutRowAndEachActionIsListedOnce)
{
    std::set<std::string> seen;
    std::vector<std::string> withoutShortcut;
    for (const auto& action : commandActionNames(world.settings)) {
        // insert() reports false for a name that is already in the set, which is how a duplicate
        // shows up.
        EXPECT_TRUE(seen.insert(action).second) << action;
        auto item = findItem(world.settings, action).value();
        if (!item.shortcutID)
            withoutShortcut.push_back(action);
        else
            EXPECT_NE(ShortcutAction::find(*item.shortcutID), nullptr) << action;
    }
    // The comparison is exact, so a new command without a shortcut has to be added here, at its
    // place in the order of the catalog.
    EXPECT_EQ(withoutShortcut, (std::vector<std::string> { "closeDuplicates", "reportProblem", "revealJournal", "replayIntro" }));
}

TEST_F(CommandActionsTest, closeTabClosesTheOpenCommandBarFirst)
{
    // Opens a tab first, so that the second closeTab has one to close.
    actions.run("newEmptyTab");
    size_t tabs = world.browser.currentTabs().size();
    world.browser.openCommandBar(true);
    // The first run only closes the bar and leaves the number of tabs as it was. The second, with
    // no bar open, closes a tab.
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
    // The mode also reaches the stored defaults, and the label is derived again from the settings.
    EXPECT_TRUE(world.defaults.boolForKey("threadMode"));
    EXPECT_EQ(label("thread"), "Quitter le mode Fil");
    ASSERT_FALSE(world.browser.toasts.get().empty());
    EXPECT_EQ(world.browser.toasts.get().back().title, "Mode Fil activé");
    EXPECT_TRUE(world.browser.toasts.get().back().subtitle.has_value());

    actions.run("thread");
    EXPECT_EQ(label("thread"), "Mode Fil");
    EXPECT_EQ(world.browser.toasts.get().back().title, "Mode Fil désactivé");
    // Only switching the mode on comes with a subtitle.
    EXPECT_FALSE(world.browser.toasts.get().back().subtitle.has_value());
}

TEST_F(CommandActionsTest, theSideAndSimpleLabelsNameWhatTheyWillDo)
{
    // The label names the side the bar would move to, so with the bar on the left it says "à
    // droite".
    EXPECT_EQ(label("sideSwap"), "Barre des onglets à droite");
    actions.run("sideSwap");
    EXPECT_EQ(label("sideSwap"), "Barre des onglets à gauche");
    EXPECT_TRUE(world.defaults.boolForKey("sidebarOnRight"));

    EXPECT_EQ(label("simple"), "Mode simple");
    actions.run("simple");
    EXPECT_EQ(label("simple"), "Quitter le mode simple");

    // Only the presence of a top bar matters to the layout command here, so the function in the
    // slot may return no widget.
    WindowSlots::topBar = [](BrowserStore&, SettingsStore&) -> Gtk::Widget* { return nullptr; };
    actions.run("layout");
    EXPECT_EQ(world.defaults.string("layout"), "top");
    actions.run("layout");
    EXPECT_EQ(world.defaults.string("layout"), "sidebar");
    WindowSlots::topBar = nullptr;
}

TEST_F(CommandActionsTest, aNewEmptyTabInPrivateModeIsPrivateFirstAndSelected)
{
    // The tab list read below is then the private one, so the new tab must be at its front and
    // selected.
    world.browser.enterPrivateMode();
    actions.run("newEmptyTab");
    auto tabs = world.browser.currentTabs();
    ASSERT_FALSE(tabs.empty());
    EXPECT_TRUE(tabs.front()->isPrivate);
    EXPECT_EQ(world.browser.activeTab(), tabs.front());
}

TEST_F(CommandActionsTest, noCommandIsGreyedAndThePageCommandsAskForAPageFirst)
{
    for (const auto& action : commandActionNames(world.settings))
        EXPECT_TRUE(actions.isAvailable(action)) << action;

    // Without a web page the page commands ask for one first, before their
    // part is asked anything.
    int ran = 0;
    // The handlers capture the local counter and are kept statically, so they are removed at the
    // end, before the counter goes away.
    for (const char* action : { "reader", "mediaPin", "shot", "shotFull" })
        CommandActions::setHandler(action, [&](BrowserStore&) { ++ran; });
    auto lastToast = [&] { return world.browser.toasts.get().empty() ? std::string() : world.browser.toasts.get().back().title; };
    for (const char* action : { "reader", "mediaPin", "shot", "shotFull" }) {
        // Emptied before each command, so that a size of 1 counts the toast of this command alone.
        world.browser.toasts.set({});
        actions.run(action);
        EXPECT_EQ(world.browser.toasts.get().size(), 1u) << action;
        EXPECT_EQ(lastToast(), "Ouvrez d'abord une page web.") << action;
    }
    EXPECT_EQ(ran, 0);

    // With one, the command runs its part's handler and says nothing itself.
    auto page = BrowserTab::create({ .url = Url::parse("https://exemple.test/") });
    page->store = world.browser.weakHandle();
    world.browser.perform(std::nullopt, [&] { world.browser.insertTab(nullptr, page); });
    world.browser.select(page);
    // Together with its address, the controller makes the selected tab a live web page for the
    // page commands.
    page->controller = std::make_unique<InertController>();
    // Clears the message left by the loop above, so that the final check sees only what these four
    // runs add.
    world.browser.toasts.set({});
    for (const char* action : { "reader", "mediaPin", "shot", "shotFull" })
        actions.run(action);
    EXPECT_EQ(ran, 4);
    EXPECT_TRUE(world.browser.toasts.get().empty());
    for (const char* action : { "reader", "mediaPin", "shot", "shotFull" })
        CommandActions::removeHandler(action);
}

TEST_F(CommandActionsTest, findOnlyShowsTheFindBarAndTheAgentsNeedAI)
{
    actions.run("find");
    // Running it twice tells setting from toggling: a toggle would leave the bar hidden.
    actions.run("find");
    EXPECT_TRUE(world.browser.showFind.get());

    world.settings.aiEnabled.set(false);
    // With AI off the command only explains itself with a toast and leaves the panel closed.
    actions.run("agents");
    EXPECT_FALSE(world.browser.showAgents.get());
    EXPECT_EQ(world.browser.toasts.get().back().title, "Les Narvés sont désactivés");
    world.settings.aiEnabled.set(true);
    actions.run("agents");
    EXPECT_TRUE(world.browser.showAgents.get());
}

}
}
