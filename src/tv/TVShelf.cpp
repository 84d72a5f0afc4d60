/*
 * Builds the tile rows of each home section from the store, the favorites and the fixed ideas.
 * homeShelves first gathers every kind of item, whatever the section, and then arranges the ones
 * that section shows. The channel and favorite sections pass theirs through shelfGrid, while the
 * others build titled rows directly. Nothing is kept between calls except the constant section and
 * idea lists.
 */
#include "tv/TVShelf.h"

#include "platform/Localize.h"
#include "tv/TVStore.h"

#include <set>

namespace vantrel {

const std::array<TVHomeSection, 5>& tvHomeSections()
{
    static const std::array<TVHomeSection, 5> sections { {
        { "Accueil", "house.fill" },
        { "Chaînes", "square.grid.2x2.fill" },
        { "Musique", "music.note" },
        { "Favoris", "star.fill" },
        { "Recherche", "mic.fill" },
    } };
    return sections;
}

const std::vector<TVIdea>& tvIdeas()
{
    static const std::vector<TVIdea> ideas {
        { "Un bon film ce soir", "film.fill" },
        { "Un documentaire", "globe.europe.africa.fill" },
        { "Musique pour se détendre", "music.note" },
        { "Les infos du jour", "newspaper.fill" },
        { "Un match en direct", "sportscourt.fill" },
        { "De quoi rire", "face.smiling.fill" },
    };
    return ideas;
}

std::vector<TVShelf> shelfGrid(const std::vector<TVItem>& items, const std::string& title)
{
    std::vector<TVShelf> rows;
    // Twelve items give starts 0, 5 and 10, so rows of 5, 5 and 2. The start is also appended to
    // the title as the row's id, which keeps ids distinct although the later rows have no visible
    // title.
    for (size_t start = 0; start < items.size(); start += shelfGridWidth) {
        size_t end = std::min(start + shelfGridWidth, items.size());
        rows.push_back(TVShelf {
            title + std::to_string(start),
            start == 0 ? title : std::string(),
            std::vector<TVItem>(items.begin() + static_cast<std::ptrdiff_t>(start), items.begin() + static_cast<std::ptrdiff_t>(end)),
            false,
        });
    }
    return rows;
}

std::vector<TVShelf> homeShelves(int section, const std::vector<Favorite>& favorites, const TVStore& store)
{
    const auto enabled = store.enabledChannels();
    const auto& music = TVStore::musicServiceIDs();

    std::vector<TVItem> channelItems;
    std::vector<TVItem> musicItems;
    // Both lists follow the wall order of the enabled channels; a music service whose channel is
    // disabled appears in neither.
    for (const auto& channel : enabled) {
        channelItems.push_back(TVItem::channelItem(channel));
        if (music.contains(channel.id))
            musicItems.push_back(TVItem::musicItem(channel));
    }

    // One tile per channel (or site) and title: the newest wins.
    std::vector<TVItem> recentItems;
    std::set<std::string> seen;
    for (const auto& recent : store.recents.get()) {
        // Checked against the tiles kept, not the entries read, so skipped duplicates do not use
        // up the limit.
        if (recentItems.size() == homeRecentLimit)
            break;
        // The channel id comes first, then the address's host, then nothing. Two pages with the
        // same title on one channel share a key, and the later, older one is skipped because the
        // recents run newest first.
        std::string key = recent.channelID.value_or(recent.url.host().value_or(std::string())) + "|" + recent.title;
        if (!seen.insert(key).second)
            continue;
        recentItems.push_back(TVItem::recentItem(recent));
    }

    std::vector<TVItem> favoriteItems;
    for (const auto& favorite : favorites)
        favoriteItems.push_back(TVItem::favoriteItem(favorite));

    std::vector<TVItem> ideaItems;
    for (const auto& idea : tvIdeas())
        ideaItems.push_back(TVItem::ideaItem(idea));

    switch (section) {
    case 1:
        return shelfGrid(channelItems, "Toutes vos chaînes");
    case 2: {
        std::vector<TVItem> moods;
        for (const auto& item : ideaItems) {
            std::string title = item.title();
            // Picks ideas by the French words in their titles, case included, so rewording an idea
            // can add it to this shelf or take it away.
            if (title.find("Musique") != std::string::npos || title.find("détendre") != std::string::npos)
                moods.push_back(item);
        }
        return {
            TVShelf { "music", "Écouter", musicItems, true },
            TVShelf { "mideas", "Ambiances", moods, false },
        };
    }
    case 3:
        // shelfGrid gives no row for an empty list, so without favorites a single row with no
        // items carries the hint as its title.
        if (!favoriteItems.empty())
            return shelfGrid(favoriteItems, "Vos favoris");
        return { TVShelf { "nofav", "Ajoutez des favoris dans Vantrel pour les retrouver ici", {}, false } };
    case tvSearchSection:
        return { TVShelf { "ask", "Dites ce que vous voulez voir", ideaItems, false } };
    default:
        break;
    }

    std::vector<TVShelf> shelves;
    bool hasRecents = !recentItems.empty();
    if (hasRecents)
        shelves.push_back({ "recents", "Reprendre", recentItems, true });
    // Present even with no enabled channels. It takes the large tiles only when there is no
    // recents row, so exactly one row of this section is big.
    shelves.push_back({ "channels", "Vos chaînes", channelItems, !hasRecents });
    if (!musicItems.empty())
        shelves.push_back({ "music", "Musique", musicItems, false });
    if (!favoriteItems.empty())
        shelves.push_back({ "favs", "Vos favoris", favoriteItems, false });
    shelves.push_back({ "ideas", "Envie de quelque chose ?", ideaItems, false });
    return shelves;
}

}
