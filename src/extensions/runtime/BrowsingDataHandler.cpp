/*
 * One table of data kinds drives the code here: the functions offered to extensions, the answer of
 * settings and the removal itself. The general form passes on the extension's own object of kinds,
 * a single form builds an object with one key, and both end in removeChosen. That method checks
 * the whole request, clears the library's history and downloads, then hands the collected WebKit
 * bits to the profile's session. The completion of that last step answers the call, even when
 * there were no bits to remove.
 */
#include "extensions/runtime/BrowsingDataHandler.h"

#include "extensions/runtime/HandlerTerms.h"
#include "library/DownloadStore.h"
#include "library/HistoryStore.h"
#include "web/ProfileWebsiteData.h"

#include <cmath>

namespace vantrel {

namespace {

using namespace handlerTerms;

struct DataKind {
    // The name of the kind in an extension's dataToRemove object and in both maps that settings
    // answers.
    const char* key;
    // The single function that removes it alone ("removeCookies").
    const char* single;
    // The WebKit website data it is (WebKitWebsiteDataTypes bits).
    unsigned types;
    // Whether it may be removed for some sites only.
    bool bySite;
};

// Built on first use and kept for the run. A kind whose types are 0 gives WebKit nothing to
// remove: removeChosen handles history and downloads by their key and refuses passwords, while the
// others are accepted and remove nothing.
const std::vector<DataKind>& dataKinds()
{
    // A null second name, as for serverBoundCertificates, means the kind has no function of its
    // own and can be asked for only through browsingData.remove.
    static const std::vector<DataKind> kinds {
        { "appcache", "removeAppcache", WEBKIT_WEBSITE_DATA_OFFLINE_APPLICATION_CACHE, true },
        { "cache", "removeCache", WEBKIT_WEBSITE_DATA_DISK_CACHE | WEBKIT_WEBSITE_DATA_MEMORY_CACHE, true },
        { "cacheStorage", "removeCacheStorage", WEBKIT_WEBSITE_DATA_DOM_CACHE, true },
        { "cookies", "removeCookies", WEBKIT_WEBSITE_DATA_COOKIES, true },
        { "downloads", "removeDownloads", 0, false },
        { "fileSystems", "removeFileSystems", 0, true },
        { "formData", "removeFormData", 0, false },
        { "history", "removeHistory", 0, false },
        { "indexedDB", "removeIndexedDB", WEBKIT_WEBSITE_DATA_INDEXEDDB_DATABASES, true },
        { "localStorage", "removeLocalStorage", WEBKIT_WEBSITE_DATA_LOCAL_STORAGE, true },
        { "passwords", "removePasswords", 0, false },
        { "pluginData", "removePluginData", 0, false },
        { "serverBoundCertificates", nullptr, 0, false },
        { "serviceWorkers", "removeServiceWorkers", WEBKIT_WEBSITE_DATA_SERVICE_WORKER_REGISTRATIONS, true },
        { "webSQL", "removeWebSQL", 0, true },
    };
    return kinds;
}

// What the browser's own "Tout effacer…" erases when everything is ticked.
bool erasedByTheBrowser(const std::string& key)
{
    // These are compared as text with the keys of dataKinds(), so they must be spelled the same; a
    // kind left out here shows as false in dataToRemove.
    for (const char* erased : { "appcache", "cache", "cacheStorage", "cookies", "history", "indexedDB", "localStorage", "serviceWorkers" }) {
        if (key == erased)
            return true;
    }
    return false;
}

// The host of a web origin an extension named ("https://example.org").
std::optional<std::string> originHost(const json& value)
{
    if (!value.is_string())
        return std::nullopt;
    auto url = Url::parse(value.get<std::string>());
    if (!url || (url->scheme() != "http" && url->scheme() != "https") || !url->host() || url->host()->empty())
        return std::nullopt;
    return *url->host();
}

// Whether WebKit's record of a site holds the data of this host: the record
// is named after the registrable domain ("example.org" holds
// "www.example.org") or the address itself.
bool siteHolds(const std::string& site, const std::string& host)
{
    return host == site || (host.size() > site.size() && host.ends_with(site) && host[host.size() - site.size() - 1] == '.');
}

}

std::vector<NamespaceHandler::Row> BrowsingDataHandler::functions()
{
    std::vector<Row> rows {
        row("browsingData.settings", this, &BrowsingDataHandler::settings),
        row("browsingData.remove", this, &BrowsingDataHandler::remove),
    };
    // The single forms: remove<Kind>(options).
    for (const auto& kind : dataKinds()) {
        // The single forms share one method, which finds its kind again from the name of the call.
        if (kind.single)
            rows.push_back(row(std::string("browsingData.") + kind.single, this, &BrowsingDataHandler::removeOne));
    }
    return rows;
}

std::optional<Error> BrowsingDataHandler::admit(const ExtensionCall& call)
{
    // The same permission covers settings and the removing functions, as the name of the call is
    // not looked at.
    if (!call.extension.grants->hasPermission("browsingData"))
        return failure("The \"browsingData\" permission is required.");
    return std::nullopt;
}

void BrowsingDataHandler::settings(const ExtensionCall&, Reply reply)
{
    json toRemove = json::object();
    json permitted = json::object();
    for (const auto& kind : dataKinds()) {
        toRemove[kind.key] = erasedByTheBrowser(kind.key);
        // Only passwords are shown as not permitted, in step with the refusal in removeChosen.
        // Kinds that hold nothing in this browser still count as permitted.
        permitted[kind.key] = std::string(kind.key) != "passwords";
    }
    reply(json { { "options", { { "since", 0 } } }, { "dataToRemove", toRemove }, { "dataRemovalPermitted", permitted } });
}

// remove(options, dataToRemove).
void BrowsingDataHandler::remove(const ExtensionCall& call, Reply reply)
{
    // Only the second argument is checked here; removeChosen checks the options, which both forms
    // share.
    const json& data = call.argument(1);
    if (!data.is_object())
        return reply(failure("Error in invocation of browsingData.remove: 'dataToRemove' must be an object."));
    removeChosen(call, data, std::move(reply));
}

// A single form: remove<Kind>(options).
void BrowsingDataHandler::removeOne(const ExtensionCall& call, Reply reply)
{
    json chosen = json::object();
    // "browsingData.removeCookies" loses its 13 leading characters, and the "removeCookies" left
    // over matches the table's row for cookies, so `chosen` becomes { "cookies": true }.
    std::string name = call.api.substr(std::string("browsingData.").size());
    for (const auto& kind : dataKinds()) {
        if (kind.single && name == kind.single)
            chosen[kind.key] = true;
    }
    removeChosen(call, chosen, std::move(reply));
}

void BrowsingDataHandler::removeChosen(const ExtensionCall& call, const json& chosen, Reply reply)
{
    const std::string& api = call.api;
    const json& options = call.argument(0);
    if (!options.is_object())
        return reply(failure("Error in invocation of " + api + ": 'options' must be an object."));
    // Stays empty when since is missing, zero or negative, and the removals below then get no
    // starting time.
    std::optional<Date> since;
    const json& sinceValue = member(options, "since");
    if (!sinceValue.is_null()) {
        if (!sinceValue.is_number() || !std::isfinite(sinceValue.get<double>()) || std::abs(sinceValue.get<double>()) > 1e15)
            return reply(wrongType(api, "since", "a number"));
        // Zero (the default) is the beginning of time.
        if (sinceValue.get<double>() > 0)
            since = Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double, std::milli>(sinceValue.get<double>())));
    }
    const json& originTypes = member(options, "originTypes");
    if (!originTypes.is_null() && !originTypes.is_object())
        return reply(wrongType(api, "originTypes", "an object"));
    // True unless the extension says otherwise, so leaving out originTypes or its unprotectedWeb
    // field still reaches ordinary sites. The other two fields are checked for their type but
    // change nothing.
    bool webSites = true;
    for (const char* key : { "unprotectedWeb", "protectedWeb", "extension" }) {
        const json& value = member(originTypes, key);
        if (!value.is_null() && !value.is_boolean())
            return reply(wrongType(api, key, "a boolean"));
    }
    // Only ordinary sites keep data in the profile's session: no site is an
    // installed application here, and an extension's data is its own.
    if (member(originTypes, "unprotectedWeb").is_boolean())
        webSites = member(originTypes, "unprotectedWeb").get<bool>();

    std::optional<std::vector<std::string>> origins;
    std::optional<std::vector<std::string>> excluded;
    // One loop reads both lists. Each goes into an optional, so that a list that was given can be
    // told from one that was left out.
    for (auto [key, list] : { std::pair<const char*, std::optional<std::vector<std::string>>*> { "origins", &origins }, { "excludeOrigins", &excluded } }) {
        const json& value = member(options, key);
        if (value.is_null())
            continue;
        // An empty origins list would name no site and is refused. An empty excludeOrigins is
        // accepted: it spares no site, yet the request still counts as filtered and follows the
        // rules for that.
        if (!value.is_array() || (value.empty() && std::string(key) == "origins"))
            return reply(wrongType(api, key, "a non-empty array of origins"));
        list->emplace();
        for (const auto& origin : value) {
            // A single origin that cannot be read refuses the whole call, rather than being passed
            // over.
            auto host = originHost(origin);
            if (!host)
                return reply(failure("Invalid origin: " + (origin.is_string() ? origin.get<std::string>() : origin.dump()) + "."));
            (*list)->push_back(*host);
        }
    }
    if (origins && excluded)
        return reply(failure("Don't set both 'origins' and 'excludeOrigins' at the same time."));
    bool filtered = origins || excluded;

    // Every field is checked before anything is removed.
    unsigned types = 0;
    bool history = false;
    bool downloads = false;
    for (const auto& kind : dataKinds()) {
        // The loop goes over the table and not over `chosen`, so a key the table does not have is
        // ignored without an error.
        const json& value = member(chosen, kind.key);
        if (value.is_null())
            continue;
        if (!value.is_boolean())
            return reply(wrongType(api, kind.key, "a boolean"));
        // False means the same as leaving the kind out, so { "passwords": false } is not refused
        // by the next check.
        if (!value.get<bool>())
            continue;
        if (std::string(kind.key) == "passwords")
            return reply(failure("Passwords are not removed by extensions: they stay the person's own."));
        // With origins or excludeOrigins set, asking for history, for example, refuses the whole
        // request, even if cookies were asked for beside it.
        if (filtered && !kind.bySite)
            return reply(failure("At least one data type doesn't support filtering by origin."));
        types |= kind.types;
        history |= std::string(kind.key) == "history";
        downloads |= std::string(kind.key) == "downloads";
    }
    // WebKit removes a site's data whole, of any age.
    if (filtered && since && types)
        return reply(failure("'since' cannot be used with 'origins' or 'excludeOrigins': a site's data is removed whatever its age."));

    // Nothing is refused from here on. History and downloads are cleared before WebKit's removal
    // starts, and a failure reported by that removal does not bring them back.
    if (history)
        HistoryStore::shared().clear(since);
    if (downloads) {
        DownloadStore::shared().clear(since);
        DownloadStore::shared().save();
    }
    // Leaving out ordinary sites drops only the WebKit data; history and downloads were cleared
    // above all the same. The removal is still called with no types, because its completion sends
    // the answer.
    if (!webSites)
        types = 0;

    // The removal may end after this handler is gone. The completion therefore holds only a weak
    // token, and returns without answering once it has expired.
    std::weak_ptr<char> alive = this->alive();
    auto done = [alive, reply](bool succeeded) {
        if (alive.expired())
            return;
        guarded("removed browsing data", [&] { reply(succeeded ? Expected<json>(json()) : Expected<json>(failure("The website data could not all be removed."))); });
    };
    const auto& networkSession = core().dependencies().networkSession;
    // A session supplied through the core's dependencies comes first; the profile's own is used
    // when no supplier is set.
    WebKitNetworkSession* session = networkSession ? networkSession() : profileNetworkSession();
    if (!filtered)
        return removeWebsiteData(session, types, since, std::move(done));
    auto picked = [origins, excluded](const std::string& site) {
        // Exactly one list is set here: a request with both was refused, and one with neither has
        // already returned.
        const auto& hosts = origins ? *origins : *excluded;
        bool named = std::any_of(hosts.begin(), hosts.end(), [&](const std::string& host) { return siteHolds(site, host); });
        return origins ? named : !named;
    };
    // No since is passed on, as a filtered request that had one together with WebKit data was
    // refused above.
    removeWebsiteDataOfSites(session, types, picked, std::move(done));
}

}
