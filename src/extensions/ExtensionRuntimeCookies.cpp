// chrome.cookies: the profile's cookies through WebKit's cookie manager,
// for the sites the extension was granted only (a cookie of another site is
// neither read, written nor removed). Private and ghost tabs keep their
// cookies in sessions of their own that extensions never reach.
#include "extensions/ExtensionRuntime.h"

#include "extensions/ExtensionRuntimeParts.h"
#include "web/ProfileWebsiteData.h"

#include <libsoup/soup.h>

#include <cmath>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::failure;
using extensionCall::member;

// A null from libsoup becomes an empty string here; building a std::string straight from a null
// pointer is undefined behaviour.
std::string text(const char* value)
{
    return value ? value : "";
}

// Used twice: for the answers sent to extensions, and by the filter in callCookies, which compares
// these very fields with what the caller asked for. A key renamed or dropped here changes the
// filtering as well.
json cookieJSON(SoupCookie* cookie)
{
    // The leading dot tells the two kinds of cookie apart: ".example.com" gives hostOnly false,
    // "example.com" gives true. The dot stays in the reported domain.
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
    // A policy other than strict or lax is told as "no_restriction", so the key is present for
    // each cookie.
    switch (soup_cookie_get_same_site_policy(cookie)) {
    case SOUP_SAME_SITE_POLICY_STRICT:
        object["sameSite"] = "strict";
        break;
    case SOUP_SAME_SITE_POLICY_LAX:
        object["sameSite"] = "lax";
        break;
    default:
        object["sameSite"] = "no_restriction";
    }
    // No expiry date means a session cookie, and then expirationDate is left out altogether. The
    // date still belongs to the cookie, so it is not released here.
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
    // The dot of a domain cookie is no part of a host name: ".example.com" must become
    // "example.com" before it can stand in an address.
    while (!domain.empty() && domain.front() == '.')
        domain.erase(0, 1);
    return Url::parse(std::string(soup_cookie_get_secure(cookie) ? "https://" : "http://") + domain + text(soup_cookie_get_path(cookie)));
}

// What one listing carries across WebKit's asynchronous call. It is allocated with new in
// callCookies and deleted by whichever finish function receives it. `done` only borrows the list:
// the cookies are freed as soon as it returns.
struct CookieQuery {
    std::weak_ptr<ExtensionRuntime*> runtime;
    std::function<void(GList*)> done;
};

// Ends a listing for one address. The query is owned again from the first line, so it is deleted
// on each way out.
void finishCookies(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<CookieQuery> query(static_cast<CookieQuery*>(data));
    GError* error = nullptr;
    // On failure the list is null, which is also an empty GList, and the error is dropped: `done`
    // then runs as if no cookie had been found.
    GList* cookies = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
    g_clear_error(&error);
    // When the runtime has gone during the wait, nobody is answered, but the list below is still
    // freed.
    if (query->runtime.lock())
        guarded("cookies", [&] { query->done(cookies); });
    g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
}

// The counterpart for a listing without an address. WebKit pairs each asynchronous call with its
// own finish function, so the two cannot be merged into one callback.
void finishAllCookies(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<CookieQuery> query(static_cast<CookieQuery*>(data));
    GError* error = nullptr;
    GList* cookies = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
    g_clear_error(&error);
    if (query->runtime.lock())
        guarded("cookies", [&] { query->done(cookies); });
    g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
}

}

