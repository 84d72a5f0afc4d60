// chrome.contentSettings: an extension's rules for what sites may do, for
// the kinds the browser can honour per site in its ordinary tabs (never a
// private or ghost one):
// - javascript, images and popups: the view's own WebKit settings,
//   decided for the page's address when its main frame starts loading (and
//   again at each redirect), so a rule counts from the next load on;
// - location, notifications, camera and microphone: the sites' permission
//   requests, answered at once by a rule; without one the browser answers as
//   it always does (it refuses, asking nobody).
// "ask" is refused: the browser puts no such questions to the person. The
// other kinds are refused with why (see unsupportedReason). The most
// specific primary pattern wins, then the most specific secondary one, then
// the extension loaded last. Rules are kept in the extension's data folder
// and count only while it is loaded.
#include "extensions/ExtensionRuntime.h"

#include "extensions/ExtensionRuntimeParts.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "platform/Url.h"
#include "web/WebConfigFactory.h"

#include <algorithm>
#include <cctype>
#include <tuple>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::failure;
using extensionCall::member;
using extensionCall::stringField;
using extensionCall::wrongType;

constexpr const char* siteRulesFileName = "content-settings.json";
// The rules an extension may keep, all kinds together.
constexpr size_t maximumSiteRules = 5000;

struct SiteKind {
    const char* name;
    // The values Chrome lets an extension set, the one a site gets without
    // any rule in this browser, and why it cannot be changed here (none:
    // carried).
    std::vector<std::string> values;
    const char* standard;
    const char* unsupportedReason;
};

const std::vector<SiteKind>& siteKinds()
{
    static const std::vector<SiteKind> list {
        { "javascript", { "allow", "block" }, "allow", nullptr },
        { "images", { "allow", "block" }, "allow", nullptr },
        { "popups", { "allow", "block" }, "block", nullptr },
        { "location", { "allow", "block", "ask" }, "block", nullptr },
        { "notifications", { "allow", "block", "ask" }, "block", nullptr },
        { "microphone", { "allow", "block", "ask" }, "block", nullptr },
        { "camera", { "allow", "block", "ask" }, "block", nullptr },
        { "cookies", { "allow", "block", "session_only" }, "allow",
            "WebKitGTK keeps one cookie policy for the whole profile, with no rule per site" },
        { "automaticDownloads", { "allow", "block", "ask" }, "allow", "the browser does not hold back a site's successive downloads" },
        { "clipboard", { "allow", "block", "ask" }, "ask", "WebKitGTK asks about reading the clipboard itself, with no rule per site" },
        { "sound", { "allow", "block" }, "allow", "muting belongs to the person's own control of each tab" },
        { "autoVerify", { "allow", "block" }, "allow", "the browser has no private state tokens" },
        { "plugins", { "block" }, "block", "WebKitGTK runs no plug-ins" },
        { "unsandboxedPlugins", { "allow", "block", "ask" }, "block", "WebKitGTK runs no plug-ins" },
    };
    return list;
}

const SiteKind* siteKind(const std::string& name)
{
    for (const auto& kind : siteKinds()) {
        if (name == kind.name)
            return &kind;
    }
    return nullptr;
}

// A content setting pattern: "<all_urls>" or
// "<scheme>://<host>[:<port>]/<path>", with "*" for any scheme, "*" or
// "*.<domain>" for the host, "*" or a number for the port (none: any), and
// "*" as the path of a web address, the whole path of a file.
struct SitePattern {
    std::string scheme;
    std::string host;
    bool anyHost { true };
    bool subdomains { false };
    std::optional<int> port;
    std::string path;

