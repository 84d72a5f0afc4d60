// The command bar's question entry, driven with real keys from the X server:
// "? …" then Return asks the agents, whose model is a protocol server on
// 127.0.0.1 answering as Ollama, about the page of the active tab; their
// real panel, installed as the program installs it, shows the exchange.
#include "HttpTestServer.h"
#include "WebTestSupport.h"

#include "agents/AgentEngine.h"
#include "agents/views/AgentMessageViews.h"
#include "agents/views/AgentPanelView.h"
#include "agents/views/AgentViewsInstallation.h"
#include "ai/AIEndpoints.h"
#include "shell/AgentEntry.h"
#include "shell/CommandBarView.h"
#include "shell/WindowSlots.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <gdk/x11/gdkx.h>
#include <nlohmann/json.hpp>

#include <deque>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Follows one question from the keyboard to the panel: the command bar hands it to the shared
// engine, the engine calls the model and runs the tools it names, and the panel shows both
// messages. The model's turns are taken from `replies` in order, so a test fills that queue before
// it asks. The engine, the endpoints, the window slots and the asker belong to the whole process;
// the constructor sets them up and the destructor puts them back.
class QuestionEntry : public WebTest {
protected:
    QuestionEntry()
    {
        AIEndpoints endpoints;
        endpoints.ollama = model.url();
        AIEndpoints::replaceForTesting(endpoints);
        SettingsStore::shared().aiBackend.set(AIBackendKind::ollama);
        model.route("/api/tags", HttpTestServer::Reply::json(200, R"({"models":[]})"));
        model.route("/api/chat", [this](const HttpTestServer::Request&) {
            // Copies the text before `pop_front` destroys it. Once the queue is empty, each
            // further request is answered with "Fini.", so an extra turn still gets a valid reply.
            std::string content = replies.empty() ? std::string("Fini.") : replies.front();
            if (!replies.empty())
                replies.pop_front();
            return HttpTestServer::Reply::json(200, nlohmann::json { { "message", { { "role", "assistant" }, { "content", content } } }, { "done", true } }.dump());
        });
        installAgentEntry();
        installAgentViews(AgentEngine::shared());
        installAgentsStylesheet();
    }
    ~QuestionEntry() override
    {
        // The slots, the conversation and the asker outlive this fixture, so anything left in them
        // would still be there for the next test.
        WindowSlots::agentPanel = nullptr;
        WindowSlots::topBarAgentsButton = nullptr;
        AgentEngine::shared().newConversation();
        setAgentAsker({});
        AIEndpoints::replaceForTesting(AIEndpoints {});
    }

    // Key events that xdotool sends to the test window.
    bool xdotool(std::string action, std::vector<std::string> arguments)
    {
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(m_window->gobj()));
        // Only an X11 surface has the window number that xdotool needs. On any other backend the
        // helper gives false, and the test stops at its ASSERT without sending keys.
        if (!GDK_IS_X11_SURFACE(surface))
            return false;
        std::vector<std::string> command { action, "--window", std::to_string(gdk_x11_surface_get_xid(surface)) };
        command.insert(command.end(), arguments.begin(), arguments.end());
        return WebTest::xdotool(command);
    }

    HttpTestServer model;
    TestServer pages;
    std::deque<std::string> replies;
};

}

