// The engine's fields and entry points, and the texts it builds.
#include "AgentTestSupport.h"
#include "TestWaits.h"

#include "agents/AgentPrompts.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Drives the engine mostly by calling its entry points directly and then reading its observable
// fields. The fixture adds nothing to AgentTest, which supplies a fresh store, settings and
// engine. Fields are read with get() and watched through changed(); what the model will be sent
// sits apart from the shown messages, in the plain vector history. Only the question made of a
// line break needs a scripted reply. The last tests build prompt texts from settings and a fixed
// date, without the engine.
class EngineState : public AgentTest { };

// Tool results of `characters` characters ("RÉSULTAT " is nine).
std::vector<ChatMessage> results(int count, size_t characters)
{
    // `characters` must be at least 9, since the subtraction is done on size_t. The length is in
    // characters, not bytes: 301 gives the nine of the prefix and 292 x, which take 302 bytes
    // because É needs two in UTF-8.
    std::vector<ChatMessage> list;
    for (int index = 0; index < count; ++index)
        list.push_back({ "user", "RÉSULTAT " + std::string(characters - 9, 'x') });
    return list;
}

}

TEST_F(EngineState, aQuestionWhileTheAgentsAreOffOnlyRecordsIt)
{
    settings.aiEnabled.set(false);
    engine->ask("Bonjour ?", *store);
    EXPECT_EQ(engine->currentQuestion.get(), "Bonjour ?");
    EXPECT_TRUE(engine->messages.get().empty());
    EXPECT_FALSE(engine->hasTask());
    EXPECT_FALSE(engine->isRunning.get());
    // The main loop gets time to run, so a request sent a little later than ask() would still be
    // seen by the check that follows.
    ASSERT_TRUE(runPast(0.2));
    // Counts every request the server received instead of chatCount(), so that a mere readiness
    // probe would fail the test too.
    EXPECT_EQ(ollama.server.requests().size(), 0u);
}

TEST_F(EngineState, spacesAndTabsAreNoQuestionButALineBreakIs)
{
    // The question is recorded before the blank check and exactly as typed, yet no message is
    // added and no task starts.
    engine->ask(" \t  ", *store);
    EXPECT_EQ(engine->currentQuestion.get(), " \t  ");
    EXPECT_TRUE(engine->messages.get().empty());
    EXPECT_FALSE(engine->hasTask());

    // A line break does not count as blank, so this question starts a real run, which takes this
    // reply.
    ollama.reply("Oui ?");
    EXPECT_TRUE(askAndWait("\n"));
    ASSERT_FALSE(engine->messages.get().empty());
    EXPECT_EQ(engine->messages.get().front().text, "\n") << "the question is kept untrimmed";
}

TEST_F(EngineState, settingAFieldToItsValueTellsNobody)
{
    int activityChanges = 0;
    int agentChanges = 0;
    int traceChanges = 0;
    int messageChanges = 0;
    engine->activity.changed().connect([&] { ++activityChanges; });
    engine->activeAgent.changed().connect([&] { ++agentChanges; });
    engine->trace.changed().connect([&] { ++traceChanges; });
    engine->messages.changed().connect([&] { ++messageChanges; });
    // Both arguments are the values the engine starts with, so neither field notifies. The next
    // call changes both and each notifies once.
    engine->setAgent(AgentKind::zidore, AgentActivity::idle);
    EXPECT_EQ(activityChanges + agentChanges, 0);
    engine->setAgent(AgentKind::brume, AgentActivity::clicking);
    EXPECT_EQ(activityChanges, 1);
    EXPECT_EQ(agentChanges, 1);
    // The trace is still empty here, so assigning an empty list changes nothing.
    engine->trace.set({});
    EXPECT_EQ(traceChanges, 0);
    // One call does three things: it adds the line to the trace, copies its text to liveStatus and
    // makes the given agent the active one.
    engine->addTrace(AgentKind::varuz, "Lit lyon.fr");
    EXPECT_EQ(traceChanges, 1);
    EXPECT_EQ(engine->liveStatus.get(), "Lit lyon.fr");
    EXPECT_EQ(engine->activeAgent.get(), AgentKind::varuz);
    // Unlike the fields above, messages does not compare old and new values. A listener must not
    // take its notification as proof that the text differs.
    engine->messages.set(engine->messages.get());
    EXPECT_EQ(messageChanges, 1) << "the conversation notifies on every assignment";
}

