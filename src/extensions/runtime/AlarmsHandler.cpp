/*
 * Keeps the alarms of extensions in memory, by extension host and then by name, and fires
 * alarms.onAlarm from main-queue timers. create checks the request, stores the alarm and calls
 * schedule, whose timer looks the alarm up again when due, then either moves it on by its period
 * and schedules it anew or erases it. Whatever removes or replaces an alarm cancels its timer
 * first. Times are wall-clock milliseconds, periods and delays minutes, timer delays seconds.
 */
#include "extensions/runtime/AlarmsHandler.h"
#include "extensions/runtime/HandlerTerms.h"


#include <glib.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

using namespace handlerTerms;

// An extension from the store waits at least 30 s between firings, as in
// Chrome; one loaded from a folder (being written) may ask for less.
constexpr double minimumStoreMinutes = 0.5;
// Counted for one extension, not over all of them.
constexpr size_t maximumAlarms = 500;
// About 24 days: GLib's timers take no more.
constexpr double maximumDelaySeconds = 2.0e6;

// GLib gives microseconds since the epoch; a thousandth of that is the unit of scheduledTime.
double nowMilliseconds()
{
    return static_cast<double>(g_get_real_time()) / 1000.0;
}

}

// The timers' callbacks hold this handler's address, so they are cancelled before it goes.
AlarmsHandler::~AlarmsHandler()
{
    for (auto& [host, alarms] : m_alarms)
        cancel(alarms);
}

std::vector<NamespaceHandler::Row> AlarmsHandler::functions()
{
    return {
        row("alarms.create", this, &AlarmsHandler::create),
        row("alarms.get", this, &AlarmsHandler::get),
        row("alarms.getAll", this, &AlarmsHandler::getAll),
        row("alarms.clear", this, &AlarmsHandler::clear),
        row("alarms.clearAll", this, &AlarmsHandler::clearAll),
    };
}

std::optional<Error> AlarmsHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("alarms"))
        return failure("The \"alarms\" permission is required.");
    return std::nullopt;
}

// Alarms do not outlast the loaded extension: nothing here writes them down.
void AlarmsHandler::extensionUnloaded(Loaded& loaded)
{
    auto found = m_alarms.find(loaded.host);
    if (found == m_alarms.end())
        return;
    cancel(found->second);
    m_alarms.erase(found);
}

// periodInMinutes is left out for an alarm that fires once.
json AlarmsHandler::alarmJSON(const std::string& name, const Alarm& alarm)
{
    json object = { { "name", name }, { "scheduledTime", alarm.scheduledTime } };
    if (alarm.periodInMinutes)
        object["periodInMinutes"] = *alarm.periodInMinutes;
    return object;
}

// A null name becomes "", which is a name like any other. The limit is in bytes, so accented
// letters count for more than one.
Expected<std::string> AlarmsHandler::alarmName(const ExtensionCall& call)
{
    const json& nameValue = call.argument(0);
    if (!nameValue.is_null() && !nameValue.is_string())
        return failure("Error in invocation of " + call.api + ": 'name' must be a string.");
    std::string name = nameValue.is_string() ? nameValue.get<std::string>() : std::string();
    if (name.size() > 1024)
        return failure("Error in invocation of " + call.api + ": 'name' is too long.");
    return name;
}

// The alarm must already be in the map; an unknown name is ignored.
void AlarmsHandler::schedule(const std::string& host, const std::string& name)
{
    auto& alarms = m_alarms[host];
    auto found = alarms.find(name);
    if (found == alarms.end())
        return;
    // An alarm 90000 ms ahead waits 90 s; one whose time has passed waits 0 and fires from the
    // main loop, not from within this call.
    double delay = std::clamp((found->second.scheduledTime - nowMilliseconds()) / 1000.0, 0.0, maximumDelaySeconds);
    std::weak_ptr<char> alive = this->alive();
    // The callback holds copies of the host and name, not references to the alarm: by the time it
    // runs, the handler or the extension may be gone or the alarm cleared, so all three are looked
    // up again.
    found->second.timer = MainQueue::postAfter(delay, [this, alive, host, name] {
        if (alive.expired())
            return;
        Loaded* loaded = core().findByHost(host);
        if (!loaded)
            return;
        guarded("an alarm", [&] {
            auto& alarms = m_alarms[host];
            auto alarm = alarms.find(name);
            if (alarm == alarms.end())
                return;
            // Taken before the alarm is moved on or erased, so the event carries the time that was
            // due and not the next one.
            json fired = alarmJSON(name, alarm->second);
            if (alarm->second.periodInMinutes) {
                // Counting from the later of the two times skips missed firings instead of making
                // up for them. With a period of 1 minute, an alarm due at 60000 but run at 600000
                // fires once and is next due at 660000.
                alarm->second.scheduledTime = std::max(alarm->second.scheduledTime, nowMilliseconds()) + *alarm->second.periodInMinutes * 60000.0;
                schedule(host, name);
            } else {
                alarms.erase(alarm);
            }
            core().dispatchToPages(*loaded, "alarms.onAlarm", json::array({ fired }));
        });
    });
}

