// Kavel's page actions on a real page served from 127.0.0.1: which actions
// wait for "Autoriser", what a refusal leaves undone, the refused sensitive
// fields, the pointer on the element, and Enter in a form.
#include "ResearchTestSupport.h"
#include "TestWaits.h"

#include "browser/BrowserTab.h"

using namespace vantrel;
using namespace vantrel::test;
using nlohmann::json;

namespace {

// The three plain buttons record a click in window.clicks. The search form and Acheter record
// nothing there: they show up as requests to /cherche and /achat, so the tests ask the local
// server about them.
const char* shopPage = R"html(<!doctype html><title>Boutique</title><body style="margin:0">
<script>window.clicks = [];</script>
<form id="recherche" action="/cherche" method="get"><input id="q" name="q" placeholder="Votre recherche"></form>
<button onclick="clicks.push('Rechercher')">Rechercher</button>
<button onclick="clicks.push('Postuler')">Postuler</button>
<button onclick="clicks.push('abonner')">S’abonner</button>
<form action="/achat" method="post"><input type="hidden" name="article" value="1"><button id="acheter">Acheter</button></form>
<input type="password" id="secret" placeholder="Mot de passe">
<input id="numero" name="cardnumber" placeholder="Numéro de carte">
<button id="go" aria-label=""></button>
</body>)html";

class PageActions : public ResearchTest {
protected:
    // The pages are registered before the load that needs them, and the tab is selected because
    // act hands the engine the store, not a tab. ASSERT_TRUE cannot stand in a constructor, so a
    // failed load is recorded and the test body still runs.
    PageActions()
    {
        local.page("/boutique", shopPage);
        local.page("/cherche", "<p>résultats</p>");
        local.page("/achat", "<p>acheté</p>");
        tab = openTab();
        store().select(tab);
        EXPECT_TRUE(loadAndWait(tab, local.url("/boutique")));
    }

    // No observation means the action did not end in time. No approval means no card came, and
    // then the cursor is empty too.
    struct Outcome {
        std::optional<std::string> observation;
        std::optional<std::string> approval;
        std::optional<AgentCursor> cursorDuringApproval;
    };

    // Runs the action; answers its approval card (when one comes) with
    // `approve`.
    Outcome act(const std::string& tool, const json& args, bool approve)
    {
        // Declared before the group, so it is destroyed after it: the coroutine writes into it by
        // reference.
        Outcome outcome;
        TaskGroup group;
        // The lambda captures nothing, because captures would live in a temporary that is gone
        // while the coroutine still runs. The run and the step are taken by value, so they live in
        // the coroutine's own frame.
        group.start([](AgentEngine& engine, AgentEngine::Run run, ParsedStep step, BrowserStore& store, Outcome& out) -> Task<void> {
            out.observation = co_await engine.act(run, step, store);
        }(*engine, run(), ParsedStep { tool, args, std::nullopt }, store(), outcome));
        EXPECT_TRUE(runUntil([&] { return outcome.observation || engine->approval.get(); }, pageTimeout)) << "the action neither ended nor asked";
        // The card's text and the pointer are read before the answer, while the action is still
        // held. An action that asks nothing skips this, and the answer given to act goes unused.
        if (auto pending = engine->approval.get()) {
            outcome.approval = pending->description;
            outcome.cursorDuringApproval = store().agentCursor.get();
            pending->resolve(approve);
        }
        EXPECT_TRUE(runUntil([&] { return outcome.observation.has_value(); }, pageTimeout)) << "the action never ended";
        return outcome;
    }

    std::vector<std::string> clicks() { return json::parse(evaluate(tab, "JSON.stringify(window.clicks)").value_or("[]")).get<std::vector<std::string>>(); }

    std::shared_ptr<BrowserTab> tab;
};

}

TEST_F(PageActions, consequentialLabelsAndSubmitsWaitForTheUsersAnswer)
{
    struct Case {
        const char* target;
        bool asks;
    };
    // The page is not reloaded between cases, so clicks add up. The two refused labels come first,
    // while the list must still be empty; Rechercher goes last, and its "no" has no card to
    // answer.
    for (const auto& c : std::initializer_list<Case> { { "Postuler", true }, { "S’abonner", true }, { "Rechercher", false } }) {
        auto refused = act("click", { { "target", c.target } }, false);
        if (c.asks) {
            EXPECT_EQ(refused.approval, "Kavel veut cliquer sur « " + std::string(c.target) + " »");
            EXPECT_EQ(refused.observation, "L'utilisateur a refusé l'action.");
            EXPECT_TRUE(clicks().empty()) << c.target;
        } else {
            EXPECT_FALSE(refused.approval) << c.target;
            EXPECT_EQ(refused.observation, "Action réussie : cliquer sur « Rechercher ».");
            EXPECT_EQ(clicks(), std::vector<std::string> { "Rechercher" });
        }
        EXPECT_FALSE(store().agentCursor.get()) << c.target;
        EXPECT_FALSE(engine->approval.get()) << c.target;
    }

    // With the setting on, every action asks.
    m_settings.agentsAskBeforeAction.set(true);
    EXPECT_EQ(act("click", { { "target", "Rechercher" } }, true).approval, "Kavel veut cliquer sur « Rechercher »");
    // One click from the loop above and one just approved make two.
    EXPECT_EQ(clicks(), (std::vector<std::string> { "Rechercher", "Rechercher" }));
    // Switched off again so that the card for the typing below comes from "submit" and not from
    // the setting.
    m_settings.agentsAskBeforeAction.set(false);

    // "submit" asks for a harmless label too, and only an approved typing
    // presses Enter.
    auto typed = act("type", { { "target", "#q" }, { "text", std::string(60, 'z') }, { "submit", true } }, true);
    EXPECT_EQ(typed.approval, "Kavel veut écrire « " + std::string(40, 'z') + " » dans « #q »");
    EXPECT_EQ(typed.observation, "Action réussie : écrire « " + std::string(40, 'z') + " » dans « #q ».");
    EXPECT_TRUE(waitForPage(tab, [](const std::string& address) { return address.find("/cherche?q=zzz") != std::string::npos; }));
    EXPECT_EQ(engine->trace.get().back(), "Écrire « " + std::string(40, 'z') + " » dans « #q »");
}

