/*
 * Checks the proxy configurations that extensions set and puts the one in force on the profile's
 * WebKit network session. A value first passes checkProxyConfig, which rebuilds it from checked
 * fields; the later steps (apply, ignoredHosts, serverURI, goesThroughProxy) read that form
 * without checking again. The ChromeSettings shared with the privacy handler decides which
 * extension's value counts and calls apply. When a page fails to load, loadFailed judges whether
 * the proxy is to blame and tells the controlling extension.
 */
#include "extensions/runtime/ProxyHandler.h"

#include "extensions/runtime/HandlerTerms.h"
#include "platform/Url.h"
#include "web/ProfileWebsiteData.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>

namespace vantrel {

using namespace handlerTerms;

namespace {

constexpr const char* proxyKey = "proxy.settings";
// The servers of a rule set, singleProxy first (it stands for all of them).
constexpr const char* serverFields[] = { "singleProxy", "proxyForHttp", "proxyForHttps", "proxyForFtp", "fallbackProxy" };
// What Chrome never sends through a proxy unless told "<-loopback>".
constexpr const char* implicitBypass[] = { "localhost", "127.0.0.0/8", "::1", "169.254.0.0/16", "fe80::/10" };

// The cast to unsigned char matters: tolower is undefined for the negative values a plain char may
// hold.
std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// False for IPv4 addresses and for text that is no address at all, for which GLib returns null.
// Brackets must be taken off beforehand.
bool isIPv6(const std::string& text)
{
    GInetAddress* address = g_inet_address_new_from_string(text.c_str());
    bool six = address && g_inet_address_get_family(address) == G_SOCKET_FAMILY_IPV6;
    if (address)
        g_object_unref(address);
    return six;
}

// A host name (labels of letters, digits, '-' and '_') or an IPv4 address:
// nothing that could end or change a URI.
bool isPlainName(const std::string& text)
{
    // 253 characters for a name and 63 for a label are the limits of DNS.
    if (text.empty() || text.size() > 253)
        return false;
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        std::string label = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (unsigned char c : label) {
            if (!std::isalnum(c) && c != '-' && c != '_')
                return false;
        }
        if (dot == std::string::npos)
            return true;
        start = dot + 1;
    }
}

// The host as a proxy URI names it ("[::1]" for an IPv6 address), or none
// when it is not a plain host name or address.
std::optional<std::string> uriHost(const std::string& host)
{
    // Brackets are accepted around IPv6 only: "[::1]" is checked as "::1" and gets its brackets
    // back. "[]" is too short for this branch and fails as a plain name.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        std::string inner = host.substr(1, host.size() - 2);
        return isIPv6(inner) ? std::optional<std::string>("[" + lowered(inner) + "]") : std::nullopt;
    }
    // A colon can belong only to an IPv6 address here, so "proxy.example:8080" is refused; the
    // port has its own field.
    if (host.find(':') != std::string::npos)
        return isIPv6(host) ? std::optional<std::string>("[" + lowered(host) + "]") : std::nullopt;
    return isPlainName(host) ? std::optional<std::string>(lowered(host)) : std::nullopt;
}

// The port used when a ProxyServer names none. Callers pass a scheme checkServer has accepted, so
// what is left for 80 is "http".
int defaultPort(const std::string& scheme)
{
    if (scheme == "https")
        return 443;
    if (scheme == "socks4" || scheme == "socks5")
        return 1080;
    return 80;
}

