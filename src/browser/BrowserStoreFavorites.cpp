// The pinned sites: adding, removing, reordering, opening and importing,
// with "favorites-v2.json" rewritten after each change.
#include "browser/BrowserStore.h"

#include "browser/BrowserStoreMutation.h"
#include "platform/Localize.h"
#include "storage/SaveJSON.h"

#include <algorithm>

namespace vantrel {

namespace {

// Whether a tab shows the favorite's site. A favorite with a host matches
// any page of that host (exact text); one without a host (a file, for
// instance) matches only its own address, never every page without a host.
bool showsSite(const BrowserTab& tab, const Favorite& favorite)
{
    const auto& address = tab.url.get();
    if (!address)
        return false;
    if (favorite.url.host())
        return address->host() == favorite.url.host();
    return *address == favorite.url;
}

bool sameHostAndPath(const Url& a, const Url& b)
{
    return a.host() == b.host() && a.path() == b.path();
}

}

void BrowserStore::saveFavorites() const
{
    saveJSONTo(favorites.get(), filePath(favoritesFileName));
}

void BrowserStore::addFavorite(const std::shared_ptr<BrowserTab>& tab)
{
    if (!tab || !tab->url.get())
        return;
    if (deferredWhileDelivering([tab](BrowserStore& store) { store.addFavorite(tab); }))
        return;
    Url address = *tab->url.get();
    const auto& list = favorites.get();
    if (std::any_of(list.begin(), list.end(), [&](const Favorite& favorite) { return favorite.url == address; }))
        return;
    {
        Mutation mutation(*this, favoriteAddSpring);
        m_pendingChange.favoritesChanged = true;
        auto updated = list;
        updated.push_back(Favorite { Uuid::random(), tab->displayTitle(), address });
        favorites.set(std::move(updated));
    }
    saveFavorites();
    showToast(Toast {
        .icon = "star.fill",
        .title = L("Ajouté aux favoris"),
        .subtitle = siteHost(address),
        .tint = "yellow",
    });
}

void BrowserStore::removeFavorite(const Uuid& id)
{
    auto updated = favorites.get();
    std::erase_if(updated, [&](const Favorite& favorite) { return favorite.id == id; });
    favorites.set(std::move(updated));
}

void BrowserStore::moveFavorite(const Uuid& dragged, const Uuid& target)
{
    if (deferredWhileDelivering([dragged, target](BrowserStore& store) { store.moveFavorite(dragged, target); }))
        return;
    auto updated = favorites.get();
    auto from = std::find_if(updated.begin(), updated.end(), [&](const Favorite& favorite) { return favorite.id == dragged; });
    auto to = std::find_if(updated.begin(), updated.end(), [&](const Favorite& favorite) { return favorite.id == target; });
    if (from == updated.end() || to == updated.end() || from == to)
        return;
    // The dragged favorite takes the target's index: after it when moving
    // towards the end, before it when moving towards the start.
    if (from < to)
        std::rotate(from, from + 1, to + 1);
    else
        std::rotate(to, from, from + 1);
    {
        Mutation mutation(*this, favoriteMoveSpring);
        m_pendingChange.favoritesChanged = true;
        favorites.set(std::move(updated));
    }
    saveFavorites();
}

void BrowserStore::openFavorite(const Favorite& favorite)
{
    if (deferredWhileDelivering([favorite](BrowserStore& store) { store.openFavorite(favorite); }))
        return;
    for (const auto& tab : flattenTabs(currentTabs())) {
        if (showsSite(*tab, favorite)) {
            // Shown as it is: nothing reloads.
            select(tab);
            return;
        }
    }
    openFirst({ .url = favorite.url });
}

int BrowserStore::importFavorites(const std::vector<Favorite>& incoming)
{
    auto updated = favorites.get();
    int added = 0;
    for (const auto& favorite : incoming) {
        if (updated.size() >= favoriteImportLimit)
            break;
        // Scheme, port, query and fragment do not make another site.
        if (std::any_of(updated.begin(), updated.end(), [&](const Favorite& held) { return sameHostAndPath(held.url, favorite.url); }))
            continue;
        updated.push_back(favorite);
        ++added;
    }
    if (added > 0) {
        Mutation mutation(*this);
        m_pendingChange.favoritesChanged = true;
        favorites.set(std::move(updated));
    }
    saveFavorites();
    return added;
}

}