// Checks what all the functions have in common first, then splits: get, getAll and remove share
// one listing and differ only in what they do with it, while set builds a cookie and adds it.
// Refusals are answered at once, the rest from WebKit's callbacks.
void ExtensionRuntime::callCookies(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (!loaded.grants->hasPermission("cookies"))
        return reply(failure("The \"cookies\" permission is required."));
    WebKitNetworkSession* session = m_dependencies.networkSession ? m_dependencies.networkSession() : profileNetworkSession();
    WebKitCookieManager* manager = session ? webkit_network_session_get_cookie_manager(session) : nullptr;
    if (!manager)
        return reply(failure("No cookie store."));
    // Answered before the details are looked at, since this function takes none. The one store is
    // "0", the same id cookieJSON reports.
    if (api == "cookies.getAllCookieStores")
        return reply(json::array({ json { { "id", "0" }, { "tabIds", json::array() } } }));

    const json& details = argument(arguments, 0);
    if (!details.is_object())
        return reply(failure("Error in invocation of " + api + ": the details must be an object."));
    // Compared as JSON, so the type counts too: "0" passes, while the number 0 is refused like "1"
    // is.
    const json& storeID = member(details, "storeId");
    if (!storeID.is_null() && storeID != "0")
        return reply(failure("No cookie store with id " + (storeID.is_string() ? storeID.get<std::string>() : storeID.dump()) + "."));
    // A null passes as not given. After these two loops the code below needs only to tell a given
    // value from an absent one.
    for (const char* key : { "url", "name", "domain", "path", "value", "sameSite" }) {
        const json& value = member(details, key);
        if (!value.is_null() && !value.is_string())
            return reply(failure("Error in invocation of " + api + ": '" + key + "' must be a string."));
    }
    for (const char* key : { "secure", "httpOnly", "session" }) {
        const json& value = member(details, key);
        if (!value.is_null() && !value.is_boolean())
            return reply(failure("Error in invocation of " + api + ": '" + key + "' must be a boolean."));
    }
    const json& expiration = member(details, "expirationDate");
    // The number must be finite because set converts it to a 64-bit integer, and converting NaN or
    // infinity is undefined.
    if (!expiration.is_null() && (!expiration.is_number() || !std::isfinite(expiration.get<double>())))
        return reply(failure("Error in invocation of " + api + ": 'expirationDate' must be a number."));

    std::optional<Url> url;
    if (member(details, "url").is_string()) {
        url = Url::parse(member(details, "url").get<std::string>());
        if (!url || (url->scheme() != "http" && url->scheme() != "https"))
            return reply(failure("Invalid url: " + member(details, "url").get<std::string>() + "."));
        // The first of two site checks: this one is on the address the caller names, the other on
        // the site of the cookie itself, in `visible` and in set.
        if (!loaded.grants->allowsSite(*url))
            return reply(failure("No host permissions for cookies at url: \"" + url->absoluteString() + "\"."));
    } else if (api != "cookies.getAll") {
        // Only getAll may come without an address. The code for set relies on this when it
        // dereferences `url` without a test.
        return reply(failure("Error in invocation of " + api + ": 'url' is required."));
    }
    std::string name = member(details, "name").is_string() ? member(details, "name").get<std::string>() : std::string();
    std::weak_ptr<ExtensionRuntime*> alive = m_alive;
    // The host is kept instead of the `loaded` reference, because the extension may be unloaded
    // before WebKit answers. `visible` looks it up again by this name.
    std::string host = loaded.host;
    // Only the cookies of granted sites, matching the filter.
    auto visible = [alive, host, details](SoupCookie* cookie) {
        auto runtime = alive.lock();
        Loaded* loaded = runtime ? (*runtime)->findByHost(host) : nullptr;
        auto address = cookieURL(cookie);
        // The grants are read when the cookies arrive, and for the cookie's own site. Asking for
        // sub.example.com can also bring a cookie of ".example.com", which is dropped unless
        // example.com is granted too.
        if (!loaded || !address || !loaded->grants->allowsSite(*address))
            return false;
        json object = cookieJSON(cookie);
        // These must be equal as they stand, and a missing one accepts any cookie. The domain is
        // compared apart, as it also takes in subdomains.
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

    if (api == "cookies.get" || api == "cookies.getAll" || api == "cookies.remove") {
        // Everything is captured by value, since this runs after callCookies has returned.
        auto done = [api, name, visible, reply, alive, url](GList* cookies) {
            json list = json::array();
            SoupCookie* chosen = nullptr;
            for (GList* entry = cookies; entry; entry = entry->next) {
                auto* cookie = static_cast<SoupCookie*>(entry->data);
                if (!visible(cookie))
                    continue;
                // A missing name passes `visible`, but for get and remove it counts as the empty
                // name and so does not match a cookie that has one.
                if (api != "cookies.getAll" && text(soup_cookie_get_name(cookie)) != name)
                    continue;
                // The first match in WebKit's order wins. The pointer is into the borrowed list,
                // so it may be used only until this function returns.
                if (!chosen)
                    chosen = cookie;
                list.push_back(cookieJSON(cookie));
            }
            if (api == "cookies.getAll")
                return reply(list);
            if (api == "cookies.get")
                return reply(chosen ? cookieJSON(chosen) : json());
            auto runtime = alive.lock();
            if (!runtime)
                return reply(json());
            json removed = { { "url", url ? url->absoluteString() : std::string() }, { "name", name }, { "storeId", "0" } };
            if (!chosen)
                return reply(json());
            // The session is asked for again, not captured, because only the runtime is known to
            // be alive by now.
            WebKitNetworkSession* session = (*runtime)->m_dependencies.networkSession ? (*runtime)->m_dependencies.networkSession() : profileNetworkSession();
            // No callback is given, so the reply below does not wait for the deletion to end.
            webkit_cookie_manager_delete_cookie(webkit_network_session_get_cookie_manager(session), chosen, nullptr, nullptr, nullptr);
            reply(removed);
        };
        // Ownership goes to the finish function, which deletes it.
        auto* query = new CookieQuery { m_alive, done };
        // With an address WebKit lists the cookies that apply to it; without one it lists them all
        // and `visible` does the narrowing.
        if (url)
            webkit_cookie_manager_get_cookies(manager, url->absoluteString().c_str(), nullptr, finishCookies, query);
        else
            webkit_cookie_manager_get_all_cookies(manager, nullptr, finishAllCookies, query);
        return;
    }
    if (api == "cookies.set") {
        std::string domain = member(details, "domain").is_string() ? member(details, "domain").get<std::string>() : url->host().value_or("");
        std::string path = member(details, "path").is_string() ? member(details, "path").get<std::string>() : std::string("/");
        std::string value = member(details, "value").is_string() ? member(details, "value").get<std::string>() : std::string();
        // The cookie's own site must be granted too (a domain wider than the
        // address's is checked as its own site).
        auto target = Url::parse(url->scheme() + "://" + (domain.rfind(".", 0) == 0 ? domain.substr(1) : domain) + path);
        if (!target || !loaded.grants->allowsSite(*target))
            return reply(failure("No host permissions for cookies at url: \"" + url->absoluteString() + "\"."));
        // A maximum age of -1 makes a session cookie, and it stays one unless an expiry is set
        // below.
        SoupCookie* cookie = soup_cookie_new(name.c_str(), value.c_str(), domain.c_str(), path.c_str(), -1);
        if (member(details, "secure").is_boolean())
            soup_cookie_set_secure(cookie, member(details, "secure").get<bool>());
        if (member(details, "httpOnly").is_boolean())
            soup_cookie_set_http_only(cookie, member(details, "httpOnly").get<bool>());
        if (member(details, "sameSite").is_string()) {
            std::string policy = member(details, "sameSite").get<std::string>();
            // Values other than "strict" and "lax" are not refused: they all give a cookie without
            // restriction.
            soup_cookie_set_same_site_policy(cookie, policy == "strict" ? SOUP_SAME_SITE_POLICY_STRICT : policy == "lax" ? SOUP_SAME_SITE_POLICY_LAX : SOUP_SAME_SITE_POLICY_NONE);
        }
        if (expiration.is_number()) {
            // The fraction of a second is cut off: 1700000000.9 becomes 1700000000. GLib gives
            // null for a date out of its range, and the cookie then remains a session cookie.
            GDateTime* expires = g_date_time_new_from_unix_utc(static_cast<gint64>(expiration.get<double>()));
            if (expires) {
                soup_cookie_set_expires(cookie, expires);
                g_date_time_unref(expires);
            }
        }
        // Taken before the cookie is freed. The answer therefore shows the cookie as built here,
        // not as read back from the store.
        json made = cookieJSON(cookie);
        struct Setting {
            std::weak_ptr<ExtensionRuntime*> runtime;
            Reply reply;
            json made;
        };
        webkit_cookie_manager_add_cookie(manager, cookie, nullptr, [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Setting> setting(static_cast<Setting*>(data));
            GError* error = nullptr;
            bool added = webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
            // The message is copied before the error that holds it is freed.
            std::string message = error ? error->message : "The cookie could not be set.";
            g_clear_error(&error);
            if (!setting->runtime.lock())
                return;
            guarded("a cookie", [&] { added ? setting->reply(setting->made) : setting->reply(failure(message)); });
        }, new Setting { m_alive, reply, made });
        soup_cookie_free(cookie);
        return;
    }
    reply(failure("chrome." + api + " is not supported by this browser."));
}

}
