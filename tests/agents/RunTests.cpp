// Whole runs against a protocol server on 127.0.0.1 answering as Ollama,
// scripted with successive replies: readiness, routes, the step loop with
// its budget, reminders and retries, direct replies, and runs that a newer
// question or the stop button supersedes.
#include "AgentTestSupport.h"
#include "TestWaits.h"

#include "agents/TextCut.h"
#include "ai/OllamaBackend.h"
#include "ai/StreamLines.h"
#include "browser/UrlForInput.h"

using namespace vantrel;
using namespace vantrel::test;
using nlohmann::json;

namespace {

// Runs the engine from question to answer and checks both what the model was sent and what the
// user sees. Depending on the question, a run goes through the team's step loop, where each reply
// names a tool and the next request carries its result, or gives one streamed reply, with the
// page's text when the question is about the page. Replies are used up in the order they were
// queued, so a test must queue them in the order of the calls. The history and the server's count
// of chats carry over from one question to the next within a test.
class Runs : public AgentTest {
protected:
    // The newest message of a request. In the step loop it is what the engine answered to the
    // previous step: a tool's result or a reminder.
    std::string lastContent(size_t chat) const
    {
        auto messages = ollama.conversationOf(chat);
        return messages.empty() ? std::string() : messages.back().content;
    }
    // The number only makes steps differ from one another, so that the reminder about repeated
    // actions stays out of tests that need many steps.
    std::string tabsStep(int variant) const { return step("tabs", { { "n", variant } }); }
};

}

TEST_F(Runs, aQuestionOpensATabThroughTheTeamsSteps)
{
    build("Lyon*");
    ollama.reply(step("tabs", json::object(), "Je regarde les onglets"));
    ollama.reply(step("new_tab", { { "url", "https://example.org/" } }, "J'ouvre un onglet"));
    ollama.reply(step("answer", { { "text", "C'est fait." } }));
    ASSERT_TRUE(askAndWait("ouvre un onglet"));

    // Each tool result needs another request, so two tools and the answer make three.
    ASSERT_EQ(ollama.chatCount(), 3u);
    EXPECT_EQ(ollama.chats()[0]["model"], "qwen3:8b");
    // Steps are requested whole, while direct replies are streamed.
    EXPECT_EQ(ollama.chats()[0]["stream"], false);
    EXPECT_TRUE(ollama.systemOf(0).starts_with("Tu es l'équipe Narvés du navigateur Vantrel"));
    EXPECT_EQ(ollama.conversationOf(0).front().content, "ouvre un onglet\n\n(Onglet actuel : « Lyon » — https://Lyon.test/)");
    EXPECT_EQ(lastContent(1), "RÉSULTAT de tabs :\n0: Lyon — https://Lyon.test/ (actif)");
    EXPECT_EQ(lastContent(2), "RÉSULTAT de new_tab :\nNouvel onglet : https://example.org/");
    EXPECT_EQ(tabsState(), "example.org* Lyon");
    EXPECT_EQ(conversation(), (std::vector<std::string> { "user: ouvre un onglet", "agent: C'est fait." }));
    // The listed actions are the thoughts that came with the two tool steps; the final step had
    // none and adds none.
    EXPECT_EQ(engine->messages.get().back().actions, (std::vector<std::string> { "Je regarde les onglets", "J'ouvre un onglet" }));
    EXPECT_EQ(engine->activity.get(), AgentActivity::done);
    EXPECT_FALSE(engine->lastError.get());
}

TEST_F(Runs, aQuestionWithoutAWebPageCarriesNoTabContext)
{
    // The question still goes to the team, so it is the internal page, not another route, that
    // leaves out the line about the current tab.
    build("@notebook*");
    ollama.reply(step("answer", { { "text", "Ok" } }));
    ASSERT_TRUE(askAndWait("ferme cet onglet"));
    EXPECT_EQ(ollama.conversationOf(0).front().content, "ferme cet onglet");
}

