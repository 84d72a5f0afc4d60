/*
 * Answers the cookies calls through WebKit's asynchronous cookie manager and turns its SoupCookies
 * into the JSON extensions see. readDetails() checks the arguments and tests a given address
 * against the grants; query() then filters what WebKit lists, and set() builds a cookie and tests
 * its own site as well. The replies of both come from callbacks that may run after the handler is
 * gone, so a heap-allocated context carries a weak token that is checked first. There is a single
 * store, with the id "0".
 */
#include "extensions/runtime/CookiesHandler.h"

#include "extensions/runtime/HandlerTerms.h"
#include "web/ProfileWebsiteData.h"

#include <libsoup/soup.h>

#include <cmath>

namespace vantrel {

namespace {

using namespace handlerTerms;

// Building a std::string from a null pointer is undefined, so a field the cookie lacks becomes an
// empty string.
std::string text(const char* value)
{
    return value ? value : "";
}

json cookieJSON(SoupCookie* cookie)
{
    // A leading dot marks a cookie that subdomains get too: ".example.com" gives hostOnly false,
    // "example.com" gives true. The dot stays in the domain shown.
    std::string domain = text(soup_cookie_get_domain(cookie));
    json object = {
        { "name", text(soup_cookie_get_name(cookie)) },
        { "value", text(soup_cookie_get_value(cookie)) },
        { "domain", domain },
        { "hostOnly", domain.empty() || domain.front() != '.' },
        { "path", text(soup_cookie_get_path(cookie)) },
        { "secure", static_cast<bool>(soup_cookie_get_secure(cookie)) },
        { "httpOnly", static_cast<bool>(soup_cookie_get_http_only(cookie)) },
        { "storeId", "0" },
    };
    switch (soup_cookie_get_same_site_policy(cookie)) {
    case SOUP_SAME_SITE_POLICY_STRICT:
        object["sameSite"] = "strict";
        break;
    case SOUP_SAME_SITE_POLICY_LAX:
        object["sameSite"] = "lax";
        break;
    // Every policy other than strict and lax is shown as "no_restriction".
    default:
        object["sameSite"] = "no_restriction";
    }
    // No expiry means a session cookie, which is shown without an expirationDate. The GDateTime
    // belongs to the cookie and must not be unreferenced here.
    if (GDateTime* expires = soup_cookie_get_expires(cookie)) {
        object["session"] = false;
        object["expirationDate"] = static_cast<double>(g_date_time_to_unix(expires));
    } else {
        object["session"] = true;
    }
    return object;
}

// The addresses a cookie is sent to, to check against the grants.
std::optional<Url> cookieURL(SoupCookie* cookie)
{
    std::string domain = text(soup_cookie_get_domain(cookie));
    while (!domain.empty() && domain.front() == '.')
        domain.erase(0, 1);
    return Url::parse(std::string(soup_cookie_get_secure(cookie) ? "https://" : "http://") + domain + text(soup_cookie_get_path(cookie)));
}

// What a listing carries through WebKit's user data pointer. query() allocates it and the finish
// function that receives it deletes it; done may use the list only during its call.
struct CookieQuery {
    std::weak_ptr<char> handler;
    std::function<void(GList*)> done;
};

// On an error WebKit returns no list, so done runs with null and the extension gets the same
// answer as when nothing matched. If the handler has gone, done is not called at all. The list is
// freed here in either case, after done has returned.
void finishCookies(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<CookieQuery> query(static_cast<CookieQuery*>(data));
    GError* error = nullptr;
    GList* cookies = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
    g_clear_error(&error);
    if (!query->handler.expired())
        guarded("cookies", [&] { query->done(cookies); });
    g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
}

// The twin of finishCookies for the listing without an address: each asynchronous WebKit call must
// be ended by its own finish function.
void finishAllCookies(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<CookieQuery> query(static_cast<CookieQuery*>(data));
    GError* error = nullptr;
    GList* cookies = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
    g_clear_error(&error);
    if (!query->handler.expired())
        guarded("cookies", [&] { query->done(cookies); });
    g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
}

}

std::vector<NamespaceHandler::Row> CookiesHandler::functions()
{
    return {
        row("cookies.getAllCookieStores", this, &CookiesHandler::getAllCookieStores),
        row("cookies.get", this, &CookiesHandler::query, Query::get),
        row("cookies.getAll", this, &CookiesHandler::query, Query::getAll),
        row("cookies.remove", this, &CookiesHandler::query, Query::remove),
        row("cookies.set", this, &CookiesHandler::set),
    };
}

std::optional<Error> CookiesHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("cookies"))
        return failure("The \"cookies\" permission is required.");
    // query() and set() use cookieManager() without testing it for null, relying on this check.
    if (!cookieManager())
        return failure("No cookie store.");
    return std::nullopt;
}

