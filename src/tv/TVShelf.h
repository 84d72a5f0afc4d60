// The shelves of the TV home: for each of the five sections, the rows of
// tiles built from the enabled channels, the recents, the browser's
// favorites and a fixed list of ideas. Nothing is cached: every call
// rebuilds the rows from the stores, so the home view and the command
// dispatch always agree on what sits at a given row and column.
#pragma once

#include "browser/Favorite.h"
#include "tv/TVItem.h"

#include <array>
#include <string>
#include <vector>

namespace vantrel {

class TVStore;

struct TVShelf {
    std::string id; // Stable identity of the row.
    std::string title; // Empty for the continuation rows of a grid.
    std::vector<TVItem> items;
    bool big { false }; // Drawn with larger tiles.

    friend bool operator==(const TVShelf&, const TVShelf&) = default;
};

// A home section of the section bar: its French name and symbol.
struct TVHomeSection {
    const char* name;
    const char* symbol;
};

// "Accueil", "Chaînes", "Musique", "Favoris", "Recherche", in bar order.
const std::array<TVHomeSection, 5>& tvHomeSections();
inline constexpr int tvSearchSection = 4;

// The six ideas, in order.
const std::vector<TVIdea>& tvIdeas();

// At most this many recents reach the home, after duplicates are dropped.
inline constexpr size_t homeRecentLimit = 12;
// Grids split their items into rows of this many.
inline constexpr size_t shelfGridWidth = 5;

// The shelves of `section` (any value outside 1 to 4 gives section 0's).
std::vector<TVShelf> homeShelves(int section, const std::vector<Favorite>& favorites, const TVStore& store);

// The items in rows of five: ids are the title followed by the start index,
// only the first row carries the title. No items give no row.
std::vector<TVShelf> shelfGrid(const std::vector<TVItem>& items, const std::string& title);

}
