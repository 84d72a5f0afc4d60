// The page tools and the page reading of direct replies on real WebKit
// views, with pages served on 127.0.0.1, and one whole page question whose
// model is a protocol server answering as Ollama.
#include "AgentTestSupport.h"
#include "WebTestSupport.h"

#include "agents/AgentEngine.h"
#include "browser/BrowserTab.h"

using namespace vantrel;
using namespace vantrel::test;
using nlohmann::json;

namespace {

// Runs the tools on real web views, so a passing test shows that the scripts work in a page and
// not merely that they were sent. `showPage` serves, selects and loads a page; `tool` then runs a
// step on the store, and `evaluate` or the server's request log shows what happened in the page.
// Each test has its own engine. Many tools answer before the page has finished reacting, so such
// effects are awaited with `runUntil` or `waitForPage`.
class PageTools : public WebTest {
protected:
    PageTools()
    {
        engine = std::make_unique<AgentEngine>(AgentEngine::Dependencies { .settings = m_settings });
    }
    // Ends the engine while the server and the base fixture's members still exist.
    ~PageTools() override { engine.reset(); }

    // A selected tab showing `html` at `path`.
    std::shared_ptr<BrowserTab> showPage(const std::string& path, const std::string& html)
    {
        // The page has to be served before the tab asks for it, and the tab is selected because
        // the tools work on the active one.
        server.page(path, html);
        auto tab = openTab();
        store().select(tab);
        // This is an EXPECT because an ASSERT returns without a value, which a function returning
        // a tab cannot do. After a failed load the tab is still returned.
        EXPECT_TRUE(loadAndWait(tab, server.url(path)));
        return tab;
    }

    // Each call gets a cancellation of its own, so stopping one run does not stop the next. A run
    // cancelled from the start skips the pauses after page actions.
    AgentEngine::Run run(bool cancelled = false)
    {
        AgentEngine::Run run { .id = 0, .cancellation = Cancellation(), .store = store().weakHandle() };
        if (cancelled)
            run.cancellation.cancel();
        return run;
    }

    std::string tool(const std::string& name, const json& args = json::object(), bool skipPause = false)
    {
        // The marker stands for a tool that did not finish within `pageTimeout`, so a timeout
        // shows up as a mismatch and not as an empty observation.
        return complete(engine->runTool(run(skipPause), ParsedStep { name, args, std::nullopt }), pageTimeout).value_or("<pas de fin>");
    }

    // There are two layers of optional: `complete` gives nothing on a timeout, and the script
    // gives nothing when it has no value. The marker replaces only the first, so a timeout cannot
    // pass for the `nullopt` that some tests expect.
    std::optional<json> js(const std::shared_ptr<BrowserTab>& tab, const std::string& script)
    {
        return complete(AgentEngine::js(*tab->controller, script), pageTimeout).value_or(json("<pas de fin>"));
    }

    TestServer server;
    std::unique_ptr<AgentEngine> engine;
};

}

TEST_F(PageTools, scriptValuesKeepTheirKindAndFailuresGiveNothing)
{
    auto tab = showPage("/valeurs", "<title>Valeurs</title><p>x</p>");
    EXPECT_EQ(js(tab, "'true'"), json("true")) << "a string that spells a boolean stays a string";
    EXPECT_EQ(js(tab, "true"), json(true));
    EXPECT_EQ(js(tab, "41 + 1"), json(42));
    EXPECT_EQ(js(tab, "({a: [1, 'b']})"), json::parse(R"({"a":[1,"b"]})"));
    // Undefined, null, a thrown error and a syntax error all end in the same empty result, so a
    // caller cannot tell them apart.
    EXPECT_EQ(js(tab, "undefined"), std::nullopt);
    EXPECT_EQ(js(tab, "null"), std::nullopt);
    EXPECT_EQ(js(tab, "throw new Error('non')"), std::nullopt);
    EXPECT_EQ(js(tab, "this is not a script"), std::nullopt);
    EXPECT_EQ(js(tab, "typeof window.__quilmAgent"), json("object")) << "the program's own script world";
}

