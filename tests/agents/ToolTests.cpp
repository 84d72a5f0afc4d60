// The tool dispatcher on a real browser store and library stores, with tab
// controllers that record what the pages were asked.
#include "AgentTestSupport.h"

#include "agents/ToolSupport.h"

using namespace vantrel;
using namespace vantrel::test;
using nlohmann::json;

namespace {

// Calls tools by name through the fixture's `tool` helper and compares the exact French
// observation each gives back. It then checks what the call left behind: the tab tree written out
// by `tabsState`, the commands recorded in `pages->commands`, and the engine's trace, activity and
// messages. `build` makes the tabs from a short notation in which a star marks the selected tab,
// brackets enclose sub-tabs and an @ name is an internal page. Script results come from
// `pages->answers`, keyed by part of the script's text, so an answer must be set before the tool
// that needs it is called.
class Tools : public AgentTest {
protected:
    // The pauses after page-changing tools end at once when the run is
    // stopped; the tools still act and answer.
    static constexpr bool skipPauses = true;

    std::vector<std::string> loads() const
    {
        std::vector<std::string> found;
        for (const auto& command : pages->commands) {
            if (command.find(": load ") != std::string::npos || command.starts_with("load "))
                found.push_back(command);
        }
        return found;
    }
    // Goes backwards through the record, so commands after the last script, such as `Lyon: back`,
    // are passed over. An empty string means that no script has run.
    std::string lastScript() const
    {
        for (auto command = pages->commands.rbegin(); command != pages->commands.rend(); ++command) {
            if (auto at = command->find("js "); at != std::string::npos)
                return command->substr(at + 3);
        }
        return {};
    }
};

}

TEST_F(Tools, namesAreExactAndUnknownOnesAreSaidSo)
{
    // Names are matched whole, with their case and spaces: `search` and `tabs` exist, but a
    // capital or a trailing space makes them unknown. The answer repeats the name as it was given,
    // untrimmed.
    EXPECT_EQ(tool("Search"), "Outil inconnu : Search");
    EXPECT_EQ(tool(""), "Outil inconnu : ");
    EXPECT_EQ(tool("tabs "), "Outil inconnu : tabs ");
}

TEST_F(Tools, researchWithoutAHiddenBrowserFindsNothingAndPageActionsNeedAPage)
{
    EXPECT_EQ(tool("search", { { "query", "météo" } }), "Aucun résultat.");
    // The search leaves its line in the trace even though it found nothing.
    EXPECT_EQ(engine->trace.get().back(), "Cherche « météo » en coulisses");
    // A public address that cannot be read still gets its own section, heading included. The
    // loopback and file addresses of the next call are dropped first, and with no address left the
    // whole call is refused.
    EXPECT_EQ(tool("read", { { "url", "https://example.org/" } }), "### https://example.org/\nPage illisible.\n\n");
    EXPECT_EQ(tool("read", { { "urls", { "http://127.0.0.1/", "file:///etc/passwd" } } }), "URL invalide.");
    // No tabs are built in this test, so both tools stop at the missing page, before a cursor is
    // shown or an approval is requested.
    for (const char* name : { "click", "type" })
        EXPECT_EQ(tool(name, { { "target", "OK" } }), "Aucune page web ouverte.") << name;
    EXPECT_FALSE(store->agentCursor.get());
    EXPECT_FALSE(engine->approval.get());
    // The same query now gets the settings message instead of the empty result, so the two cases
    // can be told apart.
    settings.agentsCanSearchWeb.set(false);
    EXPECT_EQ(tool("search", { { "query", "météo" } }), "Recherche web désactivée dans les réglages.");
    // Checked last so that it covers all the calls above.
    EXPECT_TRUE(pages->commands.empty());
}

