// Ivra's direct replies: the page read for a reply, the streamed reply with
// its throttled display, its memory, its one retry when the context is too
// long, and its end states. Also the page scripts the agents run.
#include "agents/AgentEngine.h"

#include "agents/AgentHooks.h"
#include "agents/TextCut.h"
#include "browser/UrlForInput.h"
#include "ai/AppleBackend.h"
#include "ai/StreamLines.h"
#include "browser/BrowserStore.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"

#include <chrono>
#include <deque>

namespace vantrel {

namespace {

// A reply stream read one event at a time by a coroutine.
class ReplyReader {
public:
    struct Event {
        // The whole reply so far; none when the stream ended.
        std::optional<std::string> element;
        std::optional<AIFailure> failure;
    };

    explicit ReplyReader(std::unique_ptr<ReplyStream> stream)
        : m_stream(std::move(stream))
    {
        std::weak_ptr<State> weak = m_state;
        m_stream->consume(
            [weak](const std::string& whole) {
                if (auto state = weak.lock())
                    state->arrive(Event { whole, std::nullopt });
            },
            [weak](std::optional<AIFailure> failure) {
                if (auto state = weak.lock())
                    state->arrive(Event { std::nullopt, std::move(failure) });
            });
    }

    // The next event, or none when `cancellation` fires first.
    CallbackWait<std::optional<Event>> next(const Cancellation& cancellation)
    {
        auto state = m_state;
        return CallbackWait<std::optional<Event>>(
            [state](CallbackWait<std::optional<Event>>::Deliver deliver) -> std::optional<Cancellation> {
                if (!state->events.empty()) {
                    auto event = std::move(state->events.front());
                    state->events.pop_front();
                    deliver(std::move(event));
                    return std::nullopt;
                }
                state->waiting = std::move(deliver);
                Cancellation abandoned;
                std::weak_ptr<State> weak = state;
                abandoned.onCancel([weak] {
                    if (auto held = weak.lock())
                        held->waiting = nullptr;
                });
                return abandoned;
            },
            cancellation, [] { return std::optional<Event>(); });
    }

private:
    struct State {
        std::deque<Event> events;
        std::function<void(std::optional<Event>)> waiting;

        void arrive(Event event)
        {
            if (auto deliver = std::exchange(waiting, nullptr)) {
                deliver(std::move(event));
                return;
            }
            // Each element is the whole reply so far: a newer one replaces
            // the one still waiting, so a fast server never piles up copies.
            if (event.element && !events.empty() && events.back().element) {
                events.back() = std::move(event);
                return;
            }
            events.push_back(std::move(event));
        }
    };