// Empties the extension's alarms but leaves its entry in m_alarms; extensionUnloaded erases that
// itself.
void AlarmsHandler::cancel(Alarms& alarms)
{
    for (auto& [name, alarm] : alarms)
        alarm.timer.cancel();
    alarms.clear();
}

void AlarmsHandler::create(const ExtensionCall& call, Reply reply)
{
    auto name = alarmName(call);
    if (!name)
        return reply(name.error());
    Loaded& loaded = call.extension;
    Alarms& alarms = m_alarms[loaded.host];
    const json& info = call.argument(1);
    if (!info.is_null() && !info.is_object())
        return reply(failure("Error in invocation of alarms.create: the alarm information must be an object."));
    std::optional<double> when, delay, period;
    for (auto [key, field] : { std::pair<const char*, std::optional<double>*> { "when", &when }, { "delayInMinutes", &delay }, { "periodInMinutes", &period } }) {
        const json& value = member(info, key);
        // A null field counts as missing.
        if (value.is_null())
            continue;
        // The type is tested first, because get<double> throws on a string or an object.
        if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0)
            return reply(failure("Error in invocation of alarms.create: '" + std::string(key) + "' must be a non-negative number."));
        *field = value.get<double>();
    }
    // when may still go with periodInMinutes: it sets the first firing, the period the later ones.
    if (when && delay)
        return reply(failure("Cannot set both when and delayInMinutes."));
    if (!when && !delay && !period)
        return reply(failure("Must set at least one of when, delayInMinutes, or periodInMinutes."));
    // rfind from position 0 tests the prefix: "local-abc" is not from the store and keeps the
    // delays it asked for.
    bool fromStore = loaded.record.id.rfind("local-", 0) != 0;
    if (fromStore) {
        // A delay of 0.1 minute becomes 0.5, that is 30 s.
        if (delay)
            delay = std::max(*delay, minimumStoreMinutes);
        if (period)
            period = std::max(*period, minimumStoreMinutes);
    }
    // The limit holds for new names; with 500 alarms, an existing one can still be replaced.
    if (!alarms.count(*name) && alarms.size() >= maximumAlarms)
        return reply(failure("Too many alarms."));
    Alarm alarm;
    double now = nowMilliseconds();
    // Reading *period is sound because the checks above left at least one of the three set. With a
    // period of 5 alone, the first firing comes 300000 ms from now.
    alarm.scheduledTime = when ? *when : now + (delay ? *delay : *period) * 60000.0;
    alarm.periodInMinutes = period;
    // The callback finds its alarm by name, so an old timer left running would fire the new alarm
    // at the old time.
    if (auto old = alarms.find(*name); old != alarms.end())
        old->second.timer.cancel();
    alarms[*name] = std::move(alarm);
    // After the alarm is stored, as schedule looks it up in the map.
    schedule(loaded.host, *name);
    reply(json());
}

void AlarmsHandler::get(const ExtensionCall& call, Reply reply)
{
    auto name = alarmName(call);
    if (!name)
        return reply(name.error());
    const Alarms& alarms = m_alarms[call.extension.host];
    auto found = alarms.find(*name);
    // An unknown name gives null, not an error.
    reply(found == alarms.end() ? json() : alarmJSON(*name, found->second));
}

void AlarmsHandler::getAll(const ExtensionCall& call, Reply reply)
{
    // The name is not used, but a first argument of the wrong type is still refused; clearAll does
    // the same.
    auto name = alarmName(call);
    if (!name)
        return reply(name.error());
    json list = json::array();
    for (const auto& [key, alarm] : m_alarms[call.extension.host])
        list.push_back(alarmJSON(key, alarm));
    reply(list);
}

void AlarmsHandler::clear(const ExtensionCall& call, Reply reply)
{
    auto name = alarmName(call);
    if (!name)
        return reply(name.error());
    Alarms& alarms = m_alarms[call.extension.host];
    auto found = alarms.find(*name);
    if (found == alarms.end())
        return reply(json(false));
    found->second.timer.cancel();
    alarms.erase(found);
    reply(json(true));
}

void AlarmsHandler::clearAll(const ExtensionCall& call, Reply reply)
{
    auto name = alarmName(call);
    if (!name)
        return reply(name.error());
    Alarms& alarms = m_alarms[call.extension.host];
    // Read before cancel empties the map: the reply says whether there was anything to clear.
    bool any = !alarms.empty();
    cancel(alarms);
    reply(json(any));
}

}
