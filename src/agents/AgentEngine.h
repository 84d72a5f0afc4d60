// The one object behind the agent team: the conversation the panel shows,
// which persona speaks and what it does, the live status, the trace of the
// current run, a page action waiting for approval, the last error, and the
// conversation as the model sees it. A question enters through ask(); a run
// finds a ready model, routes the question, and either streams a direct
// reply from Ivra or drives the step loop whose tools act on tabs, pages,
// history and the Notebook. The views only read the observed fields. Main
// thread only.
//
// Every run has an id. Only the current run (the last one started and not
// stopped) writes the engine's fields: a run that a newer question or the
// stop button superseded ends at its next waiting point without touching
// anything, so it never clears the newer run's isRunning nor posts its
// error into a new conversation.
#pragma once

#include "agents/AgentKind.h"
#include "agents/AgentMessage.h"
#include "agents/AgentPrompts.h"
#include "agents/AgentTask.h"
#include "agents/ParsedStep.h"
#include "agents/ResearchBrowser.h"
#include "agents/ResearchTools.h"
#include "ai/AIError.h"
#include "ai/ChatMessage.h"
#include "ai/LLMBackend.h"
#include "browser/QuickActions.h"
#include "platform/Cancellation.h"
#include "platform/Date.h"
#include "platform/Observable.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class BookmarkStore;
class BrowserStore;
class BrowserTab;
class HistoryStore;
class NotebookStore;
class SettingsStore;
class TabController;

// What a direct reply knows of the page being read.
struct PageContext {
    // The tab's title, " — " and its address.
    std::string header;
    // The selection, or the page's main text, cut by backend.
    std::string text;
};

class AgentEngine {
public:
    struct Dependencies {
        SettingsStore& settings;
        // The library stores of the "history" and "keep" tools; without
        // them the tools find nothing and keep nothing.
        HistoryStore* history { nullptr };
        BookmarkStore* bookmarks { nullptr };
        NotebookStore* notebook { nullptr };
        // The time written into the team prompt.
        Clock clock { now };
        // The zone of that time (an Olson id); empty means the system's.
        std::string timeZone {};
        // Whether the system's built-in model can answer. Linux has none.
        std::function<bool()> onDeviceReady {};
        // Where web research asks for its results page (tests point it at
        // a fixture).
        std::string searchOrigin { ResearchTools::searchOrigin };
    };

    // One run: a question or a quick action, from its start to its end.
    struct Run {
        uint64_t id { 0 };
        // Cancelled when the run is superseded or stopped.
        Cancellation cancellation;
        std::weak_ptr<BrowserStore> store;
    };

    // The engine of the program, made on first use over the shared stores.
    static AgentEngine& shared();

    explicit AgentEngine(Dependencies dependencies);
    ~AgentEngine();

    AgentEngine(const AgentEngine&) = delete;
    AgentEngine& operator=(const AgentEngine&) = delete;

    static constexpr size_t storedQuestionLimit = 1200;
    static constexpr double displayInterval = 0.04;
    // The longest reply kept and shown: well past what a model writes in one
    // answer (some ten thousand words), and short enough for the
    // conversation to lay out at once. A reply past it stops there with
    // "La réponse du modèle est trop longue : elle a été interrompue."
    static constexpr size_t keptReplyCharacters = 60'000;
    static constexpr double idleAfterReply = 2.0;
    static constexpr double idleAfterAnswer = 2.5;
    static constexpr int reviewInterval = 12;

    // Observed state; messages and approval notify on every assignment, the
    // others only when the value changes.
    ObservableRef<std::vector<AgentMessage>> messages;
    Observable<AgentActivity> activity { AgentActivity::idle };
    Observable<AgentKind> activeAgent { AgentKind::zidore };
    Observable<bool> isRunning { false };
    ObservableRef<std::optional<PendingApproval>> approval;
    Observable<std::optional<std::string>> lastError;
    Observable<std::string> liveStatus;
    Observable<std::vector<std::string>> trace;
    // The conversation as the model backends see it ("user", "assistant").
    std::vector<ChatMessage> history;
    // The text last given to ask(), kept even when nothing runs.
    Observable<std::string> currentQuestion;
    // No model engine is ready: the panel offers the local engine's setup.
    Observable<bool> needsSetup { false };
    Observable<bool> isOrganizing { false };

