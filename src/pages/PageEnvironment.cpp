/*
 * Binds the internal pages to the program's shared stores and turns a library record into a new
 * browser tab. The environment holds references to the stores, so what a page writes through it
 * lands in the shared instances. Opening a record needs its order: the tab gets its store, is
 * inserted, then selected, and the session save is scheduled last.
 */
#include "pages/PageEnvironment.h"

#include "browser/BrowserStore.h"
#include "library/BookmarkStore.h"
#include "library/HistoryStore.h"
#include "library/LogbookStore.h"
#include "library/NotebookStore.h"
#include "library/PrivacyStats.h"
#include "platform/SettingsLink.h"
#include "storage/SettingsStore.h"
#include "storage/ZelthProfile.h"
#include "web/ProfileWebsiteData.h"

namespace vantrel {

PageEnvironment& PageEnvironment::shared()
{
    // Built on the first call; the profile's id and name are read only then, while the network
    // session is fetched anew each time it is asked for.
    static PageEnvironment environment {
        .browser = BrowserStore::shared(),
        .settings = SettingsStore::shared(),
        .history = HistoryStore::shared(),
        .notebook = NotebookStore::shared(),
        .bookmarks = BookmarkStore::shared(),
        .logbook = LogbookStore::shared(),
        .privacy = &PrivacyStats::shared(),
        .networkSession = [] { return profileNetworkSession(); },
        .clock = now,
        .timeZone = {},
        .defaultProfile = ZelthProfile::current().id == ZelthProfile::defaultID,
        .profileName = ZelthProfile::current().name,
        .openSettings = [] { openSettingsLink(); },
    };
    return environment;
}

std::shared_ptr<BrowserTab> openRecordInNewTab(BrowserStore& browser, const std::optional<Url>& url)
{
    auto tab = BrowserTab::create({ .url = url, .title = std::nullopt, .internalPage = std::nullopt, .isGhost = false,
        .isPrivate = browser.privateMode.get(), .createdAt = browser.currentTime() });
    tab->store = browser.weakHandle();
    browser.perform(BrowserStore::insertionSpring, [&] { browser.insertTab(nullptr, tab); });
    browser.select(tab);
    browser.scheduleSessionSave();
    return tab;
}

}