TEST_F(Runs, proseIsTheAnswerWithoutItsCodeFences)
{
    // The comma before the last brace makes the second reply invalid JSON. It is then no step but
    // prose, shown as it is once the fences are gone. A reply of blanks ends the run with an empty
    // answer.
    struct Case {
        const char* reply;
        const char* answer;
    } cases[] = {
        { "Bonjour ! Je ne peux pas ouvrir ça.", "Bonjour ! Je ne peux pas ouvrir ça." },
        { "```json\n{\"tool\": \"answer\", \"args\": {\"text\": \"ok\"},}\n```\n", "{\"tool\": \"answer\", \"args\": {\"text\": \"ok\"},}" },
        { "  \n", "" },
    };
    for (const auto& c : cases) {
        ollama.reply(c.reply);
        ASSERT_TRUE(askAndWait("ouvre le menu"));
        EXPECT_EQ(engine->messages.get().back().text, c.answer);
        EXPECT_TRUE(engine->messages.get().back().sources.empty());
    }
}

TEST_F(Runs, theThirdIdenticalStepIsReplacedByAReminderAndTheFourthRunsAgain)
{
    build("A*");
    for (int index = 0; index < 4; ++index)
        ollama.reply(step("tabs"));
    ollama.reply(step("answer", { { "text", "Fini" } }));
    ASSERT_TRUE(askAndWait("liste mes onglets"));
    ASSERT_EQ(ollama.chatCount(), 5u);
    // Request n shows what followed reply n: results after the first two, the reminder in place of
    // the third, and a result again after the fourth.
    EXPECT_EQ(lastContent(1), "RÉSULTAT de tabs :\n0: A — https://A.test/ (actif)");
    EXPECT_EQ(lastContent(2), "RÉSULTAT de tabs :\n0: A — https://A.test/ (actif)");
    EXPECT_EQ(lastContent(3), "Tu répètes la même action. Change d'approche, ou réponds maintenant avec answer.");
    EXPECT_EQ(lastContent(4), "RÉSULTAT de tabs :\n0: A — https://A.test/ (actif)") << "the count starts again after the reminder";
}

TEST_F(Runs, theBudgetAllowsThirtyCallsThenTheGatheredAnswerIsWritten)
{
    // More replies than the run can use, so that it stops by its own budget and not because the
    // server has run out and answers 500.
    for (int index = 0; index < 40; ++index)
        ollama.reply(tabsStep(index));
    ASSERT_TRUE(askAndWait("liste mes onglets encore et encore", 60));
    auto chats = ollama.chats();
    ASSERT_EQ(chats.size(), 31u) << "30 step calls and the gathered answer";
    for (size_t index = 0; index < 30; ++index)
        EXPECT_EQ(chats[index]["stream"], false) << index;
    EXPECT_EQ(chats[30]["stream"], true);
    // The last request puts the question, the results found and the instruction into one message,
    // and uses the chat prompt instead of the team's.
    std::string gathered = lastContent(30);
    EXPECT_TRUE(gathered.starts_with("Question : liste mes onglets encore et encore\n\nCe que j'ai trouvé :\n")) << gathered;
    EXPECT_TRUE(gathered.ends_with("\n\nRéponds à la question avec ces éléments, en citant les liens utiles."));
    EXPECT_TRUE(ollama.systemOf(30).starts_with("Tu es Ivra, l'assistant du navigateur Vantrel."));
    // The review reminder follows the results of the 12th and the 24th call.
    EXPECT_EQ(lastContent(12), "Fais le point : si tu as assez d'éléments, réponds avec answer ; sinon continue.");
    EXPECT_EQ(lastContent(24), "Fais le point : si tu as assez d'éléments, réponds avec answer ; sinon continue.");
    // Index 11 is the 12th request, made before the first reminder. The reminder shows from index
    // 12, the first request made after the 12th call.
    EXPECT_TRUE(lastContent(11).starts_with("RÉSULTAT de tabs"));
    // The text is a valid step, but in the gathered reply it is shown as plain text and no tool
    // runs.
    EXPECT_EQ(engine->messages.get().back().text, tabsStep(30)) << "the gathered reply is the 31st scripted text";
    EXPECT_EQ(engine->activity.get(), AgentActivity::done);
}