    SettingsStore& settings() const { return m_settings; }

    // Entry points.
    // Records the question; with the agents on and a question that is not
    // only spaces and tabs, appends it and starts a run in place of the
    // current one.
    void ask(const std::string& question, BrowserStore& store);
    // Ends the current run at once. The conversation stays.
    void stop();
    // Stops, then forgets the conversation.
    void newConversation();
    // The task of the current run: whether one was started and not stopped
    // (a finished run keeps it until the next one).
    bool hasTask() const { return m_task.has_value(); }
    // Starts `body` as the engine's task in place of the current one (a
    // question, a quick action).
    void startTask(BrowserStore& store, std::function<Task<void>(Run run)> body);
    // Whether `run` may still write the engine's fields.
    bool isCurrent(const Run& run) const;

    // The visible state.
    void setAgent(AgentKind agent, AgentActivity activity);
    void setLiveStatus(const std::string& text, AgentKind agent);
    // The line becomes the live status of `agent` and joins the trace.
    void addTrace(AgentKind agent, const std::string& line);
    // Shows a failure: the last error, Ivra in error, and an Ivra message
    // with the same text. Leaves isRunning to the caller.
    void fail(const AIFailure& failure);
    // Bounds the model's conversation: older tool results are shortened,
    // then the oldest messages go.
    void trimHistory();
    // An empty Ivra message that a streamed reply fills.
    void appendReplyMessage(std::vector<AgentSource> sources);
    // Publishes a page action for the user's decision; `answer` receives it
    // once.
    void requestApproval(const std::string& description, std::function<void(bool approved)> answer);
    // Answers a waiting approval with a refusal and removes its card.
    void refusePendingApproval();

    // A run, step by step (also used by the quick actions and the panel).
    Task<void> run(Run run, std::string question);
    // A ready backend for `run`, or none after saying why.
    Task<std::shared_ptr<LLMBackend>> resolveBackend(Run run);
    // The active page's selection or text for a direct reply; none without a
    // readable web page.
    Task<std::optional<PageContext>> pageContext(Run run);
    // One streamed reply from Ivra into a new message.
    Task<void> streamReply(Run run, std::shared_ptr<LLMBackend> backend, std::string system, std::string userText);
    // The step loop from the question to the answer.
    Task<void> stepLoop(Run run, std::shared_ptr<LLMBackend> backend, std::string question);
    // Performs one step's tool and gives its observation; never fails.
    Task<std::string> runTool(Run run, ParsedStep step);
    // Puts the final answer into the conversation, then files it as a
    // thread, opens its sources or says it, as the settings ask.
    void deliverAnswer(const std::string& text, const std::vector<AgentSource>& sources, BrowserStore& store);

    // A script in the program's script world of a tab's page, its value as
    // JSON: none when it failed or gave nothing (undefined, null). Ends at
    // once with none when `run` is cancelled.
    static Task<std::optional<nlohmann::json>> js(TabController& controller, std::string script, std::optional<Cancellation> cancellation = std::nullopt);

    // The texts of the readiness failures: no engine at all, and the chosen
    // Ollama server silent (named with its address, "127.0.0.1:11434").
    static std::string notReadyText();
    static std::string serverSilentText();

    // Quick actions: one streamed reply from Ivra about the active page.
    using QuickAction = vantrel::QuickAction;
    static constexpr std::array<QuickAction, 4> allQuickActions { QuickAction::summary, QuickAction::keyPoints, QuickAction::simplify, QuickAction::translate };
    // The chip's text, also the user message the action adds.
    static std::string quickActionLabel(QuickAction action);
    // The instruction put before the page; "translate" asks for English
    // when `localization` begins with "en", for French otherwise.
    static std::string quickActionPrompt(QuickAction action, const std::string& localization);
    static std::string quickActionSymbol(QuickAction action);
    // With the agents on: opens the panel when it is closed, adds the
    // label, and replaces the current run with the action's.
    void runQuickAction(QuickAction action, BrowserStore& store);

