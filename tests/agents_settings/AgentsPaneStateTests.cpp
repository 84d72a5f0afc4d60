// What the "Narvés" pane knows of the local server, against a server on
// 127.0.0.1 speaking the Ollama protocol: the probe, the pull that ends with
// a new probe, and what happens when the pane goes away before either ends.
#include "OllamaTestServer.h"
#include "SettingsTestSupport.h"
#include "TestWaits.h"

#include "settings/AgentsPaneState.h"
#include "settings/AgentsSettingsRules.h"

namespace vantrel {
namespace {

using Names = std::vector<std::string>;

// Each test builds its server, or points at nothing, before its pane state, then drives the state
// through `probe` and `pull` and turns the event loop until the callback or a flag reports the
// end. The installer belongs to the fixture and not to the pane state, so a test can destroy the
// state and still watch the installer's phase, the settings and the requests the server recorded.
class AgentsPaneStateTest : public ::testing::Test {
protected:
    // Probes and waits for the end.
    [[nodiscard]] static bool probed(AgentsPaneState& state)
    {
        // The callback sets the flag while `runUntil` turns the loop. A result of false means no
        // end came within the limit, so callers assert it before reading what the probe stored.
        bool done = false;
        state.probe([&] { done = true; });
        return test::runUntil([&] { return done; }, 15);
    }