TEST_F(PageActions, aPurchaseIsSentOnlyAfterAutoriserWithThePointerRestingOnIt)
{
    auto refused = act("click", { { "target", "Acheter" } }, false);
    EXPECT_EQ(refused.approval, "Kavel veut cliquer sur « Acheter »");
    ASSERT_TRUE(refused.cursorDuringApproval);
    EXPECT_EQ(refused.cursorDuringApproval->tabID, tab->id);
    EXPECT_EQ(refused.cursorDuringApproval->label, "Acheter");
    EXPECT_FALSE(refused.cursorDuringApproval->clicking);
    // The pointer must rest on the button's centre, worked out from the page itself: a button with
    // left 10 and width 60 would give x = 40, accepted within 1.
    auto box = json::parse(evaluateInProgramWorld(tab, "JSON.stringify(document.getElementById('acheter').getBoundingClientRect())").value_or("{}"));
    EXPECT_NEAR(refused.cursorDuringApproval->point.x, box["left"].get<double>() + box["width"].get<double>() / 2, 1.0);
    EXPECT_NEAR(refused.cursorDuringApproval->point.y, box["top"].get<double>() + box["height"].get<double>() / 2, 1.0);
    // A request that must not exist can only be ruled out after giving it time to arrive.
    ASSERT_TRUE(runPast(0.5));
    EXPECT_TRUE(local.requestsFor("/achat").empty()) << "refused: nothing sent";

    auto approved = act("click", { { "target", "Acheter" } }, true);
    EXPECT_EQ(approved.observation, "Action réussie : cliquer sur « Acheter ».");
    ASSERT_TRUE(runUntil([&] { return !local.requestsFor("/achat").empty(); }, pageTimeout));
    EXPECT_EQ(local.requestsFor("/achat").front().method, "POST");
}

TEST_F(PageActions, sensitiveFieldsAndMissingElementsAreRefusedBeforeAnythingMoves)
{
    struct Case {
        const char* tool;
        const char* target;
        std::string observation;
    };
    const std::string sensitive = "Refusé : champ sensible (mot de passe ou paiement). L'utilisateur doit le remplir lui-même.";
    // The targets cover a lookup by selector and one by placeholder. The card number field has no
    // password type, so its refusal has to come from something else about it.
    for (const auto& c : std::initializer_list<Case> {
             { "click", "#secret", sensitive },
             { "type", "Mot de passe", sensitive },
             { "type", "#numero", sensitive },
             { "click", "Introuvable", "Élément introuvable : Introuvable. Utilise elements pour voir ce qui est disponible." },
         }) {
        bool cursorShown = false;
        // Listening for changes also catches a pointer shown and hidden again before act returns,
        // which a look at the end would miss.
        auto watch = store().agentCursor.changed().connect([&] { cursorShown = true; });
        // The answer is yes, so a refusal seen here cannot be the user's.
        auto outcome = act(c.tool, { { "target", c.target }, { "text", "1234" } }, true);
        watch.disconnect();
        EXPECT_EQ(outcome.observation, c.observation) << c.target;
        EXPECT_FALSE(outcome.approval) << c.target;
        EXPECT_FALSE(cursorShown) << c.target;
    }
    // The separator alone means that both fields are still empty.
    EXPECT_EQ(evaluate(tab, "document.getElementById('secret').value + '|' + document.getElementById('numero').value"), "|");

    // Without a label the description names the target as written.
    EXPECT_EQ(act("click", { { "target", "#go" } }, true).observation, "Action réussie : cliquer sur « #go ».");
}

TEST_F(PageActions, enterInAFormAsksLikeASubmitAndARefusalSendsNothing)
{
    // The press step names no element, so the focus set here decides which field receives Enter.
    evaluateInProgramWorld(tab, "document.getElementById('q').value = 'chat'; document.getElementById('q').focus(); true");
    std::optional<std::string> observation;
    // The test runs the tool itself instead of calling act, because act would answer the card, and
    // here stopping the engine has to do it.
    TaskGroup group;
    ParsedStep press { "press", json { { "key", "Enter" } }, std::nullopt };
    group.start([](AgentEngine& engine, AgentEngine::Run run, ParsedStep step, std::optional<std::string>& out) -> Task<void> {
        out = co_await engine.runTool(run, step);
    }(*engine, run(false), press, observation));
    ASSERT_TRUE(runUntil([&] { return engine->approval.get().has_value(); }, pageTimeout));
    EXPECT_EQ(engine->approval.get()->description, "Kavel veut envoyer le formulaire de la page (touche Entrée)");
    // Stopping the agents answers the card "no".
    engine->stop();
    ASSERT_TRUE(runUntil([&] { return observation.has_value(); }, pageTimeout));
    EXPECT_EQ(observation, "L'utilisateur a refusé l'action.");
    ASSERT_TRUE(runPast(0.5));
    EXPECT_TRUE(local.requestsFor("/cherche").empty());
}
