// The ChromeSetting objects shared by chrome.privacy, chrome.proxy and chrome.fontSettings: get,
// set and clear with Chrome's scopes and levels of control. Several
// extensions may set the same setting; the one installed last (the later in
// the store's list, then the one loaded later) controls it, as Chrome orders
// them, whatever the order they set it in. An extension's values go with it
// when it is unloaded, and the person's value comes back when none is left.
// An extension is never allowed at incognito preferences.
#include "extensions/ExtensionRuntime.h"

#include "extensions/ExtensionRuntimeParts.h"

#include <algorithm>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::failure;
using extensionCall::member;
using extensionCall::stringField;
using extensionCall::wrongType;

}

// Picks the builder from the key's form: a "privacy." or "fonts." prefix, or exactly
// "proxy.settings". An empty result tells releaseSettings and restoreSettings that a stored key
// has no setting behind it.
std::optional<ExtensionRuntime::ChromeSetting> ExtensionRuntime::chromeSetting(const std::string& key) const
{
    // rfind with position 0 tries the start of the key alone, so this is a prefix test;
    // "x.privacy.a" does not match.
    if (key.rfind("privacy.", 0) == 0)
        return privacySetting(key);
    if (key == "proxy.settings")
        return proxySetting();
    if (key.rfind("fonts.", 0) == 0)
        return fontSetting(key);
    return std::nullopt;
}

// Works out the controller afresh on each call from the values the loaded extensions hold. Nothing
// remembers it, so adding or erasing a key in an extension's settings is enough to move control.
// Null means no loaded extension holds the key.
ExtensionRuntime::Loaded* ExtensionRuntime::settingController(const std::string& key) const
{
    const auto& installed = extensions().items.get();
    // Pairs compare by list position first, then by load serial. With three installed, positions 0
    // and 2 give the setting to the one at 2 whatever the serials; two extensions missing from the
    // list both get 3, so the higher serial wins.
    auto place = [&installed](const Loaded& loaded) {
        auto found = std::find_if(installed.begin(), installed.end(), [&](const InstalledExtension& item) { return item.id == loaded.record.id; });
        return std::make_pair(static_cast<size_t>(found - installed.begin()), loaded.loadSerial);
    };
    Loaded* controller = nullptr;
    for (const auto& [id, loaded] : m_loaded) {
        if (!loaded->settings.count(key))
            continue;
        if (!controller || place(*controller) < place(*loaded))
            controller = loaded.get();
    }
    return controller;
}

json ExtensionRuntime::effectiveSetting(const ChromeSetting& setting) const
{
    // at() finds the key because settingController picks only among extensions that hold it.
    if (Loaded* controller = settingController(setting.key))
        return controller->settings.at(setting.key);
    return setting.personValue;
}

// Describes the setting as one extension sees it. The value is the one in force, not necessarily
// its own: if A and B both set the key and B controls it, A reads B's value with
// "controlled_by_other_extensions".
json ExtensionRuntime::settingDetails(const Loaded& loaded, const ChromeSetting& setting) const
{
    std::string level = "not_controllable";
    if (setting.controllable) {
        Loaded* controller = settingController(setting.key);
        level = !controller ? "controllable_by_this_extension"
            : controller == &loaded ? "controlled_by_this_extension"
                                    : "controlled_by_other_extensions";
    }
    json details = { { "value", effectiveSetting(setting) }, { "levelOfControl", level } };
    // A setting with its own shape rewrites the whole object, so the comparison in settingChanged
    // works on the shaped form.
    return setting.shape ? setting.shape(std::move(details)) : details;
}

// A snapshot by host of what each permitted extension sees. Callers take one before they touch the
// stored values, and settingChanged compares it with a fresh one.
std::map<std::string, json> ExtensionRuntime::settingViews(const ChromeSetting& setting) const
{
    std::map<std::string, json> views;
    for (const auto& [id, loaded] : m_loaded) {
        if (loaded->grants->hasPermission(setting.permission))
            views[loaded->host] = settingDetails(*loaded, setting);
    }
    return views;
}

