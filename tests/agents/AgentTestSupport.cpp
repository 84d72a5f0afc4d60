/*
 * Runs agent scenarios against a scripted model server and pages that only log, so a test needs
 * neither a real model nor a web view. A test queues model replies, builds a tab tree from a short
 * text notation, then asks a question or runs one tool directly. The engine's chat requests take
 * replies from the queue, while commands sent to pages collect in one shared log. Afterwards the
 * test reads back the tabs, the conversation and the request bodies. Endpoints and the tab
 * controller factory are process-wide settings, replaced on construction and reset on destruction.
 */
#include "AgentTestSupport.h"

#include "platform/SerialQueue.h"

namespace vantrel::test {

RecordingPage::RecordingPage(std::weak_ptr<BrowserTab> tab, std::shared_ptr<PageLog> log)
    : m_tab(std::move(tab))
    , m_log(std::move(log))
{
}

// Prefixes the command with the tab's current title, so `back` on a tab titled `a` is logged as
// `a: back`. The tab is held weakly: once it is gone, the command is still logged, without a
// prefix.
void RecordingPage::record(const std::string& command)
{
    auto tab = m_tab.lock();
    m_log->commands.push_back((tab ? tab->title.get() + ": " : std::string()) + command);
}

void RecordingPage::loadRequest(const Url& url)
{
    record("load " + url.absoluteString());
}

// Logged in the same form as an ordinary load; the second URL is dropped, so a test cannot check
// it here.
void RecordingPage::loadFileURL(const Url& url, const Url&)
{
    record("load " + url.absoluteString());
}

void RecordingPage::goBack()
{
    record("back");
}

void RecordingPage::goForward()
{
    record("forward");
}

void RecordingPage::evaluateJSONInProgramWorld(const std::string& script, std::function<void(std::optional<std::string>)> completion)
{
    record("js " + script);
    std::optional<std::string> answer;
    // The loop has no early exit: when several prefixes match the script, the last one visited
    // wins. With no match the answer stays empty and the completion receives `nullopt`.
    for (const auto& [prefix, value] : m_log->answers) {
        if (script.starts_with(prefix))
            answer = value;
    }
    // The completion is posted rather than called in place, so callers see it arrive after this
    // method has returned, and the main queue must run for it to fire.
    MainQueue::post([completion = std::move(completion), answer] { completion(answer); });
}

ScriptedOllama::ScriptedOllama()
{
    // The handler captures the shared pointers, not their values, so a test can change the running
    // flag or the installed models after construction and the next request sees it. When not
    // running, the server still answers, with a 503.
    server.route("/api/tags", [running = m_running, installed = m_installed](const HttpTestServer::Request&) {
        if (!*running)
            return HttpTestServer::Reply::json(503, "{}");
        nlohmann::json models = nlohmann::json::array();
        for (const auto& name : *installed)
            models.push_back({ { "name", name }, { "model", name } });
        return HttpTestServer::Reply::json(200, nlohmann::json { { "models", models } }.dump());
    });
    // This handler reads the reply queue through `this`, so the object must stay at the same
    // address while the server can call it.
    server.route("/api/chat", [this](const HttpTestServer::Request& request) {
        // Each chat request uses up one scripted reply, in order, failures included. A request
        // beyond the script gets a 500 instead of waiting.
        if (m_replies.empty())
            return HttpTestServer::Reply::json(500, R"({"error":"plus de réponse"})");
        Reply next = std::move(m_replies.front());
        m_replies.pop_front();
        if (next.status != 200) {
            auto failure = HttpTestServer::Reply::json(next.status, R"({"error":"échec"})");
            failure.headDelay = next.delay;
            return failure;
        }
        bool streamed = request.json().value("stream", false);
        HttpTestServer::Reply reply;
        if (!streamed) {
            nlohmann::json body = { { "message", { { "role", "assistant" }, { "content", next.text } } }, { "done", true } };
            reply = HttpTestServer::Reply::json(200, body.dump());
        } else {
            std::vector<std::string> lines;
            // Pieces matter only for streamed requests; the single-body form above uses `text`.
            // Pieces `Bon` and `jour` give three lines: two with `done` false, then an empty one
            // with `done` true.
            auto pieces = next.pieces.empty() ? std::vector<std::string> { next.text } : next.pieces;
            for (const auto& piece : pieces)
                lines.push_back(nlohmann::json { { "message", { { "role", "assistant" }, { "content", piece } } }, { "done", false } }.dump() + "\n");
            lines.push_back(nlohmann::json { { "message", { { "role", "assistant" }, { "content", "" } } }, { "done", true } }.dump() + "\n");
            // A cut reply loses its closing `done` line, so the client never sees a proper end of
            // stream.
            if (next.cut)
                lines.pop_back();
            reply = HttpTestServer::Reply::stream(lines);
            reply.cutAfterChunks = next.cut;
        }
        reply.headDelay = next.delay;
        return reply;
    });
}

std::vector<nlohmann::json> ScriptedOllama::chats() const
{
    std::vector<nlohmann::json> bodies;
    for (const auto& request : server.requestsTo("/api/chat"))
        bodies.push_back(request.json());
    return bodies;
}

// The index counts chat requests from zero, not messages. System messages are left out, and an
// index past the last request gives an empty list.
std::vector<ChatMessage> ScriptedOllama::conversationOf(size_t index) const
{
    std::vector<ChatMessage> messages;
    auto bodies = chats();
    if (index >= bodies.size())
        return messages;
    for (const auto& message : bodies[index]["messages"]) {
        if (message["role"] == "system")
            continue;
        messages.push_back({ message["role"].get<std::string>(), message["content"].get<std::string>() });
    }
    return messages;
}

std::string ScriptedOllama::systemOf(size_t index) const
{
    auto bodies = chats();
    if (index >= bodies.size())
        return {};
    for (const auto& message : bodies[index]["messages"]) {
        if (message["role"] == "system")
            return message["content"].get<std::string>();
    }
    return {};
}

// `defaults` takes its path from `folder`, so `folder` has to be declared before it in the class.
AgentTest::AgentTest()
    : defaults(folder.file("preferences.json"))
{
    AIEndpoints endpoints;
    endpoints.ollama = ollama.server.url();
    AIEndpoints::replaceForTesting(endpoints);
    setTabControllerFactory([log = pages](const std::shared_ptr<BrowserTab>& tab, const std::shared_ptr<WebViewConfiguration>&) {
        return std::make_unique<RecordingPage>(tab, log);
    });
    settings.aiBackend.set(AIBackendKind::ollama);
    settings.ollamaModel.set("qwen3:8b");
    store = std::make_unique<BrowserStore>(BrowserStore::Dependencies { folder.path(), settings, now, &defaults });
    history = std::make_unique<HistoryStore>(HistoryStore::Dependencies { folder.path() });
    bookmarks = std::make_unique<BookmarkStore>(BookmarkStore::Dependencies { folder.path(), nullptr });
    notebook = std::make_unique<NotebookStore>(NotebookStore::Dependencies { folder.path() });
    // The engine gets raw pointers to the stores, which must therefore outlive it. The clock is
    // fixed so that dates are repeatable: 13:05 UTC on that day is 14:05 in Paris.
    engine = std::make_unique<AgentEngine>(AgentEngine::Dependencies {
        .settings = settings,
        .history = history.get(),
        .bookmarks = bookmarks.get(),
        .notebook = notebook.get(),
        .clock = [] { return *parseIso8601("2026-03-03T13:05:00Z"); },
        .timeZone = "Europe/Paris",
    });
}

AgentTest::~AgentTest()
{
    // The engine goes first because it holds pointers to the stores released after it.
    engine.reset();
    notebook.reset();
    bookmarks.reset();
    history.reset();
    store.reset();
    setTabControllerFactory(nullptr);
    AIEndpoints::replaceForTesting(AIEndpoints {});
    // Delayed work of the run (the return to idle) goes with the engine;
    // writes land before the folder goes.
    SerialQueue::disk().drain();
}

namespace {

// Recursive reader for the tab notation: `a*[b c] @x` gives a selected tab `a` with children `b`
// and `c`, then an internal page. It keeps a reference to the text, which must outlive the parser.
// If several names carry `*`, the last one read is selected.
struct TreeParser {
    BrowserStore& store;
    const std::string& text;
    size_t position { 0 };
    std::optional<Uuid> selected {};