TEST_F(PageTools, pageAndElementsReadThePageThroughTheAgentInterface)
{
    showPage("/lire", "<title>Recette</title><nav>Menu</nav><main><h1>Tarte aux pommes</h1><p>Préchauffez le four.</p>"
                      "<button>Imprimer</button><a href='#avis'>Avis</a><input placeholder='Votre nom'></main>");
    // The page text comes from `main`; the menu in `nav` lies outside it and must not appear.
    auto page = json::parse(tool("page"));
    EXPECT_EQ(page["title"], "Recette");
    EXPECT_EQ(page["url"], server.url("/lire"));
    EXPECT_NE(page["text"].get<std::string>().find("Préchauffez le four."), std::string::npos);
    EXPECT_EQ(page["text"].get<std::string>().find("Menu"), std::string::npos);
    EXPECT_EQ(engine->activity.get(), AgentActivity::reading);

    auto elements = json::parse(tool("elements"));
    // Neither the button nor the input states a type, so the HTML defaults `submit` and `text` are
    // shown. The input has no text of its own and is named by its placeholder.
    EXPECT_EQ(elements, json::parse(R"(["button[submit]: Imprimer","a: Avis","input[text]: Votre nom"])"));
    EXPECT_EQ(engine->activeAgent.get(), AgentKind::brume);
}

TEST_F(PageTools, findHighlightsTextInThePageAndSaysWhenItIsMissing)
{
    auto tab = showPage("/trouver", "<title>Texte</title><p>Le Rhône traverse Lyon.</p>");
    EXPECT_EQ(tool("find", { { "text", "rhône TRAVERSE" } }), "Texte trouvé et surligné.");
    // The search ignores case, and the selection holds the page's own spelling, not the one typed.
    EXPECT_EQ(evaluate(tab, "String(window.getSelection())"), "Rhône traverse");
    EXPECT_EQ(tool("find", { { "text", "Marseille" } }), "Texte introuvable dans la page.");
    EXPECT_EQ(tool("find", { { "text", "'); document.title = 'piégé'; ('" } }), "Texte introuvable dans la page.");
    EXPECT_EQ(evaluate(tab, "document.title"), "Texte") << "the text is a literal, never code";
}

TEST_F(PageTools, scrollMovesThePageByMostOfItsHeightOnlyUpForUp)
{
    auto tab = showPage("/long", "<title>Long</title><div style='height:5000px'>Haut</div>");
    // The fallback gives `stod` a number to parse when the page returns nothing.
    auto scrolled = [&] { return std::stod(evaluate(tab, "String(window.scrollY)").value_or("-1")); };
    EXPECT_EQ(tool("scroll", { { "direction", "down" } }), "Défilement effectué.");
    EXPECT_TRUE(runUntil([&] { return scrolled() > 300; }, pageTimeout));
    // Each step is measured from the one before. If the first scroll ends at 500, the second must
    // pass 800, although it was given `UP`, and the last must come back by more than 300.
    double down = scrolled();
    EXPECT_EQ(tool("scroll", { { "direction", "UP" } }), "Défilement effectué.");
    EXPECT_TRUE(runUntil([&] { return scrolled() > down + 300; }, pageTimeout)) << "only the exact word up scrolls up";
    double further = scrolled();
    EXPECT_EQ(tool("scroll", { { "direction", "up" } }), "Défilement effectué.");
    EXPECT_TRUE(runUntil([&] { return scrolled() < further - 300; }, pageTimeout));
}

TEST_F(PageTools, pressingEnterSubmitsTheFocusedFormAndOtherKeysDoNot)
{
    server.page("/envoye", "<title>Envoyé</title>");
    auto tab = showPage("/formulaire", "<title>Formulaire</title><form action='/envoye'><input id=q name=q value='lyon'></form>"
                                       "<script>window.keys = []; document.addEventListener('keydown', e => window.keys.push(e.key + ':' + e.keyCode));</script>");
    // The key goes to the focused element, and Enter submits the form which that element belongs
    // to, so the field needs the focus first.
    evaluate(tab, "document.getElementById('q').focus()");
    EXPECT_EQ(tool("press", { { "key", "Escape" } }, true), "Touche Escape envoyée.");
    EXPECT_EQ(tool("press", { { "key", "Tab" } }, true), "Touche Tab envoyée.");
    EXPECT_EQ(evaluate(tab, "window.keys.join(',')"), "Escape:27,Tab:9");
    // Checked before Enter is pressed, so that a request found later can only come from Enter.
    EXPECT_TRUE(server.requestsFor("/envoye").empty());
    EXPECT_EQ(tool("press", json::object(), true), "Touche Enter envoyée.");
    EXPECT_TRUE(waitForPage(tab, [](const std::string& address) { return address.find("/envoye") != std::string::npos; }));
    ASSERT_FALSE(server.requestsFor("/envoye").empty());
    // The query carries the field's value, which shows that the page's own form was submitted and
    // not just its address opened.
    EXPECT_EQ(server.requestsFor("/envoye").back().query, "q=lyon");
}