TEST_F(Runs, aFailedCallIsRetriedWithAShorterHistoryAndTheThirdFailureIsShown)
{
    // Nine old messages of 808 characters and the question make the ten of the first request, so
    // there is something to drop and something to cut.
    for (int index = 0; index < 9; ++index)
        engine->history.push_back({ index % 2 ? "assistant" : "user", "ancien " + std::to_string(index) + std::string(800, 'x') });
    ollama.failWith(500);
    ollama.reply(tabsStep(1));
    ollama.failWith(500);
    ollama.reply(tabsStep(2));
    ollama.failWith(500);
    // Calls fail, succeed, fail, succeed, fail. Failures are counted over the whole run: a success
    // in between does not reset the count, and the third one ends the run.
    ASSERT_TRUE(askAndWait("liste mes onglets"));
    ASSERT_EQ(ollama.chatCount(), 5u);
    EXPECT_EQ(ollama.conversationOf(0).size(), 10u);
    auto retried = ollama.conversationOf(1);
    ASSERT_EQ(retried.size(), 6u) << "10 messages leave 6";
    // The six kept are old messages 4 to 8 and the question. Eight characters of "ancien 4" and
    // 692 x make the 700 before the ellipsis.
    EXPECT_EQ(retried[0].content, "ancien 4" + std::string(692, 'x') + "…") << "cut to 700 characters";
    EXPECT_EQ(retried.back().content, "liste mes onglets");
    EXPECT_EQ(conversation().back(), "agent: Réponse illisible du modèle local.") << "the third failure of the run";
    EXPECT_EQ(engine->lastError.get(), "Réponse illisible du modèle local.");
    EXPECT_FALSE(engine->isRunning.get());
}

TEST_F(Runs, aFailureOfTheFirstCallIsShownAtOnce)
{
    ollama.failWith(500);
    ASSERT_TRUE(askAndWait("ouvre un onglet"));
    // No retry here: the history holds the question alone. In the test above the first call fails
    // as well, but there nine older messages could be dropped.
    EXPECT_EQ(ollama.chatCount(), 1u);
    EXPECT_EQ(conversation(), (std::vector<std::string> { "user: ouvre un onglet", "agent: Réponse illisible du modèle local." }));
    EXPECT_EQ(engine->activity.get(), AgentActivity::error);
}

TEST_F(Runs, aRetryPutsTheQuestionBackWhenOnlyResultsRemain)
{
    ollama.reply(tabsStep(1));
    ollama.failWith(500);
    ollama.reply(step("answer", { { "text", "Ok" } }));
    ASSERT_TRUE(askAndWait("liste mes onglets"));
    // Question, reply, result: three messages, of which two remain.
    auto retried = ollama.conversationOf(2);
    // The shortened history keeps the reply and its result; the question is put back in front of
    // them and makes three. Without it the model would get a result with nothing to answer.
    ASSERT_EQ(retried.size(), 3u);
    EXPECT_EQ(retried[0].content, "liste mes onglets");
    EXPECT_EQ(retried[0].role, "user");
    EXPECT_TRUE(retried[2].content.starts_with("RÉSULTAT de tabs"));
}

TEST_F(Runs, observationsAreCutByTheBackendSetting)
{
    for (int index = 0; index < 5; ++index)
        bookmarks->merge(std::vector<Bookmark> { Bookmark { Uuid::random(), std::string(1000, 'b'), *Url::parse("https://b" + std::to_string(index) + ".example/"), "Vantrel", "Vantrel" } });
    for (int index = 0; index < 8; ++index)
        history->recordVisit(*Url::parse("https://h" + std::to_string(index) + ".example/"), std::string(1000, 'h'));
    // The word is part of every address stored above, so bookmarks and visits can both match.
    ollama.reply(step("history", { { "query", "example" } }));
    ollama.reply(step("answer", { { "text", "Ok" } }));
    ASSERT_TRUE(askAndWait("ouvre mon historique"));
    std::string result = lastContent(1);
    EXPECT_TRUE(result.starts_with("RÉSULTAT de history :\n- [signet] bbb"));
    // The heading is not counted in the limit. Thirteen entries with titles of 1000 characters are
    // far more than 5000, so the cut has to fall.
    EXPECT_EQ(characterCount(result), characterCount("RÉSULTAT de history :\n") + 5000) << "5000 characters of the observation on a local backend";
}

