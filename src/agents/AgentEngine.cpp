/*
 * Keeps the conversation's visible state and decides which run may change it. A question passes
 * from ask() to startTask(), which cancels the previous run and records the new one in m_task;
 * isCurrent() compares against that record, so replacing or clearing it retires a run. Approvals
 * travel as callbacks that answer once, and stopping refuses the open one so that its asker is not
 * left waiting. Callbacks that may outlive the engine hold m_handle weakly and leave its fields
 * alone once it has expired. The backend setting also fixes how much text and history the model
 * gets.
 */
#include "agents/AgentEngine.h"

#include "library/BookmarkStore.h"
#include "library/HistoryStore.h"
#include "library/NotebookStore.h"
#include "agents/TextCut.h"
#include "browser/BrowserStore.h"
#include "platform/OnDeviceModel.h"
#include "storage/SettingsStore.h"

#include <algorithm>

namespace vantrel {

AgentEngine& AgentEngine::shared()
{
    // Allocated once and never deleted, so the destructor does not run at program exit.
    // Dependencies not named here keep their defaults.
    static AgentEngine* engine = new AgentEngine(Dependencies {
        .settings = SettingsStore::shared(),
        .history = &HistoryStore::shared(),
        .bookmarks = &BookmarkStore::shared(),
        .notebook = &NotebookStore::shared(),
    });
    return *engine;
}

// m_handle owns nothing: its deleter is empty, and it exists only to hand out weak pointers. With
// the usual deleter, dropping the last reference would delete the engine a second time.
AgentEngine::AgentEngine(Dependencies dependencies)
    : m_settings(dependencies.settings)
    , m_history(dependencies.history)
    , m_bookmarks(dependencies.bookmarks)
    , m_notebook(dependencies.notebook)
    , m_clock(std::move(dependencies.clock))
    , m_timeZone(std::move(dependencies.timeZone))
    , m_onDeviceReady(dependencies.onDeviceReady ? std::move(dependencies.onDeviceReady) : std::function<bool()>(OnDeviceModel::isAvailable))
    , m_searchOrigin(std::move(dependencies.searchOrigin))
    , m_handle(this, [](AgentEngine*) {})
{
}

AgentEngine::~AgentEngine()
{
    // Runs are cancelled and m_task cleared first, so isCurrent() is false for every run; then the
    // handle expires, so delayed callbacks no longer reach the engine while its members are
    // destroyed.
    if (m_task)
        m_task->cancellation.cancel();
    m_task.reset();
    m_handle.reset();
}

// With run 3 started while run 2 still waits, m_task holds id 3 and run 2 gets false. After stop()
// there is no task, so every run gets false.
bool AgentEngine::isCurrent(const Run& run) const
{
    return m_task && m_task->id == run.id && !run.cancellation.isCancelled();
}

void AgentEngine::startTask(BrowserStore& store, std::function<Task<void>(Run run)> body)
{
    if (m_task)
        m_task->cancellation.cancel();
    // The counter is raised before use, so the first run has id 1 and the default id 0 belongs to
    // no started run.
    Run run { .id = ++m_lastRunID, .cancellation = Cancellation(), .store = store.weakHandle() };
    // Recorded before the body starts, since the body may ask isCurrent() as soon as it runs. The
    // copy held here is the one stop() cancels.
    m_task = run;
    m_tasks.start(body(run));
}

void AgentEngine::ask(const std::string& question, BrowserStore& store)
{
    currentQuestion.set(question);
    if (!m_settings.aiEnabled.get())
        return;
    // Spaces and tabs only: a line break is a question.
    if (question.find_first_not_of(" \t") == std::string::npos)
        return;
    messages.modify([&](std::vector<AgentMessage>& list) {
        list.push_back(AgentMessage { .role = AgentMessage::Role::user, .agent = AgentKind::zidore, .text = question });
    });
    // This lambda is not itself a coroutine: it hands its captures to run() as arguments.
    // startTask() destroys `body` on return, so a coroutine lambda would be left with dangling
    // captures.
    startTask(store, [this, question](Run run) { return this->run(std::move(run), question); });
}

void AgentEngine::stop()
{
    if (m_task)
        m_task->cancellation.cancel();
    // Cleared before the approval is refused: the answer may wake the waiting run, which must
    // already find itself no longer current. The fields below are reset here because that run may
    // not write them.
    m_task.reset();
    refusePendingApproval();
    isRunning.set(false);
    setAgent(AgentKind::zidore, AgentActivity::idle);
}

void AgentEngine::newConversation()
{
    // Comes first, so that the old run has lost its right to write before the lists are emptied.
    stop();
    messages.set({});
    history.clear();
    trace.set({});
    liveStatus.set("");
}

void AgentEngine::setAgent(AgentKind agent, AgentActivity newActivity)
{
    activeAgent.set(agent);
    activity.set(newActivity);
}

void AgentEngine::setLiveStatus(const std::string& text, AgentKind agent)
{
    liveStatus.set(text);
    activeAgent.set(agent);
}

void AgentEngine::addTrace(AgentKind agent, const std::string& line)
{
    setLiveStatus(line, agent);
    auto lines = trace.get();
    lines.push_back(line);
    trace.set(std::move(lines));
}

// The failure goes into the visible messages but not into `history`, so the model does not read it
// as part of the conversation.
void AgentEngine::fail(const AIFailure& failure)
{
    std::string text = describe(failure);
    lastError.set(text);
    setAgent(AgentKind::zidore, AgentActivity::error);
    messages.modify([&](std::vector<AgentMessage>& list) { list.push_back(AgentMessage { .role = AgentMessage::Role::agent, .agent = AgentKind::zidore, .text = text }); });
    liveStatus.set("");
}

void AgentEngine::trimHistory()
{
    // The setting decides, not the backend a fallback put in its place.
    size_t limit = m_settings.aiBackend.get() == AIBackendKind::apple ? 10 : 30;
    int results = 0;
    // Walks from the newest message back, so the two latest tool results stay whole. An older one
    // of 1000 characters becomes 300 plus "…"; a later pass cuts that to the same 300 and gives
    // the same text again.
    for (auto message = history.rbegin(); message != history.rend(); ++message) {
        if (message->role != "user" || !message->content.starts_with("RÉSULTAT"))
            continue;
        if (++results <= 2)
            continue;
        if (characterCount(message->content) > 300)
            message->content = prefixCharacters(message->content, 300) + "…";
    }
    // With a limit of 30 and 33 messages, the first 3 go. The test also keeps the unsigned
    // subtraction from wrapping around when the list is shorter than the limit.
    if (history.size() > limit)
        history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(history.size() - limit));
}