// An injected session source takes the place of the profile's session, even when it gives null.
// The manager belongs to its session, so callers must not unreference it.
WebKitCookieManager* CookiesHandler::cookieManager() const
{
    const auto& networkSession = core().dependencies().networkSession;
    WebKitNetworkSession* session = networkSession ? networkSession() : profileNetworkSession();
    return session ? webkit_network_session_get_cookie_manager(session) : nullptr;
}

void CookiesHandler::getAllCookieStores(const ExtensionCall&, Reply reply)
{
    // The id is the one readDetails() accepts and cookieJSON() reports; the three have to change
    // together.
    reply(json::array({ json { { "id", "0" }, { "tabIds", json::array() } } }));
}

Expected<CookiesHandler::Details> CookiesHandler::readDetails(const ExtensionCall& call, Address address) const
{
    const std::string& api = call.api;
    const json& details = call.argument(0);
    if (!details.is_object())
        return failure("Error in invocation of " + api + ": the details must be an object.");
    const json& storeID = member(details, "storeId");
    // Only an absent id or the string "0" passes. The number 0 is not equal to the string and is
    // refused, dump() giving its text for the message.
    if (!storeID.is_null() && storeID != "0")
        return failure("No cookie store with id " + (storeID.is_string() ? storeID.get<std::string>() : storeID.dump()) + ".");
    for (const char* key : { "url", "name", "domain", "path", "value", "sameSite" }) {
        // A field set to null counts as absent here and in the checks below.
        const json& value = member(details, key);
        if (!value.is_null() && !value.is_string())
            return failure("Error in invocation of " + api + ": '" + key + "' must be a string.");
    }
    for (const char* key : { "secure", "httpOnly", "session" }) {
        const json& value = member(details, key);
        if (!value.is_null() && !value.is_boolean())
            return failure("Error in invocation of " + api + ": '" + key + "' must be a boolean.");
    }
    const json& expiration = member(details, "expirationDate");
    // is_number() has to come first, because get<double>() throws on other types. set() later
    // converts this number to whole seconds, so infinities and NaN are refused.
    if (!expiration.is_null() && (!expiration.is_number() || !std::isfinite(expiration.get<double>())))
        return failure("Error in invocation of " + api + ": 'expirationDate' must be a number.");

    // Stays empty only when the address is optional and none was given. set() relies on this when
    // it dereferences the url after asking for a required one.
    std::optional<Url> url;
    if (member(details, "url").is_string()) {
        url = Url::parse(member(details, "url").get<std::string>());
        if (!url || (url->scheme() != "http" && url->scheme() != "https"))
            return failure("Invalid url: " + member(details, "url").get<std::string>() + ".");
        if (!call.extension.grants->allowsSite(*url))
            return failure("No host permissions for cookies at url: \"" + url->absoluteString() + "\".");
    } else if (address == Address::required) {
        return failure("Error in invocation of " + api + ": 'url' is required.");
    }
    std::string name = member(details, "name").is_string() ? member(details, "name").get<std::string>() : std::string();
    return Details { details, url, name };
}