TEST_F(PageTools, backAndForwardMoveThroughTheTabsHistory)
{
    server.page("/deux", "<title>Deux</title>");
    auto tab = showPage("/un", "<title>Un</title>");
    // A second load in the same tab gives the history the two entries that back and forward move
    // between.
    ASSERT_TRUE(loadAndWait(tab, server.url("/deux")));
    EXPECT_EQ(tool("back", json::object(), true), "Page précédente.");
    EXPECT_TRUE(waitForPage(tab, [&](const std::string& address) { return address == server.url("/un"); }));
    EXPECT_EQ(tool("forward", json::object(), true), "Page suivante.");
    EXPECT_TRUE(waitForPage(tab, [&](const std::string& address) { return address == server.url("/deux"); }));
}

TEST_F(PageTools, aReplyReadsASelectionOfFortyOneCharactersAloneAndOtherwiseThePage)
{
    // The paragraphs have 40 and 41 characters, one on each side of the limit. Plain letters keep
    // the count the same in bytes and in characters.
    std::string forty(40, 's');
    auto tab = showPage("/selection", "<title>Sélection</title><main><p id=short>" + forty + "</p><p id=long>" + forty + "t</p><p>Suite de la page.</p></main>");
    auto select = [&](const char* id) {
        evaluate(tab, std::string("(() => { const r = document.createRange(); r.selectNodeContents(document.getElementById('") + id
                + "')); const s = window.getSelection(); s.removeAllRanges(); s.addRange(r); return String(s).length; })()");
    };
    select("short");
    auto context = complete(engine->pageContext(run()), pageTimeout);
    // The outer optional is empty on a timeout and the inner one when there is no context; both
    // are checked before the value is used.
    ASSERT_TRUE(context && *context);
    EXPECT_EQ((*context)->header, "Sélection — " + server.url("/selection"));
    // With the short selection the context is the JSON reading of the page. With the long one it
    // is the bare selected text, not wrapped in JSON.
    auto page = json::parse((*context)->text);
    EXPECT_NE(page["text"].get<std::string>().find("Suite de la page."), std::string::npos) << "40 characters are not enough";

    select("long");
    context = complete(engine->pageContext(run()), pageTimeout);
    ASSERT_TRUE(context && *context);
    EXPECT_EQ((*context)->text, forty + "t");
}

TEST_F(PageTools, aPageQuestionIsAnsweredFromTheRealPage)
{
    ScriptedOllama ollama;
    AIEndpoints endpoints;
    endpoints.ollama = ollama.server.url();
    AIEndpoints::replaceForTesting(endpoints);
    m_settings.aiBackend.set(AIBackendKind::ollama);
    showPage("/article", "<title>Le Rhône</title><article>Le Rhône prend sa source en Suisse.</article>");
    // The reply is queued before the question, so that it is ready when the engine calls the
    // model.
    ollama.reply("Le Rhône vient de Suisse.");
    engine->ask("Résume cette page", store());
    EXPECT_TRUE(runUntil([&] { return !engine->isRunning.get(); }, pageTimeout));
    // The endpoints are shared by the whole process. They are put back before the first ASSERT,
    // because a failing ASSERT leaves the test at once and later tests would keep this server's
    // address.
    AIEndpoints::replaceForTesting(AIEndpoints {});
    // A single request: the page is sent along with the question, and the model does not have to
    // ask for a tool first.
    ASSERT_EQ(ollama.chatCount(), 1u);
    std::string sent = ollama.conversationOf(0).back().content;
    // The message is the question, a blank line, the title and address, another blank line and
    // then the page's JSON, of which only the opening brace is checked here.
    EXPECT_TRUE(sent.starts_with("Résume cette page\n\nPage : Le Rhône — " + server.url("/article") + "\n\n{")) << sent;
    EXPECT_NE(sent.find("Le Rhône prend sa source en Suisse."), std::string::npos);
    ASSERT_FALSE(engine->messages.get().empty());
    EXPECT_EQ(engine->messages.get().back().text, "Le Rhône vient de Suisse.");
}
