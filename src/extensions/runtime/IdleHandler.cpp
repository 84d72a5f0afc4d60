/*
 * Answers chrome.idle queries from the idle monitor and tells extension pages when their state
 * changes. Each extension's interval, listening pages and last reported state sit in m_extensions
 * under its host. updateIdleWatch keeps one monitor subscription for all of them, held only while
 * some page listens, and idleSampled turns each sample into events. Whatever changes the listeners
 * must be followed by updateIdleWatch.
 */
#include "extensions/runtime/IdleHandler.h"

#include "extensions/runtime/HandlerTerms.h"
#include "platform/IdleMonitor.h"

#include <algorithm>

namespace vantrel {

namespace {

using namespace handlerTerms;

// Chrome's bounds of a detection interval, in seconds.
constexpr int minimumInterval = 15;
// Four hours, or 14400 seconds.
constexpr int maximumInterval = 4 * 60 * 60;

// The interval an extension passed (`name` is its field in the call).
Expected<int> interval(const json& value, const std::string& api, const char* name)
{
    if (!value.is_number())
        return failure("Error in invocation of " + api + ": '" + name + "' must be an integer.");
    // Read as a double so that large numbers can be capped before the cast to int: 60.7 gives 60,
    // 20000 gives 14400, and 14.9 is refused. The negated comparison also refuses NaN.
    double seconds = value.get<double>();
    if (!(seconds >= minimumInterval))
        return failure("Error in invocation of " + api + ": '" + name + "' must be at least 15.");
    return static_cast<int>(std::min<double>(seconds, maximumInterval));
}

}

IdleHandler::~IdleHandler()
{
    m_idleSampled.disconnect();
    m_idleWatch.reset();
}

std::vector<NamespaceHandler::Row> IdleHandler::functions()
{
    return {
        row("idle.queryState", this, &IdleHandler::queryState),
        row("idle.setDetectionInterval", this, &IdleHandler::setDetectionInterval),
        row("idle.getAutoLockDelay", this, &IdleHandler::getAutoLockDelay),
        row("idle.watch", this, &IdleHandler::watch),
    };
}

std::optional<Error> IdleHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("idle"))
        return failure("The \"idle\" permission is required.");
    return std::nullopt;
}

void IdleHandler::extensionUnloaded(Loaded& loaded)
{
    // The interval and last state go with the listeners, so the extension starts afresh if loaded
    // again.
    m_extensions.erase(loaded.host);
    updateIdleWatch();
}

IdleMonitor& IdleHandler::idleMonitor() const
{
    const auto& monitor = core().dependencies().idleMonitor;
    return monitor ? monitor() : IdleMonitor::shared();
}

void IdleHandler::queryState(const ExtensionCall& call, Reply reply)
{
    auto seconds = interval(call.argument(0), call.api, "detectionIntervalInSeconds");
    if (!seconds)
        return reply(seconds.error());
    // The sample may come after this handler is gone; the call is then left unanswered.
    std::weak_ptr<char> alive = this->alive();
    int threshold = *seconds;
    idleMonitor().sample([alive, reply, threshold](IdleMonitor::Sample sample) {
        if (alive.expired())
            return;
        guarded("an idle state", [&] { reply(json(IdleMonitor::stateName(sample.stateFor(threshold)))); });
    });
}

void IdleHandler::setDetectionInterval(const ExtensionCall& call, Reply reply)
{
    auto seconds = interval(call.argument(0), call.api, "intervalInSeconds");
    if (!seconds)
        return reply(seconds.error());
    // The new interval is first used at the next sample, and no event is sent from here.
    m_extensions[call.extension.host].interval = *seconds;
    reply(json());
}

void IdleHandler::getAutoLockDelay(const ExtensionCall&, Reply reply)
{
    // As Chrome answers outside ChromeOS: the desktop, not the browser,
    // decides when the screen locks.
    reply(json(0));
}

void IdleHandler::watch(const ExtensionCall& call, Reply reply)
{
    // A page's first listener to onStateChanged came or its last went.
    const json& listening = call.argument(0);
    if (!listening.is_boolean())
        return reply(failure("Error in invocation of idle.watch: 'listening' must be a boolean."));
    // A caller without a view cannot be tracked as a listener, yet its call still succeeds.
    if (call.caller.view) {
        auto& watchers = m_extensions[call.extension.host].watchers;
        if (listening.get<bool>())
            watchers.insert(call.caller.view.get());
        else
            watchers.erase(call.caller.view.get());
    }
    updateIdleWatch();
    reply(json());
}

// Recomputes from scratch whether anyone listens, so it can be called at any time and repeated
// without harm. Entries without listeners stay in the map, since they still hold the interval
// their extension set.
void IdleHandler::updateIdleWatch()
{
    bool anyone = false;
    for (auto& [host, extension] : m_extensions) {
        if (extension.watchers.empty())
            continue;
        // A page that went away listens no more.
        Loaded* loaded = core().findByHost(host);
        // An extension no longer loaded has no pages, so all its listeners are dropped.
        auto pages = loaded ? core().extensionPages(*loaded) : std::vector<WebKitWebView*>();
        std::erase_if(extension.watchers, [&](WebKitWebView* view) { return std::find(pages.begin(), pages.end(), view) == pages.end(); });
        anyone = anyone || !extension.watchers.empty();
    }
    if (!anyone) {
        m_idleSampled.disconnect();
        m_idleWatch.reset();
        return;
    }
    // One subscription serves every extension; a second connection would deliver each sample
    // twice.
    if (m_idleWatch)
        return;
    std::weak_ptr<char> alive = this->alive();
    m_idleSampled = idleMonitor().sampled().connect([this, alive](const IdleMonitor::Sample& sample) {
        if (alive.expired())
            return;
        guarded("an idle sample", [&] { idleSampled(sample.idleSeconds, sample.locked); });
    });
    // Connected first, so a sample given as the watch begins would be heard. Sampling is wanted
    // only as long as this handle is held.
    m_idleWatch = idleMonitor().watch();
}

void IdleHandler::idleSampled(double idleSeconds, bool locked)
{
    IdleMonitor::Sample sample { idleSeconds, locked };
    for (auto& [host, extension] : m_extensions) {
        if (extension.watchers.empty())
            continue;
        Loaded* loaded = core().findByHost(host);
        if (!loaded)
            continue;
        // Each extension is measured against its own interval, so one sample may mean different
        // states for two of them.
        std::string state = IdleMonitor::stateName(sample.stateFor(extension.interval));
        if (state == extension.state)
            continue;
        // Remembered so that further samples with the same state send nothing.
        extension.state = state;
        core().dispatchToPages(*loaded, "idle.onStateChanged", json::array({ state }));
    }
    // Pages that closed without saying so are dropped here, after the loop, and the watch ends if
    // they were the last.
    updateIdleWatch();
}

}