    static std::optional<SitePattern> parse(const std::string& text)
    {
        SitePattern pattern;
        if (text == "<all_urls>")
            return pattern;
        size_t separator = text.find("://");
        if (separator == std::string::npos)
            return std::nullopt;
        std::string scheme = text.substr(0, separator);
        for (char& c : scheme)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (scheme != "*" && scheme != "http" && scheme != "https" && scheme != "file")
            return std::nullopt;
        pattern.scheme = scheme == "*" ? "" : scheme;
        std::string rest = text.substr(separator + 3);
        if (scheme == "file") {
            if (rest.empty() || rest.front() != '/' || rest.find('*') != std::string::npos)
                return std::nullopt;
            pattern.path = rest;
            return pattern;
        }
        size_t slash = rest.find('/');
        if (slash == std::string::npos || rest.substr(slash) != "/*")
            return std::nullopt;
        std::string hostPort = rest.substr(0, slash);
        size_t colon = hostPort.rfind(':');
        if (colon != std::string::npos && hostPort.find(']', colon) == std::string::npos) {
            std::string port = hostPort.substr(colon + 1);
            hostPort.erase(colon);
            if (port != "*") {
                if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
                    return std::nullopt;
                int number = std::stoi(port);
                if (number < 1 || number > 65535)
                    return std::nullopt;
                pattern.port = number;
            }
        }
        if (hostPort == "*")
            return pattern;
        // "*.example.org" as the documentation writes it, "[*.]example.org"
        // as Chrome's own settings do: the domain and every host below it.
        if (hostPort.rfind("*.", 0) == 0 || hostPort.rfind("[*.]", 0) == 0) {
            pattern.subdomains = true;
            hostPort.erase(0, hostPort[0] == '[' ? 4 : 2);
        }
        if (hostPort.empty() || hostPort.size() > 253)
            return std::nullopt;
        for (char& c : hostPort) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            bool allowed = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '[' || c == ']' || c == ':';
            if (!allowed)
                return std::nullopt;
        }
        pattern.anyHost = false;
        pattern.host = hostPort;
        return pattern;
    }

    bool matches(const Url& address) const
    {
        if (!scheme.empty() && address.scheme() != scheme)
            return false;
        if (address.scheme() == "file")
            return path.empty() ? anyHost && scheme.empty() : address.path() == path;
        if (address.scheme() != "http" && address.scheme() != "https")
            return false;
        if (!path.empty())
            return false;
        std::string addressHost = address.host().value_or("");
        for (char& c : addressHost)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!anyHost) {
            bool same = addressHost == host;
            bool below = subdomains && addressHost.size() > host.size() && addressHost.ends_with(host)
                && addressHost[addressHost.size() - host.size() - 1] == '.';
            if (!same && !below)
                return false;
        }
        if (port) {
            int actual = address.port().value_or(address.scheme() == "https" ? 443 : 80);
            if (actual != *port)
                return false;
        }
        return true;
    }

    // Higher is more specific: the host first (a whole host, then a
    // longer domain, then any), then a named scheme, a port, a path.
    std::tuple<int, size_t, int, int, int> rank() const
    {
        return { anyHost ? 0 : subdomains ? 1 : 2, host.size(), scheme.empty() ? 0 : 1, port ? 1 : 0, path.empty() ? 0 : 1 };
    }
};

// Whether a stored or given rule is well formed.
bool wellFormedRule(const json& rule)
{
    const json& kind = member(rule, "type");
    const json& primary = member(rule, "primaryPattern");
    const json& secondary = member(rule, "secondaryPattern");
    const json& setting = member(rule, "setting");
    if (!kind.is_string() || !primary.is_string() || !secondary.is_string() || !setting.is_string())
        return false;
    const SiteKind* found = siteKind(kind.get<std::string>());
    if (!found || found->unsupportedReason || setting == "ask")
        return false;
    if (std::find(found->values.begin(), found->values.end(), setting.get<std::string>()) == found->values.end())
        return false;
    return SitePattern::parse(primary.get<std::string>()) && SitePattern::parse(secondary.get<std::string>());
}

// What the program's own view settings give a page.
WebKitSettings* browserViewSettings()
{
    static GObjectPtr<WebKitSettings> settings = makeWebViewSettings();
    return settings.get();
}

struct SiteBinding {
    std::weak_ptr<ExtensionRuntime*> alive;
};

}

void ExtensionRuntime::loadSiteRules(Loaded& loaded)
{
    auto parsed = readStoredJSON(joinPath(loaded.dataFolder, siteRulesFileName), json::value_t::array);
    if (!parsed)
        return;
    for (const auto& rule : *parsed) {
        if (loaded.siteRules.size() < maximumSiteRules && wellFormedRule(rule))
            loaded.siteRules.push_back(rule);
    }
}

void ExtensionRuntime::saveSiteRules(const Loaded& loaded)
{
    writeStoredJSON(loaded.dataFolder, siteRulesFileName, loaded.siteRules);
}

