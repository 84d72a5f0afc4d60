// Helpers of the agent tests: a fresh browser store, library stores and
// engine in a temporary folder, tab controllers that record what the tools
// ask of a page, and a protocol server on 127.0.0.1 answering as Ollama with
// the replies a test scripts, one per model call.
#pragma once

#include "HttpTestServer.h"
#include "TestSupport.h"

#include "agents/AgentEngine.h"
#include "ai/AIEndpoints.h"
#include "browser/BrowserStore.h"
#include "browser/TabController.h"
#include "library/BookmarkStore.h"
#include "library/HistoryStore.h"
#include "library/NotebookStore.h"
#include "platform/Defaults.h"
#include "platform/SystemAppearance.h"
#include "storage/SettingsStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::test {

// What the pages of a test were asked, shared by every controller: the
// commands in order, and the answers their scripts give (by a prefix of the
// script; none answers nothing).
struct PageLog {
    std::vector<std::string> commands;
    std::map<std::string, std::optional<std::string>> answers;
};

class RecordingPage final : public TabController {
public:
    RecordingPage(std::weak_ptr<BrowserTab> tab, std::shared_ptr<PageLog> log);

    void loadRequest(const Url& url) override;
    void loadFileURL(const Url& url, const Url&) override;
    void goBack() override;
    void goForward() override;
    void reload() override { }
    void stop() override { }
    void setPageZoom(double) override { }
    void evaluateScript(const std::string&) override { }
    void evaluateJSONInProgramWorld(const std::string& script, std::function<void(std::optional<std::string>)> completion) override;
    void applyContentRules() override { }
    void tearDown() override { }

private:
    void record(const std::string& command);
    std::weak_ptr<BrowserTab> m_tab;
    std::shared_ptr<PageLog> m_log;
};

// A model server speaking Ollama's protocol. Each chat request takes the
// next scripted reply: a one-shot request gets it whole, a streamed one as
// lines of pieces. With no reply left, the request fails with status 500.
class ScriptedOllama {
public:
    struct Reply {
        std::string text;
        // Pieces of a streamed reply; the text is sent whole when empty.
        std::vector<std::string> pieces {};
        // An HTTP failure instead of an answer.
        int status { 200 };
        // Wait before answering.
        double delay { 0 };
        // Close the connection after the pieces, before the reply ends.
        bool cut { false };
    };

    ScriptedOllama();

    void reply(const std::string& text) { m_replies.push_back(Reply { text }); }
    void reply(Reply reply) { m_replies.push_back(std::move(reply)); }
    void failWith(int status) { m_replies.push_back(Reply { "", {}, status }); }
    // Whether the model list answers (the readiness probe).
    void setRunning(bool running) { *m_running = running; }
    // The models the server lists (none at first).
    void setInstalled(std::vector<std::string> names) { *m_installed = std::move(names); }

    // The bodies of the chat requests received, in order.
    std::vector<nlohmann::json> chats() const;
    size_t chatCount() const { return chats().size(); }
    // The messages of the n-th chat request without its system message.
    std::vector<ChatMessage> conversationOf(size_t index) const;
    std::string systemOf(size_t index) const;
    size_t repliesLeft() const { return m_replies.size(); }

    HttpTestServer server;

private:
    std::deque<Reply> m_replies;
    std::shared_ptr<bool> m_running { std::make_shared<bool>(true) };
    std::shared_ptr<std::vector<std::string>> m_installed { std::make_shared<std::vector<std::string>>() };
};

// Runs a task to its end on the main loop; none when it did not end in time.
template<typename T>
[[nodiscard]] std::optional<T> complete(Task<T> task, double timeout = 20)
{
    std::optional<T> result;
    TaskGroup group;
    group.start([](Task<T> inner, std::optional<T>& out) -> Task<void> { out.emplace(co_await std::move(inner)); }(std::move(task), result));
    if (!runUntil([&] { return result.has_value(); }, timeout))
        return std::nullopt;
    return result;
}

[[nodiscard]] inline bool complete(Task<void> task, double timeout = 20)
{
    bool done = false;
    TaskGroup group;
    group.start([](Task<void> inner, bool& finished) -> Task<void> {
        co_await std::move(inner);
        finished = true;
    }(std::move(task), done));
    return runUntil([&] { return done; }, timeout);
}

// A fresh store, library and engine in a temporary folder, with the model
// server in place of Ollama.
class AgentTest : public ::testing::Test {
protected:
    AgentTest();
    ~AgentTest() override;

    // Tabs of the current space from a short state string (see build()).
    void build(const std::string& state);
    std::shared_ptr<BrowserTab> tab(const std::string& title) const;
    // The current context as "A[B] C*" ("*" the selected tab).
    std::string tabsState() const;
    // Asks and waits until the run ends.
    [[nodiscard]] bool askAndWait(const std::string& question, double timeout = 30);
    // The texts of the conversation, "user: …" or "agent: …".
    std::vector<std::string> conversation() const;
    std::string step(const std::string& tool, const nlohmann::json& args = nlohmann::json::object(), const std::string& thought = "") const;
    // A run of the engine for calling its parts; `cancelled` makes every
    // pause end at once.
    AgentEngine::Run toolRun(bool cancelled = false) const;
    // One tool, to its observation.
    std::string tool(const std::string& name, const nlohmann::json& args = nlohmann::json::object(), bool cancelled = false);

    TemporaryFolder folder;
    Defaults defaults;
    FixedAppearance appearance { false };
    SettingsStore settings { defaults, appearance };
    std::shared_ptr<PageLog> pages { std::make_shared<PageLog>() };
    ScriptedOllama ollama;
    std::unique_ptr<BrowserStore> store;
    std::unique_ptr<HistoryStore> history;
    std::unique_ptr<BookmarkStore> bookmarks;
    std::unique_ptr<NotebookStore> notebook;
    std::unique_ptr<AgentEngine> engine;
};

}
