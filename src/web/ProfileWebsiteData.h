// The current profile's website data for WebKit: one persistent network
// session per profile (cookies kept in SQLite, storage in the profile's
// "WebsiteData" folder, cache under $XDG_CACHE_HOME/Vantrel).
#pragma once

#include "platform/Date.h"

#include <functional>
#include <optional>
#include <string>

typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace vantrel {

// The profile's session, created on first use and kept for the run.
WebKitNetworkSession* profileNetworkSession();

// A persistent session over explicit folders (tests, other profiles).
WebKitNetworkSession* makePersistentNetworkSession(const std::string& dataFolder, const std::string& cacheFolder);

// Drops every cached response (memory and disk) of the profile's session:
// the memory-pressure relief of the browser state.
void emptyProfileURLCache();
// The same for any session.
void emptySessionCache(WebKitNetworkSession* session);

// How long a removal of website data may take before its caller hears that
// it failed. WebKit waits for every web process of the session, and one that
// stopped answering would hold the removal for good.
inline constexpr double websiteDataRemovalBound = 45.0;

// Removes every kind of website data WebKit keeps for `session` (cookies,
// caches, local and session storage, databases, service workers, …), of any
// age, then calls `done` on the main thread with whether WebKit removed it
// all: false once `boundSeconds` passed without WebKit's answer (a later
// answer is dropped). `done` is called once. Without a session, `done` gets
// false on the next turn of the main loop.
void clearAllWebsiteData(WebKitNetworkSession* session, std::function<void(bool succeeded)> done, double boundSeconds = websiteDataRemovalBound);
// The same for the current profile's session.
void clearProfileWebsiteData(std::function<void(bool succeeded)> done);

// Removes the website data of the kinds in `types` (WebKitWebsiteDataTypes
// bits) that WebKit keeps for `session`: what changed at or after `since`,
// or all of it, then calls `done` on the main thread with whether WebKit
// removed it all, within `boundSeconds` as above. A `since` still to come
// removes nothing. Without a session, `done` gets false on the next turn of
// the main loop.
void removeWebsiteData(WebKitNetworkSession* session, unsigned types, std::optional<Date> since, std::function<void(bool succeeded)> done,
    double boundSeconds = websiteDataRemovalBound);
// The same, of any age, for the sites `chosen` picks by the name WebKit
// files their data under (a registrable domain such as "example.org", or an
// address such as "127.0.0.1"): WebKit removes a site's data whole, never
// one origin's alone.
void removeWebsiteDataOfSites(WebKitNetworkSession* session, unsigned types, std::function<bool(const std::string& site)> chosen,
    std::function<void(bool succeeded)> done, double boundSeconds = websiteDataRemovalBound);

// The cookie database file of a session made over `dataFolder`.
std::string cookieDatabasePath(const std::string& dataFolder);

}