std::optional<std::string> ExtensionRuntime::siteRuleFor(const std::string& kind, const std::string& primaryAddress, const std::string& secondaryAddress) const
{
    auto primary = Url::parse(primaryAddress);
    if (!primary)
        return std::nullopt;
    auto secondary = Url::parse(secondaryAddress);
    using Rank = std::tuple<std::tuple<int, size_t, int, int, int>, std::tuple<int, size_t, int, int, int>, unsigned>;
    std::optional<Rank> best;
    std::optional<std::string> chosen;
    for (const auto& [id, loaded] : m_loaded) {
        if (loaded->siteRules.empty() || !loaded->grants->hasPermission("contentSettings"))
            continue;
        for (const auto& rule : loaded->siteRules) {
            if (rule["type"] != kind)
                continue;
            auto primaryPattern = SitePattern::parse(rule["primaryPattern"].get<std::string>());
            auto secondaryPattern = SitePattern::parse(rule["secondaryPattern"].get<std::string>());
            if (!primaryPattern || !secondaryPattern || !primaryPattern->matches(*primary))
                continue;
            if (secondary ? !secondaryPattern->matches(*secondary) : secondaryPattern->rank() != SitePattern().rank())
                continue;
            Rank rank { primaryPattern->rank(), secondaryPattern->rank(), static_cast<unsigned>(loaded->loadSerial) };
            // Among equals, the rule set last in the list (a later set of
            // the same patterns replaces the earlier one anyway).
            if (!best || rank >= *best) {
                best = rank;
                chosen = rule["setting"].get<std::string>();
            }
        }
    }
    return chosen;
}

void ExtensionRuntime::applySiteSettings(WebKitWebView* view, const std::string& address)
{
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    if (!settings)
        return;
    auto decided = [&](const char* kind, bool standard) {
        auto rule = siteRuleFor(kind, address, address);
        return rule ? *rule == "allow" : standard;
    };
    WebKitSettings* browser = browserViewSettings();
    bool javascript = decided("javascript", webkit_settings_get_enable_javascript(browser));
    bool images = decided("images", webkit_settings_get_auto_load_images(browser));
    bool popups = decided("popups", webkit_settings_get_javascript_can_open_windows_automatically(browser));
    if (webkit_settings_get_enable_javascript(settings) != javascript)
        webkit_settings_set_enable_javascript(settings, javascript);
    if (webkit_settings_get_auto_load_images(settings) != images)
        webkit_settings_set_auto_load_images(settings, images);
    if (webkit_settings_get_javascript_can_open_windows_automatically(settings) != popups)
        webkit_settings_set_javascript_can_open_windows_automatically(settings, popups);
}

void ExtensionRuntime::watchSiteSettings(WebKitWebView* view)
{
    static const char* const watchedKey = "vantrel-site-settings-watch";
    if (g_object_get_data(G_OBJECT(view), watchedKey))
        return;
    g_object_set_data(G_OBJECT(view), watchedKey, GINT_TO_POINTER(1));
    auto destroy = +[](gpointer data, GClosure*) { delete static_cast<SiteBinding*>(data); };
    g_signal_connect_data(view, "load-changed",
        G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
            if (event != WEBKIT_LOAD_REDIRECTED)
                return;
            auto runtime = static_cast<SiteBinding*>(data)->alive.lock();
            const char* address = webkit_web_view_get_uri(view);
            if (runtime && address)
                guarded("a redirect's site settings", [&] { (*runtime)->applySiteSettings(view, address); });
        }),
        new SiteBinding { m_alive }, destroy, GConnectFlags(0));
    g_signal_connect_data(view, "permission-request",
        G_CALLBACK(+[](WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) -> gboolean {
            auto runtime = static_cast<SiteBinding*>(data)->alive.lock();
            if (!runtime)
                return FALSE;
            gboolean handled = FALSE;
            guarded("a site's permission request", [&] { handled = (*runtime)->answerSitePermission(view, request); });
            return handled;
        }),
        new SiteBinding { m_alive }, destroy, GConnectFlags(0));
}

bool ExtensionRuntime::answerSitePermission(WebKitWebView* view, WebKitPermissionRequest* request)
{
    const char* current = webkit_web_view_get_uri(view);
    if (!current)
        return false;
    std::vector<const char*> kinds;
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request))
        kinds.push_back("location");
    else if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
        kinds.push_back("notifications");
    else if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        if (webkit_user_media_permission_is_for_display_device(media))
            return false;
        if (webkit_user_media_permission_is_for_audio_device(media))
            kinds.push_back("microphone");
        if (webkit_user_media_permission_is_for_video_device(media))
            kinds.push_back("camera");
    }
    if (kinds.empty())
        return false;
    // One blocked device refuses the whole request; it is granted only when
    // every device it asks for is allowed.
    bool allAllowed = true;
    for (const char* kind : kinds) {
        auto rule = siteRuleFor(kind, current, current);
        if (rule == "block") {
            webkit_permission_request_deny(request);
            return true;
        }
        allAllowed = allAllowed && rule == "allow";
    }
    if (!allAllowed)
        return false;
    webkit_permission_request_allow(request);
    return true;
}