TEST_F(EngineState, aFailureShowsTheSameTextAsLastErrorAndAsIvrasMessage)
{
    // A status is set first so that the empty one expected below can only come from fail().
    engine->liveStatus.set("Je réfléchis…");
    engine->fail(AIError::unavailable("Le modèle est parti."));
    EXPECT_EQ(engine->lastError.get(), "Le modèle est parti.");
    ASSERT_EQ(engine->messages.get().size(), 1u);
    EXPECT_EQ(engine->messages.get()[0].role, AgentMessage::Role::agent);
    EXPECT_EQ(engine->messages.get()[0].agent, AgentKind::zidore);
    EXPECT_EQ(engine->messages.get()[0].text, "Le modèle est parti.");
    EXPECT_EQ(engine->activity.get(), AgentActivity::error);
    EXPECT_EQ(engine->liveStatus.get(), "");
    EXPECT_FALSE(engine->isRunning.get()) << "the caller ends its run";
}

TEST_F(EngineState, trimHistoryKeepsTheTwoNewestResultsWholeAndTheNewestMessagesBySetting)
{
    // The number of messages kept depends on the backend setting: 10 for apple, 30 for the two
    // others tried. So 12 become 10 under apple but stay 12 under ollama, and 33 become 30.
    struct Case {
        AIBackendKind setting;
        size_t before;
        size_t after;
    } cases[] = { { AIBackendKind::apple, 12, 10 }, { AIBackendKind::ollama, 12, 12 }, { AIBackendKind::ollama, 33, 30 }, { AIBackendKind::cloud, 30, 30 } };
    for (const auto& c : cases) {
        settings.aiBackend.set(c.setting);
        engine->history.assign(c.before, ChatMessage { "assistant", "réponse" });
        engine->trimHistory();
        EXPECT_EQ(engine->history.size(), c.after);
    }

    settings.aiBackend.set(AIBackendKind::ollama);
    // At 301 characters this result is one over the limit for older results, but it is spared for
    // being among the two newest.
    engine->history = results(1, 301);
    engine->trimHistory();
    EXPECT_EQ(engine->history[0].content, results(1, 301)[0].content) << "one of the two newest stays whole";
    auto more = results(2, 301);
    engine->history.insert(engine->history.end(), more.begin(), more.end());
    // The question is newer than the results but is not one itself, so it does not use up one of
    // the two spared places. If it did, history[1] would be cut as well.
    engine->history.push_back({ "user", "Une question" });
    engine->trimHistory();
    std::string cut = engine->history[0].content;
    EXPECT_TRUE(cut.ends_with("…")) << cut;
    // Nine characters of prefix and 291 x make the 300 that are kept. The count is in characters,
    // so the two bytes of É do not shorten the rest.
    EXPECT_EQ(cut, "RÉSULTAT " + std::string(291, 'x') + "…") << "300 characters and the ellipsis";
    EXPECT_EQ(engine->history[1].content, results(1, 301)[0].content);
    EXPECT_EQ(engine->history[2].content, results(1, 301)[0].content);
    EXPECT_EQ(engine->history[3].content, "Une question");
}

TEST_F(EngineState, newConversationForgetsTheConversationButNotTheQuestionNorTheError)
{
    // Each field is given a value beforehand, so an empty one afterwards shows that
    // newConversation() cleared it. fail() alone fills messages, lastError and the error activity.
    engine->fail(AIError::unavailable("Panne"));
    engine->history.push_back({ "user", "Q" });
    engine->addTrace(AgentKind::zidore, "ligne");
    engine->currentQuestion.set("Q");
    engine->needsSetup.set(true);
    engine->newConversation();
    EXPECT_TRUE(engine->messages.get().empty());
    EXPECT_TRUE(engine->history.empty());
    EXPECT_TRUE(engine->trace.get().empty());
    EXPECT_EQ(engine->liveStatus.get(), "");
    // The question, the error and the setup flag outlive the conversation. The error and the flag
    // are cleared when a later run starts.
    EXPECT_EQ(engine->currentQuestion.get(), "Q");
    EXPECT_EQ(engine->lastError.get(), "Panne");
    EXPECT_TRUE(engine->needsSetup.get());
    EXPECT_EQ(engine->activity.get(), AgentActivity::idle);
}