// cookies.get, cookies.getAll and cookies.remove: the visible cookies of the
// address (or all of them) that match the filter.
void CookiesHandler::query(const ExtensionCall& call, Reply reply, Query kind)
{
    auto read = readDetails(call, kind == Query::getAll ? Address::optional : Address::required);
    if (!read)
        return reply(read.error());
    // Everything the callback needs is copied, since the call may be over when WebKit answers. The
    // extension is kept by its host, not by reference, as it may be unloaded meanwhile.
    json details = read->details;
    std::optional<Url> url = read->url;
    std::string name = read->name;
    std::weak_ptr<char> alive = this->alive();
    ExtensionCore* core = &this->core();
    std::string host = call.extension.host;
    // Only the cookies of granted sites, matching the filter.
    auto visible = [alive, core, host, details](SoupCookie* cookie) {
        // The extension and its grants are looked up again when the cookies arrive, so an unloaded
        // extension or a site no longer granted yields nothing.
        Loaded* loaded = alive.expired() ? nullptr : core->findByHost(host);
        auto address = cookieURL(cookie);
        if (!loaded || !address || !loaded->grants->allowsSite(*address))
            return false;
        json object = cookieJSON(cookie);
        // The JSON shown to the extension is what the filter compares with, so a field matches
        // exactly as it would be read back. Absent fields do not narrow the result.
        for (const char* key : { "name", "path", "secure", "session" }) {
            const json& wanted = member(details, key);
            if (!wanted.is_null() && object[key] != wanted)
                return false;
        }
        if (member(details, "domain").is_string()) {
            std::string wanted = member(details, "domain").get<std::string>();
            std::string domain = object["domain"].get<std::string>();
            while (!domain.empty() && domain.front() == '.')
                domain.erase(0, 1);
            while (!wanted.empty() && wanted.front() == '.')
                wanted.erase(0, 1);
            bool within = domain == wanted || (domain.size() > wanted.size() && domain.compare(domain.size() - wanted.size() - 1, std::string::npos, "." + wanted) == 0);
            if (!within)
                return false;
        }
        return true;
    };

    auto done = [this, kind, name, visible, reply, alive, url](GList* cookies) {
        json list = json::array();
        SoupCookie* chosen = nullptr;
        for (GList* entry = cookies; entry; entry = entry->next) {
            auto* cookie = static_cast<SoupCookie*>(entry->data);
            if (!visible(cookie))
                continue;
            // getAll has its optional name tested by visible; get and remove compare it here with
            // the name readDetails() gave, which is empty when none was sent.
            if (kind != Query::getAll && text(soup_cookie_get_name(cookie)) != name)
                continue;
            // The first match in WebKit's order is the one get returns and remove deletes. It
            // points into the list the finish function frees, so it must not be kept beyond this
            // call.
            if (!chosen)
                chosen = cookie;
            list.push_back(cookieJSON(cookie));
        }
        if (kind == Query::getAll)
            return reply(list);
        if (kind == Query::get)
            return reply(chosen ? cookieJSON(chosen) : json());
        // cookieManager() below goes through the handler itself, so the token is tested again
        // before it is used.
        if (alive.expired())
            return reply(json());
        json removed = { { "url", url ? url->absoluteString() : std::string() }, { "name", name }, { "storeId", "0" } };
        if (!chosen)
            return reply(json());
        // No callback is passed: the reply goes out once the deletion is requested, without
        // waiting for its end.
        webkit_cookie_manager_delete_cookie(cookieManager(), chosen, nullptr, nullptr, nullptr);
        reply(removed);
    };
    WebKitCookieManager* manager = cookieManager();
    // Ownership passes to the finish function of whichever listing is started. With an address
    // WebKit lists the cookies that apply to it; without one, which only getAll allows, it lists
    // the whole store and visible does the narrowing.
    auto* query = new CookieQuery { alive, done };
    if (url)
        webkit_cookie_manager_get_cookies(manager, url->absoluteString().c_str(), nullptr, finishCookies, query);
    else
        webkit_cookie_manager_get_all_cookies(manager, nullptr, finishAllCookies, query);
}

