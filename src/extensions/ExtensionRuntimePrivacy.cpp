// chrome.privacy (and the controllers chrome.fontSettings shares, see
// ExtensionRuntimeFonts.cpp): the settings an extension may read and, where the browser
// has a true counterpart, change while it is loaded: third-party cookies,
// the profile's cookie acceptance (never a private session's). The last
// extension to set a value controls it; the person's own choice comes back
// when that extension clears it or is unloaded, and is never written into
// the stored preferences. The other settings answer their fixed value as
// not controllable: WebKitGTK 2.50's DNS prefetching and hyperlink auditing
// settings no longer do anything (it follows a page's own dns-prefetch
// links and always sends a link's pings), and the browser has no
// counterpart of the others.
#include "extensions/ExtensionRuntime.h"

#include "extensions/ExtensionRuntimeParts.h"

#include <algorithm>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::failure;
using extensionCall::member;
using extensionCall::stringField;
using extensionCall::wrongType;

enum class Counterpart { none, thirdPartyCookies };

struct PrivacySetting {
    const char* name;
    Counterpart counterpart;
    // The value of a setting the browser does not let change.
    json fixed;
};

const std::vector<PrivacySetting>& privacySettings()
{
    static const std::vector<PrivacySetting> list {
        { "network.networkPredictionEnabled", Counterpart::none, false },
        { "network.webRTCIPHandlingPolicy", Counterpart::none, "default" },
        { "services.alternateErrorPagesEnabled", Counterpart::none, false },
        { "services.autofillEnabled", Counterpart::none, false },
        { "services.autofillAddressEnabled", Counterpart::none, false },
        { "services.autofillCreditCardEnabled", Counterpart::none, false },
        { "services.passwordSavingEnabled", Counterpart::none, true },
        { "services.safeBrowsingEnabled", Counterpart::none, false },
        { "services.safeBrowsingExtendedReportingEnabled", Counterpart::none, false },
        { "services.searchSuggestEnabled", Counterpart::none, false },
        { "services.spellingServiceEnabled", Counterpart::none, false },
        { "services.translationServiceEnabled", Counterpart::none, false },
        { "websites.thirdPartyCookiesAllowed", Counterpart::thirdPartyCookies, json() },
        { "websites.hyperlinkAuditingEnabled", Counterpart::none, true },
        { "websites.referrersEnabled", Counterpart::none, true },
        { "websites.doNotTrackEnabled", Counterpart::none, false },
        { "websites.topicsEnabled", Counterpart::none, false },
        { "websites.fledgeEnabled", Counterpart::none, false },
        { "websites.adMeasurementEnabled", Counterpart::none, false },
        { "websites.relatedWebsiteSetsEnabled", Counterpart::none, false },
    };
    return list;
}

const PrivacySetting* privacySetting(const std::string& name)
{
    for (const auto& setting : privacySettings()) {
        if (name == setting.name)
            return &setting;
    }
    return nullptr;
}

}

json ExtensionRuntime::personPrivacyValue(const std::string& name) const
{
    if (isFontSetting(name))
        return personFontValue(name);
    const PrivacySetting* setting = privacySetting(name);
    if (!setting)
        return json();
    if (setting->counterpart == Counterpart::thirdPartyCookies)
        return m_dependencies.thirdPartyCookiesAllowed ? m_dependencies.thirdPartyCookiesAllowed() : false;
    return setting->fixed;
}

ExtensionRuntime::Loaded* ExtensionRuntime::privacyController(const std::string& name) const
{
    auto found = m_privacyControllers.find(name);
    if (found == m_privacyControllers.end() || found->second.empty())
        return nullptr;
    return findByHost(found->second.back());
}

json ExtensionRuntime::effectivePrivacyValue(const std::string& name) const
{
    if (Loaded* controller = privacyController(name)) {
        auto value = controller->privacy.find(name);
        if (value != controller->privacy.end())
            return value->second;
    }
    return personPrivacyValue(name);
}

void ExtensionRuntime::applyPrivacy(const std::string& name)
{
    if (isFontSetting(name))
        return applyFontSetting(name);
    const PrivacySetting* setting = privacySetting(name);
    if (!setting || setting->counterpart != Counterpart::thirdPartyCookies || !m_dependencies.overrideThirdPartyCookies)
        return;
    json value = effectivePrivacyValue(name);
    m_dependencies.overrideThirdPartyCookies(privacyController(name) ? std::optional<bool>(value.is_boolean() && value.get<bool>()) : std::nullopt);
}

