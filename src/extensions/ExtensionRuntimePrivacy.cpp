// chrome.privacy (and the controllers chrome.fontSettings shares, see
// ExtensionRuntimeFonts.cpp): the settings an extension may read and, where the browser
// has a true counterpart, change while it is loaded: third-party cookies,
// the profile's cookie acceptance (never a private session's). They are
// ChromeSetting objects (ExtensionRuntimeSettings.cpp): the extension
// installed last among those that set a value controls it; the person's own
// choice comes back when none has, and is never written into the stored
// preferences. The other settings answer their fixed value as
// not controllable: WebKitGTK 2.50's DNS prefetching and hyperlink auditing
// settings no longer do anything (it follows a page's own dns-prefetch
// links and always sends a link's pings), and the browser has no
// counterpart of the others.
#include "extensions/ExtensionRuntime.h"

#include "extensions/ExtensionRuntimeParts.h"

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::failure;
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

const PrivacySetting* findPrivacySetting(const std::string& name)
{
    for (const auto& setting : privacySettings()) {
        if (name == setting.name)
            return &setting;
    }
    return nullptr;
}

}

std::optional<ExtensionRuntime::ChromeSetting> ExtensionRuntime::privacySetting(const std::string& key) const
{
    const std::string prefix = "privacy.";
    const PrivacySetting* known = key.rfind(prefix, 0) == 0 ? findPrivacySetting(key.substr(prefix.size())) : nullptr;
    if (!known)
        return std::nullopt;
    ChromeSetting setting;
    setting.key = key;
    setting.name = known->name;
    setting.permission = "privacy";
    setting.event = "privacy.onChange." + setting.name;
    bool cookies = known->counterpart == Counterpart::thirdPartyCookies;
    setting.personValue = !cookies ? known->fixed
        : json(m_dependencies.thirdPartyCookiesAllowed ? m_dependencies.thirdPartyCookiesAllowed() : false);
    setting.controllable = cookies && m_dependencies.overrideThirdPartyCookies;
    setting.check = [expected = setting.personValue](const json& value, const std::string& api) -> Expected<json> {
        if (expected.is_boolean() && !value.is_boolean())
            return wrongType(api, "value", "a boolean");
        if (expected.is_string() && !value.is_string())
            return wrongType(api, "value", "a string");
        return value;
    };
    if (setting.controllable) {
        // Over the person's choice, never written into the stored preference.
        setting.apply = [put = m_dependencies.overrideThirdPartyCookies](const json* value) {
            put(value ? std::optional<bool>(value->is_boolean() && value->get<bool>()) : std::nullopt);
        };
    }
    return setting;
}

void ExtensionRuntime::callPrivacy(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (!loaded.grants->hasPermission("privacy"))
        return reply(failure("The \"privacy\" permission is required."));
    const json& nameValue = argument(arguments, 0);
    auto setting = nameValue.is_string() ? privacySetting("privacy." + nameValue.get<std::string>()) : std::nullopt;
    if (!setting)
        return reply(failure("Unknown privacy setting."));
    std::string function = api.substr(api.find('.') + 1);
    callChromeSetting(loaded, *setting, function, argument(arguments, 1), std::move(reply));
}

}
