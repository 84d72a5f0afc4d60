// The content settings rules of extensions (chrome.contentSettings): the
// kinds of setting, the patterns of sites, the rules each extension keeps in
// its data folder, and the setting the loaded extensions' rules give a page.
#pragma once

#include "extensions/ExtensionRuntimeParts.h"
#include "platform/Url.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vantrel::siteRules {

using nlohmann::json;
using extensionCall::member;

inline constexpr const char* siteRulesFileName = "content-settings.json";
// The rules an extension may keep, all kinds together.
inline constexpr size_t maximumSiteRules = 5000;

struct SiteKind {
    const char* name;
    // The values Chrome lets an extension set, the one a site gets without
    // any rule in this browser, and why it cannot be changed here (none:
    // carried).
    std::vector<std::string> values;
    const char* standard;
    const char* unsupportedReason;
};

inline const std::vector<SiteKind>& siteKinds()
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

inline const SiteKind* siteKind(const std::string& name)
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
inline bool wellFormedRule(const json& rule)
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

// The extension's rules from its data folder, and written back there.
void load(ExtensionRuntime::Loaded& loaded);
void save(const ExtensionRuntime::Loaded& loaded);

// The setting the rules of `holders` (the loaded extensions with
// "contentSettings", in load order of the list) give a kind
// ("javascript") for a page of `primaryAddress` in one of
// `secondaryAddress`, if one does.
std::optional<std::string> ruleFor(const std::vector<ExtensionRuntime::Loaded*>& holders, const std::string& kind, const std::string& primaryAddress,
    const std::string& secondaryAddress);

}
