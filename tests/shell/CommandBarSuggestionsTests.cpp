/*
 * Checks the rows that the command bar offers for a typed text and what happens when one is run. A
 * test fills the tabs, favourites, bookmarks or history, builds the list and compares ids, titles
 * and order. The first character picks the mode: "?" asks the agents, ">" filters commands, and
 * other text gives the general list. That list starts with the address, if the text looks like
 * one, then the search row, then matching records. A row carries its own action, which works on
 * the same stores, so its effects are read back from there.
 */
#include "ShellTestSupport.h"

#include "browser/UrlForInput.h"
#include "library/BookmarkStore.h"
#include "shell/CommandBarSuggestions.h"
#include "shell/WindowSlots.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vantrel {
namespace {

using namespace std::chrono_literals;

// Each test begins with no tabs and no history, since a leftover record could match the text and
// shift the rows that are checked by index.
class CommandBarSuggestionsTest : public ::testing::Test {
protected:
    CommandBarSuggestionsTest()
    {
        world.browser.setCurrentTabs({});
        world.history.entries.set({});
    }
    // The asker is shared by the process and may capture a local list of a test, so it is taken
    // out again.
    ~CommandBarSuggestionsTest() override { setAgentAsker({}); }

    // A tab of the current space; the later `age`, the older its last use.
    std::shared_ptr<BrowserTab> addTab(const std::string& title, std::optional<std::string> url, int age = 0,
        std::optional<InternalPage> page = std::nullopt)
    {
        auto tab = BrowserTab::create({
            .url = url ? Url::parse(*url) : std::nullopt,
            .title = title,
            .internalPage = page,
        });
        tab->store = world.browser.weakHandle();
        // A base date plus 1000 minus age hours: age 1 gives hour 999 and age 6 gives hour 994, so
        // the higher age is the older one.
        tab->lastActive = Date {} + std::chrono::hours(1000 - age);
        // The list is read as a copy, extended and set again as a whole; the new tab goes to the
        // end.
        auto tabs = world.browser.currentTabs();
        tabs.push_back(tab);
        world.browser.setCurrentTabs(tabs);
        return tab;
    }

    // Builds the list anew from the stores on each call, so a change of settings shows in the next
    // one. newTab decides whether a record opens in a new tab or in the active one.
    std::vector<Suggestion> build(std::string_view text, bool newTab = true)
    {
        return commandBarSuggestions({ world.browser, world.settings, &bookmarks, &world.history }, newTab, text);
    }

    static std::vector<std::string> ids(const std::vector<Suggestion>& list)
    {
        std::vector<std::string> result;
        for (const auto& row : list)
            result.push_back(row.id);
        return result;
    }
    static std::vector<std::string> titles(const std::vector<Suggestion>& list)
    {
        std::vector<std::string> result;
        for (const auto& row : list)
            result.push_back(row.title);
        return result;
    }

    // The address has to parse, because the result is used without a check. The entry goes to the
    // end of the list.
    void addHistory(const std::string& url, const std::string& title)
    {
        auto list = world.history.entries.get();
        list.push_back(HistoryEntry { Uuid::random(), *Url::parse(url), title, Date {} });
        world.history.entries.set(list);
    }

    test::ShellWorld world;
    // Declared after world, whose folder it is built with.
    BookmarkStore bookmarks { { world.folder.path(), nullptr } };
};

TEST_F(CommandBarSuggestionsTest, anEmptyTextListsTheWebPagesAmongTheFiveMostRecentTabs)
{
    addTab("F", "https://f.test/", 6);
    addTab("D", "https://d.test/", 4);
    addTab("B", std::nullopt, 2, InternalPage::notebook);
    addTab("A", "https://a.test/", 1);
    addTab("E", "https://e.test/", 5);
    addTab("C", "https://c.test/", 3);

    // Blanks count as empty text. The five most recent tabs are A, B, C, D and E; B is an internal
    // page and is then left out. F does not move up to take its place, so four rows remain.
    auto list = build("   ");
    EXPECT_EQ(titles(list), (std::vector<std::string> { "A", "C", "D", "E" }));
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].subtitle, "Aller à l'onglet");
    EXPECT_EQ(list[0].badge, "Onglet");
    EXPECT_EQ(list[0].host, "a.test");
    EXPECT_EQ(list[0].icon, "square.on.square");
}

