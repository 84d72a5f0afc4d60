// chrome.alarms: named timers of an extension, once or repeating, on the
// main loop's monotonic clock; each firing reaches the extension's pages as
// alarms.onAlarm. They last while the extension is loaded.
#include "extensions/ExtensionRuntime.h"

#include "extensions/ExtensionRuntimeParts.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::failure;
using extensionCall::member;

// An extension from the store waits at least 30 s between firings, as in
// Chrome; one loaded from a folder (being written) may ask for less.
constexpr double minimumStoreMinutes = 0.5;
// Counts alarms by name for each extension; creating one under a name already held replaces it, so
// that still works at the limit.
constexpr size_t maximumAlarms = 500;
// About 24 days: GLib's timers take no more.
constexpr double maximumDelaySeconds = 2.0e6;

// Wall-clock milliseconds since the Unix epoch (g_get_real_time gives microseconds), the unit
// every scheduledTime is kept in.
double nowMilliseconds()
{
    return static_cast<double>(g_get_real_time()) / 1000.0;
}

// The form in which alarms.get, getAll and onAlarm hand out an alarm; a one-time alarm has no
// periodInMinutes key at all, rather than a null one.
json alarmJSON(const std::string& name, const ExtensionAlarm& alarm)
{
    json object = { { "name", name }, { "scheduledTime", alarm.scheduledTime } };
    if (alarm.periodInMinutes)
        object["periodInMinutes"] = *alarm.periodInMinutes;
    return object;
}

}

// Arms the timer of an alarm already stored under the name. The callback keeps only the host and
// the name and looks both up again when it fires, since the extension may be unloaded or the alarm
// cleared by then.
void ExtensionRuntime::scheduleAlarm(Loaded& loaded, const std::string& name)
{
    auto found = loaded.alarms.find(name);
    if (found == loaded.alarms.end())
        return;
    // A time already past gives a delay of 0, so the alarm fires at once; one 90000 ms ahead gives
    // 90 s.
    double delay = std::clamp((found->second.scheduledTime - nowMilliseconds()) / 1000.0, 0.0, maximumDelaySeconds);
    std::weak_ptr<ExtensionRuntime*> alive = m_alive;
    std::string host = loaded.host;
    found->second.timer = MainQueue::postAfter(delay, [alive, host, name] {
        auto runtime = alive.lock();
        Loaded* loaded = runtime ? (*runtime)->findByHost(host) : nullptr;
        if (!loaded)
            return;
        guarded("an alarm", [&] {
            auto alarm = loaded->alarms.find(name);
            if (alarm == loaded->alarms.end())
                return;
            // Taken before the alarm is moved on or erased, so listeners get the time this firing
            // was due, not the next one.
            json fired = alarmJSON(name, alarm->second);
            if (alarm->second.periodInMinutes) {
                // Counts from the later of the due time and now, so periods missed meanwhile are
                // not made up: due at 60000 with a period of 1 minute but fired at 200000, the
                // next is due at 260000.
                alarm->second.scheduledTime = std::max(alarm->second.scheduledTime, nowMilliseconds()) + *alarm->second.periodInMinutes * 60000.0;
                (*runtime)->scheduleAlarm(*loaded, name);
            } else {
                loaded->alarms.erase(alarm);
            }
            (*runtime)->dispatchToPages(*loaded, "alarms.onAlarm", json::array({ fired }));
        });
    });
}

void ExtensionRuntime::cancelAlarms(Loaded& loaded)
{
    for (auto& [name, alarm] : loaded.alarms)
        alarm.timer.cancel();
    loaded.alarms.clear();
}

void ExtensionRuntime::callAlarms(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (!loaded.grants->hasPermission("alarms"))
        return reply(failure("The \"alarms\" permission is required."));
    const json& nameValue = argument(arguments, 0);
    if (!nameValue.is_null() && !nameValue.is_string())
        return reply(failure("Error in invocation of " + api + ": 'name' must be a string."));
    // A null name becomes the empty string, a key like any other: a second unnamed alarm replaces
    // the first.
    std::string name = nameValue.is_string() ? nameValue.get<std::string>() : std::string();
    if (name.size() > 1024)
        return reply(failure("Error in invocation of " + api + ": 'name' is too long."));

    if (api == "alarms.create") {
        const json& info = argument(arguments, 1);
        if (!info.is_null() && !info.is_object())
            return reply(failure("Error in invocation of alarms.create: the alarm information must be an object."));
        std::optional<double> when, delay, period;
        // Absent or null keys leave their optional unset, while 0 counts as given; the checks
        // below rely on that difference.
        for (auto [key, field] : { std::pair<const char*, std::optional<double>*> { "when", &when }, { "delayInMinutes", &delay }, { "periodInMinutes", &period } }) {
            const json& value = member(info, key);
            if (value.is_null())
                continue;
            if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0)
                return reply(failure("Error in invocation of alarms.create: '" + std::string(key) + "' must be a non-negative number."));
            *field = value.get<double>();
        }
        if (when && delay)
            return reply(failure("Cannot set both when and delayInMinutes."));
        if (!when && !delay && !period)
            return reply(failure("Must set at least one of when, delayInMinutes, or periodInMinutes."));
        // Only an id that begins with "local-" escapes the minimum; for the others a delay of 0.1
        // becomes 0.5 minutes.
        bool fromStore = loaded.record.id.rfind("local-", 0) != 0;
        if (fromStore) {
            if (delay)
                delay = std::max(*delay, minimumStoreMinutes);
            if (period)
                period = std::max(*period, minimumStoreMinutes);
        }
        if (!loaded.alarms.count(name) && loaded.alarms.size() >= maximumAlarms)
            return reply(failure("Too many alarms."));
        ExtensionAlarm alarm;
        double now = nowMilliseconds();
        // Without when or delayInMinutes the first firing comes after one period, which the check
        // above ensures is set. A delay of 2 with a period of 5 fires after 120000 ms, then every
        // 5 minutes.
        alarm.scheduledTime = when ? *when : now + (delay ? *delay : *period) * 60000.0;
        alarm.periodInMinutes = period;
        // The timer finds its alarm by name, so the old one left running would fire the new alarm
        // at the old time.
        if (auto old = loaded.alarms.find(name); old != loaded.alarms.end())
            old->second.timer.cancel();
        loaded.alarms[name] = std::move(alarm);
        // Must follow the store into the map, where scheduleAlarm looks the name up.
        scheduleAlarm(loaded, name);
        return reply(json());
    }
    if (api == "alarms.get") {
        auto found = loaded.alarms.find(name);
        return reply(found == loaded.alarms.end() ? json() : alarmJSON(name, found->second));
    }
    if (api == "alarms.getAll") {
        json list = json::array();
        for (const auto& [key, alarm] : loaded.alarms)
            list.push_back(alarmJSON(key, alarm));
        return reply(list);
    }
    if (api == "alarms.clear") {
        auto found = loaded.alarms.find(name);
        if (found == loaded.alarms.end())
            return reply(json(false));
        found->second.timer.cancel();
        loaded.alarms.erase(found);
        return reply(json(true));
    }
    if (api == "alarms.clearAll") {
        // Read before cancelAlarms empties the map, so the answer tells whether there was anything
        // to clear.
        bool any = !loaded.alarms.empty();
        cancelAlarms(loaded);
        return reply(json(any));
    }
    reply(failure("chrome." + api + " is not supported by this browser."));
}

}