void CookiesHandler::set(const ExtensionCall& call, Reply reply)
{
    auto read = readDetails(call, Address::required);
    if (!read)
        return reply(read.error());
    const json& details = read->details;
    const std::optional<Url>& url = read->url;
    const std::string& name = read->name;
    const json& expiration = member(details, "expirationDate");
    // Without a domain the address's host is used, which has no leading dot, so cookieJSON() shows
    // the cookie as hostOnly.
    std::string domain = member(details, "domain").is_string() ? member(details, "domain").get<std::string>() : url->host().value_or("");
    std::string path = member(details, "path").is_string() ? member(details, "path").get<std::string>() : std::string("/");
    std::string value = member(details, "value").is_string() ? member(details, "value").get<std::string>() : std::string();
    // The cookie's own site must be granted too (a domain wider than the
    // address's is checked as its own site).
    auto target = Url::parse(url->scheme() + "://" + (domain.rfind(".", 0) == 0 ? domain.substr(1) : domain) + path);
    if (!target || !call.extension.grants->allowsSite(*target))
        return reply(failure("No host permissions for cookies at url: \"" + url->absoluteString() + "\"."));
    // A maximum age of -1 makes a session cookie, and it stays one unless an expiry is set below.
    SoupCookie* cookie = soup_cookie_new(name.c_str(), value.c_str(), domain.c_str(), path.c_str(), -1);
    if (member(details, "secure").is_boolean())
        soup_cookie_set_secure(cookie, member(details, "secure").get<bool>());
    if (member(details, "httpOnly").is_boolean())
        soup_cookie_set_http_only(cookie, member(details, "httpOnly").get<bool>());
    if (member(details, "sameSite").is_string()) {
        std::string policy = member(details, "sameSite").get<std::string>();
        // Any text other than "strict" and "lax" becomes NONE. Without the field, libsoup's
        // default policy stands.
        soup_cookie_set_same_site_policy(cookie, policy == "strict" ? SOUP_SAME_SITE_POLICY_STRICT : policy == "lax" ? SOUP_SAME_SITE_POLICY_LAX : SOUP_SAME_SITE_POLICY_NONE);
    }
    if (expiration.is_number()) {
        // The cast drops fractions: 1700000000.9 becomes 1700000000. GLib gives null for a time
        // outside its range, and the cookie then stays a session cookie.
        GDateTime* expires = g_date_time_new_from_unix_utc(static_cast<gint64>(expiration.get<double>()));
        if (expires) {
            soup_cookie_set_expires(cookie, expires);
            g_date_time_unref(expires);
        }
    }
    // Taken while the cookie is still held, for the callback to send: the reply shows the cookie
    // as built here, not as read back from the store.
    json made = cookieJSON(cookie);
    struct Setting {
        std::weak_ptr<char> handler;
        Reply reply;
        json made;
    };
    // A lambda used as a C callback cannot capture, so the token, the reply and the JSON travel in
    // a heap-allocated Setting that the callback takes over and deletes. The error's text is
    // copied before the error is cleared.
    webkit_cookie_manager_add_cookie(cookieManager(), cookie, nullptr, [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Setting> setting(static_cast<Setting*>(data));
        GError* error = nullptr;
        bool added = webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
        std::string message = error ? error->message : "The cookie could not be set.";
        g_clear_error(&error);
        if (setting->handler.expired())
            return;
        guarded("a cookie", [&] { added ? setting->reply(setting->made) : setting->reply(failure(message)); });
    }, new Setting { alive(), reply, made });
    // The cookie still belongs to this function after the call, so it is freed here; the callback
    // works from the JSON alone.
    soup_cookie_free(cookie);
}

}
