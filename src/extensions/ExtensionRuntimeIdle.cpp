// chrome.idle: whether the person is at the computer, from the desktop's
// idle time and screen lock (platform/IdleMonitor). The desktop is asked
// over and over only while one of the extensions' pages listens to
// idle.onStateChanged; each extension hears the changes seen through its
// own detection interval.
#include "extensions/ExtensionRuntime.h"

#include "extensions/ExtensionRuntimeParts.h"
#include "platform/IdleMonitor.h"

#include <algorithm>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::failure;

// Chrome's bounds of a detection interval, in seconds.
constexpr int minimumInterval = 15;
constexpr int maximumInterval = 4 * 60 * 60;

// The interval an extension passed (`name` is its field in the call).
Expected<int> interval(const json& value, const std::string& api, const char* name)
{
    if (!value.is_number())
        return failure("Error in invocation of " + api + ": '" + name + "' must be an integer.");
    double seconds = value.get<double>();
    if (!(seconds >= minimumInterval))
        return failure("Error in invocation of " + api + ": '" + name + "' must be at least 15.");
    return static_cast<int>(std::min<double>(seconds, maximumInterval));
}

}

IdleMonitor& ExtensionRuntime::idleMonitor() const
{
    return m_dependencies.idleMonitor ? m_dependencies.idleMonitor() : IdleMonitor::shared();
}

void ExtensionRuntime::callIdle(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (!loaded.grants->hasPermission("idle"))
        return reply(failure("The \"idle\" permission is required."));
    if (api == "idle.queryState") {
        auto seconds = interval(argument(arguments, 0), api, "detectionIntervalInSeconds");
        if (!seconds)
            return reply(seconds.error());
        std::weak_ptr<ExtensionRuntime*> alive = m_alive;
        int threshold = *seconds;
        idleMonitor().sample([alive, reply, threshold](IdleMonitor::Sample sample) {
            if (!alive.lock())
                return;
            guarded("an idle state", [&] { reply(json(IdleMonitor::stateName(sample.stateFor(threshold)))); });
        });
        return;
    }
    if (api == "idle.setDetectionInterval") {
        auto seconds = interval(argument(arguments, 0), api, "intervalInSeconds");
        if (!seconds)
            return reply(seconds.error());
        loaded.idleInterval = *seconds;
        return reply(json());
    }
    if (api == "idle.getAutoLockDelay") {
        // As Chrome answers outside ChromeOS: the desktop, not the browser,
        // decides when the screen locks.
        return reply(json(0));
    }
    if (api == "idle.watch") {
        // A page's first listener to onStateChanged came or its last went.
        const json& listening = argument(arguments, 0);
        if (!listening.is_boolean())
            return reply(failure("Error in invocation of idle.watch: 'listening' must be a boolean."));
        if (caller.view) {
            if (listening.get<bool>())
                loaded.idleWatchers.insert(caller.view.get());
            else
                loaded.idleWatchers.erase(caller.view.get());
        }
        updateIdleWatch();
        return reply(json());
    }
    reply(failure("chrome." + api + " is not supported by this browser."));
}

void ExtensionRuntime::updateIdleWatch()
{
    bool anyone = false;
    for (auto& [id, loaded] : m_loaded) {
        if (loaded->idleWatchers.empty())
            continue;
        // A page that went away listens no more.
        auto pages = extensionPages(*loaded);
        std::erase_if(loaded->idleWatchers, [&](WebKitWebView* view) { return std::find(pages.begin(), pages.end(), view) == pages.end(); });
        anyone = anyone || !loaded->idleWatchers.empty();
    }
    if (!anyone) {
        m_idleSampled.disconnect();
        m_idleWatch.reset();
        return;
    }
    if (m_idleWatch)
        return;
    std::weak_ptr<ExtensionRuntime*> alive = m_alive;
    m_idleSampled = idleMonitor().sampled().connect([alive](const IdleMonitor::Sample& sample) {
        auto runtime = alive.lock();
        if (!runtime)
            return;
        guarded("an idle sample", [&] { (*runtime)->idleSampled(sample.idleSeconds, sample.locked); });
    });
    m_idleWatch = idleMonitor().watch();
}

void ExtensionRuntime::idleSampled(double idleSeconds, bool locked)
{
    IdleMonitor::Sample sample { idleSeconds, locked };
    for (auto& [id, loaded] : m_loaded) {
        if (loaded->idleWatchers.empty())
            continue;
        std::string state = IdleMonitor::stateName(sample.stateFor(loaded->idleInterval));
        if (state == loaded->idleState)
            continue;
        loaded->idleState = state;
        dispatchToPages(*loaded, "idle.onStateChanged", json::array({ state }));
    }
    updateIdleWatch();
}

}