void ExtensionRuntime::callSiteSettings(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (!loaded.grants->hasPermission("contentSettings"))
        return reply(failure("The \"contentSettings\" permission is required."));
    const json& kindValue = argument(arguments, 0);
    const SiteKind* kind = kindValue.is_string() ? siteKind(kindValue.get<std::string>()) : nullptr;
    if (!kind)
        return reply(failure("Unknown content setting type."));
    std::string function = api.substr(api.find('.') + 1);
    std::string shown = "contentSettings.ContentSetting." + function;
    if (function == "getResourceIdentifiers")
        return reply(json());
    const json& details = argument(arguments, 1);
    if (!details.is_object())
        return reply(wrongType(shown, "details", "an object"));

    if (function == "get") {
        const json& incognito = member(details, "incognito");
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
        auto rule = kind->unsupportedReason ? std::nullopt : siteRuleFor(kind->name, primary.get<std::string>(), secondaryAddress);
        return reply(json { { "setting", rule.value_or(kind->standard) } });
    }

    auto scope = stringField(details, "scope", shown);
    if (!scope)
        return reply(scope.error());
    if (*scope && **scope != "regular") {
        if (**scope == "incognito_session_only")
            return reply(failure("You do not have permission to access incognito preferences."));
        return reply(wrongType(shown, "scope", "\"regular\" or \"incognito_session_only\""));
    }

    if (function == "clear") {
        size_t before = loaded.siteRules.size();
        std::erase_if(loaded.siteRules, [&](const json& rule) { return rule["type"] == kind->name; });
        if (loaded.siteRules.size() != before)
            saveSiteRules(loaded);
        return reply(json());
    }
    if (function != "set")
        return reply(failure("chrome." + api + " is not supported by this browser."));

    const json& primary = member(details, "primaryPattern");
    if (!primary.is_string())
        return reply(wrongType(shown, "primaryPattern", "a string"));
    if (!SitePattern::parse(primary.get<std::string>()))
        return reply(failure("The pattern \"" + primary.get<std::string>() + "\" is invalid."));
    const json& secondary = member(details, "secondaryPattern");
    if (!secondary.is_null() && !secondary.is_string())
        return reply(wrongType(shown, "secondaryPattern", "a string"));
    std::string secondaryText = secondary.is_string() ? secondary.get<std::string>() : "<all_urls>";
    if (!SitePattern::parse(secondaryText))
        return reply(failure("The pattern \"" + secondaryText + "\" is invalid."));
    if (!member(details, "resourceIdentifier").is_null())
        return reply(failure("Resource identifiers are not supported by this browser."));
    const json& setting = member(details, "setting");
    if (!setting.is_string() || std::find(kind->values.begin(), kind->values.end(), setting.get<std::string>()) == kind->values.end()) {
        std::string wanted;
        for (const auto& value : kind->values)
            wanted += (wanted.empty() ? "\"" : ", \"") + value + "\"";
        return reply(failure("Error in invocation of " + shown + ": 'setting' must be one of " + wanted + " for " + kind->name + "."));
    }
    if (kind->unsupportedReason)
        return reply(failure(std::string("The content setting ") + kind->name + " cannot be changed in this browser: " + kind->unsupportedReason + "."));
    if (setting == "ask")
        return reply(failure(std::string("The setting \"ask\" cannot be honoured for ") + kind->name
            + " in this browser: it asks nobody and refuses what no rule allows. Use \"allow\" or \"block\"."));
    json rule = { { "type", kind->name }, { "primaryPattern", primary }, { "secondaryPattern", secondaryText }, { "setting", setting } };
    std::erase_if(loaded.siteRules, [&](const json& existing) {
        return existing["type"] == rule["type"] && existing["primaryPattern"] == rule["primaryPattern"] && existing["secondaryPattern"] == rule["secondaryPattern"];
    });
    if (loaded.siteRules.size() >= maximumSiteRules)
        return reply(failure("This extension has set too many content settings."));
    loaded.siteRules.push_back(std::move(rule));
    saveSiteRules(loaded);
    reply(json());
}

}