TEST_F(EngineState, anApprovalIsAnsweredOnce)
{
    std::vector<bool> answers;
    engine->requestApproval("cliquer sur « Payer »", [&](bool approved) { answers.push_back(approved); });
    ASSERT_TRUE(engine->approval.get());
    EXPECT_EQ(engine->approval.get()->description, "Kavel veut cliquer sur « Payer »");
    // The card is copied because answering it empties engine->approval, and the second answer
    // below needs a card to be given on.
    PendingApproval card = *engine->approval.get();
    card.resolve(true);
    EXPECT_FALSE(engine->approval.get()) << "the card goes once answered";
    card.resolve(false);
    EXPECT_EQ(answers, std::vector<bool> { true });

    // Stopping refuses a waiting approval and removes its card; a late tap
    // on that card changes nothing.
    engine->requestApproval("taper « oui »", [&](bool approved) { answers.push_back(approved); });
    PendingApproval leftOver = *engine->approval.get();
    engine->stop();
    EXPECT_FALSE(engine->approval.get());
    leftOver.resolve(true);
    EXPECT_EQ(answers, (std::vector<bool> { true, false }));

    // A newer question refuses the older one, whose card would otherwise
    // leave its action waiting forever; "Nouvelle conversation" refuses too.
    engine->requestApproval("cliquer sur « A »", [&](bool approved) { answers.push_back(approved); });
    PendingApproval older = *engine->approval.get();
    // This callback stores the opposite of its answer, so a refusal of B is recorded as true and
    // can be told apart from the refusal of A, recorded as false.
    engine->requestApproval("cliquer sur « B »", [&](bool approved) { answers.push_back(!approved); });
    EXPECT_EQ(engine->approval.get()->description, "Kavel veut cliquer sur « B »");
    older.resolve(true);
    EXPECT_EQ(engine->approval.get()->description, "Kavel veut cliquer sur « B »") << "a late answer to the old card leaves the new one";
    engine->newConversation();
    EXPECT_FALSE(engine->approval.get());
    // In order: the first card accepted, the second refused by stop(), A refused when B arrived,
    // and B refused by newConversation() but stored inverted. The late answers added nothing.
    EXPECT_EQ(answers, (std::vector<bool> { true, false, false, true }));
}

TEST_F(EngineState, theTeamPromptIsRebuiltFromTheSettingsAndTheTime)
{
    // 13:05 in UTC is 14:05 in Paris in early March, which is the hour expected in the text below.
    Date date = *parseIso8601("2026-03-03T13:05:00Z");
    std::string text = teamSystemPrompt(settings, date, "Europe/Paris");
    EXPECT_TRUE(text.starts_with("Tu es l'équipe Narvés du navigateur Vantrel sur Linux, et tu tournes entièrement en local. Nous sommes le mardi 3 mars 2026"))
        << text.substr(0, 200);
    EXPECT_NE(text.find("14:05.\nAgents : Ivra (orchestre, rédige)"), std::string::npos) << text.substr(0, 200);
    // With no user name set, the whole sentence is left out and no gap with an empty name remains.
    EXPECT_EQ(text.find("Tu parles à"), std::string::npos);
    EXPECT_NE(text.find("Outils :\n- search {\"query\": string} : recherche web invisible. Retourne titres, liens, extraits.\n- read "), std::string::npos);
    EXPECT_TRUE(text.ends_with("- Si un outil échoue, essaie autrement au lieu de répéter la même chose."));
    EXPECT_NE(text.find("- press {\"key\": \"Enter\"|\"Escape\"|\"Tab\"}\n"), std::string::npos);

    // Three settings change before the text is built again from the same date: the name adds a
    // sentence, the cloud backend replaces the claim of running locally, and without web search
    // the list of tools starts at page.
    settings.userName.set("Camille");
    settings.agentsCanSearchWeb.set(false);
    settings.aiBackend.set(AIBackendKind::cloud);
    text = teamSystemPrompt(settings, date, "Europe/Paris");
    EXPECT_TRUE(text.starts_with("Tu es l'équipe Narvés du navigateur Vantrel sur Linux, propulsée par le modèle en ligne choisi par l'utilisateur. Tu parles à Camille. "
                                 "Nous sommes le"));
    EXPECT_NE(text.find("Outils :\n- page {} : lit la page ouverte par l'utilisateur.\n"), std::string::npos) << "no web tools";
    EXPECT_EQ(text.find("- search"), std::string::npos);

    EXPECT_EQ(chatSystemPrompt(settings), "Tu es Ivra, l'assistant du navigateur Vantrel. Tu parles à Camille. Réponds dans la langue de l'utilisateur (français par "
                                          "défaut), de façon claire, chaleureuse et concise, en markdown léger (gras, listes). Pas de préambule.");
    // An empty name counts as none: the sentence goes together with its space, so the next one
    // follows directly.
    settings.userName.set("");
    EXPECT_TRUE(chatSystemPrompt(settings).starts_with("Tu es Ivra, l'assistant du navigateur Vantrel. Réponds"));
}

TEST_F(EngineState, theDateLineIsFrenchWhateverTheProcessLocale)
{
    EXPECT_EQ(frenchDateAndTime(*parseIso8601("2026-03-03T13:05:00Z"), "Europe/Paris"), "mardi 3 mars 2026 à 14:05");
    // In Paris this instant would already be 00:30 on the 16th, so the zone settles the day as
    // well as the hour.
    EXPECT_EQ(frenchDateAndTime(*parseIso8601("2026-08-15T22:30:00Z"), "UTC"), "samedi 15 août 2026 à 22:30");
}