// One ProxyServer as the setting keeps it: {scheme, host, port}, each
// checked by type and form.
Expected<json> checkServer(const json& server, const std::string& api, const std::string& field)
{
    if (!server.is_object())
        return wrongType(api, field, "a ProxyServer object");
    // A missing scheme means "http". "quic" gets its own error because it is a known scheme that
    // this browser cannot use, not a mistyped value.
    const json& scheme = member(server, "scheme");
    std::string chosen = "http";
    if (!scheme.is_null()) {
        if (!scheme.is_string())
            return wrongType(api, field + ".scheme", "\"http\", \"https\", \"quic\", \"socks4\" or \"socks5\"");
        chosen = scheme.get<std::string>();
        if (chosen == "quic")
            return failure("Error in invocation of " + api + ": '" + field + ".scheme' \"quic\" is not supported by this browser.");
        if (chosen != "http" && chosen != "https" && chosen != "socks4" && chosen != "socks5")
            return wrongType(api, field + ".scheme", "\"http\", \"https\", \"quic\", \"socks4\" or \"socks5\"");
    }
    const json& host = member(server, "host");
    if (!host.is_string())
        return wrongType(api, field + ".host", "a string");
    // The form is checked here but the host is kept as written; serverURI lowers it and adds
    // brackets when the URI is built.
    if (!uriHost(host.get<std::string>()))
        return wrongType(api, field + ".host", "a host name or an IP address");
    const json& port = member(server, "port");
    int number = defaultPort(chosen);
    if (!port.is_null()) {
        // The range is tested at 64 bits before the value is narrowed to int, so a huge number
        // cannot wrap into a valid port.
        if (!port.is_number_integer() || port.get<int64_t>() < 1 || port.get<int64_t>() > 65535)
            return wrongType(api, field + ".port", "an integer from 1 to 65535");
        number = static_cast<int>(port.get<int64_t>());
    }
    // Scheme, host and port are all present from here on, which serverURI relies on. {"scheme":
    // "socks5", "host": "proxy.example"} is kept with port 1080.
    return json { { "scheme", chosen }, { "host", host }, { "port", number } };
}

// An entry of a bypass list in a form GLib's proxy resolver matches: a host
// name (optionally "*." or "." before it) or an address, either with an
// optional ":port", an address range ("10.0.0.0/8"), or Chrome's "<local>"
// and "<-loopback>".
bool isBypassEntry(const std::string& entry)
{
    if (entry == "<local>" || entry == "<-loopback>")
        return true;
    // Ample room for the longest form: a name of 253 characters with "*." before it and ":65535"
    // after it makes 261.
    if (entry.empty() || entry.size() > 300)
        return false;
    // A slash marks an address range, which is left to GLib's own parser; a name with a slash
    // fails there too.
    if (entry.find('/') != std::string::npos) {
        GInetAddressMask* mask = g_inet_address_mask_new_from_string(entry.c_str(), nullptr);
        if (mask)
            g_object_unref(mask);
        return mask != nullptr;
    }
    std::string host = entry;
    // In "[::1]:8080" the bracket closes at index 4 and ":8080" is left over. The leftover must be
    // empty or a colon with one to five digits; that limit keeps stoi from overflowing before the
    // range test.
    if (host.front() == '[') {
        size_t close = host.find(']');
        if (close == std::string::npos)
            return false;
        std::string rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':' || rest.size() > 6 || rest.find_first_not_of("0123456789", 1) != std::string::npos || rest.size() == 1)
                return false;
            int port = std::stoi(rest.substr(1));
            if (port < 1 || port > 65535)
                return false;
        }
        return isIPv6(host.substr(1, close - 1));
    }
    // Tested before the port is split off: "::1" would otherwise be cut at its last colon into the
    // host ":" and the port "1", and be refused.
    if (isIPv6(host))
        return true;
    size_t colon = host.rfind(':');
    // The port goes first, then the wildcard: "*.example.com:443" becomes "*.example.com", then
    // "example.com". At most five digits reach stoi, so it cannot overflow.
    if (colon != std::string::npos) {
        std::string port = host.substr(colon + 1);
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
            return false;
        int number = std::stoi(port);
        if (number < 1 || number > 65535)
            return false;
        host = host.substr(0, colon);
    }
    if (host.rfind("*.", 0) == 0)
        host = host.substr(2);
    else if (!host.empty() && host.front() == '.')
        host = host.substr(1);
    // Whatever is left must be a complete name, so "*", "*." and ":80" are refused here.
    return isPlainName(host);
}