json ExtensionRuntime::privacyDetails(const Loaded& loaded, const std::string& name) const
{
    const PrivacySetting* setting = privacySetting(name);
    std::string level = "not_controllable";
    bool controllable = isFontSetting(name)
        || (setting && setting->counterpart != Counterpart::none
            && (setting->counterpart != Counterpart::thirdPartyCookies || m_dependencies.overrideThirdPartyCookies));
    if (controllable) {
        Loaded* controller = privacyController(name);
        level = !controller ? "controllable_by_this_extension"
            : controller == &loaded ? "controlled_by_this_extension"
                                    : "controlled_by_other_extensions";
    }
    return { { "value", effectivePrivacyValue(name) }, { "levelOfControl", level } };
}

// Tells every extension that may read privacy settings of a changed value.
void ExtensionRuntime::privacyChanged(const std::string& name, const json& before)
{
    applyPrivacy(name);
    if (isFontSetting(name))
        return fontChanged(name, before);
    json after = effectivePrivacyValue(name);
    for (auto& [id, loaded] : m_loaded) {
        if (!loaded->grants->hasPermission("privacy"))
            continue;
        json details = privacyDetails(*loaded, name);
        if (after != before || details["levelOfControl"] != "controllable_by_this_extension")
            dispatchToPages(*loaded, "privacy.onChange." + name, json::array({ details }));
    }
}

void ExtensionRuntime::releasePrivacy(Loaded& loaded)
{
    std::vector<std::pair<std::string, json>> changed;
    for (auto& [name, hosts] : m_privacyControllers) {
        if (std::find(hosts.begin(), hosts.end(), loaded.host) == hosts.end())
            continue;
        changed.push_back({ name, effectivePrivacyValue(name) });
    }
    for (auto& [name, before] : changed) {
        auto& hosts = m_privacyControllers[name];
        hosts.erase(std::remove(hosts.begin(), hosts.end(), loaded.host), hosts.end());
        loaded.privacy.erase(name);
        privacyChanged(name, before);
    }
}

void ExtensionRuntime::callPrivacy(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (!loaded.grants->hasPermission("privacy"))
        return reply(failure("The \"privacy\" permission is required."));
    const json& nameValue = argument(arguments, 0);
    const PrivacySetting* setting = nameValue.is_string() ? privacySetting(nameValue.get<std::string>()) : nullptr;
    if (!setting)
        return reply(failure("Unknown privacy setting."));
    std::string name = setting->name;
    std::string function = api.substr(api.find('.') + 1);
    std::string shown = "types.ChromeSetting." + function;
    const json& details = argument(arguments, 1);
    if (!details.is_object())
        return reply(wrongType(shown, "details", "an object"));
    auto scope = stringField(details, "scope", shown);
    if (!scope)
        return reply(scope.error());
    if (*scope && **scope != "regular" && **scope != "regular_only" && **scope != "incognito_persistent" && **scope != "incognito_session_only")
        return reply(wrongType(shown, "scope", "\"regular\", \"regular_only\", \"incognito_persistent\" or \"incognito_session_only\""));
    bool incognito = *scope && (**scope == "incognito_persistent" || **scope == "incognito_session_only");

    if (api == "privacy.get") {
        const json& wanted = member(details, "incognito");
        if (!wanted.is_null() && !wanted.is_boolean())
            return reply(wrongType(shown, "incognito", "a boolean"));
        if (wanted.is_boolean() && wanted.get<bool>())
            return reply(failure("You do not have permission to access incognito preferences."));
        return reply(privacyDetails(loaded, name));
    }
    if (incognito)
        return reply(failure("You do not have permission to access incognito preferences."));
    if (api == "privacy.set") {
        if (!details.contains("value"))
            return reply(failure("Error in invocation of " + shown + ": 'value' is required."));
        const json& value = details["value"];
        json expected = personPrivacyValue(name);
        if (expected.is_boolean() && !value.is_boolean())
            return reply(wrongType(shown, "value", "a boolean"));
        if (expected.is_string() && !value.is_string())
            return reply(wrongType(shown, "value", "a string"));
        if (setting->counterpart == Counterpart::none
            || (setting->counterpart == Counterpart::thirdPartyCookies && !m_dependencies.overrideThirdPartyCookies))
            return reply(failure("The setting " + name + " cannot be changed in this browser."));
        json before = effectivePrivacyValue(name);
        loaded.privacy[name] = value;
        auto& hosts = m_privacyControllers[name];
        hosts.erase(std::remove(hosts.begin(), hosts.end(), loaded.host), hosts.end());
        hosts.push_back(loaded.host);
        reply(json());
        privacyChanged(name, before);
        return;
    }
    if (api == "privacy.clear") {
        auto& hosts = m_privacyControllers[name];
        if (std::find(hosts.begin(), hosts.end(), loaded.host) == hosts.end())
            return reply(json());
        json before = effectivePrivacyValue(name);
        hosts.erase(std::remove(hosts.begin(), hosts.end(), loaded.host), hosts.end());
        loaded.privacy.erase(name);
        reply(json());
        privacyChanged(name, before);
        return;
    }
    reply(failure("chrome." + api + " is not supported by this browser."));
}

}
