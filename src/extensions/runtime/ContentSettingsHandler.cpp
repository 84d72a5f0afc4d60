/*
 * Answers the contentSettings calls of extensions by reading and editing the list of site rules
 * held on each loaded extension. get, set and clear start with setting(), which turns the first
 * argument into a SiteKind, and set and clear then pass scopeError(). Those two change the calling
 * extension's own siteRules and save them, while get asks ruleFor() over every holder of the
 * permission, so its answer may come from another extension's rule. A failed check replies at once
 * with its error.
 */
#include "extensions/runtime/ContentSettingsHandler.h"

#include "extensions/runtime/HandlerTerms.h"
#include "extensions/runtime/SiteRules.h"

namespace vantrel {

using namespace handlerTerms;
using namespace siteRules;

std::vector<NamespaceHandler::Row> ContentSettingsHandler::functions()
{
    return {
        row("contentSettings.get", this, &ContentSettingsHandler::get),
        row("contentSettings.set", this, &ContentSettingsHandler::set),
        row("contentSettings.clear", this, &ContentSettingsHandler::clear),
        row("contentSettings.getResourceIdentifiers", this, &ContentSettingsHandler::getResourceIdentifiers),
    };
}

std::optional<Error> ContentSettingsHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("contentSettings"))
        return failure("The \"contentSettings\" permission is required.");
    return std::nullopt;
}

void ContentSettingsHandler::extensionLoaded(Loaded& loaded)
{
    load(loaded);
}

// Gives get, set and clear a known kind and the name their errors use. On success argument 1 is
// certain to be an object, so the callers read its members without testing it again.
Expected<ContentSettingsHandler::Setting> ContentSettingsHandler::setting(const ExtensionCall& call)
{
    const json& kindValue = call.argument(0);
    const SiteKind* kind = kindValue.is_string() ? siteKind(kindValue.get<std::string>()) : nullptr;
    if (!kind)
        return failure("Unknown content setting type.");
    // "contentSettings.get" is cut after its dot to "get", and shown becomes
    // "contentSettings.ContentSetting.get". Without a dot, find gives npos, npos + 1 wraps to 0
    // and the whole name is kept.
    std::string function = call.api.substr(call.api.find('.') + 1);
    std::string shown = "contentSettings.ContentSetting." + function;
    if (!call.argument(1).is_object())
        return wrongType(shown, "details", "an object");
    return Setting { kind, shown };
}

std::optional<Error> ContentSettingsHandler::scopeError(const Setting& setting, const json& details)
{
    // Two layers are unwrapped here: the outer one is an error for a wrong type, the inner one is
    // empty when the field is absent. An absent scope passes as "regular".
    auto scope = stringField(details, "scope", setting.shown);
    if (!scope)
        return scope.error();
    if (*scope && **scope != "regular") {
        // This is a scope the API knows but that is refused here, so it gets a permission error;
        // an unknown word falls through to the error that lists the accepted values.
        if (**scope == "incognito_session_only")
            return failure("You do not have permission to access incognito preferences.");
        return wrongType(setting.shown, "scope", "\"regular\" or \"incognito_session_only\"");
    }
    return std::nullopt;
}

// Tests the kind itself instead of calling setting(), which would also demand a details object as
// second argument. A known kind is answered with null.
void ContentSettingsHandler::getResourceIdentifiers(const ExtensionCall& call, Reply reply)
{
    const json& kindValue = call.argument(0);
    if (!kindValue.is_string() || !siteKind(kindValue.get<std::string>()))
        return reply(failure("Unknown content setting type."));
    reply(json());
}

void ContentSettingsHandler::get(const ExtensionCall& call, Reply reply)
{
    auto setting = this->setting(call);
    if (!setting)
        return reply(setting.error());
    const SiteKind* kind = setting->kind;
    const std::string& shown = setting->shown;
    const json& details = call.argument(1);
    const json& incognito = member(details, "incognito");
    // Null, absent and false all go on; true is refused just below.
    if (!incognito.is_null() && !incognito.is_boolean())
        return reply(wrongType(shown, "incognito", "a boolean"));
    if (incognito.is_boolean() && incognito.get<bool>())
        return reply(failure("You do not have permission to access incognito preferences."));
    const json& primary = member(details, "primaryUrl");
    if (!primary.is_string())
        return reply(wrongType(shown, "primaryUrl", "a string"));
    if (!Url::parse(primary.get<std::string>()))
        return reply(failure("The URL \"" + primary.get<std::string>() + "\" is invalid."));
    const json& secondary = member(details, "secondaryUrl");
    if (!secondary.is_null() && !secondary.is_string())
        return reply(wrongType(shown, "secondaryUrl", "a string"));
    std::string secondaryAddress = secondary.is_string() ? secondary.get<std::string>() : primary.get<std::string>();
    if (!Url::parse(secondaryAddress))
        return reply(failure("The URL \"" + secondaryAddress + "\" is invalid."));
    // A kind with an unsupportedReason skips the rules and gets its standard value, in step with
    // set(), which refuses to store a rule for it. For the other kinds the standard value stands
    // in when no rule matches.
    auto rule = kind->unsupportedReason ? std::nullopt : ruleFor(core().holdersOf("contentSettings"), kind->name, primary.get<std::string>(), secondaryAddress);
    reply(json { { "setting", rule.value_or(kind->standard) } });
}

