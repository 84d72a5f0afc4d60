/*
 * The values extensions set are kept by host and key, but which one is in force is not stored:
 * controller() works it out whenever it is asked. A change takes the same steps each time: views()
 * records what extensions would be told, the values are altered, then changed() applies the result
 * and sends the event where the view differs. What a setting is comes from the lookup registered
 * for its prefix, so a key can be resolved only while its kind is registered.
 */
#include "extensions/runtime/ChromeSettings.h"

#include "extensions/runtime/HandlerTerms.h"

#include <algorithm>
#include <set>
#include <vector>

namespace vantrel {

using namespace handlerTerms;

void ChromeSettings::addKind(const std::string& prefix, Lookup lookup)
{
    // Adding a prefix again replaces its earlier lookup.
    m_kinds[prefix] = std::move(lookup);
}

void ChromeSettings::removeKind(const std::string& prefix)
{
    // A set, because several extensions may have set the same key and it needs to be put back only
    // once.
    std::set<std::string> keys;
    for (const auto& [host, values] : m_values) {
        for (const auto& [key, value] : values) {
            if (key.rfind(prefix, 0) == 0)
                keys.insert(key);
        }
    }
    // This must come before the kind is erased, since setting() needs its lookup to find what to
    // apply. The stored values stay where they are, and no event is sent.
    for (const auto& key : keys) {
        auto found = setting(key);
        if (found && found->apply)
            found->apply(nullptr);
    }
    m_kinds.erase(prefix);
}

std::optional<ChromeSetting> ChromeSettings::setting(const std::string& key) const
{
    for (const auto& [prefix, lookup] : m_kinds) {
        // The first prefix that fits decides, even if its lookup finds nothing, so one kind's
        // prefix should not begin with another's.
        if (key.rfind(prefix, 0) == 0)
            return lookup(key);
    }
    return std::nullopt;
}

ChromeSettings::Loaded* ChromeSettings::controller(const std::string& key) const
{
    const auto& installed = m_core.extensions().items.get();
    // Ranks an extension by its position in the installed list, then by its load serial: (2, 1)
    // comes after (1, 9) and wins. One that is not in the list gets the list's size as its
    // position, which puts it after those that are.
    auto place = [&installed](const Loaded& loaded) {
        auto found = std::find_if(installed.begin(), installed.end(), [&](const InstalledExtension& item) { return item.id == loaded.record.id; });
        return std::make_pair(static_cast<size_t>(found - installed.begin()), loaded.loadSerial);
    };
    Loaded* controller = nullptr;
    for (const auto& [host, values] : m_values) {
        if (!values.count(key))
            continue;
        // Values whose extension is not loaded now are passed over and cannot take control.
        Loaded* loaded = m_core.findByHost(host);
        if (!loaded)
            continue;
        if (!controller || place(*controller) < place(*loaded))
            controller = loaded;
    }
    return controller;
}

json ChromeSettings::effective(const ChromeSetting& setting) const
{
    // Both at() calls find their entry, because controller() only returns an extension that has a
    // value for this key.
    if (Loaded* controller = this->controller(setting.key))
        return m_values.at(controller->host).at(setting.key);
    return setting.personValue;
}

json ChromeSettings::details(const Loaded& loaded, const ChromeSetting& setting) const
{
    std::string level = "not_controllable";
    if (setting.controllable) {
        Loaded* controller = this->controller(setting.key);
        // The controller is compared by address, so `loaded` must be the core's own object and not
        // a copy of it.
        level = !controller ? "controllable_by_this_extension"
            : controller == &loaded ? "controlled_by_this_extension"
                                    : "controlled_by_other_extensions";
    }
    json details = { { "value", effective(setting) }, { "levelOfControl", level } };
    return setting.shape ? setting.shape(std::move(details)) : details;
}

std::map<std::string, json> ChromeSettings::views(const ChromeSetting& setting) const
{
    std::map<std::string, json> views;
    for (Loaded* loaded : m_core.holdersOf(setting.permission))
        views[loaded->host] = details(*loaded, setting);
    return views;
}

// Puts the setting's value in force and tells each extension that may read
// it what changed for it (the value, or who controls it).
void ChromeSettings::changed(const ChromeSetting& setting, const std::map<std::string, json>& before)
{
    // Worked out afresh, so the caller must have altered the values already, and must have taken
    // `before` ahead of that.
    Loaded* controller = this->controller(setting.key);
    // Null tells the setting to go back to the person's value. Otherwise the pointer leads into
    // the stored values, which a later set or clear can change.
    if (setting.apply)
        setting.apply(controller ? &m_values.at(controller->host).at(setting.key) : nullptr);
    for (const auto& [host, details] : views(setting)) {
        // If an extension installed earlier sets a value while a later one is in control, neither
        // the value in force nor any level changes, so no event is sent. An extension that is not
        // in `before` is told.
        auto earlier = before.find(host);
        if (earlier != before.end() && earlier->second == details)
            continue;
        if (Loaded* loaded = m_core.findByHost(host))
            m_core.dispatchToPages(*loaded, setting.event, json::array({ details }));
    }
}

bool ChromeSettings::hasValue(const Loaded& loaded, const std::string& key) const
{
    auto values = m_values.find(loaded.host);
    return values != m_values.end() && values->second.count(key);
}

void ChromeSettings::setValue(Loaded& loaded, const ChromeSetting& setting, json value, Reply reply)
{
    // Taken before the write; afterwards it would already show the new state, and changed() would
    // find nothing to tell.
    auto before = views(setting);
    m_values[loaded.host][setting.key] = std::move(value);
    reply(json());
    changed(setting, before);
}

void ChromeSettings::clearValue(Loaded& loaded, const ChromeSetting& setting, Reply reply)
{
    auto values = m_values.find(loaded.host);
    // Clearing a value that was never set succeeds without applying anything or sending an event.
    if (values == m_values.end() || !values->second.count(setting.key))
        return reply(json());
    auto before = views(setting);
    values->second.erase(setting.key);
    // A host keeps no empty map once its last value is cleared.
    if (values->second.empty())
        m_values.erase(values);
    reply(json());
    changed(setting, before);
}

void ChromeSettings::release(Loaded& loaded)
{
    auto values = m_values.find(loaded.host);
    if (values == m_values.end())
        return;
    // The keys are copied first, because the loop below erases from the map they come from.
    std::vector<std::string> keys;
    for (const auto& [key, value] : values->second)
        keys.push_back(key);
    for (const auto& key : keys) {
        auto found = setting(key);
        // The kind of this key is no longer registered, so there is nothing to apply and nobody to
        // tell; the value is simply dropped.
        if (!found) {
            m_values[loaded.host].erase(key);
            continue;
        }
        // Each key goes through the full cycle on its own, so the next extension in rank, or the
        // person's value, takes over setting by setting.
        auto before = views(*found);
        m_values[loaded.host].erase(key);
        changed(*found, before);
    }
    m_values.erase(loaded.host);
}

void ChromeSettings::call(Loaded& loaded, const ChromeSetting& setting, const std::string& function, const json& details, Reply reply)
{
    std::string shown = "types.ChromeSetting." + function;
    if (!details.is_object())
        return reply(wrongType(shown, "details", "an object"));
    // The result has two layers: an error for a scope that could not be read, and an empty
    // optional for one left out, which is treated as a regular scope.
    auto scope = stringField(details, "scope", shown);
    if (!scope)
        return reply(scope.error());
    if (*scope && **scope != "regular" && **scope != "regular_only" && **scope != "incognito_persistent" && **scope != "incognito_session_only")
        return reply(wrongType(shown, "scope", "\"regular\", \"regular_only\", \"incognito_persistent\" or \"incognito_session_only\""));
    bool incognito = *scope && (**scope == "incognito_persistent" || **scope == "incognito_session_only");

    if (function == "get") {
        const json& wanted = member(details, "incognito");
        if (!wanted.is_null() && !wanted.is_boolean())
            return reply(wrongType(shown, "incognito", "a boolean"));
        if (wanted.is_boolean() && wanted.get<bool>())
            return reply(failure("You do not have permission to access incognito preferences."));
        return reply(this->details(loaded, setting));
    }
    // An extension is never allowed into private windows here.
    if (incognito)
        return reply(failure("You do not have permission to access incognito preferences."));
    if (function == "set") {
        if (!details.contains("value"))
            return reply(failure("Error in invocation of " + shown + ": 'value' is required."));
        // The value is checked before the setting's own limits, so a malformed one is reported as
        // such even where the setting cannot be changed. What gets stored is the form that check
        // gives back, not always what was sent.
        auto value = setting.check ? setting.check(details["value"], shown) : Expected<json>(details["value"]);
        if (!value)
            return reply(value.error());
        if (!setting.controllable)
            return reply(failure("The setting " + setting.name + " cannot be changed in this browser."));
        return setValue(loaded, setting, std::move(*value), std::move(reply));
    }
    if (function == "clear")
        return clearValue(loaded, setting, std::move(reply));
    reply(failure("types.ChromeSetting." + function + " is not supported by this browser."));
}

}