TEST_F(Runs, aSecondQuestionCancelsTheFirstAndKeepsWhatItAdded)
{
    build("A*");
    // The delays make the first reply arrive while the second run still waits for its own, which
    // is the moment this test is about.
    ollama.reply(ScriptedOllama::Reply { .text = tabsStep(1), .delay = 1.0 });
    ollama.reply(ScriptedOllama::Reply { .text = step("answer", { { "text", "Deuxième réponse" } }), .delay = 3.0 });
    engine->ask("liste mes onglets", *store);
    // The first request must have taken the first reply before the second question is asked;
    // otherwise the second run could take it.
    ASSERT_TRUE(runUntil([&] { return ollama.chatCount() == 1; }));
    engine->ask("ferme les onglets", *store);
    EXPECT_TRUE(engine->isRunning.get());
    // The first run's reply arrives while the second waits for its own: it
    // neither ends the second run nor writes anything. Past the moment the
    // server sends it, the client has half a second to read it.
    ASSERT_TRUE(runPast(1.0));
    ASSERT_TRUE(runPast(0.5));
    // Had the first run's end cleared the flag, it would be false here although the second run is
    // not over.
    EXPECT_TRUE(engine->isRunning.get());
    ASSERT_TRUE(runUntil([&] { return !engine->isRunning.get(); }));
    EXPECT_EQ(conversation(), (std::vector<std::string> { "user: liste mes onglets", "user: ferme les onglets", "agent: Deuxième réponse" }));
    ASSERT_EQ(ollama.chatCount(), 2u);
    auto second = ollama.conversationOf(1);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].content, "liste mes onglets\n\n(Onglet actuel : « A » — https://A.test/)") << "the first run's question stays";
    EXPECT_EQ(second[1].content, "ferme les onglets\n\n(Onglet actuel : « A » — https://A.test/)");
    EXPECT_FALSE(engine->lastError.get());
    // Both replies were taken, so the first one was really served and then ignored by the engine.
    EXPECT_EQ(ollama.repliesLeft(), 0u);
}

TEST_F(Runs, stoppingDuringAModelCallShowsNoErrorAndWritesNothingLater)
{
    ollama.reply(ScriptedOllama::Reply { .text = tabsStep(1), .delay = 1.0 });
    engine->ask("liste mes onglets", *store);
    // Waits for the chat request, so that the stop falls during the model call and not during the
    // readiness check before it.
    ASSERT_TRUE(runUntil([&] { return ollama.chatCount() == 1; }));
    engine->stop();
    // stop() ends the run at once, without waiting for the server, and leaves the activity idle
    // instead of in error.
    EXPECT_FALSE(engine->isRunning.get());
    EXPECT_EQ(engine->activity.get(), AgentActivity::idle);
    // Past the moment the late reply is sent, and half a second for the
    // client to read it.
    ASSERT_TRUE(runPast(1.0));
    ASSERT_TRUE(runPast(0.5));
    EXPECT_EQ(conversation(), std::vector<std::string> { "user: liste mes onglets" });
    EXPECT_FALSE(engine->lastError.get());
    EXPECT_EQ(engine->history.size(), 1u) << "only the question; the late reply is dropped";
    EXPECT_FALSE(engine->isRunning.get());
}

TEST_F(Runs, aNewConversationDuringARunGetsNothingFromIt)
{
    // A failure is sent this time because reporting an error is another way in which a stopped run
    // could still write to the conversation.
    ollama.reply(ScriptedOllama::Reply { .text = "", .status = 500, .delay = 0.8 });
    engine->ask("liste mes onglets", *store);
    ASSERT_TRUE(runUntil([&] { return ollama.chatCount() == 1; }));
    engine->newConversation();
    // Past the moment the failure is sent, and half a second for the client
    // to read it.
    ASSERT_TRUE(runPast(0.8));
    ASSERT_TRUE(runPast(0.5));
    EXPECT_TRUE(engine->messages.get().empty()) << "the failed call of the stopped run posts no error";
    EXPECT_TRUE(engine->history.empty());
}

