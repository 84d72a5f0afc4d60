// Quick actions against a model server on 127.0.0.1: the label joins the
// conversation, the instruction goes before the page, and without AI or a
// readable page nothing is asked of the model.
#include "AgentTestSupport.h"

using namespace vantrel;
using namespace vantrel::test;
using nlohmann::json;

namespace {

// Runs quick actions on tabs whose page text comes from canned script answers. The action's label
// enters the conversation first, then the active page is read, and one chat request carries the
// instruction, the page's title and address, and its text. The streamed reply becomes the agent's
// message. Two cases end before the model is asked: with AI off no task starts, and without a web
// page the run ends in an error message.
class QuickActions : public AgentTest {
protected:
    // Relies on isRunning being set before runQuickAction() returns; otherwise the wait would end
    // before the run had begun.
    [[nodiscard]] bool runAndWait(AgentEngine::QuickAction action)
    {
        engine->runQuickAction(action, *store);
        return runUntil([&] { return !engine->isRunning.get(); }, 30);
    }
};

}

TEST_F(QuickActions, theActionsLabelThenItsSummaryOfThePage)
{
    build("Lyon*");
    // The key must match the opening of the script the engine sends, or the page answers nothing.
    // The value is dumped as JSON because a script's result arrives as JSON text.
    pages->answers["window.__quilmAgent ? window.__quilmAgent.text()"] = json("Le texte de la page").dump();
    ollama.reply(ScriptedOllama::Reply { "Un **résumé**.", { "Un ", "**résumé**." } });
    ASSERT_TRUE(runAndWait(AgentEngine::QuickAction::summary));
    EXPECT_TRUE(store->showAgents.get()) << "the panel opens";
    EXPECT_EQ(conversation(), (std::vector<std::string> { "user: Résumer la page", "agent: Un **résumé**." }));
    ASSERT_EQ(ollama.chatCount(), 1u);
    EXPECT_EQ(ollama.conversationOf(0).back().content,
        "Résume cette page en 4 à 6 phrases, puis une ligne « En bref : … ».\n\nPage : Lyon — https://Lyon.test/\n\nLe texte de la page");

    // The panel is open: a second action leaves it open.
    ollama.reply("Trois points.");
    ASSERT_TRUE(runAndWait(AgentEngine::QuickAction::keyPoints));
    EXPECT_TRUE(store->showAgents.get());
    // Entries 0 and 1 belong to the first action, so the label of the second is at 2: actions add
    // to the same conversation.
    EXPECT_EQ(conversation().at(2), "user: Points clés");
}

TEST_F(QuickActions, nothingWithAIOffAndAnErrorWithoutAWebPage)
{
    build("Lyon*");
    settings.aiEnabled.set(false);
    engine->runQuickAction(AgentEngine::QuickAction::summary, *store);
    EXPECT_TRUE(engine->messages.get().empty());
    EXPECT_FALSE(store->showAgents.get());
    EXPECT_FALSE(engine->hasTask());
    ASSERT_FALSE(store->toasts.get().empty()) << "the agents-disabled toast";

    settings.aiEnabled.set(true);
    // An internal page is selected. Here the run does start, so the label is already posted when
    // the lack of a web page ends it.
    build("@newTab*");
    ASSERT_TRUE(runAndWait(AgentEngine::QuickAction::simplify));
    EXPECT_EQ(conversation(), (std::vector<std::string> { "user: Expliquer simplement", "agent: Ouvrez d'abord une page web." }));
    EXPECT_EQ(engine->lastError.get(), "Ouvrez d'abord une page web.");
    EXPECT_EQ(ollama.chatCount(), 0u);
}

TEST_F(QuickActions, translateAsksForEnglishOnlyInAnEnglishProgram)
{
    // The region after the language does not matter, and a language that is neither English nor
    // French gets the French instruction.
    EXPECT_TRUE(AgentEngine::quickActionPrompt(AgentEngine::QuickAction::translate, "en-GB").starts_with("Translate the main content"));
    EXPECT_TRUE(AgentEngine::quickActionPrompt(AgentEngine::QuickAction::translate, "fr").starts_with("Traduis le contenu principal"));
    EXPECT_TRUE(AgentEngine::quickActionPrompt(AgentEngine::QuickAction::translate, "de").starts_with("Traduis le contenu principal"));
}
