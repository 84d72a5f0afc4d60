// A run of a question: a ready backend, the route, and the step loop with
// its budgets, reminders, retries and the gathered answer.
#include "agents/AgentEngine.h"

#include "agents/TextCut.h"
#include "browser/UrlForInput.h"
#include "ai/AppleAgentStep.h"
#include "ai/AppleBackend.h"
#include "ai/BackendFactory.h"
#include "ai/OllamaBackend.h"
#include "browser/BrowserStore.h"
#include "platform/Localize.h"
#include "platform/Url.h"
#include "storage/SettingsStore.h"

#include <deque>

namespace vantrel {

namespace {

// Model calls allowed in one step loop. Failed calls and repeated steps count too; the closing
// answer comes on top.
constexpr int onDeviceBudget = 8;
constexpr int budget = 30;

const char* repetitionReminder = "Tu répètes la même action. Change d'approche, ou réponds maintenant avec answer.";
const char* reviewReminder = "Fais le point : si tu as assez d'éléments, réponds avec answer ; sinon continue.";

// Equal for two steps that name the same tool with the same arguments (the
// arguments' keys are sorted in their JSON form).
std::string signature(const ParsedStep& step)
{
    // Invalid UTF-8 in the arguments is replaced instead of throwing, since an exception inside a
    // task ends the program.
    return step.tool + '\n' + step.args.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A reply that is no step, as the answer: code fences dropped, trimmed.
std::string answerFromProse(std::string text)
{
    // The longer fence goes first; otherwise removing the bare one would leave the word "json" in
    // the answer.
    for (std::string_view fence : { std::string_view("```json"), std::string_view("```") }) {
        // The search resumes at `found`, not after it, because the erase has moved the following
        // text there.
        for (size_t found = text.find(fence); found != std::string::npos; found = text.find(fence, found))
            text.erase(found, fence.size());
    }
    return trimmingWhitespaceAndNewlines(text);
}

Error cancelledError()
{
    return Error::make(-999, L("L'opération a été annulée."));
}

// The models of the local server, or none when it is silent.
using InstalledModels = std::optional<std::vector<std::string>>;

// A cancelled probe gives the same empty result as a silent server. Callers therefore check
// `isCurrent` before they read the result as "no server".
CallbackWait<InstalledModels> ollamaProbe(const Cancellation& cancellation)
{
    return CallbackWait<InstalledModels>([](CallbackWait<InstalledModels>::Deliver deliver) -> std::optional<Cancellation> { return OllamaBackend::probe(deliver); },
        cancellation, [] { return InstalledModels(); });
}

}

std::string AgentEngine::notReadyText()
{
    return L("Les Narvés ne sont pas encore prêts. Installez Ollama (ordinateur puissant requis) ci-dessous, ou choisissez un autre moteur dans Réglages › Narvés.");
}

std::string AgentEngine::serverSilentText()
{
    // The server as people start it: its host and port, without the scheme.
    std::string address = OllamaBackend::base();
    if (auto parsed = Url::parse(address); parsed && parsed->host()) {
        address = *parsed->host();
        if (auto port = parsed->port())
            address += ":" + std::to_string(*port);
    }
    return formatL("Le serveur Ollama (%@) ne répond pas. Démarrez-le ou installez-le ci-dessous, ou choisissez un autre moteur dans Réglages › Narvés.", { address });
}

// Every path that ends while the run is still current must clear `isRunning`, here or in
// `stepLoop`. A run that is no longer current returns without touching the shared state, which is
// why each wait is followed by an `isCurrent` check.
Task<void> AgentEngine::run(Run run, std::string question)
{
    isRunning.set(true);
    lastError.set(std::nullopt);
    needsSetup.set(false);

    auto backend = co_await resolveBackend(run);
    if (!isCurrent(run))
        co_return;
    auto store = run.store.lock();
    // A missing backend has already been reported by `resolveBackend`, so only the running flag is
    // left to clear.
    if (!backend || !store) {
        isRunning.set(false);
        co_return;
    }

    auto active = store->activeTab();
    // An internal page counts as no page: it is neither read nor mentioned to the model.
    bool webPageOpen = active && !active->internalPage.get();
    switch (routeQuestion(question, webPageOpen, m_settings.agentsCanSearchWeb.get())) {
    case QuestionRoute::page: {
        setAgent(AgentKind::zidore, AgentActivity::reading);
        liveStatus.set(L("Je lis la page…"));
        auto context = co_await pageContext(run);
        if (!isCurrent(run))
            co_return;
        // When the page gives no context, the question goes to the team instead of failing.
        if (!context) {
            co_await stepLoop(run, backend, question);
            co_return;
        }
        std::string userText = question + "\n\nPage : " + context->header + "\n\n" + context->text;
        std::string system = chatSystemPrompt(m_settings);
        co_await streamReply(run, backend, system, userText);
        if (isCurrent(run))
            isRunning.set(false);
        co_return;
    }
    case QuestionRoute::chat: {
        liveStatus.set(L("Je réfléchis…"));
        std::string userText = question;
        // Only the title is passed on here, so the model knows what is open without receiving the
        // page's text. `webPageOpen` implies that `active` is set.
        if (webPageOpen)
            userText += "\n\n(Onglet ouvert : « " + active->displayTitle() + " »)";
        std::string system = chatSystemPrompt(m_settings);
        co_await streamReply(run, backend, system, userText);
        if (isCurrent(run))
            isRunning.set(false);
        co_return;
    }
    case QuestionRoute::agents:
        co_await stepLoop(run, backend, question);
        co_return;
    }
}

// Null means either that the run is no longer current or that the failure was already reported
// through `fail`. The on-device engine and the local server stand in for each other: whichever was
// chosen, the other is tried before giving up. Another setting takes what `makeBackend` returns,
// without a probe.
Task<std::shared_ptr<LLMBackend>> AgentEngine::resolveBackend(Run run)
{
    AIBackendKind setting = m_settings.aiBackend.get();
    if (setting == AIBackendKind::apple && !m_onDeviceReady()) {
        auto probe = ollamaProbe(run.cancellation);
        InstalledModels installed = co_await probe;
        if (!isCurrent(run))
            co_return nullptr;
        // Tests only that the server answered; an empty list of models passes as well.
        if (installed)
            co_return std::make_shared<OllamaBackend>(m_settings.ollamaModelAmong(*installed));
        // There is no built-in model to switch on: the local engine is the
        // way forward, and the panel offers it.
        fail(AIError::unavailable(notReadyText()));
        needsSetup.set(true);
        co_return nullptr;
    }
    // For the Ollama setting only a failure of this result is used: the backend returned below is
    // built anew, with a model picked from those installed.
    auto made = makeBackend(m_settings);
    if (!made) {
        fail(made.failure());
        co_return nullptr;
    }
    if (setting == AIBackendKind::ollama) {
        auto probe = ollamaProbe(run.cancellation);
        InstalledModels installed = co_await probe;
        if (!isCurrent(run))
            co_return nullptr;
        if (installed)
            co_return std::make_shared<OllamaBackend>(m_settings.ollamaModelAmong(*installed));
        if (m_onDeviceReady())
            co_return std::make_shared<AppleBackend>();
        // The chosen engine stopped answering (or never started): the
        // message names the server, the panel shows how it stands.
        fail(AIError::unavailable(serverSilentText()));
        needsSetup.set(true);
        co_return nullptr;
    }
    co_return made.value();
}

// The system text and a copy of `history` are captured when the call starts, so changes to
// `history` during the wait do not reach the request. Cancelling ends the wait with an error
// result, which callers must tell from a real failure by checking `isCurrent`.
Task<AIResult<std::string>> AgentEngine::callModel(Run run, std::shared_ptr<LLMBackend> backend, bool onDevice)
{
    CallbackWait<AIResult<std::string>>::Starter start;
    if (onDevice) {
        start = [instructions = AppleAgentStep::instructions(m_settings.agentsCanSearchWeb.get(), m_settings.userName.get()), messages = history](
                    CallbackWait<AIResult<std::string>>::Deliver deliver) -> std::optional<Cancellation> {
            return AppleBackend::agentStep(instructions, messages, deliver);
        };
    } else {
        start = [backend, system = teamSystemPrompt(m_settings, m_clock(), m_timeZone), messages = history](
                    CallbackWait<AIResult<std::string>>::Deliver deliver) -> std::optional<Cancellation> {
            return backend->complete(system, messages, deliver);
        };
    }
    CallbackWait<AIResult<std::string>> call(std::move(start), run.cancellation, [] { return AIResult<std::string>(cancelledError()); });
    AIResult<std::string> reply = co_await call;
    co_return reply;
}

// Each turn asks the model for one step, runs it and adds the result to `history`, which the next
// call sends again. The loop ends with an "answer" step, a reply that is no step, a failure past
// the retries or a spent budget.
Task<void> AgentEngine::stepLoop(Run run, std::shared_ptr<LLMBackend> backend, std::string question)
{
    auto store = run.store.lock();
    if (!store) {
        isRunning.set(false);
        co_return;
    }
    std::string questionMessage = question;
    if (auto active = store->activeTab(); active && !active->internalPage.get()) {
        std::string address = active->url.get() ? active->url.get()->absoluteString() : std::string();
        questionMessage += "\n\n(Onglet actuel : « " + active->displayTitle() + " » — " + address + ")";
    }
    store.reset();
    // Added to what `history` already holds, so earlier turns stay visible to the model until they
    // are trimmed.
    history.push_back({ "user", questionMessage });
    trimHistory();
    trace.set({});
    m_viewActedOn = false;
    liveStatus.set(L("Je regarde…"));
    // The kind of backend sets the budget, the prompt, the lenient parsing and how much is kept
    // after a failure.
    bool onDevice = dynamic_cast<const AppleBackend*>(backend.get()) != nullptr;
    int stepBudget = onDevice ? onDeviceBudget : budget;

    int callCount = 1;
    std::deque<std::string> recentSteps;
    int retries = 0;
    while (true) {
        setAgent(AgentKind::zidore, AgentActivity::thinking);
        auto reply = co_await callModel(run, backend, onDevice);
        if (!isCurrent(run))
            co_return;

        if (reply) {
            // Stored before parsing, so the model sees its own step ahead of the result that
            // follows.
            history.push_back({ "assistant", reply.value() });
            auto step = parseStep(reply.value());
            if (!step && onDevice)
                step = parseStepLenient(reply.value());
            if (!step) {
                if (auto current = run.store.lock())
                    deliverAnswer(answerFromProse(reply.value()), {}, *current);
                isRunning.set(false);
                co_return;
            }
            if (step->thought && !step->thought->empty() && step->tool != "answer")
                addTrace(agentForTool(step->tool), *step->thought);
            // Three equal steps in a row trigger the reminder: the first two run, the third does
            // not. A different step in between breaks the row. Clearing the list lets the same
            // step run twice more before the next reminder.
            recentSteps.push_back(signature(*step));
            if (recentSteps.size() > 3)
                recentSteps.pop_front();
            bool repeated = recentSteps.size() == 3 && recentSteps[0] == recentSteps[1] && recentSteps[1] == recentSteps[2];
            if (repeated) {
                history.push_back({ "user", repetitionReminder });
                recentSteps.clear();
            } else {
                // Copied because `step` is moved from on the next line, while the name is still
                // needed after the wait.
                std::string tool = step->tool;
                ParsedStep performed = std::move(*step);
                auto observation = co_await runTool(run, performed);
                if (!isCurrent(run))
                    co_return;
                if (tool == "answer") {
                    isRunning.set(false);
                    co_return;
                }
                // Results carry the user role, so this prefix is what tells them from a question.
                // The recovery below looks for the same word; change both together.
                history.push_back({ "user", "RÉSULTAT de " + tool + " :\n" + prefixCharacters(observation, observationLimit()) });
                if (callCount % reviewInterval == 0)
                    history.push_back({ "user", reviewReminder });
                trimHistory();
            }
        } else {
            // `retries` is never reset, so one run gets two retries in all and a third failure
            // ends it. With fewer than three messages there is too little to drop, and the failure
            // is reported at once.
            if (retries >= 2 || history.size() < 3) {
                fail(reply.failure());
                isRunning.set(false);
                co_return;
            }
            size_t count = history.size();
            // A failed call is tried again with less text. On the device the last three messages
            // stay; otherwise the oldest four go, or all but the last two when there are fewer
            // than six: 10 messages become 6, 5 become 2.
            size_t keep = onDevice ? 3 : (count >= 6 ? count - 4 : 2);
            if (count > keep)
                history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(count - keep));
            for (auto& message : history)
                message.content = truncatedWithEllipsis(message.content, 700);
            bool hasQuestion = std::any_of(history.begin(), history.end(), [](const ChatMessage& message) {
                return message.role == "user" && !message.content.starts_with("RÉSULTAT");
            });
            // The cut may have dropped the question, and the model would then see results without
            // knowing what was asked. It goes back in front at full length, as the shortening is
            // already done.
            if (!hasQuestion)
                history.insert(history.begin(), ChatMessage { "user", questionMessage });
            ++retries;
        }

        ++callCount;
        // Tested after the increment, so a budget of 8 allows exactly 8 calls.
        if (callCount > stepBudget)
            break;
    }

    // The budget is spent: one more call writes the answer from the notes.
    liveStatus.set(L("Je rassemble ce que j'ai trouvé…"));
    std::string notes;
    // The sizes are unsigned, so a short history must not reach the subtraction: 4 - 6 would wrap
    // to a huge index.
    size_t first = history.size() > 6 ? history.size() - 6 : 0;
    for (size_t index = first; index < history.size(); ++index) {
        if (index > first)
            notes += "\n\n";
        notes += history[index].content;
    }
    // The cut keeps the end of the notes, so the latest findings survive. The question is the
    // user's own text, without the tab note added for the loop.
    std::string text = "Question : " + question + "\n\nCe que j'ai trouvé :\n" + suffixCharacters(notes, 3500)
        + "\n\nRéponds à la question avec ces éléments, en citant les liens utiles.";
    std::string system = chatSystemPrompt(m_settings);
    co_await streamReply(run, backend, system, text);
    if (isCurrent(run))
        isRunning.set(false);
}

}