TEST_F(Runs, withOllamaChosenButNotRunningTheRunSaysSoAndAsksForSetup)
{
    // The model list no longer answers, so the readiness check ends the run before any chat
    // request is made.
    ollama.setRunning(false);
    ASSERT_TRUE(askAndWait("Bonjour"));
    // The message names the server that does not answer, where it listens.
    const std::string silent = "Le serveur Ollama (127.0.0.1:" + std::to_string(ollama.server.port())
        + ") ne répond pas. Démarrez-le ou installez-le ci-dessous, ou choisissez un autre moteur dans Réglages › Narvés.";
    EXPECT_EQ(AgentEngine::serverSilentText(), silent);
    EXPECT_EQ(conversation().back(), "agent: " + silent);
    EXPECT_EQ(engine->lastError.get(), silent);
    EXPECT_TRUE(engine->needsSetup.get());
    EXPECT_EQ(ollama.chatCount(), 0u);

    // A later run clears the flags before it looks again.
    ollama.setRunning(true);
    ollama.reply("Salut !");
    // Calls ask() without waiting, so the checks below see that both flags are cleared at the
    // start, before the run has found the server again.
    engine->ask("Bonjour", *store);
    EXPECT_FALSE(engine->needsSetup.get());
    EXPECT_FALSE(engine->lastError.get());
    ASSERT_TRUE(runUntil([&] { return !engine->isRunning.get(); }));
}

TEST_F(Runs, theDefaultSettingRunsOnARunningOllamaAndOtherwiseOffersTheLocalEngine)
{
    // This setting does not name Ollama, yet a server that answers is used, with the model from
    // ollamaModel.
    settings.aiBackend.set(AIBackendKind::apple);
    settings.ollamaModel.set("llama3.2");
    build("A*");
    ollama.reply(step("answer", { { "text", "Ok" } }));
    ASSERT_TRUE(askAndWait("ouvre un onglet"));
    ASSERT_EQ(ollama.chatCount(), 1u);
    EXPECT_EQ(ollama.chats()[0]["model"], "llama3.2");
    EXPECT_TRUE(ollama.systemOf(0).starts_with("Tu es l'équipe Narvés")) << "the JSON step loop, not the built-in model's";

    ollama.setRunning(false);
    ASSERT_TRUE(askAndWait("ouvre un onglet"));
    // The text is the general one about no engine being ready, not the one naming a silent server,
    // since Ollama was not chosen here.
    EXPECT_EQ(engine->lastError.get(), AgentEngine::notReadyText());
    EXPECT_TRUE(engine->needsSetup.get());
}

TEST_F(Runs, withNoModelChosenTheRunAsksForAModelTheServerHolds)
{
    // Nothing chosen: the key holds no model of its own.
    defaults.remove(settings.ollamaModel.key());
    build("Lyon*");
    const std::string recommended = OllamaBackendRecommendation::recommended().id;
    // Three rules in order. An installed model whose name begins with the recommended id wins,
    // even when listed second. With none such, the first in the list is taken. With an empty list,
    // the recommended id itself is asked for.
    struct Case {
        std::vector<std::string> installed;
        std::string asked;
    } cases[] = {
        { { "llama3.2:3b", recommended + "-q4_K_M" }, recommended + "-q4_K_M" },
        { { "mistral-small3.2:latest", "llama3.2:3b" }, "mistral-small3.2:latest" },
        { {}, recommended },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        ollama.setInstalled(c.installed);
        ollama.reply("Salut !");
        size_t before = ollama.chatCount();
        ASSERT_TRUE(askAndWait("Bonjour"));
        ASSERT_EQ(ollama.chatCount(), before + 1);
        EXPECT_EQ(ollama.chats().back()["model"], c.asked);
    }

    // A model chosen is asked for as it is, installed or not.
    settings.ollamaModel.set("gemma3:12b");
    // The list holds only another model, which shows that the choice is not checked against it or
    // replaced.
    ollama.setInstalled({ "llama3.2:3b" });
    ollama.reply("Salut !");
    ASSERT_TRUE(askAndWait("Bonjour"));
    EXPECT_EQ(ollama.chats().back()["model"], "gemma3:12b");
}

TEST_F(Runs, aLocalServerOutsideThisComputerIsRefused)
{
    settings.aiBackend.set(AIBackendKind::openAICompatible);
    settings.openAIBaseURL.set("http://192.168.1.20:1234");
    if (settings.aiBackend.get() != AIBackendKind::openAICompatible)
        GTEST_SKIP() << "this build keeps only the local and built-in backends";
    ASSERT_TRUE(askAndWait("Bonjour"));
    EXPECT_EQ(engine->lastError.get(), "Vantrel n'accepte que des modèles qui tournent sur cet ordinateur (localhost).");
    // The address is refused, which is a matter of settings, so the setup is not offered as it is
    // for a server that does not answer.
    EXPECT_FALSE(engine->needsSetup.get());
}

