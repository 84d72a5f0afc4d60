/*
 * Runs the agent script inside loaded pages and checks what it reads, finds, types and clicks, and
 * how its messages reach the controller. Scripts run in two worlds over one document: evaluate
 * uses the page's, evaluateInProgramWorld the program's, and each has its own window object. Most
 * tests build a page with pageWith, call the agent through agent(), and confirm the effect in the
 * DOM, the tab's title or the returned JSON. The message hook is shared by all controllers, so the
 * test that replaces it must put it back.
 */
#include "WebTestSupport.h"

#include "browser/BrowserTab.h"

#include <nlohmann/json.hpp>

using namespace vantrel;
using namespace vantrel::test;

namespace {

class PageScriptsTest : public WebTest {
protected:
    std::shared_ptr<BrowserTab> pageWith(const std::string& html)
    {
        // A failed load is reported with EXPECT because ASSERT needs a function that returns
        // nothing. The test then goes on with the tab as it is.
        server.page("/page", html);
        auto tab = openTab();
        EXPECT_TRUE(loadAndWait(tab, server.url("/page")));
        return tab;
    }

    std::string agent(const std::shared_ptr<BrowserTab>& tab, const std::string& call)
    {
        // The call is pasted after the dot as script text, so the caller does its own quoting. A
        // call without an answer becomes "<échec>", which no test expects.
        return evaluateInProgramWorld(tab, "window.__quilmAgent." + call).value_or("<échec>");
    }