TEST_F(CommandBarSuggestionsTest, aQuestionMarkAsksTheAgentsOnlyWhileAIIsOn)
{
    // Blanks around the mark and the question are dropped. With AI off, the same mark has no
    // meaning and the text is searched for as typed.
    struct Case {
        const char* text;
        bool ai;
        std::vector<std::string> ids;
        const char* firstTitle;
    };
    const Case cases[] = {
        { "?", true, { "ask" }, "Demander aux Narvés…" },
        { "  ?  quoi de neuf  ", true, { "ask" }, "quoi de neuf" },
        { "?quoi", false, { "search" }, "?quoi" },
    };
    for (const auto& testCase : cases) {
        world.settings.aiEnabled.set(testCase.ai);
        auto list = build(testCase.text);
        EXPECT_EQ(ids(list), testCase.ids) << testCase.text;
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list[0].title, testCase.firstTitle) << testCase.text;
        if (testCase.ids[0] == "ask") {
            EXPECT_EQ(list[0].subtitle, "Narvés · 100 % local");
            EXPECT_EQ(list[0].badge, "↩");
            EXPECT_EQ(list[0].icon, "sparkles");
        }
    }
}

TEST_F(CommandBarSuggestionsTest, theAskEntryOpensTheAgentPanelAndAsksOnlyARealQuestion)
{
    std::vector<std::string> asked;
    setAgentAsker([&](const std::string& question, BrowserStore&) { asked.push_back(question); });

    // A lone "?" shows the row as a hint, but running it neither opens the panel nor asks
    // anything.
    build("?")[0].run();
    EXPECT_FALSE(world.browser.showAgents.get());
    EXPECT_TRUE(asked.empty());

    build("? quelle heure est-il")[0].run();
    EXPECT_TRUE(world.browser.showAgents.get());
    EXPECT_EQ(asked, (std::vector<std::string> { "quelle heure est-il" }));
}

TEST_F(CommandBarSuggestionsTest, theCommandModeFiltersTheElevenCommandsAndIsNeverCut)
{
    std::vector<std::string> all;
    for (const auto& command : commandBarCommands())
        all.push_back(command.title);
    // Eleven is more than the nine rows of the general list, so the cases with all commands also
    // prove that this mode has no limit.
    ASSERT_EQ(all.size(), 11u);

    struct Case {
        const char* text;
        std::vector<std::string> titles;
    };
    // Blanks after ">" are ignored and case does not matter, so "CAP" finds both capture commands.
    // When nothing matches, the list stays empty and no search row is added.
    const Case cases[] = {
        { ">", all },
        { "  >  ", all },
        { ">CAP", { "Capture propre", "Capture page entière" } },
        { "> fantôme", { "Onglet fantôme" } },
        { ">zzz", {} },
    };
    for (const auto& testCase : cases) {
        auto list = build(testCase.text);
        EXPECT_EQ(titles(list), testCase.titles) << testCase.text;
        for (const auto& row : list) {
            // The id is made from the title, so two commands with the same title would share one
            // id.
            EXPECT_EQ(row.id, "cmd" + row.title);
            EXPECT_EQ(row.subtitle, "Commande");
            EXPECT_FALSE(row.badge);
            EXPECT_FALSE(row.host);
        }
    }
}

TEST_F(CommandBarSuggestionsTest, commandsActOnTheStores)
{
    // The rows are built once and run several times. The layout row switches to the top and back
    // again, so it reads the setting when it runs and not when it was built.
    auto rows = build(">");
    auto run = [&](const std::string& title) {
        for (auto& row : rows) {
            if (row.title == title)
                row.run();
        }
    };
    run("Historique");
    EXPECT_EQ(world.browser.library.get(), LibrarySection::history);
    run("Dropzone");
    EXPECT_TRUE(world.browser.showDropzone.get());
    run("Basculer barre latérale / haut");
    EXPECT_EQ(world.settings.layout.get(), LayoutMode::top);
    run("Basculer barre latérale / haut");
    EXPECT_EQ(world.settings.layout.get(), LayoutMode::sidebar);
    // No web page: the page commands say so.
    auto toasts = world.browser.toasts.get().size();
    // Only one toast more is expected: the command stops at its message, because no web page is
    // open.
    run("Capture propre");
    ASSERT_EQ(world.browser.toasts.get().size(), toasts + 1);
    EXPECT_EQ(world.browser.toasts.get().back().title, "Ouvrez d'abord une page web.");
}