TEST_F(Runs, aChatQuestionIsOneStreamedReplyRememberedInTheHistory)
{
    build("Lyon*");
    ollama.reply(ScriptedOllama::Reply { .text = "", .pieces = { "  Bonjour", " Camille", " !\n" } });
    ASSERT_TRUE(askAndWait("Bonjour"));
    ASSERT_EQ(ollama.chatCount(), 1u);
    EXPECT_EQ(ollama.chats()[0]["stream"], true);
    // A chat question carries only the title of the open tab, while a question to the team also
    // carries its address.
    EXPECT_EQ(lastContent(0), "Bonjour\n\n(Onglet ouvert : « Lyon »)");
    EXPECT_EQ(conversation(), (std::vector<std::string> { "user: Bonjour", "agent: Bonjour Camille !" }));
    ASSERT_EQ(engine->history.size(), 2u);
    EXPECT_EQ(engine->history[0].content, "Bonjour\n\n(Onglet ouvert : « Lyon »)");
    EXPECT_EQ(engine->history[1].content, "  Bonjour Camille !\n") << "the memory keeps the reply untrimmed";
    EXPECT_EQ(engine->activity.get(), AgentActivity::done);
    // The done state is a passing one: the activity returns to idle by itself some time after the
    // reply.
    EXPECT_TRUE(runUntil([&] { return engine->activity.get() == AgentActivity::idle; }, 10));
}

TEST_F(Runs, aDirectReplyRemembersAtMostTwelveHundredCharactersOfTheQuestion)
{
    // Exactly 1200 characters are stored whole. At 1201 the last one, the question mark, goes and
    // an ellipsis follows the 1200 kept.
    struct Case {
        size_t length;
        std::string stored;
    } cases[] = { { 1200, std::string(1199, 'a') + "?" }, { 1201, std::string(1200, 'a') + "…" } };
    for (const auto& c : cases) {
        // Empties the history, so that its two entries are the question and the reply of this
        // case.
        engine->newConversation();
        ollama.reply("Oui.");
        ASSERT_TRUE(askAndWait(std::string(c.length - 1, 'a') + "?"));
        ASSERT_EQ(engine->history.size(), 2u);
        EXPECT_EQ(engine->history[0].content, c.stored) << c.length;
    }
}

TEST_F(Runs, aReplySendsOnlyTheSixNewestEntriesOfTheMemory)
{
    for (int index = 0; index < 8; ++index)
        engine->history.push_back({ index % 2 ? "assistant" : "user", "m" + std::to_string(index) });
    ollama.reply("Oui.");
    ASSERT_TRUE(askAndWait("Bonjour"));
    auto sent = ollama.conversationOf(0);
    // Of m0 to m7 the six newest, m2 to m7, are sent, and the question makes seven.
    ASSERT_EQ(sent.size(), 7u);
    EXPECT_EQ(sent[0].content, "m2");
    EXPECT_EQ(sent[6].content, "Bonjour");
}

TEST_F(Runs, aReplyCutAfterSomeTextKeepsItAndOneCutBeforeAnyIsAnError)
{
    // The connection closes after two pieces. Some text has arrived, so it becomes the answer and
    // enters the memory as a complete reply would.
    ollama.reply(ScriptedOllama::Reply { .text = "", .pieces = { "Une réponse ", "partielle" }, .cut = true });
    ASSERT_TRUE(askAndWait("Bonjour"));
    EXPECT_EQ(conversation().back(), "agent: Une réponse partielle");
    EXPECT_FALSE(engine->lastError.get());
    EXPECT_EQ(engine->history.size(), 2u);

    ollama.failWith(500);
    ASSERT_TRUE(askAndWait("Et ensuite ?"));
    // A streamed reply reports the status and the body of the failure, where a failed step shows a
    // fixed text about an unreadable reply.
    EXPECT_EQ(conversation(), (std::vector<std::string> { "user: Bonjour", "agent: Une réponse partielle", "user: Et ensuite ?", "agent: HTTP 500 · {\"error\":\"échec\"}" }))
        << "the empty reply message is gone, the error shows once";
    EXPECT_EQ(engine->history.size(), 2u) << "a failed reply adds nothing to the memory";
}

