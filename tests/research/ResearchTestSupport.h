// What the research tests share: real tabs and a real hidden browser whose
// network goes through the fixture proxy, an engine searching on the
// fixture's results host, and a model server answering as Ollama.
#pragma once

#include "AgentTestSupport.h"
#include "FixtureProxy.h"
#include "WebTestSupport.h"

#include "agents/AgentEngine.h"
#include "ai/AIEndpoints.h"
#include "web/HiddenBrowser.h"

#include <chrono>

namespace vantrel::test {

class ResearchTest : public WebTest {
protected:
    ResearchTest()
    {
        AIEndpoints endpoints;
        endpoints.ollama = ollama.server.url();
        // The replacement is static and outlasts this object, so it is made before the engine is
        // built and undone in the destructor.
        AIEndpoints::replaceForTesting(endpoints);
        m_settings.aiBackend.set(AIBackendKind::ollama);
        m_settings.ollamaModel.set("qwen3:8b");
        engine = std::make_unique<AgentEngine>(AgentEngine::Dependencies { .settings = m_settings, .onDeviceReady = [] { return false; }, .searchOrigin = "http://recherche.test" });
        useBrowser(options());
    }
    // The engine goes before the hidden browser because it was given a wrapper around it. The
    // default endpoints are put back for the tests that follow.
    ~ResearchTest() override
    {
        engine.reset();
        hidden.reset();
        AIEndpoints::replaceForTesting(AIEndpoints {});
    }

    // The session callback holds this fixture, so a browser made from these options must not
    // outlive it.
    HiddenBrowser::Options options(double loadTimeout = 15, double idleTeardown = 45)
    {
        return HiddenBrowser::Options {
            .loadTimeout = loadTimeout,
            .settleDelay = 0.4,
            .idleTeardown = idleTeardown,
            .prepareSession = [this](WebKitNetworkSession* session) { proxy.route(session); },
        };
    }
    // Replaces the browser in both places at once, so that the fixture and the engine keep using
    // the same one. The engine must already exist.
    void useBrowser(HiddenBrowser::Options chosen)
    {
        hidden = std::make_shared<HiddenBrowser>(std::move(chosen));
        engine->setHiddenBrowser(std::make_shared<ResearchBrowserOver<HiddenBrowser>>(hidden));
    }

    // Loads and waits for the hidden browser's answer; the seconds it took,
    // none when it never came.
    [[nodiscard]] std::optional<double> timedLoad(const std::string& address, double timeout = pageTimeout)
    {
        bool done = false;
        auto start = std::chrono::steady_clock::now();
        hidden->load(*Url::parse(address), [&] { done = true; });
        if (!runUntil([&] { return done; }, timeout))
            return std::nullopt;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::optional<std::string> hiddenText(const std::string& script)
    {
        // The outer optional says that an answer came, the inner one whether the script gave a
        // value. Both misses return none, but only a missing answer fails the test.
        std::optional<std::optional<std::string>> value;
        hidden->evaluate(script, [&](std::optional<std::string> json) { value = std::move(json); });
        EXPECT_TRUE(runUntil([&] { return value.has_value(); }, pageTimeout)) << "the hidden page never answered";
        return value ? *value : std::nullopt;
    }

    // The run is already cancelled by default, and act and tool use it that way; the Enter test
    // asks for a live one.
    AgentEngine::Run run(bool cancelled = true)
    {
        AgentEngine::Run made { .id = 0, .cancellation = Cancellation(), .store = store().weakHandle() };
        if (cancelled)
            made.cancellation.cancel();
        return made;
    }
    std::string tool(const std::string& name, const nlohmann::json& args)
    {
        // A tool that does not end in time yields this text, so a comparison with the expected
        // observation fails visibly.
        return complete(engine->runTool(run(), ParsedStep { name, args, std::nullopt }), 120).value_or("<pas de fin>");
    }

    FixtureProxy proxy;
    TestServer local;
    ScriptedOllama ollama;
    std::shared_ptr<HiddenBrowser> hidden;
    std::unique_ptr<AgentEngine> engine;
};

}