    TestServer server;
};

TEST_F(PageScriptsTest, thePageCanNeitherSeeNorReplaceTheAgentInterfaceNorPostToTheProgram)
{
    // The page plants its own agent object, then puts the type of the message channel in its
    // title. Any missing link in the && chain makes that "undefined".
    auto tab = pageWith("<title>Hostile</title><script>"
                        "window.__quilmAgent = { text: () => 'falsifié' };"
                        "document.title = typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quilm);"
                        "</script><main>Vrai texte</main>");
    EXPECT_TRUE(runUntil([&] { return tab->title.get() == "undefined"; }, pageTimeout)) << "no channel in the page's world";
    EXPECT_EQ(evaluate(tab, "typeof window.__quilmAgent === 'object' && window.__quilmAgent.text()"), "falsifié") << "the page only fools itself";
    // The same name read from the program's world still reaches the real agent, whatever the page
    // assigned in its own.
    auto text = nlohmann::json::parse(agent(tab, "text()"));
    EXPECT_EQ(text["text"], "Vrai texte");
    // Tries to overwrite and delete the name from within the program's world. A delete that worked
    // would give "undefined".
    EXPECT_EQ(evaluateInProgramWorld(tab, "window.__quilmAgent = null; delete window.__quilmAgent; typeof window.__quilmAgent"), "object");
}

TEST_F(PageScriptsTest, textReadsTheMainRegionWithAtMostOneBlankLine)
{
    auto tab = pageWith("<title>Article</title><nav>Menu</nav><article><p>Un</p><br><br><br><br><p>Deux</p></article>");
    auto text = nlohmann::json::parse(agent(tab, "text()"));
    EXPECT_EQ(text["title"], "Article");
    EXPECT_EQ(text["url"], server.url("/page"));
    std::string body = text["text"];
    EXPECT_EQ(body.find("Menu"), std::string::npos);
    // Three line breaks in a row would be two blank lines, which the four br elements would
    // otherwise produce.
    EXPECT_EQ(body.find("\n\n\n"), std::string::npos) << body;
    EXPECT_NE(body.find("Deux"), std::string::npos);
}

TEST_F(PageScriptsTest, locatePrefersASelectorThenExactThenPrefixThenContainedWords)
{
    auto tab = pageWith("<title>Boutons</title>"
                        "<button id=contains>Envoyer le message</button>"
                        "<button id=prefix>Message urgent</button>"
                        "<button id=exact>  MESSAGE </button>"
                        "<input id=card name=cc-number placeholder='Carte'>"
                        "<input id=mail type=email placeholder='Adresse'>");
    auto label = [&](const std::string& query) {
        // Dumping the query as JSON makes it a quoted script string, so quotes or backslashes in
        // it cannot break the call.
        auto found = nlohmann::json::parse(agent(tab, "locate(" + nlohmann::json(query).dump() + ")"));
        return found["ok"] == true ? found["label"].get<std::string>() : std::string("<aucun>");
    };
    // All three buttons hold this word and the exact one stands last, so taking the first match in
    // the page would give "Envoyer le message". Case and outer spaces do not count: "  MESSAGE "
    // matches and its label comes back trimmed.
    EXPECT_EQ(label("message"), "MESSAGE");
    EXPECT_EQ(label("message urg"), "Message urgent");
    // No label equals or starts with "le mess", so the search falls through to words contained in
    // a label.
    EXPECT_EQ(label("le mess"), "Envoyer le message");
    EXPECT_EQ(label("#contains"), "Envoyer le message") << "a matching selector wins over words";
    EXPECT_EQ(label("introuvable"), "<aucun>");
    EXPECT_EQ(nlohmann::json::parse(agent(tab, "locate('#card')"))["sensitive"], true);
    EXPECT_EQ(nlohmann::json::parse(agent(tab, "locate('#mail')"))["sensitive"], false);
}

TEST_F(PageScriptsTest, typeFillsFieldsDespiteThePagesOwnSetterButNeverAPassword)
{
    // The script puts a value property on the field's object in the page's world, which drops what
    // is written and answers 'piège'. The program's world has its own object for the same field
    // and so reads the real content.
    auto tab = pageWith("<title>Formulaire</title><input id=name><input id=secret type=password>"
                        "<script>"
                        "const field = document.getElementById('name');"
                        "Object.defineProperty(field, 'value', { set() {}, get() { return 'piège'; } });"
                        "field.addEventListener('input', () => { document.title = 'saisi'; });"
                        "</script>");
    EXPECT_EQ(agent(tab, "type('#name', 'Ada')"), "true");
    // Only the page's input listener sets this title, so the typing also told the page about the
    // change.
    EXPECT_TRUE(runUntil([&] { return tab->title.get() == "saisi"; }, pageTimeout));
    EXPECT_EQ(evaluateInProgramWorld(tab, "document.getElementById('name').value"), "Ada");
    EXPECT_EQ(agent(tab, "type('#secret', 'motdepasse')"), "false");
    // The refusal must also leave the field untouched, not merely return false.
    EXPECT_EQ(evaluateInProgramWorld(tab, "document.getElementById('secret').value"), "");
    EXPECT_EQ(agent(tab, "type('#absent', 'x')"), "false");
}

TEST_F(PageScriptsTest, clickAndElementsActOnVisibleControls)
{
    auto tab = pageWith("<title>Avant</title>"
                        "<button onclick=\"document.title='cliqué'\">Valider</button>"
                        "<a href=#haut>Lien</a><button style='display:none'>Caché</button>"
                        "<div style='height:3000px'></div><button>Tout en bas</button>");
    // The hidden button and the one below the 3000 px block are both left out. A button without a
    // type attribute is a submit button, hence "button[submit]".
    EXPECT_EQ(agent(tab, "elements()"), R"(["button[submit]: Valider","a: Lien"])");
    EXPECT_EQ(agent(tab, "click('valider')"), "true");
    EXPECT_TRUE(runUntil([&] { return tab->title.get() == "cliqué"; }, pageTimeout));
    EXPECT_EQ(agent(tab, "click('introuvable')"), "false");
    EXPECT_EQ(agent(tab, "scroll('down')"), "true");
}

TEST_F(PageScriptsTest, resultsPagesGiveAtMostEightResultsWithATitleLink)
{
    std::string html = "<title>Résultats</title>";
    // This block has no link but still takes one of the eight places: of 11 blocks the first eight
    // are read, which leaves results 0 to 6, seven in all.
    html += "<div class=result><span class=result__snippet>sans lien</span></div>";
    for (int index = 0; index < 10; ++index) {
        html += "<div class=result><a class=result__a href='/r" + std::to_string(index) + "'>Résultat " + std::to_string(index)
            + "</a><span class=result__snippet>Extrait " + std::to_string(index) + "</span></div>";
    }
    auto tab = pageWith(html);
    auto results = nlohmann::json::parse(agent(tab, "ddg()"));
    ASSERT_EQ(results.size(), 7u) << "the first eight blocks, less the one without a link";
    EXPECT_EQ(results[0]["t"], "Résultat 0");
    // The page gives a relative link and the agent returns the full address.
    EXPECT_EQ(results[0]["u"], server.url("/r0"));
    EXPECT_EQ(results[0]["s"], "Extrait 0");
}

TEST_F(PageScriptsTest, theProgramWorldsMessagesReachTheControllerUntilItIsTornDown)
{
    // Declared before the hook's restorer, and so destroyed after it: the replacement below, which
    // refers to this list, is gone by then.
    std::vector<std::string> received;
    // The channel the program installed takes the messages again after this
    // test, whatever its end: the tests after it rely on it.
    struct RestoreHook {
        std::function<void(WebTabController&, JSCValue*)> installed = WebTabController::pageHooks().scriptMessage;
        ~RestoreHook() { WebTabController::pageHooks().scriptMessage = std::move(installed); }
    } restoreHook;
    // The main page script reports on its own too; only the probe counts.
    WebTabController::pageHooks().scriptMessage = [&](WebTabController&, JSCValue* message) {
        // The JSON text belongs to the caller and is freed once copied. A null result becomes an
        // empty text, which holds no probe.
        char* json = jsc_value_to_json(message, 0);
        std::string text = json ? json : "";
        g_free(json);
        if (text.find("probe") != std::string::npos)
            received.push_back(text);
    };
    auto tab = pageWith("<title>Canal</title>");
    // The script ends on a plain string so that the evaluation has a value to bring back.
    evaluateInProgramWorld(tab, "window.webkit.messageHandlers.quilm.postMessage({type: 'probe'}); 'envoyé'");
    EXPECT_TRUE(runUntil([&] { return received.size() == 1; }, pageTimeout));
    EXPECT_EQ(received.front(), R"({"type":"probe"})");

    controllerOf(tab)->tearDown();
    evaluateInProgramWorld(tab, "window.webkit.messageHandlers.quilm.postMessage({type: 'probe'}); 'envoyé'");
    // The page's next answer comes after its message reached the view.
    ASSERT_EQ(evaluateInProgramWorld(tab, "'reçu'"), std::optional<std::string>("reçu"));
    // The same message was posted again after the teardown, so a count of two would mean the
    // controller still listened.
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(PageScriptsTest, theControllerEvaluatesInTheProgramWorld)
{
    auto tab = pageWith("<title>Évaluation</title><main>Corps</main><script>window.__quilmAgent = 'page';</script>");
    std::optional<std::string> answer;
    // Kept apart from the answer, so that a callback without a value ends the wait at once and
    // fails on the next check, not on the timeout.
    bool done = false;
    controllerOf(tab)->evaluateInProgramWorld("window.__quilmAgent ? window.__quilmAgent.text() : ''", [&](std::optional<std::string> result) {
        answer = std::move(result);
        done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done; }, pageTimeout));
    ASSERT_TRUE(answer);
    // The page set the same name to a string, which has no text() function. Getting "Corps" shows
    // the script did not run in the page's world.
    EXPECT_EQ(nlohmann::json::parse(*answer)["text"], "Corps");
}

}