// Returns a new object holding just the fields used later, or the error for the script. Everything
// that reads a stored value depends on this form: "rules" is present exactly when the mode is
// "fixed_servers".
Expected<json> checkProxyConfig(const json& value, const std::string& api)
{
    if (!value.is_object())
        return wrongType(api, "value", "a ProxyConfig object");
    const json& mode = member(value, "mode");
    const char* modes = "\"direct\", \"auto_detect\", \"pac_script\", \"fixed_servers\" or \"system\"";
    if (!mode.is_string())
        return wrongType(api, "value.mode", modes);
    std::string chosen = mode.get<std::string>();
    // These modes need no rules, so any that were sent along are dropped.
    if (chosen == "direct" || chosen == "system")
        return json { { "mode", chosen } };
    if (chosen == "pac_script" || chosen == "auto_detect")
        return failure("The proxy mode \"" + chosen + "\" is not supported by this browser: WebKitGTK takes no PAC script from a program "
            + "(a PAC script of the system's proxy settings is followed in the mode \"system\").");
    if (chosen != "fixed_servers")
        return wrongType(api, "value.mode", modes);

    const json& rules = member(value, "rules");
    if (!rules.is_object())
        return wrongType(api, "value.rules", "a ProxyRules object");
    json kept = json::object();
    // Found out before the loop, since it decides whether the other servers count at all. Those
    // passed over are not checked either, so a malformed proxyForHttp beside a good singleProxy is
    // no error.
    bool single = !member(rules, "singleProxy").is_null();
    for (const char* field : serverFields) {
        const json& server = member(rules, field);
        // A single proxy stands for every scheme: the others are not used.
        if (server.is_null() || (single && std::string(field) != "singleProxy"))
            continue;
        auto checked = checkServer(server, api, std::string("value.rules.") + field);
        if (!checked)
            return checked.error();
        kept[field] = *checked;
    }
    // Tested before the bypass list is added, so that a list alone does not pass for a proxy
    // server.
    if (kept.empty())
        return failure("Error in invocation of " + api + ": 'value.rules' must name a proxy server "
            + "(singleProxy, proxyForHttp, proxyForHttps, proxyForFtp or fallbackProxy).");
    const json& bypass = member(rules, "bypassList");
    if (!bypass.is_null()) {
        if (!bypass.is_array())
            return wrongType(api, "value.rules.bypassList", "an array of strings");
        json list = json::array();
        for (const auto& entry : bypass) {
            if (!entry.is_string())
                return wrongType(api, "value.rules.bypassList", "an array of strings");
            std::string text = entry.get<std::string>();
            if (!isBypassEntry(text))
                return failure("Error in invocation of " + api + ": the bypass entry " + json(text).dump()
                    + " is not a host name, an address, an address range, \"<local>\" or \"<-loopback>\".");
            list.push_back(text);
        }
        // An empty list is left out, so it is kept in the same form as no list at all.
        if (!list.empty())
            kept["bypassList"] = std::move(list);
    }
    return json { { "mode", "fixed_servers" }, { "rules", kept } };
}

std::string serverURI(const json& server)
{
    return server["scheme"].get<std::string>() + "://" + uriHost(server["host"].get<std::string>()).value_or("invalid") + ":"
        + std::to_string(server["port"].get<int>());
}

// The hosts that go around the proxy, as GLib's resolver reads them.
std::vector<std::string> ignoredHosts(const json& rules)
{
    // Starts from the extension's entries and adds the built-in loopback and link-local ones
    // unless "<-loopback>" stands anywhere in the list. ["example.com"] gives six entries;
    // ["example.com", "<-loopback>"] gives one. Rules without a list loop over null, which has no
    // elements, and yield the five built-in entries.
    std::vector<std::string> hosts;
    bool loopback = true;
    for (const auto& entry : member(rules, "bypassList")) {
        std::string text = entry.get<std::string>();
        if (text == "<-loopback>")
            loopback = false;
        else if (text == "<local>")
            // Chrome's names without a dot: GLib's list has no such
            // pattern; the one such name every machine has is kept out.
            hosts.push_back("localhost");
        else
            hosts.push_back(text);
    }
    if (loopback)
        hosts.insert(hosts.end(), std::begin(implicitBypass), std::end(implicitBypass));
    return hosts;
}