TEST_F(Runs, aReplyWithNoTextEndsWithAnEmptyMessageAndAnEmptyMemory)
{
    // The stream ends in the normal way but brings no text. That counts as a reply, not as the
    // error of a connection lost before any text.
    ollama.reply(ScriptedOllama::Reply { .text = "", .pieces = { "" } });
    ASSERT_TRUE(askAndWait("Bonjour"));
    EXPECT_EQ(conversation().back(), "agent: ");
    ASSERT_EQ(engine->history.size(), 2u);
    EXPECT_EQ(engine->history[1].content, "");
    EXPECT_EQ(engine->activity.get(), AgentActivity::done);
}

TEST_F(Runs, aPageQuestionReadsThePageAndAnUnreadablePageGoesToTheTeam)
{
    build("Lyon*");
    pages->answers["String(window.getSelection"] = json(std::string(40, 's')).dump();
    pages->answers["window.__quilmAgent ? window.__quilmAgent.text()"] = json("Le texte de la page").dump();
    ollama.reply("Un résumé.");
    ASSERT_TRUE(askAndWait("Résume cette page"));
    EXPECT_EQ(lastContent(0), "Résume cette page\n\nPage : Lyon — https://Lyon.test/\n\nLe texte de la page") << "a selection of 40 characters is not enough";
    EXPECT_EQ(conversation().back(), "agent: Un résumé.");

    // One character more and the selection replaces the page text: it must be longer than 40
    // characters to be used.
    pages->answers["String(window.getSelection"] = json(std::string(41, 's')).dump();
    ollama.reply("Autre résumé.");
    ASSERT_TRUE(askAndWait("Résume cette page"));
    EXPECT_EQ(lastContent(1), "Résume cette page\n\nPage : Lyon — https://Lyon.test/\n\n" + std::string(41, 's'));

    // A tab without a web view cannot be read: the team takes the question.
    store->activeTab()->suspend();
    ollama.reply(step("answer", { { "text", "Je ne peux pas lire." } }));
    ASSERT_TRUE(askAndWait("Résume cette page"));
    // The third request of the test carries the team's prompt, which shows that the question
    // changed route when the page could not be read.
    EXPECT_TRUE(ollama.systemOf(2).starts_with("Tu es l'équipe Narvés"));
}

TEST_F(Runs, thePageTextIsCutByBackend)
{
    build("Lyon*");
    pages->answers["window.__quilmAgent ? window.__quilmAgent.text()"] = json(std::string(50000, 'p')).dump();
    ollama.reply("Ok");
    ASSERT_TRUE(askAndWait("Résume cette page"));
    std::string sent = lastContent(0);
    // The page text alone is cut to 16000; the question, title and address come on top. Comparing
    // bytes works because the page is all ASCII.
    EXPECT_EQ(sent.size(), std::string("Résume cette page\n\nPage : Lyon — https://Lyon.test/\n\n").size() + 16000);
}

namespace {

// A model that can say its context is too long, which only the built-in
// model does: no protocol server speaks it, so this one backend stands in.
class ShortContextModel final : public LLMBackend {
public:
    // The messages of each stream() call, in order, so a test can compare the first try with the
    // second.
    std::vector<std::vector<ChatMessage>> sent;
    // Taken from the front, one per call. An entry without text, or an empty queue, makes the call
    // fail with a context that is too long.
    std::deque<std::optional<std::string>> answers;

    // Never calls its handler, so this model serves only code that streams its replies.
    Cancellation complete(const std::string&, const std::vector<ChatMessage>&, CompletionHandler) const override { return {}; }
    std::unique_ptr<ReplyStream> stream(const std::string&, const std::vector<ChatMessage>& messages) const override
    {
        // stream() is const in the interface, but this model must record the call and use up an
        // answer. The cast is valid as long as the object itself is not created const.
        auto* self = const_cast<ShortContextModel*>(this);
        self->sent.push_back(messages);
        auto answer = self->answers.empty() ? std::nullopt : self->answers.front();
        if (!self->answers.empty())
            self->answers.pop_front();
        if (!answer)
            return ReplyStream::failing(AIError::contextTooLong());
        return ReplyStream::make([text = *answer](ReplyStreamContinuation continuation) {
            // Posted to the main queue, so the text arrives after stream() has returned, as it
            // would from a server. It is captured by value because the answer has left the queue
            // by then.
            MainQueue::post([continuation, text] {
                continuation.yield(text);
                continuation.finish();
            });
        });
    }
};

}