TEST_F(CommandBarSuggestionsTest, aDotWithoutASpaceOffersTheAddressFirst)
{
    struct Case {
        const char* text;
        bool address;
    };
    // The rule needs a dot and no space. "fin." passes although nothing follows the dot, while
    // "a.b c" has a dot but fails because of the space.
    const Case cases[] = {
        { "example.com", true },
        { "fin.", true },
        { "exemple com", false },
        { "a.b c", false },
        { "bonjour", false },
    };
    for (const auto& testCase : cases) {
        auto list = build(testCase.text);
        ASSERT_FALSE(list.empty());
        if (testCase.address) {
            ASSERT_GE(list.size(), 2u);
            Url url = urlForInput(testCase.text, world.settings.searchEngine.get());
            EXPECT_EQ(list[0].id, "url") << testCase.text;
            EXPECT_EQ(list[0].title, url.absoluteString());
            EXPECT_EQ(list[0].host, url.host());
            EXPECT_EQ(list[0].subtitle, "Ouvrir l'adresse");
            // The search stays available right below the address, in case the text was not meant
            // as one.
            EXPECT_EQ(list[1].id, "search");
        } else {
            EXPECT_EQ(list[0].id, "search") << testCase.text;
        }
    }
    auto search = build("bonjour")[0];
    EXPECT_EQ(search.title, "bonjour");
    EXPECT_EQ(search.subtitle, "Rechercher avec DuckDuckGo");
    // The engine's name is read when the list is built, so the change shows in the next build.
    world.settings.searchEngine.set(SearchEngine::qwant);
    EXPECT_EQ(build("bonjour")[0].subtitle, "Rechercher avec Qwant");
}

TEST_F(CommandBarSuggestionsTest, tabsFillTheListUpToFiveRowsInTreeOrder)
{
    for (int index = 1; index <= 6; ++index)
        addTab("doc.page " + std::to_string(index), "https://www.docs.test/" + std::to_string(index), index);

    // The five places include the rows already there. "doc.page" has a dot, so address and search
    // take two and tabs 1 to 3 follow. "doc" has the search row only, which leaves room for tabs 1
    // to 4.
    auto withAddress = build("doc.page");
    EXPECT_EQ(titles(withAddress).size(), 5u);
    EXPECT_EQ(withAddress[2].title, "doc.page 1");
    EXPECT_EQ(withAddress[4].title, "doc.page 3");

    auto withoutAddress = build("doc");
    ASSERT_EQ(withoutAddress.size(), 5u);
    EXPECT_EQ(withoutAddress[0].id, "search");
    EXPECT_EQ(withoutAddress[4].title, "doc.page 4");
    // The host without "www." as subtitle.
    EXPECT_EQ(withoutAddress[1].subtitle, "docs.test");
    EXPECT_EQ(withoutAddress[1].host, "www.docs.test");
    EXPECT_EQ(withoutAddress[1].badge, "Onglet");
}

TEST_F(CommandBarSuggestionsTest, favoritesBookmarksAndHistoryFollowTabsAndKeepTheirHost)
{
    world.browser.favorites.set({ Favorite { .title = "Wiki", .url = *Url::parse("https://www.wiki.test/") } });
    bookmarks.merge(std::vector<Bookmark> { { Uuid::random(), "Wiki signet", *Url::parse("https://www.wiki.test/a"), "Vantrel", "Vantrel" } });
    addHistory("https://www.wiki.test/sans-titre", "");

    auto list = build("wiki");
    EXPECT_EQ(ids(list).size(), 4u);
    ASSERT_EQ(list.size(), 4u);
    // The first letter of the id tells the kind of record: f for a favourite, b for a bookmark, h
    // for history. Row 0 is the search.
    EXPECT_EQ(list[1].id[0], 'f');
    EXPECT_EQ(list[1].subtitle, "www.wiki.test");
    EXPECT_EQ(list[1].badge, "Favori");
    EXPECT_EQ(list[2].id[0], 'b');
    EXPECT_EQ(list[2].badge, "Signet");
    EXPECT_EQ(list[2].subtitle, "www.wiki.test");
    EXPECT_EQ(list[3].id[0], 'h');
    // An entry without a title is shown by its address, so the row is never blank.
    EXPECT_EQ(list[3].title, "https://www.wiki.test/sans-titre");
    EXPECT_FALSE(list[3].badge);

    world.browser.privateMode.set(true);
    // Private mode leaves two of the four rows.
    EXPECT_EQ(ids(build("wiki")).size(), 2u);
}

TEST_F(CommandBarSuggestionsTest, aLongQuestionWithASpaceGetsTheResearchEntryLast)
{
    struct Case {
        const char* text;
        bool ai;
        bool research;
    };
    // The row needs AI, a space and more than 12 characters. Characters are counted as a reader
    // sees them: "météo à pari" has 12 but takes 15 bytes in UTF-8, so counting bytes would
    // wrongly let it in.
    const Case cases[] = {
        { "météo à paris", true, true }, // 13 characters.
        { "météo à pari", true, false }, // 12.
        { "meteoaparisdemain", true, false }, // No space.
        { "météo à paris", false, false },
    };
    for (const auto& testCase : cases) {
        world.settings.aiEnabled.set(testCase.ai);
        auto list = build(testCase.text);
        // The test for an empty list comes first, because back() on an empty vector is undefined.
        bool hasResearch = !list.empty() && list.back().id == "askai";
        EXPECT_EQ(hasResearch, testCase.research) << testCase.text;
        if (hasResearch) {
            EXPECT_EQ(list.back().title, std::string("Demander aux Narvés : « ") + testCase.text + " »");
            EXPECT_EQ(list.back().subtitle, "Recherche invisible, réponse locale avec sources");
        }
    }
}