TEST_F(Tools, tabIndicesCountSubTabsAndRefuseAnythingButAWholeIndexInRange)
{
    // Sub-tabs are numbered right after their parent: A is 0, B 1, its children C and D 2 and 3,
    // and E 4. That makes 5 the first index out of range.
    build("A* B[C D] E");
    EXPECT_EQ(tool("tabs"), "0: A — https://A.test/ (actif)\n1: B — https://B.test/\n2: C — https://C.test/\n3: D — https://D.test/\n4: E — https://E.test/");
    // The rows run in order on the same tabs, and `selected` is the active title after the call. A
    // refused index must therefore leave the previous choice alone: 3 selects D, the six invalid
    // rows keep D, and 0.0 moves to A. The text "1" and the number 0.0 count as whole indices;
    // 1.5, true and a list holding 0 do not.
    struct Case {
        json index;
        std::string observation;
        std::string selected;
    } cases[] = {
        { "1", "Onglet 1 affiché.", "B" },
        { 3, "Onglet 3 affiché.", "D" },
        { 1.5, "Numéro d'onglet invalide.", "D" },
        { -1, "Numéro d'onglet invalide.", "D" },
        { 5, "Numéro d'onglet invalide.", "D" },
        { "un", "Numéro d'onglet invalide.", "D" },
        { true, "Numéro d'onglet invalide.", "D" },
        { json::array({ 0 }), "Numéro d'onglet invalide.", "D" },
        { 0.0, "Onglet 0 affiché.", "A" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tool("switch_tab", { { "index", c.index } }, skipPauses), c.observation) << c.index;
        EXPECT_EQ(store->activeTab()->title.get(), c.selected) << c.index;
    }
    EXPECT_EQ(tool("switch_tab", json::object()), "Numéro d'onglet invalide.");
    // Closing C renumbers what follows it: D moves from 3 to 2 and E from 4 to 3. Index 4, valid a
    // moment ago, is then refused.
    EXPECT_EQ(tool("close_tab", { { "index", 2 } }), "Onglet 2 fermé.");
    EXPECT_EQ(tabsState(), "A* B[D] E");
    EXPECT_EQ(tool("close_tab", { { "index", 4 } }), "Numéro d'onglet invalide.");
}

TEST_F(Tools, theTabListMarksThePrimarySelectionAndNamesInternalPages)
{
    build("A @notebook* B");
    // Puts B in the second pane and focuses that pane, so the active tab and the selected tab
    // differ. `activeTab` gives B, while the list keeps its mark on Notebook, the selected one.
    store->secondaryID.set(tab("B")->id);
    store->focusedPane.set(Pane::secondary);
    ASSERT_EQ(store->activeTab(), tab("B"));
    EXPECT_EQ(tool("tabs"), "0: A — https://A.test/\n1: Notebook — page Vantrel (actif)\n2: B — https://B.test/");
    build("");
    // Without tabs the list is empty text, not a message.
    EXPECT_EQ(tool("tabs"), "");
}

TEST_F(Tools, waitIsClampedAndReportedWithOneDecimalAtLeast)
{
    // The duration is kept between 0.5 and 5 seconds: 10 becomes 5.0 and 0 becomes 0.5. A missing
    // value or a text that is no number gives 2.0, but the text "3.25" is read as a number. Its
    // second decimal stays, so the observation is not rounded to one.
    struct Case {
        json args;
        const char* observation;
    } cases[] = {
        { { { "seconds", 10 } }, "Attendu 5.0 s." },
        { { { "seconds", 0 } }, "Attendu 0.5 s." },
        { json::object(), "Attendu 2.0 s." },
        { { { "seconds", "abc" } }, "Attendu 2.0 s." },
        { { { "seconds", "3.25" } }, "Attendu 3.25 s." },
        { { { "seconds", 1.5 } }, "Attendu 1.5 s." },
    };
    // The run is already stopped, so the observation states the clamped duration and not the time
    // that really passed.
    for (const auto& c : cases)
        EXPECT_EQ(tool("wait", c.args, skipPauses), c.observation) << c.args;
}