// Mirrors the resolver's matching closely enough to judge a failed load. The host must come in
// lowercase, as goesThroughProxy passes it, because only the entries are lowered here.
bool hostBypassed(const std::vector<std::string>& hosts, const std::string& host)
{
    std::string bare = host.size() > 2 && host.front() == '[' ? host.substr(1, host.size() - 2) : host;
    GInetAddress* address = g_inet_address_new_from_string(bare.c_str());
    bool matched = false;
    for (const auto& entry : hosts) {
        if (address) {
            GInetAddressMask* mask = g_inet_address_mask_new_from_string(entry.c_str(), nullptr);
            if (mask) {
                matched = g_inet_address_get_family(address) == g_inet_address_mask_get_family(mask) && g_inet_address_mask_matches(mask, address);
                g_object_unref(mask);
            }
        } else {
            std::string domain = entry;
            if (domain.rfind("*.", 0) == 0)
                domain = domain.substr(2);
            else if (!domain.empty() && domain.front() == '.')
                domain = domain.substr(1);
            // A port is cut off only where there is a single colon, so an IPv6 entry such as "::1"
            // stays whole.
            if (size_t colon = domain.rfind(':'); colon != std::string::npos && domain.find(':') == colon)
                domain = domain.substr(0, colon);
            domain = lowered(domain);
            matched = bare == domain || (bare.size() > domain.size() && bare.compare(bare.size() - domain.size() - 1, std::string::npos, "." + domain) == 0);
        }
        if (matched)
            break;
    }
    if (address)
        g_object_unref(address);
    return matched;
}

// Whether a page at this address goes through the fixed servers.
bool goesThroughProxy(const json& rules, const std::string& address)
{
    auto url = Url::parse(address);
    if (!url)
        return false;
    std::string scheme = url->scheme();
    // Other schemes have no proxy field of their own and count as not going through the proxy.
    const char* specific = scheme == "http" ? "proxyForHttp" : scheme == "https" ? "proxyForHttps" : scheme == "ftp" ? "proxyForFtp" : nullptr;
    if (!specific)
        return false;
    // Mirrors the choice made in apply: the single proxy, the scheme's own or the fallback. With
    // proxyForHttp alone, an https page has no server and is not blamed on the proxy.
    if (member(rules, "singleProxy").is_null() && member(rules, specific).is_null() && member(rules, "fallbackProxy").is_null())
        return false;
    return !hostBypassed(ignoredHosts(rules), lowered(url->host().value_or("")));
}

}

// The settings object belongs to the caller and must outlive this handler, whose destructor still
// calls it. The registered lookup captures this and answers for the one key.
ProxyHandler::ProxyHandler(ExtensionCore& core, ChromeSettings& settings)
    : NamespaceHandler(core)
    , m_settings(settings)
{
    m_settings.addKind(proxyKey, [this](const std::string& key) { return key == proxyKey ? setting() : std::nullopt; });
}

ProxyHandler::~ProxyHandler()
{
    // The desktop's proxy comes back with the runtime's end.
    m_settings.removeKind(proxyKey);
}

std::vector<NamespaceHandler::Row> ProxyHandler::functions()
{
    return {
        row("proxy", this, &ProxyHandler::call),
    };
}

std::optional<Error> ProxyHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("proxy"))
        return failure("The \"proxy\" permission is required.");
    return std::nullopt;
}

// Always returns a setting, so callers here dereference the result without a test. It may be built
// anew for each use, since it holds no state beyond the pointer to this handler.
std::optional<ChromeSetting> ProxyHandler::setting()
{
    ChromeSetting setting;
    setting.key = proxyKey;
    setting.name = "settings";
    setting.permission = "proxy";
    setting.event = "proxy.settings.onChange";
    // The browser has no proxy preference of its own: the desktop's.
    setting.personValue = { { "mode", "system" } };
    setting.controllable = true;
    setting.check = checkProxyConfig;
    setting.apply = [this](const json* value) { apply(value); };
    return setting;
}

