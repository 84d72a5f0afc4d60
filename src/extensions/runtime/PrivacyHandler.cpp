/*
 * Answers get, set and clear for a fixed table of privacy settings. Script calls and the lookup
 * registered with m_settings both go through setting(), which turns a table entry into a
 * ChromeSetting: its present value, a type check and, for third-party cookies alone, the function
 * that puts an override in force. m_settings then carries out the call, and is told to release an
 * extension's hold when it unloads.
 */
#include "extensions/runtime/PrivacyHandler.h"

#include "extensions/runtime/HandlerTerms.h"

namespace vantrel {

using namespace handlerTerms;

namespace {

constexpr const char* prefix = "privacy.";

enum class Counterpart { none, thirdPartyCookies };

// The name is the part of the key after the prefix. For the cookie entry fixed stays null, since
// its value is asked of the dependencies at each lookup.
struct PrivacySetting {
    const char* name;
    Counterpart counterpart;
    // The value of a setting the browser does not let change.
    json fixed;
};

// Built on first use and kept until the program ends, which is what lets findPrivacySetting hand
// out pointers into it.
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

PrivacyHandler::PrivacyHandler(ExtensionCore& core)
    : NamespaceHandler(core)
    , m_settings(std::make_unique<ChromeSettings>(core))
{
    // The lookup captures this, so the destructor has to take the kind out again while the handler
    // still exists.
    m_settings->addKind(prefix, [this](const std::string& key) { return setting(key); });
}

PrivacyHandler::~PrivacyHandler()
{
    // The person's cookie choice comes back with the runtime's end.
    m_settings->removeKind(prefix);
}

std::vector<NamespaceHandler::Row> PrivacyHandler::functions()
{
    return {
        row("privacy", this, &PrivacyHandler::call),
    };
}

std::optional<Error> PrivacyHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("privacy"))
        return failure("The \"privacy\" permission is required.");
    return std::nullopt;
}

void PrivacyHandler::extensionUnloaded(Loaded& loaded)
{
    m_settings->release(loaded);
}

// Builds the setting afresh at each call, so the person's value is current. The key
// "privacy.websites.referrersEnabled" loses its 8-character prefix, is found as
// "websites.referrersEnabled" and gets the event "privacy.onChange.websites.referrersEnabled". A
// key without the prefix, or with an unknown name, gives none.
std::optional<ChromeSetting> PrivacyHandler::setting(const std::string& key) const
{
    const std::string start = prefix;
    const PrivacySetting* known = key.rfind(start, 0) == 0 ? findPrivacySetting(key.substr(start.size())) : nullptr;
    if (!known)
        return std::nullopt;
    const auto& dependencies = core().dependencies();
    ChromeSetting setting;
    setting.key = key;
    setting.name = known->name;
    setting.permission = "privacy";
    setting.event = "privacy.onChange." + setting.name;
    bool cookies = known->counterpart == Counterpart::thirdPartyCookies;
    // Without a dependency to ask, third-party cookies read as not allowed.
    setting.personValue = !cookies ? known->fixed
        : json(dependencies.thirdPartyCookiesAllowed ? dependencies.thirdPartyCookiesAllowed() : false);
    // Both are needed: the entry with a counterpart and a dependency that can override it.
    // Otherwise the setting can be read but has no apply function.
    setting.controllable = cookies && dependencies.overrideThirdPartyCookies;
    // The type of the present value decides which type is accepted: a boolean setting refuses
    // "true" in quotes, and a string setting takes any string, not just the known policies.
    setting.check = [expected = setting.personValue](const json& value, const std::string& api) -> Expected<json> {
        if (expected.is_boolean() && !value.is_boolean())
            return wrongType(api, "value", "a boolean");
        if (expected.is_string() && !value.is_string())
            return wrongType(api, "value", "a string");
        return value;
    };
    if (setting.controllable) {
        // Over the person's choice, never written into the stored preference.
        setting.apply = [put = dependencies.overrideThirdPartyCookies](const json* value) {
            // A null value ends the override and lets the person's choice show again, while false
            // is an override of its own that blocks the cookies.
            put(value ? std::optional<bool>(value->is_boolean() && value->get<bool>()) : std::nullopt);
        };
    }
    return setting;
}

void PrivacyHandler::call(const ExtensionCall& call, Reply reply)
{
    const json& nameValue = call.argument(0);
    // The script passes the name without the prefix. A name that is not a string is answered like
    // an unknown one.
    auto found = nameValue.is_string() ? setting(prefix + nameValue.get<std::string>()) : std::nullopt;
    if (!found)
        return reply(failure("Unknown privacy setting."));
    // What follows the first dot is the operation: "privacy.set" gives "set". The setting's name
    // comes in argument 0 and the operation's details in argument 1.
    std::string function = call.api.substr(call.api.find('.') + 1);
    m_settings->call(call.extension, *found, function, call.argument(1), std::move(reply));
}

}
