/*
 * Opens addresses, new pages and the home on a browser store, and answers questions about what a
 * tab shows. The functions keep no state of their own; tabs and favourites belong to the store.
 * Typed text goes from submit to openAddress, which loads it in the active tab or, failing that,
 * makes a tab with openFirst. Both ways schedule a session save.
 */
#include "simple/SimpleModeActions.h"

#include "browser/BrowserStore.h"
#include "browser/UrlForInput.h"
#include "storage/SettingsStore.h"

#include <algorithm>

namespace vantrel::SimpleModeActions {

namespace {

// A new tab of the current context, first among its top-level tabs and
// selected in the focused pane.
std::shared_ptr<BrowserTab> openFirst(BrowserStore& store, BrowserTab::Options options)
{
    // The options are completed before create, which takes them over.
    options.isPrivate = store.privateMode.get();
    options.createdAt = store.currentTime();
    auto tab = BrowserTab::create(std::move(options));
    tab->store = store.weakHandle();
    // Insertion and selection share one perform, in this order, so that the tab is in the store
    // when it is selected.
    store.perform(BrowserStore::insertionSpring, [&] {
        store.insertTab(nullptr, tab);
        store.select(tab);
    });
    store.scheduleSessionSave();
    return tab;
}

bool showsNewTabPage(const BrowserTab* tab)
{
    return tab && tab->internalPage.get() == InternalPage::newTab;
}

}

bool isHome(const BrowserTab* active)
{
    return !active || showsNewTabPage(active);
}

bool showsWebPage(const BrowserTab* tab)
{
    return tab && !tab->internalPage.get();
}

// Compares hosts, so one kept article marks every page of that host as kept. The whole host must
// match: a subdomain counts as another site.
KeepState keepState(const BrowserTab* active, const std::vector<Favorite>& favorites)
{
    if (!showsWebPage(active))
        return KeepState::absent;
    const auto& address = active->url.get();
    std::optional<std::string> host = address ? address->host() : std::nullopt;
    bool kept = std::any_of(favorites.begin(), favorites.end(), [&](const Favorite& favorite) {
        if (favorite.url.host())
            return favorite.url.host() == host;
        // Pages without a host (local files) are not one site: only the
        // very address that was kept counts as kept.
        return address && *address == favorite.url;
    });
    return kept ? KeepState::kept : KeepState::keep;
}

std::string fieldText(const std::optional<Url>& url)
{
    if (!url)
        return {};
    return siteHost(*url).value_or("");
}

// Returns null for blank text and leaves the store untouched. The address is passed on a second
// time only when a secure scheme was added to what was typed.
std::shared_ptr<BrowserTab> submit(BrowserStore& store, std::string_view text)
{
    std::string trimmed = trimmingWhitespaceAndNewlines(text);
    if (trimmed.empty())
        return nullptr;
    auto typed = addressForInput(trimmed, store.settings().searchEngine.get());
    return openAddress(store, typed.url, typed.secureSchemeAdded ? std::optional<Url>(typed.url) : std::nullopt);
}

std::shared_ptr<BrowserTab> openAddress(BrowserStore& store, const Url& url, std::optional<Url> completed)
{
    auto active = store.activeTab();
    if (active && (showsWebPage(active.get()) || showsNewTabPage(active.get()))) {
        // Written on each load, so an empty value clears what an earlier address left.
        active->completedAddress = std::move(completed);
        // Taken before load, which may change what the tab shows.
        bool wasHome = showsNewTabPage(active.get());
        active->load(url);
        // The home's title would stay until the page reports its own.
        if (wasHome || active->title.get().empty())
            active->title.set(url.host().value_or(url.absoluteString()));
        store.scheduleSessionSave();
        return active;
    }
    auto tab = openFirst(store, { .url = url });
    tab->completedAddress = std::move(completed);
    return tab;
}

// Does nothing when no tab is active, since isHome counts that as home. Otherwise the first open
// new-tab page is reused before another is made.
void showHome(BrowserStore& store)
{
    if (isHome(store.activeTab().get()))
        return;
    for (const auto& tab : store.currentTabs()) {
        if (showsNewTabPage(tab.get())) {
            store.select(tab);
            return;
        }
    }
    openNewPage(store);
}

std::shared_ptr<BrowserTab> openNewPage(BrowserStore& store)
{
    return openFirst(store, { .internalPage = InternalPage::newTab });
}

void removeFavorite(BrowserStore& store, const Uuid& id)
{
    // The id is copied into the closure, so it does not depend on the entry being erased. Saving
    // comes afterwards, to store the shortened list.
    store.perform(BrowserStore::favoriteRemovalSpring, [&store, id] { store.removeFavorite(id); });
    store.saveFavorites();
}

}