void AgentEngine::appendReplyMessage(std::vector<AgentSource> sources)
{
    messages.modify([&](std::vector<AgentMessage>& list) {
        list.push_back(AgentMessage { .role = AgentMessage::Role::agent, .agent = AgentKind::zidore, .sources = std::move(sources) });
    });
}

void AgentEngine::setMessageText(const Uuid& id, const std::string& text)
{
    auto& list = messages.get();
    // The search comes before modify(), which would notify observers even for an unknown id, such
    // as that of a message newConversation() removed. The position is passed on as an index
    // because the iterator belongs to the list get() gave.
    auto found = std::find_if(list.begin(), list.end(), [&](const AgentMessage& message) { return message.id == id; });
    if (found == list.end())
        return;
    size_t index = static_cast<size_t>(found - list.begin());
    messages.modify([&](std::vector<AgentMessage>& editable) { editable[index].text = text; });
}

void AgentEngine::requestApproval(const std::string& description, std::function<void(bool approved)> answer)
{
    // One card at a time: an older question still open is answered "no", so
    // that no action waits for a card that is gone.
    refusePendingApproval();
    // Shared, because std::function copies its captures: every copy of `resolve` sees the same
    // flag, so a second press does nothing.
    auto answered = std::make_shared<bool>(false);
    Uuid id = Uuid::random();
    std::weak_ptr<AgentEngine> weak = m_handle;
    approval.set(PendingApproval {
        .id = id,
        .description = "Kavel veut " + description,
        .resolve = [answered, id, weak, answer = std::move(answer)](bool approved) {
            if (*answered)
                return;
            *answered = true;
            // The card goes once it has its answer.
            if (auto engine = weak.lock(); engine && engine->approval.get() && engine->approval.get()->id == id)
                engine->approval.set(std::nullopt);
            // Called last, when the card is already gone, so an approval requested from within the
            // answer is not cleared by this one.
            if (answer)
                answer(approved);
        },
    });
}

void AgentEngine::refusePendingApproval()
{
    // A stopped run leaves no card behind: its question is answered "no",
    // which ends the wait of the run that asked it.
    if (auto pending = approval.get()) {
        // The card is removed before the callback runs. Done the other way round, a new card
        // published in response to the refusal would be wiped.
        auto resolve = pending->resolve;
        approval.set(std::nullopt);
        if (resolve)
            resolve(false);
    }
}

void AgentEngine::returnToIdle(double delay)
{
    std::weak_ptr<AgentEngine> weak = m_handle;
    MainQueue::postAfter(delay, [weak] {
        // Only a finished state turns idle. If a new run has moved on to another activity during
        // the delay, it is left alone.
        auto engine = weak.lock();
        if (engine && engine->activity.get() == AgentActivity::done)
            engine->setAgent(AgentKind::zidore, AgentActivity::idle);
    });
}

size_t AgentEngine::observationLimit() const
{
    // The cases that break share the 5000 below. This limit is for tool observations and is
    // tighter than the page-text one: 9000 against 40000 for the cloud backend.
    switch (m_settings.aiBackend.get()) {
    case AIBackendKind::apple:
        return 1400;
    case AIBackendKind::cloud:
        return 9000;
    case AIBackendKind::ollama:
    case AIBackendKind::openAICompatible:
        break;
    }
    return 5000;
}

size_t AgentEngine::pageTextLimit() const
{
    switch (m_settings.aiBackend.get()) {
    case AIBackendKind::apple:
        return 5000;
    case AIBackendKind::cloud:
        return 40000;
    case AIBackendKind::ollama:
    case AIBackendKind::openAICompatible:
        break;
    }
    return 16000;
}

}