// Puts the value in force on the session; null means that no extension sets one and has the same
// effect as "system". The value must have come through checkProxyConfig.
void ProxyHandler::apply(const json* value)
{
    // The profile's session, where ordinary tabs and the extensions' own
    // pages load; never a private or ghost tab's.
    WebKitNetworkSession* session = core().dependencies().networkSession ? core().dependencies().networkSession() : profileNetworkSession();
    // The profile's own session is accepted even if it is ephemeral; any other ephemeral session
    // is left alone.
    if (!session || (session != profileNetworkSession() && webkit_network_session_is_ephemeral(session)))
        return;
    std::string mode = value ? member(*value, "mode").get<std::string>() : "system";
    if (mode == "direct") {
        webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
        return;
    }
    // "system" and a null value end up here, handing the session back to WebKit's default proxy
    // handling.
    if (mode != "fixed_servers") {
        webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
        return;
    }
    const json& rules = (*value)["rules"];
    // The strings must stay in place while ignore points into them, so hosts is complete before
    // the pointers are gathered and is not changed afterwards. WebKit expects the array to end
    // with a null pointer.
    std::vector<std::string> hosts = ignoredHosts(rules);
    std::vector<const char*> ignore;
    for (const auto& host : hosts)
        ignore.push_back(host.c_str());
    ignore.push_back(nullptr);
    // The single proxy serves every scheme; else each scheme's own, the
    // fallback the others.
    const json& single = member(rules, "singleProxy");
    const json& fallback = member(rules, "fallbackProxy");
    // With neither a single proxy nor a fallback there is no default, and only the schemes added
    // below get a proxy. With proxyForHttps and fallbackProxy set, https gets its own server and
    // the other schemes the fallback.
    std::string defaultURI = !single.is_null() ? serverURI(single) : !fallback.is_null() ? serverURI(fallback) : std::string();
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(defaultURI.empty() ? nullptr : defaultURI.c_str(), ignore.data());
    if (single.is_null()) {
        for (auto [field, scheme] : { std::pair { "proxyForHttp", "http" }, std::pair { "proxyForHttps", "https" }, std::pair { "proxyForFtp", "ftp" } }) {
            const json& server = member(rules, field);
            if (!server.is_null())
                webkit_network_proxy_settings_add_proxy_for_scheme(settings, scheme, serverURI(server).c_str());
        }
    }
    webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    // The session does not take ownership of the settings, so they are freed here once handed
    // over.
    webkit_network_proxy_settings_free(settings);
}

// Reports to the extension in control, and to no other, when the failure can be put down to its
// proxy. Without an error, a controller or fixed servers there is nothing to report.
void ProxyHandler::loadFailed(const std::string& address, const GError* error)
{
    Loaded* controller = error ? m_settings.controller(proxyKey) : nullptr;
    if (!controller)
        return;
    const json value = m_settings.effective(*setting());
    if (member(value, "mode") != "fixed_servers")
        return;
    // These codes name the proxy outright, so they are reported without looking at the address.
    // The more general network errors below count only if the page would have gone through the
    // proxy.
    bool proxyFailure = error->domain == G_IO_ERROR
        && (error->code == G_IO_ERROR_PROXY_FAILED || error->code == G_IO_ERROR_PROXY_AUTH_FAILED || error->code == G_IO_ERROR_PROXY_NEED_AUTH
            || error->code == G_IO_ERROR_PROXY_NOT_ALLOWED);
    // A page that goes through the proxy is reached only through it: not
    // reaching it is not reaching the proxy.
    bool unreachable = (error->domain == G_IO_ERROR
                           && (error->code == G_IO_ERROR_CONNECTION_REFUSED || error->code == G_IO_ERROR_HOST_UNREACHABLE
                               || error->code == G_IO_ERROR_NETWORK_UNREACHABLE || error->code == G_IO_ERROR_TIMED_OUT))
        || error->domain == G_RESOLVER_ERROR;
    if (!proxyFailure && !(unreachable && goesThroughProxy(value["rules"], address)))
        return;
    // The event carries a fixed error text and empty details, so the extension does not learn
    // which address failed.
    core().dispatchToPages(*controller, "proxy.onProxyError",
        json::array({ json { { "fatal", true }, { "error", "net::ERR_PROXY_CONNECTION_FAILED" }, { "details", "" } } }));
}

void ProxyHandler::call(const ExtensionCall& call, Reply reply)
{
    // Anything but the string "settings" is refused, a missing or non-string argument included.
    if (call.argument(0) != "settings")
        return reply(failure("Unknown proxy setting."));
    // The operation is what follows the first dot, "proxy.clear" giving "clear"; argument 1
    // carries its details.
    m_settings.call(call.extension, *setting(), call.api.substr(call.api.find('.') + 1), call.argument(1), std::move(reply));
}

}