    // Reads one level of siblings from the shared `position`, and stops at the end of the text or
    // just past a `]`. The caller then resumes where the nested call left off.
    BrowserTab::Children list(const std::shared_ptr<BrowserTab>& parent)
    {
        BrowserTab::Children tabs;
        while (position < text.size()) {
            char c = text[position];
            if (c == ' ') {
                ++position;
                continue;
            }
            if (c == ']') {
                ++position;
                break;
            }
            size_t end = text.find_first_of(" []", position);
            std::string name = text.substr(position, end == std::string::npos ? std::string::npos : end - position);
            position = end == std::string::npos ? text.size() : end;
            bool isSelected = name.ends_with('*');
            if (isSelected)
                name.pop_back();
            BrowserTab::Options options;
            if (name.starts_with('@')) {
                options.internalPage = internalPageFromRaw(name.substr(1));
                options.title = name;
            } else {
                options.url = Url::parse("https://" + name + ".test/");
                options.title = name;
            }
            auto tab = BrowserTab::create(options);
            tab->title.set(name);
            tab->store = store.weakHandle();
            tab->parent = parent;
            if (isSelected)
                selected = tab->id;
            // The bracket must touch the name: in `a [b]` the space ends `a`, and `b` lands under
            // a separate tab with an empty name.
            if (position < text.size() && text[position] == '[') {
                ++position;
                tab->children.set(list(tab));
            }
            tabs.push_back(tab);
        }
        return tabs;
    }
};

// Writes the notation that `TreeParser` reads, so a test can compare the state before and after as
// strings. It uses current titles, so a title changed during the run shows up here.
void describe(const BrowserTab::Children& tabs, const std::optional<Uuid>& selected, std::string& out)
{
    for (size_t index = 0; index < tabs.size(); ++index) {
        if (index)
            out += ' ';
        out += tabs[index]->title.get();
        if (tabs[index]->id == selected)
            out += '*';
        if (!tabs[index]->children.get().empty()) {
            out += '[';
            describe(tabs[index]->children.get(), selected, out);
            out += ']';
        }
    }
}

}

void AgentTest::build(const std::string& state)
{
    TreeParser parser { *store, state };
    auto tabs = parser.list(nullptr);
    store->setCurrentTabs(tabs);
    // Selection comes after the tabs are installed, since the tab is looked up in the store by its
    // id. Without a `*`, no selection is made here.
    if (parser.selected)
        store->select(store->tabWithID(parser.selected));
}

// Returns the first tab with exactly this title, so duplicate titles hide later tabs; null when
// none matches.
std::shared_ptr<BrowserTab> AgentTest::tab(const std::string& title) const
{
    for (const auto& candidate : store->allTabs()) {
        if (candidate->title.get() == title)
            return candidate;
    }
    return nullptr;
}

std::string AgentTest::tabsState() const
{
    std::string out;
    describe(store->currentTabs(), store->selectedID.get(), out);
    return out;
}

bool AgentTest::askAndWait(const std::string& question, double timeout)
{
    engine->ask(question, *store);
    return runUntil([&] { return !engine->isRunning.get(); }, timeout);
}

AgentEngine::Run AgentTest::toolRun(bool cancelled) const
{
    AgentEngine::Run run { .id = 0, .cancellation = Cancellation(), .store = store->weakHandle() };
    // Cancelled before the tool starts, which lets a test check how a tool behaves under a run
    // that is already over.
    if (cancelled)
        run.cancellation.cancel();
    return run;
}

// Runs one tool without any model exchange. The fallback text marks a tool that yielded no result,
// so the failure shows in a string comparison.
std::string AgentTest::tool(const std::string& name, const nlohmann::json& args, bool cancelled)
{
    ParsedStep parsed { name, args, std::nullopt };
    return complete(engine->runTool(toolRun(cancelled), parsed)).value_or("<pas de fin>");
}

std::vector<std::string> AgentTest::conversation() const
{
    std::vector<std::string> lines;
    for (const auto& message : engine->messages.get())
        lines.push_back(std::string(message.role == AgentMessage::Role::user ? "user: " : "agent: ") + message.text);
    return lines;
}

// Builds the JSON text of a model step, ready to queue as a reply. An empty thought leaves the key
// out instead of sending an empty string.
std::string AgentTest::step(const std::string& tool, const nlohmann::json& args, const std::string& thought) const
{
    nlohmann::json object = { { "tool", tool }, { "args", args } };
    if (!thought.empty())
        object["thought"] = thought;
    return object.dump();
}

}