TEST_F(Tools, addressesOutsideThePublicWebAreRefusedAndOpenNothing)
{
    build("A*");
    // Empties the record so that `loads()` below sees only what the tools asked for.
    pages->commands.clear();
    // Covers loopback, a private network, other schemes, plain text and values that are no text at
    // all. The three tools must refuse each of them with the same words.
    for (json url : { json("http://127.0.0.1:8080/"), json("http://localhost/"), json("http://192.168.1.1/"), json("file:///etc/passwd"),
             json("javascript:alert(1)"), json("pas une adresse"), json(42), json(nullptr) }) {
        for (const char* name : { "navigate", "new_tab", "split" })
            EXPECT_EQ(tool(name, { { "url", url } }, skipPauses), "URL invalide.") << name << " " << url;
    }
    // A missing address is treated like a null one.
    EXPECT_EQ(tool("navigate", json::object(), skipPauses), "URL invalide.");
    // One check for each way a refused call could still have acted: a new tab, a load in the
    // existing tab, or a page in the second pane.
    EXPECT_EQ(tabsState(), "A*");
    EXPECT_TRUE(loads().empty());
    EXPECT_FALSE(store->secondaryID.get());
}

TEST_F(Tools, navigateLoadsAWebOrNewTabPageAndOpensANewTabOverOtherInternalPages)
{
    build("A @notebook*");
    EXPECT_EQ(tool("navigate", { { "url", "https://example.org/page" } }, skipPauses), "Page ouverte : https://example.org/page");
    EXPECT_EQ(tabsState(), "example.org* A @notebook") << "a new first tab, selected";
    // The trace names only the host; the `/page` part of the address is left out.
    EXPECT_EQ(engine->trace.get(), std::vector<std::string> { "Ouvre example.org" });
    EXPECT_EQ(engine->activeAgent.get(), AgentKind::brume);

    build("@newTab* B");
    EXPECT_EQ(tool("navigate", { { "url", "https://example.org/" } }, skipPauses), "Page ouverte : https://example.org/");
    EXPECT_EQ(tabsState(), "@newTab* B") << "the new-tab page itself goes to the address";
    // `tabsState` still writes this tab as `@newTab`, so it is this check and the next that prove
    // the tab has turned into a web page.
    EXPECT_EQ(store->activeTab()->internalPage.get(), std::nullopt);
    EXPECT_EQ(store->activeTab()->url.get()->absoluteString(), "https://example.org/");
}

TEST_F(Tools, newTabAlwaysOpensAFirstTabPrivateInPrivateMode)
{
    build("A*");
    pages->commands.clear();
    EXPECT_EQ(tool("new_tab", { { "url", "https://example.org/" } }, skipPauses), "Nouvel onglet : https://example.org/");
    EXPECT_EQ(tabsState(), "example.org* A");
    EXPECT_FALSE(store->activeTab()->isPrivate);
    // Exactly one load, asked of the new tab; A is left as it was.
    EXPECT_EQ(loads(), std::vector<std::string> { "example.org: load https://example.org/" });

    // The same tool is called again without any private argument: the mode of the store decides
    // what kind of tab is made.
    store->enterPrivateMode();
    EXPECT_EQ(tool("new_tab", { { "url", "https://prive.example.org/" } }, skipPauses), "Nouvel onglet : https://prive.example.org/");
    ASSERT_TRUE(store->activeTab());
    EXPECT_TRUE(store->activeTab()->isPrivate);
}

TEST_F(Tools, openKeepsEightPublicAddressesAsAGroupAndSaysHowMany)
{
    build("A*");
    // Ten valid addresses against a limit of eight: site0 becomes the parent, site1 to site7 its
    // seven sub-tabs, and site8 and site9 are dropped. The observation and the toast both count
    // the eight that opened, not the ten requested.
    json urls = json::array();
    for (int index = 0; index < 10; ++index)
        urls.push_back("https://site" + std::to_string(index) + ".example/");
    EXPECT_EQ(tool("open", { { "urls", urls } }), "8 onglets ouverts.");
    EXPECT_EQ(tabsState(), "site0.example*[site1.example site2.example site3.example site4.example site5.example site6.example site7.example] A");
    ASSERT_FALSE(store->toasts.get().empty());
    EXPECT_EQ(store->toasts.get().back().title, "8 sources ouvertes");
    EXPECT_EQ(store->toasts.get().back().subtitle, "Regroupées en sous-onglets");

    // Remembers the number of toasts, since the two calls below open nothing and must not announce
    // anything.
    size_t toasts = store->toasts.get().size();
    // Here the list is a proper list of texts, and it is the filter on public addresses that
    // empties it. Zero takes the singular `onglet`, as French does.
    EXPECT_EQ(tool("open", { { "urls", { "http://127.0.0.1/", "http://10.1.1.1/", "pas une adresse" } } }), "0 onglet ouvert.");
    EXPECT_EQ(tool("open", { { "urls", { "https://a.example/", 3 } } }), "0 onglet ouvert.") << "a list with a number is no list of texts";
    EXPECT_EQ(store->toasts.get().size(), toasts);
}