    std::shared_ptr<State> m_state { std::make_shared<State>() };
    std::unique_ptr<ReplyStream> m_stream;
};

}

Task<std::optional<nlohmann::json>> AgentEngine::js(TabController& controller, std::string script, std::optional<Cancellation> cancellation)
{
    CallbackWait<std::optional<std::string>> evaluation(
        [&controller, script](CallbackWait<std::optional<std::string>>::Deliver deliver) -> std::optional<Cancellation> {
            controller.evaluateJSONInProgramWorld(script, deliver);
            return std::nullopt;
        },
        std::move(cancellation), [] { return std::optional<std::string>(); });
    auto json = co_await evaluation;
    if (!json)
        co_return std::nullopt;
    auto value = nlohmann::json::parse(*json, nullptr, false);
    if (value.is_discarded() || value.is_null())
        co_return std::nullopt;
    co_return value;
}

Task<std::optional<PageContext>> AgentEngine::pageContext(Run run)
{
    auto store = run.store.lock();
    if (!store)
        co_return std::nullopt;
    auto tab = store->activeTab();
    store.reset();
    if (!tab || tab->internalPage.get() || !tab->controller)
        co_return std::nullopt;

    std::string text;
    std::string selectionScript = "String(window.getSelection ? window.getSelection() : '')";
    auto selection = co_await js(*tab->controller, selectionScript, run.cancellation);
    if (selection && selection->is_string())
        text = selection->get<std::string>();
    if (characterCount(text) < 41) {
        text.clear();
        // The tab may have dropped its page meanwhile: no text, then.
        if (tab->controller) {
            std::string textScript = "window.__quilmAgent ? window.__quilmAgent.text() : document.body.innerText";
            auto page = co_await js(*tab->controller, textScript, run.cancellation);
            if (page && page->is_string())
                text = page->get<std::string>();
        }
    }
    std::string header = tab->displayTitle() + " — " + (tab->url.get() ? tab->url.get()->absoluteString() : std::string());
    co_return PageContext { std::move(header), prefixCharacters(text, pageTextLimit()) };
}

Task<void> AgentEngine::streamReply(Run run, std::shared_ptr<LLMBackend> backend, std::string system, std::string userText)
{
    setAgent(AgentKind::zidore, AgentActivity::typing);
    liveStatus.set("");
    appendReplyMessage({});
    Uuid replyID = messages.get().back().id;
    bool onDevice = dynamic_cast<const AppleBackend*>(backend.get()) != nullptr;

    size_t kept = onDevice ? 2 : 6;
    std::vector<ChatMessage> sent(history.size() > kept ? history.end() - static_cast<std::ptrdiff_t>(kept) : history.begin(), history.end());
    sent.push_back({ "user", userText });
    auto reader = std::make_unique<ReplyReader>(replyStream(*backend, system, sent));

    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> lastDisplay;
    bool retryLeft = true;
    std::string latest;
    std::optional<AIFailure> failure;
    while (true) {
        auto next = reader->next(run.cancellation);
        auto event = co_await next;
        // A cancelled reply freezes where it is: nothing more changes, except
        // that a reply cut off before its first word leaves no empty bubble
        // waiting forever.
        if (!event || !isCurrent(run)) {
            if (latest.empty()) {
                messages.modify([&](std::vector<AgentMessage>& list) {
                    std::erase_if(list, [&](const AgentMessage& message) { return message.id == replyID && message.text.empty(); });
                });
            }
            co_return;
        }
        if (event->element) {
            latest = std::move(*event->element);
            if (latest.size() > keptReplyCharacters && characterCount(latest) > keptReplyCharacters) {
                // Past what a reply can be, the stream stops here: the text
                // kept stays one the conversation lays out at once.
                latest = prefixCharacters(latest, keptReplyCharacters);
                reader.reset();
                failure = replyTooLongError();
                break;
            }
            auto now = Clock::now();
            if (!lastDisplay || now - *lastDisplay > std::chrono::duration<double>(displayInterval)) {
                setMessageText(replyID, latest);
                lastDisplay = now;
            }
            continue;
        }
        if (!event->failure)
            break;
        const auto* error = std::get_if<AIError>(&*event->failure);
        if (error && error->kind == AIError::Kind::contextTooLong && retryLeft) {
            // Once, without the memory and with a shorter text.
            retryLeft = false;
            std::string cut = prefixCharacters(userText, onDevice ? 3200 : 12000);
            reader = std::make_unique<ReplyReader>(replyStream(*backend, system, { ChatMessage { "user", cut } }));
            lastDisplay.reset();
            continue;
        }
        failure = std::move(event->failure);
        break;
    }

    // A reply cut for its length is a failure the user must hear of, even
    // after some text: the text so far stays as the answer.
    const auto* error = failure ? std::get_if<AIError>(&*failure) : nullptr;
    bool tooLong = error && *error == replyTooLongError();
    if (failure && !latest.empty() && !tooLong)
        failure.reset();
    if (failure && latest.empty()) {
        messages.modify([&](std::vector<AgentMessage>& list) { std::erase_if(list, [&](const AgentMessage& message) { return message.id == replyID; }); });
        fail(*failure);
        co_return;
    }
    setMessageText(replyID, trimmingWhitespaceAndNewlines(latest));
    history.push_back({ "user", truncatedWithEllipsis(userText, storedQuestionLimit) });
    history.push_back({ "assistant", latest });
    trimHistory();
    if (failure) {
        fail(*failure);
        co_return;
    }
    setAgent(AgentKind::zidore, AgentActivity::done);
    if (m_settings.agentsSpeak.get() && AgentHooks::speak)
        AgentHooks::speak(latest);
    returnToIdle(idleAfterReply);
}

}