void ContentSettingsHandler::clear(const ExtensionCall& call, Reply reply)
{
    auto setting = this->setting(call);
    if (!setting)
        return reply(setting.error());
    if (auto error = scopeError(*setting, call.argument(1)))
        return reply(*error);
    Loaded& loaded = call.extension;
    const SiteKind* kind = setting->kind;
    // The size is compared afterwards so that the rules are saved only if one was really removed.
    // Rules of the kind go whatever their patterns, and those of other kinds or other extensions
    // stay.
    size_t before = loaded.siteRules.size();
    std::erase_if(loaded.siteRules, [&](const json& rule) { return rule["type"] == kind->name; });
    if (loaded.siteRules.size() != before)
        save(loaded);
    reply(json());
}

// Every check of the arguments comes before the first change to siteRules, so a call refused for
// its arguments leaves the rules as they were.
void ContentSettingsHandler::set(const ExtensionCall& call, Reply reply)
{
    auto setting = this->setting(call);
    if (!setting)
        return reply(setting.error());
    const json& details = call.argument(1);
    if (auto error = scopeError(*setting, details))
        return reply(*error);
    Loaded& loaded = call.extension;
    const SiteKind* kind = setting->kind;
    const std::string& shown = setting->shown;

    const json& primary = member(details, "primaryPattern");
    if (!primary.is_string())
        return reply(wrongType(shown, "primaryPattern", "a string"));
    if (!SitePattern::parse(primary.get<std::string>()))
        return reply(failure("The pattern \"" + primary.get<std::string>() + "\" is invalid."));
    const json& secondary = member(details, "secondaryPattern");
    if (!secondary.is_null() && !secondary.is_string())
        return reply(wrongType(shown, "secondaryPattern", "a string"));
    // The default is written out and stored, so a later set without a secondary pattern compares
    // equal to this rule and replaces it.
    std::string secondaryText = secondary.is_string() ? secondary.get<std::string>() : "<all_urls>";
    if (!SitePattern::parse(secondaryText))
        return reply(failure("The pattern \"" + secondaryText + "\" is invalid."));
    if (!member(details, "resourceIdentifier").is_null())
        return reply(failure("Resource identifiers are not supported by this browser."));
    const json& value = member(details, "setting");
    // The value is tested before the support of the kind, so a misspelt value is reported as such
    // even for a kind that cannot be changed.
    if (!value.is_string() || std::find(kind->values.begin(), kind->values.end(), value.get<std::string>()) == kind->values.end()) {
        // The separator depends on whether anything was written yet: the values allow and block
        // give "allow", "block" with their quotes.
        std::string wanted;
        for (const auto& each : kind->values)
            wanted += (wanted.empty() ? "\"" : ", \"") + each + "\"";
        return reply(failure("Error in invocation of " + shown + ": 'setting' must be one of " + wanted + " for " + kind->name + "."));
    }
    if (kind->unsupportedReason)
        return reply(failure(std::string("The content setting ") + kind->name + " cannot be changed in this browser: " + kind->unsupportedReason + "."));
    // "ask" gets this far only for a kind that lists it among its values; it is refused rather
    // than stored as a rule nobody could carry out.
    if (value == "ask")
        return reply(failure(std::string("The setting \"ask\" cannot be honoured for ") + kind->name
            + " in this browser: it asks nobody and refuses what no rule allows. Use \"allow\" or \"block\"."));
    json rule = { { "type", kind->name }, { "primaryPattern", primary }, { "secondaryPattern", secondaryText }, { "setting", value } };
    // Kind and both patterns together identify a rule, so setting one again replaces it and no
    // duplicate builds up. The patterns are compared as text.
    std::erase_if(loaded.siteRules, [&](const json& existing) {
        return existing["type"] == rule["type"] && existing["primaryPattern"] == rule["primaryPattern"] && existing["secondaryPattern"] == rule["secondaryPattern"];
    });
    // Counted after the erase, so an extension that is exactly at the limit can still change an
    // existing rule: the erase leaves one place free. With a new pair of patterns nothing is
    // erased and the call fails.
    if (loaded.siteRules.size() >= maximumSiteRules)
        return reply(failure("This extension has set too many content settings."));
    loaded.siteRules.push_back(std::move(rule));
    save(loaded);
    reply(json());
}

}