TEST_F(Tools, oneSourceOpensWithASingularToast)
{
    // Calls `openSources` directly, without the dispatcher, to check the wording for a single
    // source.
    openSources(sourcesFromURLs({ *Url::parse("https://a.example/") }), *store);
    ASSERT_FALSE(store->toasts.get().empty());
    EXPECT_EQ(store->toasts.get().back().title, "1 source ouverte");
    EXPECT_EQ(store->toasts.get().back().icon, "sparkles");
    EXPECT_EQ(store->toasts.get().back().style, Toast::Style::zelth);
}

TEST_F(Tools, splitOpensThePageBesideTheActiveOne)
{
    build("A*");
    EXPECT_EQ(tool("split", { { "url", "https://example.org/" } }), "Ouvert à côté : https://example.org/");
    // The new page goes to the second pane, while the selection stays on A in the first.
    auto right = store->tabWithID(store->secondaryID.get());
    ASSERT_TRUE(right);
    EXPECT_EQ(right->url.get()->absoluteString(), "https://example.org/");
    EXPECT_EQ(store->tabWithID(store->selectedID.get())->title.get(), "A");
    // With no tab to sit beside, a perfectly good address gets the same answer as a bad one.
    build("");
    EXPECT_EQ(tool("split", { { "url", "https://example.org/" } }), "URL invalide.") << "no active tab";
}

TEST_F(Tools, historyListsBookmarksBeforeVisitsAndSaysWhenNothingMatches)
{
    // The lower-case query finds both entries that contain Lyon, whatever the case. They have the
    // word in their title and in their address, so this test does not tell which of the two is
    // searched; Paris has it in neither.
    history->recordVisit(*Url::parse("https://lyon.fr/musees"), "Musées de Lyon");
    history->recordVisit(*Url::parse("https://paris.fr/"), "Paris");
    bookmarks->merge(std::vector<Bookmark> { Bookmark { Uuid::random(), "Lyon pratique", *Url::parse("https://lyon.example/"), "Vantrel", "Vantrel" } });
    EXPECT_EQ(tool("history", { { "query", "lyon" } }), "- [signet] Lyon pratique — https://lyon.example/\n- Musées de Lyon — https://lyon.fr/musees");
    // An empty or missing query lists nothing; it does not mean the whole history.
    EXPECT_EQ(tool("history", { { "query", "" } }), "Rien dans l'historique.");
    EXPECT_EQ(tool("history"), "Rien dans l'historique.");
    EXPECT_EQ(tool("history", { { "query", "marseille" } }), "Rien dans l'historique.");
}

TEST_F(Tools, keepStoresThePassageWithTheActivePageOrNarvesWithoutOne)
{
    build("");
    EXPECT_EQ(tool("keep", { { "text", "Un passage" } }), "Gardé dans le Notebook.");
    ASSERT_EQ(notebook->keeps.get().size(), 1u);
    EXPECT_EQ(notebook->keeps.get()[0].text, "Un passage");
    // With no page to name, the passage is filed under the agents' own name and has no address.
    EXPECT_EQ(notebook->keeps.get()[0].pageTitle, "Narvés");
    EXPECT_FALSE(notebook->keeps.get()[0].url);

    build("Lyon*");
    // The number 12 is not turned into the text "12", yet the call still succeeds and adds an
    // entry.
    EXPECT_EQ(tool("keep", { { "text", 12 } }), "Gardé dans le Notebook.");
    ASSERT_EQ(notebook->keeps.get().size(), 2u);
    // New passages go to the front of the list, so index 0 is the one just kept.
    EXPECT_EQ(notebook->keeps.get()[0].text, "") << "no text keeps an empty passage";
    EXPECT_EQ(notebook->keeps.get()[0].pageTitle, "Lyon");
    EXPECT_EQ(notebook->keeps.get()[0].url->absoluteString(), "https://Lyon.test/");
}

