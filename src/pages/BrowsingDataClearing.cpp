/*
 * Clears the chosen kinds of browsing data and reports the outcome by a toast and an optional
 * callback. History, logbook and the URL cache are handled at once; cookies and web caches are
 * turned into a WebKit type mask and removed through the network session, whose answer arrives
 * later. The three ways of ending go through the local finish function.
 */
#include "pages/BrowsingDataClearing.h"

#include "browser/BrowserHooks.h"
#include "browser/BrowserStore.h"
#include "library/HistoryStore.h"
#include "library/LogbookStore.h"
#include "pages/PageEnvironment.h"
#include "platform/Localize.h"
#include "web/ProfileWebsiteData.h"

#include <webkit/webkit.h>

namespace vantrel {

unsigned BrowsingDataClearing::cookieTypes()
{
    // WebKitGTK has no Web SQL any more; the other five kinds of site data.
    return WEBKIT_WEBSITE_DATA_COOKIES | WEBKIT_WEBSITE_DATA_LOCAL_STORAGE | WEBKIT_WEBSITE_DATA_SESSION_STORAGE
        | WEBKIT_WEBSITE_DATA_INDEXEDDB_DATABASES | WEBKIT_WEBSITE_DATA_SERVICE_WORKER_REGISTRATIONS;
}

unsigned BrowsingDataClearing::cacheTypes()
{
    // The fetch cache is WebKitGTK's DOM cache.
    return WEBKIT_WEBSITE_DATA_DISK_CACHE | WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DOM_CACHE
        | WEBKIT_WEBSITE_DATA_OFFLINE_APPLICATION_CACHE;
}

unsigned BrowsingDataClearing::websiteDataTypes(const BrowsingDataChoices& choices)
{
    // Choices add up as bits; with neither cookies nor cache the mask stays 0, which clear takes
    // as nothing to ask of WebKit.
    unsigned types = 0;
    if (choices.cookies)
        types |= cookieTypes();
    if (choices.cache)
        types |= cacheTypes();
    return types;
}

Toast BrowsingDataClearing::doneToast()
{
    Toast toast;
    toast.icon = "trash.fill";
    toast.title = L("C'est effacé");
    toast.subtitle = L("Vantrel repart à neuf.");
    toast.tint = "red";
    toast.duration = 3.2;
    return toast;
}

Toast BrowsingDataClearing::failureToast()
{
    Toast toast;
    toast.icon = "exclamationmark.triangle.fill";
    toast.title = L("Effacement incomplet");
    toast.subtitle = L("Les données des sites n'ont pas pu être effacées.");
    toast.tint = "orange";
    toast.duration = 3.2;
    return toast;
}

namespace {

void finish(BrowserStore& browser, bool succeeded, const std::function<void(bool)>& finished)
{
    // The toast comes before the callback, which may be empty.
    browser.showToast(succeeded ? BrowsingDataClearing::doneToast() : BrowsingDataClearing::failureToast());
    if (finished)
        finished(succeeded);
}

}

void BrowsingDataClearing::clear(PageEnvironment& environment, const BrowsingDataChoices& choices, std::function<void(bool succeeded)> finished)
{
    if (choices.history) {
        environment.history.clear();
        // Written at once rather than after the store's debounce.
        environment.history.saveNow();
    }
    if (choices.logbook)
        environment.logbook.clear();
    // The cache choice acts twice: here, and again through the WebKit types below.
    if (choices.cache)
        emptyURLCache();

    unsigned types = websiteDataTypes(choices);
    WebKitNetworkSession* session = types && environment.networkSession ? environment.networkSession() : nullptr;
    // With only history or logbook chosen the work is already done, so success is reported before
    // clear returns.
    if (!types) {
        finish(environment.browser, true, finished);
        return;
    }
    // Site data was asked for but there is no session to remove it from. This reports failure even
    // though the history and logbook chosen above are already cleared.
    if (!session) {
        finish(environment.browser, false, finished);
        return;
    }
    // The raw pointer is used later only if the weak handle shows the store still exists;
    // otherwise neither toast nor callback follows.
    std::weak_ptr<BrowserStore> alive = environment.browser.weakHandle();
    BrowserStore* browser = &environment.browser;
    removeWebsiteData(session, types, std::nullopt, [alive, browser, finished = std::move(finished)](bool succeeded) {
        // The store may have gone while WebKit worked (tests; never in a run).
        if (!alive.expired())
            finish(*browser, succeeded, finished);
    });
}

}
