// The tab organiser: the groups read from a model's reply, the fallback by
// web site, and whole runs against a model server on 127.0.0.1.
#include "AgentTestSupport.h"

#include "agents/TabOrganizer.h"

using namespace vantrel;
using namespace vantrel::test;

// Turns open tabs into groups, and groups into threads, from a model's reply or from the tabs'
// sites. The first tests give fixed values to the functions that read a reply and word the result.
// The later ones run organizeTabs() on hand-made tabs: the numbered tab list goes to the model,
// the groups read from its reply become threads in the store, and a toast tells the outcome.
// Grouping by site steps in when AI is off or the reply holds no usable group. The tests wait on
// isOrganizing, which is set for as long as a run lasts.
TEST(OrganizerReplies, theUsableGroupsOfAReply)
{
    // With four tabs the valid numbers are 0 to 3, also when written as text like "2"; -1, 4, 9,
    // "x" and 1.5 are dropped. A tab belongs to the first group that names it, so B loses tab 1,
    // is left with one tab and disappears. A repeat inside one group stays and counts towards the
    // two needed. A title that is missing or not text becomes "Fil", while an empty one is kept.
    struct Case {
        const char* reply;
        std::vector<OrganizerGroup> groups;
    } cases[] = {
        { "Voici :\n```json\n{\"groups\":[{\"title\":\"Voyage\",\"tabs\":[0, \"2\"]}]}\n```", { { "Voyage", { 0, 2 } } } },
        { R"({"groups":[{"title":"A","tabs":[0,1]},{"title":"B","tabs":[1,2]}]})", { { "A", { 0, 1 } } } },
        { R"({"groups":[{"title":"A","tabs":[0,0]}]})", { { "A", { 0, 0 } } } },
        { R"({"groups":[{"tabs":[0,1]},{"title":7,"tabs":[2,3]}]})", { { "Fil", { 0, 1 } }, { "Fil", { 2, 3 } } } },
        { R"({"groups":[{"title":"","tabs":[-1,4,9,"x",1.5,2,3]}]})", { { "", { 2, 3 } } } },
        { "Je regrouperais les deux premiers onglets.", {} },
        { "} puis {", {} },
        { R"({"groups":"non"})", {} },
        { R"({"groups":[{"title":"A","tabs":[0]}]})", {} },
        { R"({"groups":[{"title":"<b>&","tabs":"0,1"}]})", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(modelGroups(c.reply, 4), c.groups) << c.reply;
}

TEST(OrganizerReplies, threadCounts)
{
    // Both the noun and the participle take the plural.
    EXPECT_EQ(threadsCreatedText(1), "1 fil créé");
    EXPECT_EQ(threadsCreatedText(3), "3 fils créés");
}

namespace {

class Organizer : public AgentTest {
protected:
    // Starts from no tabs at all, so that tabsState() and the numbers sent to the model cover only
    // what a test adds.
    Organizer() { store->setCurrentTabs({}); }
    // Appends at the top level, so the order of the calls gives the tabs their numbers in the
    // model's list. Privacy is read from the store at the time of the call: a test must switch
    // private mode before adding.
    std::shared_ptr<BrowserTab> add(const std::string& title, const std::optional<std::string>& url)
    {
        auto tab = BrowserTab::create({ .url = url ? Url::parse(*url) : std::nullopt, .title = title, .isPrivate = store->privateMode.get() });
        tab->title.set(title);
        tab->store = store->weakHandle();
        store->appendTopLevelTab(tab);
        return tab;
    }
    // When there is nothing to sort, isOrganizing is already false on return and the wait ends at
    // once, so a true result does not prove that a run took place.
    [[nodiscard]] bool organizeAndWait()
    {
        engine->organizeTabs(*store);
        return runUntil([&] { return !engine->isOrganizing.get(); }, 30);
    }
    // Needs at least one toast in the store, since back() is undefined on an empty list.
    const Toast& lastToast() const { return store->toasts.get().back(); }
};

}

TEST_F(Organizer, withoutAModelTheTabsAreGroupedBySite)
{
    settings.aiEnabled.set(false);
    add("a1", "https://www.alpha.test/1");
    add("b1", "https://beta.test/1");
    add("a2", "https://alpha.test/2");
    add("b2", "https://beta.test/2");
    add("solo", "https://gamma.test/");
    ASSERT_TRUE(organizeAndWait());
    EXPECT_EQ(tabsState(), "beta.test[b1 b2] alpha.test[a1 a2] solo") << "the last group's thread is first";
    EXPECT_EQ(store->currentTabs().front()->internalPage.get(), InternalPage::thread);
    EXPECT_EQ(lastToast().title, "Les Narvés ont rangé vos onglets");
    EXPECT_EQ(lastToast().subtitle, "2 fils créés");
    EXPECT_EQ(lastToast().style, Toast::Style::zelth);
    EXPECT_EQ(ollama.chatCount(), 0u);
}

TEST_F(Organizer, theModelsGroupsAndItsFallbacks)
{
    // The first reply groups tabs 0 and 2 and leaves the others loose. The second holds no JSON,
    // so the sites decide and both pairs become threads.
    struct Case {
        const char* reply;
        const char* state;
    } cases[] = {
        { "```json\n{\"groups\":[{\"title\":\"Voyage\",\"tabs\":[0,\"2\"]}]}\n```", "Voyage[a1 a2] b1 b2" },
        { "Je ne sais pas ranger ces onglets.", "beta.test[b1 b2] alpha.test[a1 a2]" },
    };
    for (const auto& c : cases) {
        // Clears the threads of the previous case, which would otherwise take part in this one.
        store->setCurrentTabs({});
        add("a1", "https://alpha.test/1");
        add("b1", "https://beta.test/1");
        add("a2", "https://alpha.test/2");
        add("b2", "https://beta.test/2");
        ollama.reply(c.reply);
        // The server counts over the whole test, so the count before the run is also the index of
        // the request this run will make.
        size_t before = ollama.chatCount();
        ASSERT_TRUE(organizeAndWait());
        EXPECT_EQ(tabsState(), c.state) << c.reply;
        ASSERT_EQ(ollama.chatCount(), before + 1);
        // The model sees the number, title and host of each tab, not the full address. Its reply
        // refers to tabs by these numbers.
        EXPECT_EQ(ollama.conversationOf(before).back().content, "0: a1 — alpha.test\n1: b1 — beta.test\n2: a2 — alpha.test\n3: b2 — beta.test");
        EXPECT_EQ(ollama.systemOf(before), organizerSystemText());
    }
    // Pins the length in bytes: any edit of the prompt, even of one accent, needs this number
    // changed with it.
    EXPECT_EQ(organizerSystemText().size(), 306u);
}

TEST_F(Organizer, nothingToSortAndASecondStartWhileBusy)
{
    add("web", "https://alpha.test/");
    // An internal page does not count as a tab to sort, which leaves one web tab where two are
    // needed.
    add("@newTab", std::nullopt)->internalPage.set(InternalPage::newTab);
    engine->organizeTabs(*store);
    EXPECT_FALSE(engine->isOrganizing.get());
    EXPECT_EQ(lastToast().title, "Rien à ranger");
    EXPECT_EQ(lastToast().subtitle, "Ouvrez au moins deux onglets");

    add("other", "https://beta.test/");
    // The delay keeps the first run waiting while the second start is made. The empty object then
    // yields no group.
    ollama.reply(ScriptedOllama::Reply { .text = "{}", .delay = 0.5 });
    engine->organizeTabs(*store);
    EXPECT_TRUE(engine->isOrganizing.get());
    engine->organizeTabs(*store);
    ASSERT_TRUE(runUntil([&] { return !engine->isOrganizing.get(); }, 30));
    EXPECT_EQ(ollama.chatCount(), 1u) << "the second start was refused";
    // The fallback by site finds nothing either, as the two web tabs are on different sites. The
    // run ends with its own toast and moves no tab.
    EXPECT_EQ(lastToast().title, "Vos onglets sont déjà bien rangés");
    EXPECT_EQ(tabsState(), "web @newTab other");
}

TEST_F(Organizer, privateThreadsFromPrivateTabs)
{
    settings.aiEnabled.set(false);
    // Must come before the tabs are added, because add() copies the mode into each tab.
    store->privateMode.set(true);
    add("p1", "https://alpha.test/1");
    add("p2", "https://alpha.test/2");
    ASSERT_TRUE(organizeAndWait());
    // The two tabs are now children of one private thread, which is the only tab left at the top
    // level.
    ASSERT_EQ(store->privateTabs.get().size(), 1u);
    EXPECT_TRUE(store->privateTabs.get().front()->isPrivate);
    EXPECT_EQ(store->privateTabs.get().front()->children.get().size(), 2u);
}
