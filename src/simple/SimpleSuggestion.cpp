/*
 * Holds the suggested sites in one fixed table.
 */
#include "simple/SimpleSuggestion.h"

namespace vantrel {

const std::vector<SimpleSuggestion>& simpleSuggestions()
{
    // Built on the first call and then shared, so the returned reference stays good for the rest
    // of the run.
    static const std::vector<SimpleSuggestion> suggestions {
        { "Google", "https://www.google.fr/", "magnifyingglass" },
        { "YouTube", "https://www.youtube.com/", "play.rectangle.fill" },
        { "Météo", "https://meteofrance.com/", "cloud.sun.fill" },
        { "Actualités", "https://www.francetvinfo.fr/", "newspaper.fill" },
        { "Wikipédia", "https://fr.wikipedia.org/", "book.fill" },
        { "Plans", "https://www.google.fr/maps", "map.fill" },
    };
    return suggestions;
}

}