    test::SettingsWorld world;
    // Declared after `world` because it is built from the world's settings and folder; members are
    // constructed in this order and destroyed in reverse.
    test::TestInstaller installer { world.settings, world.folder.path() };
};

TEST_F(AgentsPaneStateTest, aProbeStoresTheServersAnswerThenItsModels)
{
    test::OllamaTestServer ollama({ "qwen3:8b", "mistral-small3.2:latest" });
    AgentsPaneState state(installer.installer);
    // An empty optional means that no probe has ended, which is a different answer from false, a
    // server that did not respond.
    EXPECT_EQ(state.running.get(), std::nullopt);
    EXPECT_TRUE(state.installed.get().empty());
    ASSERT_TRUE(probed(state));
    EXPECT_EQ(state.running.get(), std::optional<bool>(true));
    // The names keep the server's order here; sorting is left to the picker's rules.
    EXPECT_EQ(state.installed.get(), (Names { "qwen3:8b", "mistral-small3.2:latest" }));
    EXPECT_TRUE(AgentsSettingsRules::canDownload(state.running.get(), state.pulling.get()));
}

TEST_F(AgentsPaneStateTest, aServerThatIsDownFailsOrAnswersLateDisablesEveryDownload)
{
    enum class Trouble { down, failure, late };
    for (Trouble trouble : { Trouble::down, Trouble::failure, Trouble::late }) {
        SCOPED_TRACE(static_cast<int>(trouble));
        std::unique_ptr<test::OllamaTestServer> ollama;
        // Here no server object is made, so `ollama` stays null and the reset at the end of the
        // pass does nothing.
        if (trouble == Trouble::down) {
            test::OllamaTestServer::pointAtNothing();
        } else {
            ollama = std::make_unique<test::OllamaTestServer>(Names { "qwen3:8b" });
            ollama->tagsStatus = trouble == Trouble::failure ? 500 : 200;
            // Past the two seconds the probe waits for.
            ollama->tagsDelay = trouble == Trouble::late ? 3 : 0;
        }
        // A new state for each pass starts again from no answer. One kept across passes could show
        // the previous pass's false and hide a probe that stored nothing.
        AgentsPaneState state(installer.installer);
        // With a name typed in, the refusal checked below must come from the server's state: an
        // empty field would refuse by itself.
        state.custom.set("deepseek-r1:14b");
        ASSERT_TRUE(probed(state));
        EXPECT_EQ(state.running.get(), std::optional<bool>(false));
        if (trouble != Trouble::late) {
            EXPECT_TRUE(state.installed.get().empty());
        }
        EXPECT_FALSE(AgentsSettingsRules::canDownload(state.running.get(), state.pulling.get()));
        EXPECT_FALSE(AgentsSettingsRules::canDownloadTyped(state.custom.get(), state.running.get(), state.pulling.get()));
        ollama.reset();
        // The default endpoints are put back so that one pass's address does not carry over into
        // the next.
        AIEndpoints::replaceForTesting(AIEndpoints {});
    }
}

TEST_F(AgentsPaneStateTest, aPullMakesTheModelTheEngineAndEndsWithANewProbe)
{
    test::OllamaTestServer ollama({ "qwen3:8b" });
    // Both settings start at values the pull must change, so a pull that changed just one of them
    // would fail the checks below.
    world.settings.aiBackend.set(AIBackendKind::apple);
    world.settings.ollamaModel.set("qwen3:8b");
    AgentsPaneState state(installer.installer);
    ASSERT_TRUE(probed(state));
    EXPECT_EQ(state.installed.get(), (Names { "qwen3:8b" }));

    state.pull("llama3.2:3b");
    // Read without turning the loop: the flag is up as soon as `pull` returns, which leaves no
    // moment when a second download could be started.
    EXPECT_TRUE(state.pulling.get());
    EXPECT_FALSE(AgentsSettingsRules::canDownload(state.running.get(), state.pulling.get()));
    ASSERT_TRUE(test::runUntil([&] { return !state.pulling.get(); }, 15));
    // A second wait, because the pull's end starts a probe, and the new model is in `installed`
    // once that probe has stored its list.
    ASSERT_TRUE(test::runUntil([&] { return !state.isProbing(); }, 15));
    EXPECT_EQ(state.installed.get(), (Names { "qwen3:8b", "llama3.2:3b" }));
    EXPECT_EQ(world.settings.aiBackend.get(), AIBackendKind::ollama);
    EXPECT_EQ(world.settings.ollamaModel.get(), "llama3.2:3b");
    EXPECT_EQ(installer.installer.phase.get().kind, OllamaPhase::Kind::ready);
}

TEST_F(AgentsPaneStateTest, aTypedNameGoesToTheServerOnlyAsAJsonText)
{
    test::OllamaTestServer ollama;
    AgentsPaneState state(installer.installer);
    ASSERT_TRUE(probed(state));
    // The first text looks like a path with a query, quotes and a shell command; the second is
    // blank; the third carries a line break and a JSON object that would turn streaming off if it
    // were pasted into the body.
    for (const std::string& typed : { std::string("../../api/delete?name=qwen3 \"x\"; rm -rf ~"), std::string("  "), std::string("deepseek-r1:14b\n{\"stream\":false}") }) {
        // Counted on each pass so that exactly one more pull is required of each text, the blank
        // one included.
        size_t before = ollama.pulls().size();
        state.pull(typed);
        ASSERT_TRUE(test::runUntil([&] { return !state.pulling.get() && !state.isProbing(); }, 15)) << typed;
        auto pulls = ollama.pulls();
        ASSERT_EQ(pulls.size(), before + 1) << typed;
        EXPECT_EQ(pulls.back().path, "/api/pull");
        // An empty query shows that the "?name=" of the first text stayed out of the URL.
        EXPECT_EQ(pulls.back().query, "");
        auto body = pulls.back().json();
        // The parsed body gives back the text unchanged, so quotes and line breaks were escaped
        // and spaces were not trimmed.
        EXPECT_EQ(body["model"], typed);
        EXPECT_EQ(body["stream"], true);
    }
    // Nothing else was asked for than the list and the pulls.
    for (const auto& request : ollama.server.requests())
        EXPECT_TRUE(request.path == "/api/tags" || request.path == "/api/pull") << request.path;
}

TEST_F(AgentsPaneStateTest, aPaneGoneMidPullLeavesTheDownloadToFinishAndIsNotTouched)
{
    test::OllamaTestServer ollama({ "qwen3:8b" });
    // The pause and the six steps stretch the pull, so that the state can be destroyed while lines
    // are still to come.
    ollama.pullPause = 0.15;
    ollama.pullSteps = 6;
    auto state = std::make_unique<AgentsPaneState>(installer.installer);
    ASSERT_TRUE(probed(*state));
    state->pull("gpt-oss:20b");
    // Progress above zero shows that the download is under way; destroying the state earlier would
    // test a pull that had not begun.
    ASSERT_TRUE(test::runUntil([&] {
        const auto& phase = installer.installer.phase.get();
        return phase.kind == OllamaPhase::Kind::pulling && phase.progress > 0;
    }, 15));
    // Taken after the first probe and before the pull ends, so whatever is counted above it comes
    // from the end of the pull.
    size_t listsBefore = ollama.server.requestsTo("/api/tags").size();
    state.reset();
    ASSERT_TRUE(test::runUntil([&] { return installer.installer.phase.get().kind == OllamaPhase::Kind::ready; }, 15));
    // The phase can be seen as ready before the model is stored and the list asked for, so both
    // are waited for here.
    EXPECT_TRUE(test::runUntil([&] {
        return world.settings.ollamaModel.get() == "gpt-oss:20b" && ollama.server.requestsTo("/api/tags").size() > listsBefore;
    }, 5));
    // No probe of the gone pane follows, even a moment later.
    ASSERT_TRUE(test::runPast(0.3));
    EXPECT_EQ(world.settings.aiBackend.get(), AIBackendKind::ollama);
    EXPECT_EQ(world.settings.ollamaModel.get(), "gpt-oss:20b");
    // The installer listed the models once; the pane, gone, did not probe.
    EXPECT_EQ(ollama.server.requestsTo("/api/tags").size(), listsBefore + 1);
}

TEST_F(AgentsPaneStateTest, aProbeStillWaitingIsCancelledWithThePane)
{
    test::OllamaTestServer ollama({ "qwen3:8b" });
    ollama.tagsDelay = 1;
    // Declared before the state, so the flag the callback refers to outlives it.
    bool ended = false;
    auto state = std::make_unique<AgentsPaneState>(installer.installer);
    state->probe([&] { ended = true; });
    // The pane must go while its question is at the server; destroyed sooner, it might have sent
    // nothing to cancel.
    ASSERT_TRUE(test::runUntil([&] { return !ollama.server.requestsTo("/api/tags").empty(); }, 5));
    state.reset();
    // Past the delayed answer: it finds no one waiting for it.
    ASSERT_TRUE(test::runPast(1.5));
    EXPECT_FALSE(ended);
    // Only the probe's first question was asked: the model list never followed.
    EXPECT_EQ(ollama.server.requestsTo("/api/tags").size(), 1u);
}

TEST_F(AgentsPaneStateTest, aNewProbeReplacesOneStillWaiting)
{
    test::OllamaTestServer ollama({ "qwen3:8b" });
    // The delay keeps the first probe unanswered when the second starts, and the loop is not
    // turned between the two calls.
    ollama.tagsDelay = 0.5;
    AgentsPaneState state(installer.installer);
    int ended = 0;
    state.probe([&] { ++ended; });
    ollama.models = { "qwen3:8b", "llama3.2:3b" };
    state.probe([&] { ++ended; });
    ASSERT_TRUE(test::runUntil([&] { return ended > 0 && !state.isProbing(); }, 15));
    // Past the replaced probe's delayed answer: it ends nothing.
    ASSERT_TRUE(test::runPast(0.8));
    // One and not two: the replaced probe's callback is dropped, not called early or late.
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(state.installed.get(), (Names { "qwen3:8b", "llama3.2:3b" }));
}

}
}