// Puts the setting's value in force and tells each extension that may read
// it what changed for it (the value, or who controls it).
void ExtensionRuntime::settingChanged(const ChromeSetting& setting, const std::map<std::string, json>& before)
{
    // The stored values must already be changed here, since the controller is looked up anew. A
    // null pointer to apply means no extension holds the setting any more.
    Loaded* controller = settingController(setting.key);
    if (setting.apply)
        setting.apply(controller ? &controller->settings.at(setting.key) : nullptr);
    for (const auto& [host, details] : settingViews(setting)) {
        auto earlier = before.find(host);
        // If A stores a value while B keeps control, both see the same value and level as before,
        // so neither gets an event.
        if (earlier != before.end() && earlier->second == details)
            continue;
        if (Loaded* loaded = findByHost(host))
            dispatchToPages(*loaded, setting.event, json::array({ details }));
    }
}

// Gives up the keys one at a time, each with its own snapshot, so that the extension next in line
// takes over and the others hear of it.
void ExtensionRuntime::releaseSettings(Loaded& loaded)
{
    // The keys are copied first because erasing inside a loop over the same map would invalidate
    // its iterator.
    std::vector<std::string> keys;
    for (const auto& [key, value] : loaded.settings)
        keys.push_back(key);
    for (const auto& key : keys) {
        auto setting = chromeSetting(key);
        if (!setting) {
            loaded.settings.erase(key);
            continue;
        }
        auto before = settingViews(*setting);
        loaded.settings.erase(key);
        settingChanged(*setting, before);
    }
}

// Puts the person's values back in force without erasing what the extensions hold and without
// sending events. The set makes each key count once, even when several extensions hold it.
void ExtensionRuntime::restoreSettings()
{
    std::set<std::string> keys;
    for (const auto& [id, loaded] : m_loaded) {
        for (const auto& [key, value] : loaded->settings)
            keys.insert(key);
    }
    for (const auto& key : keys) {
        auto setting = chromeSetting(key);
        if (setting && setting->apply)
            setting->apply(nullptr);
    }
}

void ExtensionRuntime::callChromeSetting(Loaded& loaded, const ChromeSetting& setting, const std::string& function, const json& details, Reply reply)
{
    std::string shown = "types.ChromeSetting." + function;
    if (!details.is_object())
        return reply(wrongType(shown, "details", "an object"));
    // The result has three states: an error, a field that was absent, or a string. Hence the
    // double dereference below, which is reached only when a string is there.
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
        return reply(settingDetails(loaded, setting));
    }
    // An extension is never allowed into private windows here.
    if (incognito)
        return reply(failure("You do not have permission to access incognito preferences."));
    if (function == "set") {
        if (!details.contains("value"))
            return reply(failure("Error in invocation of " + shown + ": 'value' is required."));
        // What the check returns is stored, not the raw argument, so a check may change the value.
        // Without a check the value is taken as given.
        auto value = setting.check ? setting.check(details["value"], shown) : Expected<json>(details["value"]);
        if (!value)
            return reply(value.error());
        // Tested after the value, so a malformed value is reported as such even for a setting that
        // cannot be changed.
        if (!setting.controllable)
            return reply(failure("The setting " + setting.name + " cannot be changed in this browser."));
        // The snapshot has to come before the assignment; taken after it, nothing would differ and
        // no extension would be told.
        auto before = settingViews(setting);
        loaded.settings[setting.key] = *value;
        // The caller's answer is given before the change is applied and its event sent.
        reply(json());
        settingChanged(setting, before);
        return;
    }
    if (function == "clear") {
        // Clearing a setting this extension does not hold succeeds and changes nothing, so no
        // event is sent.
        if (!loaded.settings.count(setting.key))
            return reply(json());
        auto before = settingViews(setting);
        loaded.settings.erase(setting.key);
        reply(json());
        settingChanged(setting, before);
        return;
    }
    reply(failure("types.ChromeSetting." + function + " is not supported by this browser."));
}

}
