// The command bar's question entry, driven with real keys: "? …" then
// Return asks the agents, whose model is a protocol server on 127.0.0.1
// answering as Ollama.
#include "HttpTestServer.h"
#include "WindowTestSupport.h"

#include "agents/AgentEngine.h"
#include "ai/AIEndpoints.h"
#include "shell/AgentEntry.h"
#include "shell/CommandBarView.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>

namespace vantrel {
namespace {

using test::HttpTestServer;
using test::runFor;
using test::runUntil;

// Points the agents' Ollama backend at a local server and scripts what the model says, so a whole
// question can run without a real model. The endpoints, the engine and the asker are shared by the
// process, which is why the destructor puts them back.
class AgentEntryTest : public test::WindowTest {
protected:
    AgentEntryTest()
    {
        AIEndpoints endpoints;
        endpoints.ollama = server.url();
        AIEndpoints::replaceForTesting(endpoints);
        SettingsStore::shared().aiBackend.set(AIBackendKind::ollama);
        server.route("/api/tags", HttpTestServer::Reply::json(200, R"({"models":[]})"));
        // Hands out the scripted replies in order, one for each request. When they run out it
        // answers "Fini.", so an extra request still gets a well-formed reply.
        server.route("/api/chat", [this](const HttpTestServer::Request&) {
            std::string content = replies.empty() ? std::string("Fini.") : replies.front();
            if (!replies.empty())
                replies.pop_front();
            return HttpTestServer::Reply::json(200, nlohmann::json { { "message", { { "role", "assistant" }, { "content", content } } }, { "done", true } }.dump());
        });
        installAgentEntry();
    }
    ~AgentEntryTest() override
    {
        // Starts the shared engine afresh, so the messages of this test are not counted by the
        // next one.
        AgentEngine::shared().newConversation();
        setAgentAsker({});
        AIEndpoints::replaceForTesting(AIEndpoints {});
    }

    // Real input through the X server to the test window.
    bool xdotool(std::vector<std::string> arguments)
    {
        // xdotool addresses a window by its X11 id, so on another GDK backend there is nothing to
        // send to and the helper returns false.
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window->gobj()));
        if (!GDK_IS_X11_SURFACE(surface))
            return false;
        std::string id = std::to_string(gdk_x11_surface_get_xid(surface));
        // The pointer is first moved to (40, 40) inside the window, then the caller's command runs
        // in the same xdotool call.
        std::vector<std::string> command { "xdotool", "mousemove", "--window", id, "40", "40" };
        command.insert(command.end(), arguments.begin(), arguments.end());
        // The argument list points into the strings of command, which must stay unchanged until
        // the spawn returns. The closing null marks its end for g_spawn_sync.
        std::vector<char*> argv;
        for (auto& part : command)
            argv.push_back(part.data());
        argv.push_back(nullptr);
        gint status = 0;
        bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status, nullptr);
        // The first value says only that the program could be started; the wait status of 0 says
        // that it also succeeded.
        return ran && status == 0;
    }

    HttpTestServer server;
    std::deque<std::string> replies;
};

TEST_F(AgentEntryTest, aQuestionTypedAfterAQuestionMarkRunsTheAgentsOnTheActiveTab)
{
    auto lyon = addTab("Lyon", "https://lyon.example/");
    world.browser.select(lyon);
    // One reply for each round: the model asks for the tab list, then for a new tab, then gives
    // its answer.
    replies = { R"({"thought":"Je regarde","tool":"tabs","args":{}})", R"({"tool":"new_tab","args":{"url":"https://example.org/"}})",
        R"({"tool":"answer","args":{"text":"C'est fait."}})" };
    world.browser.commandBar.set(CommandBarState { true, "" });
    CommandBarView bar(CommandBarSources { world.browser, world.settings, nullptr, &world.history });
    show(bar);
    bar.field().grab_focus();
    // Lets the main loop run after the focus change, before real keys are sent.
    runFor(0.2);

    ASSERT_TRUE(xdotool({ "type", "--delay", "20", "? ouvre un onglet" }));
    ASSERT_TRUE(runUntil([&] { return bar.text() == "? ouvre un onglet"; }, 10)) << bar.text();
    ASSERT_FALSE(bar.suggestions().empty());
    EXPECT_EQ(bar.suggestions().front().id, "ask");
    ASSERT_TRUE(xdotool({ "key", "Return" }));

    auto& engine = AgentEngine::shared();
    ASSERT_TRUE(runUntil([&] { return !world.browser.commandBar.get(); }, 10)) << "Return closes the bar";
    // Three rounds leave just two messages, the question and the final answer; the tool calls are
    // not shown as messages of their own.
    ASSERT_TRUE(runUntil([&] { return engine.messages.get().size() == 2 && !engine.isRunning.get(); }, 30));
    EXPECT_EQ(engine.messages.get().front().text, "ouvre un onglet");
    EXPECT_EQ(engine.messages.get().back().text, "C'est fait.");
    auto chats = server.requestsTo("/api/chat");
    ASSERT_EQ(chats.size(), 3u);
    // The model gets the active tab's title and address after the question, while the message kept
    // by the engine holds the bare question without "? ".
    EXPECT_EQ(chats[0].json()["messages"][1]["content"], "ouvre un onglet\n\n(Onglet actuel : « Lyon » — https://lyon.example/)");
    // The second request ends with the result of the first tool: the tab's index, title, address
    // and the mark of the active one.
    EXPECT_EQ(chats[1].json()["messages"].back()["content"], "RÉSULTAT de tabs :\n0: Lyon — https://lyon.example/ (actif)");
    ASSERT_FALSE(world.browser.currentTabs().empty());
    EXPECT_EQ(world.browser.activeTab()->url.get()->absoluteString(), "https://example.org/");
    // Until the agents' panel is in the window, a toast says where the
    // answer is not, and the page keeps its width.
    EXPECT_FALSE(world.browser.showAgents.get());
    bool told = false;
    for (const auto& notice : world.browser.notices.get())
        told = told || notice.toast.title == "Les Narvés sont au travail";
    EXPECT_TRUE(told);
}

}
}