TEST_F(QuestionEntry, aQuestionTypedAfterAQuestionMarkRunsTheAgentsOnTheActiveTab)
{
    pages.page("/lyon", "<title>Lyon</title><p>Bienvenue à Lyon.</p>");
    auto lyon = openTab();
    store().select(lyon);
    ASSERT_TRUE(loadAndWait(lyon, pages.url("/lyon")));
    // The title can arrive after the load has finished, and the question quotes it, so the test
    // waits for it here.
    ASSERT_TRUE(runUntil([&] { return lyon->title.get() == "Lyon"; }, pageTimeout));
    // The three turns list the tabs, open a page and answer. Each costs one request, which is why
    // three are expected below.
    replies = { R"({"thought":"Je regarde","tool":"tabs","args":{}})", R"({"tool":"new_tab","args":{"url":"https://example.org/"}})",
        R"({"tool":"answer","args":{"text":"C'est fait."}})" };

    store().commandBar.set(CommandBarState { true, "" });
    auto* bar = Gtk::make_managed<CommandBarView>(CommandBarSources { store(), m_settings, nullptr, nullptr });
    bar->set_hexpand(true);
    ASSERT_TRUE(WindowSlots::agentPanel);
    auto* panel = dynamic_cast<AgentPanelView*>(WindowSlots::agentPanel(store(), m_settings));
    ASSERT_NE(panel, nullptr);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    row->append(*bar);
    row->append(*panel);
    m_window->set_child(*row);
    ASSERT_TRUE(runUntil([&] { return bar->get_mapped() && bar->get_width() > 0; }, 10));
    // The panel takes the keyboard as it opens; the person then clicks in the
    // command bar.
    ASSERT_TRUE(runUntil([&] { return panel->get_mapped() && panel->field().has_focus(); }, 10));
    // Gives the focus time to settle after the panel has opened; the keys go to whichever widget
    // holds it, and it must be the bar's field when typing starts.
    runFor(0.5);
    bar->field().grab_focus();
    ASSERT_TRUE(runUntil([&] { return bar->field().has_focus(); }, 10));
    runFor(0.2);

    ASSERT_TRUE(xdotool("type", { "--delay", "20", "? ouvre un onglet" }));
    // Return may only follow once the whole text has arrived, or a part of the question would be
    // sent.
    ASSERT_TRUE(runUntil([&] { return bar->text() == "? ouvre un onglet"; }, 10)) << bar->text();
    ASSERT_FALSE(bar->suggestions().empty());
    EXPECT_EQ(bar->suggestions().front().id, "ask");
    ASSERT_TRUE(xdotool("key", { "Return" }));

    auto& engine = AgentEngine::shared();
    ASSERT_TRUE(runUntil([&] { return !store().commandBar.get(); }, 10)) << "Return closes the bar";
    // Two messages are the question and its answer; the engine must also have stopped, so that no
    // further turn is under way when the requests are counted.
    ASSERT_TRUE(runUntil([&] { return engine.messages.get().size() == 2 && !engine.isRunning.get(); }, 30));
    EXPECT_EQ(engine.messages.get().front().text, "ouvre un onglet");
    EXPECT_EQ(engine.messages.get().back().text, "C'est fait.");
    auto chats = model.requestsTo("/api/chat");
    ASSERT_EQ(chats.size(), 3u);
    // The question mark and its space are gone, and the active tab's title and address are added
    // for the model. The panel's message, checked above, holds the question alone.
    EXPECT_EQ(chats[0].json()["messages"][1]["content"], "ouvre un onglet\n\n(Onglet actuel : « Lyon » — " + pages.url("/lyon") + ")");
    // The second request ends with the result of the first tool, so the model sees the tab list
    // before it chooses `new_tab`. Only the beginning is compared, because more text follows the
    // list.
    std::string listed = chats[1].json()["messages"].back()["content"];
    EXPECT_TRUE(listed.starts_with("RÉSULTAT de tabs :\n0: Lyon — " + pages.url("/lyon") + " (actif)\n")) << listed;
    ASSERT_TRUE(store().activeTab());
    EXPECT_EQ(store().activeTab()->url.get()->absoluteString(), "https://example.org/");
    // The question opened the agents' panel, which shows the exchange.
    EXPECT_TRUE(store().showAgents.get());
    // The bubbles are made from the engine's messages and may appear a little later, and the last
    // one may still be filling in, so both are awaited.
    ASSERT_TRUE(runUntil([&] { return panel->bubbles().size() == 2; }, 10));
    auto bubbleText = [](AgentBubble* bubble) { return bubble->shownText(); };
    EXPECT_EQ(bubbleText(panel->bubbles().front()), "ouvre un onglet");
    EXPECT_TRUE(runUntil([&] { return bubbleText(panel->bubbles().back()) == "C'est fait."; }, 10)) << bubbleText(panel->bubbles().back());
    // The panel is open and already shows the work, so no notice with this title may be present.
    for (const auto& notice : store().notices.get())
        EXPECT_NE(notice.toast.title, "Les Narvés sont au travail");
}