TEST_F(Tools, pageToolsWithoutAPageAnswerWithoutTouchingAnything)
{
    build("@notebook*");
    // The notebook is an active tab but not a web page. `page`, `elements` and `find` admit it,
    // while `scroll`, `press`, `back` and `forward` give their usual answers; only the empty
    // record shows that they did nothing. `press` is called without a key here and falls back to
    // Enter.
    struct Case {
        const char* name;
        const char* observation;
    } cases[] = {
        { "page", "Aucune page web ouverte." },
        { "elements", "Aucune page web ouverte." },
        { "scroll", "Défilement effectué." },
        { "find", "Texte introuvable dans la page." },
        { "press", "Touche Enter envoyée." },
        { "back", "Page précédente." },
        { "forward", "Page suivante." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(tool(c.name, json::object(), skipPauses), c.observation) << c.name;
    EXPECT_TRUE(pages->commands.empty());
}

TEST_F(Tools, pageToolsReadTheScriptsValueOnlyWhenItHasTheExpectedKind)
{
    build("Lyon*");
    // Answers are JSON text, and the page script itself returns a string that contains JSON.
    // Dumping that string adds an outer layer of quotes; the tool takes off this layer only and
    // passes the inner JSON on untouched.
    pages->answers["window.__quilmAgent ? window.__quilmAgent.text()"] = json(R"({"title":"Lyon","text":"Bonjour"})").dump();
    EXPECT_EQ(tool("page"), R"({"title":"Lyon","text":"Bonjour"})");
    EXPECT_EQ(engine->activeAgent.get(), AgentKind::zidore);
    EXPECT_EQ(engine->activity.get(), AgentActivity::reading);
    // The number 42 is valid JSON but no text, so it counts as unreadable, just like the absent
    // answer below.
    pages->answers["window.__quilmAgent ? window.__quilmAgent.text()"] = "42";
    EXPECT_EQ(tool("page"), "Page illisible.");
    pages->answers["window.__quilmAgent ? window.__quilmAgent.text()"] = std::nullopt;
    EXPECT_EQ(tool("page"), "Page illisible.");

    pages->answers["window.__quilmAgent ? window.__quilmAgent.elements()"] = json("[\"button: OK\"]").dump();
    EXPECT_EQ(tool("elements"), "[\"button: OK\"]");
    EXPECT_EQ(engine->activeAgent.get(), AgentKind::brume);
    // Unlike `page`, `elements` turns a useless value into an empty list, which still parses as
    // JSON.
    pages->answers["window.__quilmAgent ? window.__quilmAgent.elements()"] = "null";
    EXPECT_EQ(tool("elements"), "[]");

    pages->answers["window.find("] = "true";
    EXPECT_EQ(tool("find", { { "text", "Bonjour \"toi\"" } }), "Texte trouvé et surligné.");
    // The text goes in as a quoted literal with its own quotes escaped. The three flags ask for a
    // search that ignores case, runs forward and wraps round at the end.
    EXPECT_EQ(lastScript(), "window.find(\"Bonjour \\\"toi\\\"\", false, false, true)");
    pages->answers["window.find("] = "\"true\"";
    EXPECT_EQ(tool("find", { { "text", "x" } }), "Texte introuvable dans la page.") << "the text \"true\" is no boolean";
}

TEST_F(Tools, scrollAndPressWriteTheirScriptsFromTheExactArguments)
{
    build("Lyon*");
    // Only the exact word `up` scrolls up; any other value here, or none, gives `down`. The
    // argument only chooses between two fixed scripts and is never copied into one, so the quote
    // in the last row cannot end the string early.
    struct ScrollCase {
        json args;
        const char* script;
    } scrolls[] = {
        { { { "direction", "up" } }, "window.__quilmAgent && window.__quilmAgent.scroll('up')" },
        { { { "direction", "UP" } }, "window.__quilmAgent && window.__quilmAgent.scroll('down')" },
        { json::object(), "window.__quilmAgent && window.__quilmAgent.scroll('down')" },
        { { { "direction", "'); alert(1); ('" } }, "window.__quilmAgent && window.__quilmAgent.scroll('down')" },
    };
    for (const auto& c : scrolls) {
        EXPECT_EQ(tool("scroll", c.args), "Défilement effectué.");
        EXPECT_EQ(lastScript(), c.script) << c.args;
    }
    // Key names keep their case when matched: `Enter` gets 13, but `enter` gets 9, the same code
    // as Tab.
    struct PressCase {
        json key;
        const char* code;
    } presses[] = { { "Enter", "keyCode:13" }, { "Escape", "keyCode:27" }, { "Tab", "keyCode:9" }, { "enter", "keyCode:9" } };
    for (const auto& c : presses) {
        EXPECT_EQ(tool("press", { { "key", c.key } }, skipPauses), "Touche " + c.key.get<std::string>() + " envoyée.");
        EXPECT_NE(lastScript().find(c.code), std::string::npos) << c.key;
        // The script itself decides whether to submit the form, by comparing the quoted key with
        // 'Enter'. With `enter` that comparison is written too, but is false in the page.
        EXPECT_NE(lastScript().find("if(" + c.key.dump() + "==='Enter'&&e.form)"), std::string::npos);
    }
    EXPECT_EQ(tool("back", json::object(), skipPauses), "Page précédente.");
    EXPECT_EQ(tool("forward", json::object(), skipPauses), "Page suivante.");
    // Both commands are counted from the end, because the scripts of the earlier loops are in the
    // same record.
    EXPECT_EQ(pages->commands.back(), "Lyon: forward");
    EXPECT_EQ(pages->commands[pages->commands.size() - 2], "Lyon: back");
}

TEST_F(Tools, anAnswerGoesIntoTheConversationWithItsTraceAndPublicSourcesOnly)
{
    build("A*");
    // The trace gathered before the answer becomes the message's `actions`, and the engine's own
    // trace is then emptied.
    engine->addTrace(AgentKind::brume, "Ouvre example.org");
    // Three of the six entries survive: the first, second and fourth. The private address, the
    // bare string and the entry without an address are dropped. A title that is missing or is no
    // text is replaced by the host of the address.
    json sources = json::array({
        { { "title", "Exemple" }, { "url", "https://example.org/" } },
        { { "url", "https://sans-titre.example/x" } },
        { { "title", "Local" }, { "url", "http://192.168.0.1/" } },
        { { "title", 3 }, { "url", "https://titre-nombre.example/" } },
        "https://pas-un-objet.example/",
        { { "title", "Sans adresse" } },
    });
    // The observation is empty because the text goes into the conversation instead.
    EXPECT_EQ(tool("answer", { { "text", "Voilà **la** réponse." }, { "sources", sources } }), "");
    ASSERT_EQ(engine->messages.get().size(), 1u);
    const auto& answer = engine->messages.get()[0];
    EXPECT_EQ(answer.text, "Voilà **la** réponse.");
    EXPECT_EQ(answer.actions, std::vector<std::string> { "Ouvre example.org" });
    ASSERT_EQ(answer.sources.size(), 3u);
    EXPECT_EQ(answer.sources[0].title, "Exemple");
    EXPECT_EQ(answer.sources[1].title, "sans-titre.example");
    EXPECT_EQ(answer.sources[2].title, "titre-nombre.example");
    EXPECT_TRUE(engine->trace.get().empty());
    EXPECT_EQ(engine->liveStatus.get(), "");
    EXPECT_EQ(engine->activity.get(), AgentActivity::done);
    EXPECT_EQ(tabsState(), "A*") << "nothing opens without the settings";
    EXPECT_TRUE(runUntil([&] { return engine->activity.get() == AgentActivity::idle; }, 10)) << "idle 2.5 s later";
}

TEST_F(Tools, anAnswerInThreadModeBecomesAThreadWithItsSourcesUnlessBrowsingPrivately)
{
    settings.threadMode.set(true);
    build("A*");
    // The question has 80 characters and the thread's title keeps the first 60.
    engine->currentQuestion.set(std::string(80, 'q'));
    json sources = json::array({ { { "url", "https://un.example/" } }, { { "url", "https://deux.example/" } } });
    tool("answer", { { "text", "Réponse" }, { "sources", sources } });
    auto thread = store->activeTab();
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->internalPage.get(), InternalPage::thread);
    EXPECT_EQ(thread->title.get(), std::string(60, 'q'));
    EXPECT_EQ(thread->threadAnswer.get(), "Réponse");
    ASSERT_EQ(thread->children.get().size(), 2u);
    EXPECT_EQ(thread->children.get()[1]->url.get()->absoluteString(), "https://deux.example/");
    // Sources become sub-tabs of the thread, and each side must know the other: `parent` is a weak
    // pointer, so it has to be locked before it is compared.
    EXPECT_EQ(thread->children.get()[0]->parent.lock(), thread);

    // With no question to take a title from, the thread is called `Fil`.
    engine->currentQuestion.set("");
    tool("answer", { { "text", "Autre" } });
    EXPECT_EQ(store->activeTab()->title.get(), "Fil");

    // In private mode no thread is filed; the sources open only when asked.
    store->enterPrivateMode();
    tool("answer", { { "text", "Privé" }, { "sources", sources } });
    // The test for an empty list comes first because `front()` must not be called on one.
    EXPECT_TRUE(store->currentTabs().empty() || store->currentTabs().front()->internalPage.get() != InternalPage::thread);
    // Counted after the first private answer, so that the next one must add exactly one top-level
    // tab: un.example, with deux.example as its only sub-tab.
    size_t privateTabs = store->currentTabs().size();
    settings.agentsAutoOpenSources.set(true);
    tool("answer", { { "text", "Privé" }, { "sources", sources } });
    ASSERT_EQ(store->currentTabs().size(), privateTabs + 1);
    EXPECT_TRUE(store->activeTab()->isPrivate);
    EXPECT_EQ(store->activeTab()->url.get()->absoluteString(), "https://un.example/");
    EXPECT_EQ(store->activeTab()->children.get().size(), 1u);

    // Opening sources is still switched on here, but the only address is a loopback one and is
    // filtered out, so there is nothing to announce.
    size_t toasts = store->toasts.get().size();
    tool("answer", { { "text", "Sans source valable" }, { "sources", { { { "url", "http://127.0.0.1/" } } } } });
    EXPECT_EQ(store->toasts.get().size(), toasts) << "no source, no toast";
}

TEST_F(Tools, anAnswerAfterAnActionOnThePageIsFiledAsAThreadWhileTheViewStaysOnThatPage)
{
    settings.threadMode.set(true);
    build("Lyon* Nice");
    auto acted = store->activeTab();
    engine->currentQuestion.set("Descends en bas de la page");
    // The scroll marks the page as acted on even though its run is already stopped. The next
    // answer uses up that mark: it files its thread without selecting it, and the answer after it
    // selects its own thread again.
    EXPECT_EQ(tool("scroll", { { "direction", "down" } }, skipPauses), "Défilement effectué.");
    tool("answer", { { "text", "C'est fait." } });
    EXPECT_EQ(store->activeTab(), acted) << "the view stays on the page acted on";
    // The thread is not the active tab, so it has to be looked for among all the tabs.
    std::shared_ptr<BrowserTab> thread;
    for (const auto& tab : store->currentTabs()) {
        if (tab->internalPage.get() == InternalPage::thread)
            thread = tab;
    }
    ASSERT_TRUE(thread) << "the answer is filed all the same";
    EXPECT_EQ(thread->threadAnswer.get(), "C'est fait.");

    // The next answer that acted on nothing shows its thread.
    tool("answer", { { "text", "Réponse" } });
    EXPECT_EQ(store->activeTab()->internalPage.get(), InternalPage::thread);
    EXPECT_EQ(store->activeTab()->threadAnswer.get(), "Réponse");
}