TEST_F(Runs, aContextTooLongIsRetriedOnceWithTheCutTextAndNoMemory)
{
    engine->history = { { "user", "ancienne" }, { "assistant", "réponse" } };
    auto model = std::make_shared<ShortContextModel>();
    model->answers = { std::nullopt, std::string("Réponse courte") };
    // Starts the streamed reply directly, without ask(), so no readiness check or routing takes
    // place and no user message is added.
    engine->startTask(*store, [&](AgentEngine::Run run) { return engine->streamReply(run, model, "système", std::string(13000, 'q')); });
    ASSERT_TRUE(runUntil([&] { return engine->activity.get() == AgentActivity::done; }));
    ASSERT_EQ(model->sent.size(), 2u);
    // The first try sends the two remembered messages and the question. The second sends the
    // question alone, cut from 13000 to 12000 characters with no ellipsis.
    EXPECT_EQ(model->sent[0].size(), 3u);
    ASSERT_EQ(model->sent[1].size(), 1u);
    EXPECT_EQ(model->sent[1][0].content, std::string(12000, 'q'));
    EXPECT_EQ(conversation().back(), "agent: Réponse courte");

    // The retry fails too and there is no third try: the error is shown.
    model->answers = { std::nullopt, std::nullopt };
    size_t before = engine->messages.get().size();
    engine->startTask(*store, [&](AgentEngine::Run run) { return engine->streamReply(run, model, "système", "q"); });
    // The activity is still done from the run before, so the wait is for the error state.
    ASSERT_TRUE(runUntil([&] { return engine->activity.get() == AgentActivity::error; }));
    EXPECT_EQ(engine->messages.get().size(), before + 1) << "the reply message went, the error came";
    EXPECT_EQ(conversation().back(), "agent: La conversation est trop longue pour ce modèle. Je la raccourcis.");
}

// A server that streams past the reply's cap: the reply stops at the kept
// length, which stays the answer, and the French error follows it.
TEST_F(Runs, aReplyPastItsLimitStopsThereAndShowsTheFrenchError)
{
    build("Lyon*");
    pages->answers["window.__quilmAgent ? window.__quilmAgent.text()"] = json("Le texte de la page").dump();
    std::string piece = std::string(16 * 1024 - 1, 'a') + " ";
    ScriptedOllama::Reply reply;
    // The division rounds down to the pieces that fit under the cap, and two more carry the stream
    // past it.
    reply.pieces.assign(maximumReplyBytes / piece.size() + 2, piece);
    ollama.reply(reply);
    ASSERT_TRUE(askAndWait("Résume cette page"));

    auto lines = conversation();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "agent: La réponse du modèle est trop longue : elle a été interrompue.");
    std::string whole;
    // Only the beginning of the stream matters for the kept text, so the piece is repeated just
    // until it covers that length.
    while (whole.size() < AgentEngine::keptReplyCharacters)
        whole += piece;
    std::string expected = prefixCharacters(whole, AgentEngine::keptReplyCharacters);
    // The error comes last and the cut answer just before it. The shown text is trimmed, which
    // matters if the cut falls right after the space that ends a piece.
    EXPECT_EQ(lines[lines.size() - 2], "agent: " + trimmingWhitespaceAndNewlines(expected));
    EXPECT_EQ(engine->activity.get(), AgentActivity::error);
    EXPECT_EQ(engine->lastError.get(), "La réponse du modèle est trop longue : elle a été interrompue.");
    ASSERT_FALSE(engine->history.empty());
    // The memory holds the cut text untrimmed, at exactly the kept length; bytes equal characters
    // here because the pieces are ASCII.
    EXPECT_EQ(engine->history.back().content.size(), AgentEngine::keptReplyCharacters) << "the memory keeps the cut text only";
}