TEST_F(CommandBarSuggestionsTest, aLongListIsCutToNineAndTheResearchEntryDropsOut)
{
    std::vector<Favorite> favorites;
    for (int index = 0; index < 12; ++index)
        favorites.push_back(Favorite { .title = "radio libre de nuit " + std::to_string(index), .url = *Url::parse("https://radio" + std::to_string(index) + ".test/") });
    world.browser.favorites.set(favorites);
    // The text has 14 characters and spaces, so it earns the research row. The search row and
    // favourites 0 to 7 already fill the nine places, so that row, which comes last, is cut along
    // with the other favourites.
    auto list = build("radio libre de");
    ASSERT_EQ(list.size(), commandBarGeneralLimit);
    EXPECT_EQ(list.back().title, "radio libre de nuit 7");
}

TEST_F(CommandBarSuggestionsTest, aRecordWithoutAnActiveTabOpensInANewTab)
{
    addHistory("https://archive.test/page", "Archive");
    ASSERT_FALSE(world.browser.activeTab());
    // The caller asks for the active tab, but there is none, so the record has to open in a new
    // one at the front.
    auto list = build("archive", /*newTab*/ false);
    ASSERT_FALSE(list.empty());
    ASSERT_EQ(list.back().id[0], 'h');
    list.back().run();
    auto active = world.browser.activeTab();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->url.get()->absoluteString(), "https://archive.test/page");
    EXPECT_EQ(world.browser.currentTabs().front(), active);
}

TEST_F(CommandBarSuggestionsTest, aRecordLoadsInTheActiveTabOrANewFrontTab)
{
    auto first = addTab("Premier", "https://premier.test/");
    world.browser.select(first);
    addHistory("https://archive.test/page", "Archive");

    // The history row is the last one: "archive" is too short and has no space, so no research row
    // follows it.
    build("archive", false).back().run();
    // Still one tab: the record has replaced the address of the active tab.
    EXPECT_EQ(world.browser.currentTabs().size(), 1u);
    EXPECT_EQ(first->url.get()->absoluteString(), "https://archive.test/page");

    // The same record with newTab set leaves the first tab in place and puts a selected one in
    // front of it.
    build("archive", true).back().run();
    ASSERT_EQ(world.browser.currentTabs().size(), 2u);
    auto opened = world.browser.currentTabs().front();
    EXPECT_NE(opened, first);
    EXPECT_EQ(world.browser.selectedID.get(), opened->id);
    EXPECT_FALSE(opened->isPrivate);
}

TEST_F(CommandBarSuggestionsTest, theTabEntrySelectsTheTab)
{
    auto first = addTab("Premier", "https://premier.test/");
    auto second = addTab("Second", "https://second.test/");
    world.browser.select(first);
    // Index 1, because the search row comes first for a text without a dot.
    build("second")[1].run();
    EXPECT_EQ(world.browser.selectedID.get(), second->id);
}

TEST(CommandBarLeadingSymbolTest, followsTheTextAsTyped)
{
    EXPECT_EQ(commandBarLeadingSymbol("?quoi"), "sparkles");
    // The symbol depends on the very first character as typed, so a leading blank gives the
    // magnifying glass. The list itself drops such blanks before it looks for the mark.
    EXPECT_EQ(commandBarLeadingSymbol(" ?quoi"), "magnifyingglass");
    EXPECT_EQ(commandBarLeadingSymbol(">cap"), "command");
    EXPECT_EQ(commandBarLeadingSymbol(""), "magnifyingglass");
}

TEST(UserPerceivedLengthTest, countsGraphemeClusters)
{
    EXPECT_EQ(userPerceivedLength("météo"), 5u);
    // "e" with a combining accent is one cluster, "t" another and the ready-made "é" a third, so
    // four code points count as 3.
    EXPECT_EQ(userPerceivedLength("e\u0301t\u00e9"), 3u);
    // The thumb and its skin tone are two code points but one cluster; with the space, "o" and "k"
    // that makes 4.
    EXPECT_EQ(userPerceivedLength("👍🏽 ok"), 4u);
    EXPECT_EQ(userPerceivedLength(""), 0u);
}

}
}