    // The invisible browser of web research and of the reading of sleeping
    // sub-tabs, installed by the program. Without one, searches find nothing
    // and pages read as unreadable.
    void setHiddenBrowser(std::shared_ptr<ResearchBrowser> browser) { m_hidden = std::move(browser); }
    ResearchBrowser* hiddenBrowser() const { return m_hidden.get(); }
    // Loads a public address in the hidden browser and waits until it is
    // ready; any other address returns at once.
    Task<void> hiddenLoad(Url url);
    // A script's value in the hidden browser's page, as js() gives it.
    Task<std::optional<nlohmann::json>> hiddenJS(std::string script);
    // The results of a web search, in order.
    Task<std::vector<ResearchResult>> searchWeb(std::string query);
    // The text of a public page, or "Page illisible.".
    Task<std::string> readText(Url url);

    // "click" and "type" in the active tab: finds the element, refuses
    // password and payment fields, moves Kavel's pointer to it, waits for the
    // user's approval when the settings or the action call for it, then acts.
    Task<std::string> act(Run run, ParsedStep step, BrowserStore& store);

    // Reads the thread's web sub-tabs (awake ones in their page, sleeping ones
    // in the hidden browser) and stores a model's synthesis as the thread's
    // answer. Without a model, says so in a toast.
    Task<void> synthesizeThread(std::shared_ptr<BrowserTab> thread, std::weak_ptr<BrowserStore> store);
    // The same, started as background work of the engine.
    void startThreadSynthesis(const std::shared_ptr<BrowserTab>& thread, BrowserStore& store);

    // Sorts the current context's web tabs into threads, by the model's
    // groups or else by site, then says how it went. A call while a run is
    // under way does nothing.
    void organizeTabs(BrowserStore& store);
    // The backend of background work; it reports nothing and changes no
    // error or setup state.
    Task<std::shared_ptr<LLMBackend>> quietBackend();

private:
    Task<void> runQuickActionTask(Run run, QuickAction action);
    Task<void> organizeTask(std::weak_ptr<BrowserStore> store, std::vector<std::shared_ptr<BrowserTab>> candidates);
    Task<std::string> runPageTool(Run run, ParsedStep step, BrowserStore& store);
    Task<std::string> runTabTool(Run run, ParsedStep step, BrowserStore& store);
    Task<std::string> runResearchTool(Run run, ParsedStep step);
    // Waits for the user's answer to a published approval.
    Task<bool> waitForApproval(std::string description);
    Task<AIResult<std::string>> callModel(Run run, std::shared_ptr<LLMBackend> backend, bool onDevice);
    std::shared_ptr<BrowserTab> openAgentTab(BrowserStore& store, const Url& url);
    void setMessageText(const Uuid& id, const std::string& text);
    void returnToIdle(double delay);
    // The observation cut and the page-text cut of the backend setting.
    size_t observationLimit() const;
    size_t pageTextLimit() const;

    SettingsStore& m_settings;
    HistoryStore* m_history;
    BookmarkStore* m_bookmarks;
    NotebookStore* m_notebook;
    Clock m_clock;
    std::string m_timeZone;
    std::function<bool()> m_onDeviceReady;
    std::string m_searchOrigin;
    std::shared_ptr<ResearchBrowser> m_hidden;

    std::optional<Run> m_task;
    uint64_t m_lastRunID { 0 };
    // Whether a tool of the current question acted on the page in view.
    bool m_viewActedOn { false };
    // Delayed work holds the engine through this: it expires with it.
    std::shared_ptr<AgentEngine> m_handle;
    // Last: the runs' frames go before anything they use.
    TaskGroup m_tasks;
};

}
